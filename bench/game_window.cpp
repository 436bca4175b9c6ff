// The game's window as the measurements see it in the X server.
#include "game_window.h"

#include <X11/Xutil.h>
#include <cstring>

constexpr int CELL = 16;

// The first top-level window named exactly `name` that is shown, or 0: Wine names its windows
// before it maps them.
Window find_window(Display *d, const char *name) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n && !found; i++) {
    char *title = nullptr;
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        XFetchName(d, children[i], &title) && title) {
      if (strcmp(title, name) == 0)
        found = children[i];
      XFree(title);
    }
  }
  XFree(children);
  return found;
}

// Topmost window row of the piece's white squares in the well's columns 5..7, or -1.
int piece_top(Display *d, Window w) {
  XImage *img = XGetImage(d, w, 5 * CELL, 0, 3 * CELL, 352, AllPlanes, ZPixmap);
  if (!img)
    return -1;
  int top = -1;
  for (int y = CELL; y < 21 * CELL && top < 0; y++)
    for (int x = 0; x < 3 * CELL; x++)
      if ((XGetPixel(img, x, y) & 0xffffff) == 0xffffff) {
        top = y;
        break;
      }
  XDestroyImage(img);
  return top;
}
