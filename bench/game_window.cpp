// The game's window as the measurements see it in the X server.
#include "game_window.h"

#include <X11/Xutil.h>
#include <cstring>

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

// The whole factor by which the window enlarges the picture, 192 pixels wide; 0 without a window.
int window_factor(Display *d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) ? a.width / PICTURE_WIDTH : 0;
}

// Whether pixel (x, y) of the XImage `image` is white.
static bool white_in_image(void *image, int x, int y) {
  return (XGetPixel(static_cast<XImage *>(image), x, y) & 0xffffff) == 0xffffff;
}

// Row by row from the well's top, below the state row.
int top_white_row(int k, bool (*white)(void *picture, int x, int y), void *picture) {
  const int cell = CELL * k;
  for (int y = cell; y < 21 * cell; y++)
    for (int x = 0; x < 3 * cell; x++)
      if (white(picture, x, y))
        return y / k;
  return -1;
}

// Topmost picture row of the piece's white squares in the well's columns 5..7, or -1.
int piece_top(Display *d, Window w) {
  const int k = window_factor(d, w), cell = CELL * k;
  const unsigned width = 3u * static_cast<unsigned>(cell), height = 21u * static_cast<unsigned>(cell);
  XImage *img = k ? XGetImage(d, w, 5 * cell, 0, width, height, AllPlanes, ZPixmap) : nullptr;
  if (!img)
    return -1;
  const int top = top_white_row(k, white_in_image, img);
  XDestroyImage(img);
  return top;
}
