// The window that the player sizes. The library opens its window at one fixed size and tells the
// window manager so; here the window may grow from that size by any means the window manager offers,
// and the picture is shown at the largest whole factor that fits, centred on black. The library's
// drawing window is a child of the managed window: it is moved and sized to the enlarged picture, and
// the managed window's black background is the rest. The library's screen keeps its start size; the
// rows of it that changed since they were last shown are enlarged and sent in one image.
//
// Everything here runs with the library's display lock held: the redrawer on whichever thread copies
// to the screen or reads an exposure, the input hook on the library's input thread, or on the game's
// thread while the hold reads the input itself, and Xlib's event conversions on whichever of them
// reads the connection.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#include <algorithm>
#include <climits>

// Xlib's hooks on its reading of events; it defines min and max as macros, which std:: names need.
#include <X11/Xlibint.h>
#undef min
#undef max

#include "desktop/picture.h"
#include "rules/board.h"
#include "windowed_driver.h"

static BITMAP *(*library_open_window)(int w, int h, int v_w, int v_h, int color_depth);
static void (*library_redraw)(int x, int y, int w, int h);
// The factor that the library's screen was opened at, and the one shown.
static int start_factor = 1, shown_factor = 1;
// The picture's place in the managed window, and a place that no picture takes, so that the first
// fit on a new screen moves the drawing window wherever the last one left it.
constexpr int NOWHERE = INT_MIN;
static int shown_x, shown_y;
// The library's image that the picture was made for.
static XImage *fitted_image;
// The picture at the shown factor, made once for each factor, and the image that shows it to Xlib.
static Enlargement enlargement;
static XImage *enlarged;

// The largest whole factor, not below the start's, at which the picture fits both the window and the
// screen.
static int factor_for(int width, int height) {
  return picture_factor(start_factor, width, height, DisplayWidth(_xwin.display, _xwin.screen),
                        DisplayHeight(_xwin.display, _xwin.screen));
}

// Sends the screen's rows from `first` up to `end` that differ from what was last sent, or all of
// them when `all`, enlarged, in one image: a frame reaches the window whole, and a frame like the
// last one sends nothing.
static void send_rows(int first, int end, bool all) {
  int top, bottom;
  if (enlarge_changes(&enlargement, reinterpret_cast<unsigned char *>(_xwin.ximage->data),
                      _xwin.ximage->bytes_per_line, first, end, all, &top, &bottom))
    XPutImage(_xwin.display, _xwin.window, _xwin.gc, enlarged, 0, top, 0, top, static_cast<unsigned>(enlarged->width),
              static_cast<unsigned>(bottom - top));
}

// True once the screen that the library drew last is the one that the rows here were sized for: not
// while the library opens or closes a screen.
static bool fitted() {
  return _xwin.ximage && _xwin.ximage == fitted_image;
}

// The library's redrawer, which each copy to the screen reaches: at the start's factor the library
// draws as ever; enlarged, the rows that changed are sent.
static void redraw_changes(int x, int y, int w, int h) {
  if (shown_factor == start_factor)
    library_redraw(x, y, w, h);
  else if (fitted())
    send_rows(y, y + h, false);
}

// The whole picture sent again, after the window was exposed or sized.
static void redraw_all() {
  if (shown_factor == start_factor)
    library_redraw(0, 0, _xwin.screen_width, _xwin.screen_height);
  else if (fitted())
    send_rows(0, _xwin.screen_height, true);
}

// Lets go of the enlarged picture and of its image, which does not own the pixels.
static void drop_picture() {
  if (enlarged) {
    enlarged->data = nullptr;
    XDestroyImage(enlarged);
    enlarged = nullptr;
  }
  free_enlargement(&enlargement);
}

// The enlarged picture for `factor`, in place of that of the last factor; false without memory.
static bool make_picture(int factor) {
  drop_picture();
  if (!make_enlargement(&enlargement, start_factor, factor, _xwin.ximage->bits_per_pixel / 8, _xwin.screen_height))
    return false;
  enlarged = XCreateImage(_xwin.display, _xwin.visual, static_cast<unsigned>(_xwin.window_depth), ZPixmap, 0,
                          reinterpret_cast<char *>(enlargement.picture), static_cast<unsigned>(PICTURE_W * factor),
                          static_cast<unsigned>(PICTURE_H * factor), 32, enlargement.stride);
  if (!enlarged)
    free_enlargement(&enlargement);
  return enlarged != nullptr;
}

// Moves the drawing window to `x`, `y` in the managed window. X keeps a window's contents as it
// moves, so nothing is sent: at 4K the whole enlarged picture would be megabytes each step of a drag.
static void move_picture(int x, int y) {
  XMoveWindow(_xwin.display, _xwin.window, x, y);
  shown_x = x;
  shown_y = y;
}

// Sizes the drawing window to the picture at `factor`, places it at `x`, `y` and sends it whole.
static void show_picture(int factor, int x, int y) {
  XMoveResizeWindow(_xwin.display, _xwin.window, x, y, static_cast<unsigned>(PICTURE_W * factor),
                    static_cast<unsigned>(PICTURE_H * factor));
  shown_factor = factor;
  shown_x = x;
  shown_y = y;
  redraw_all();
}

// Fits the picture to a managed window of `width` x `height`, centred: moved if only its place
// changed, else sized and sent whole. Without memory for the enlargement, the picture stays at the
// start's factor. True when the picture was sent whole.
static bool fit_to(int width, int height) {
  int factor = fitted() ? factor_for(width, height) : start_factor;
  if (factor != shown_factor && factor != start_factor && !make_picture(factor))
    factor = start_factor;
  const int x = centring_offset(width, PICTURE_W * factor), y = centring_offset(height, PICTURE_H * factor);
  if (factor == shown_factor && x == shown_x && y == shown_y)
    return false;
  if (factor != shown_factor || shown_x == NOWHERE) {
    show_picture(factor, x, y);
    return true;
  }
  move_picture(x, y);
  return false;
}

// Xlib's conversions of the two events from the wire, which every reader of the connection calls.
static Bool (*library_configure_event)(Display *d, XEvent *event, xEvent *wire);
static Bool (*library_expose_event)(Display *d, XEvent *event, xEvent *wire);
// The managed window's last size read from the server, not yet fitted; and whether an exposure was.
static int pending_width, pending_height;
static bool exposed;

// Notes the managed window's new size as the event is read, whoever reads it: the library's input
// reading drops such events, and may read one in after any look of its own.
static Bool note_configure(Display *d, XEvent *event, xEvent *wire) {
  const Bool made = library_configure_event(d, event, wire);
  if (made && event->xconfigure.window == _xwin.wm_window) {
    pending_width = event->xconfigure.width;
    pending_height = event->xconfigure.height;
  }
  return made;
}

// Notes an exposure of the picture as it is read; the library redraws only what changed in the
// exposed part. The managed window's own, as it grows, are its black background's, which X paints.
static Bool note_expose(Display *d, XEvent *event, xEvent *wire) {
  const Bool made = library_expose_event(d, event, wire);
  exposed = exposed || (made && event->xexpose.window == _xwin.window);
  return made;
}

// The library's input hook: the events read as the library reads them, then the picture fitted to
// the last size read and, if exposed and not sent whole by the fit, sent whole once. Any number of
// changes and exposures since the last look cost one redraw.
static void read_input() {
  _xwin_private_handle_input();
  const int width = pending_width, height = pending_height;
  const bool redraw = exposed;
  pending_width = pending_height = 0;
  exposed = false;
  const bool sent = width > 0 && height > 0 && fit_to(width, height);
  if (redraw && !sent)
    redraw_all();
}

// Xlib's conversions of the events that size and expose the window, wrapped once.
static void watch_events() {
  if (library_configure_event)
    return;
  library_configure_event = XESetWireToEvent(_xwin.display, ConfigureNotify, note_configure);
  library_expose_event = XESetWireToEvent(_xwin.display, Expose, note_expose);
}

// Tells the window manager that the window may grow from its start size, with no largest size.
static void set_least_size(int width, int height) {
  XSizeHints *hints = XAllocSizeHints();
  if (!hints)
    return;
  hints->flags = PMinSize | PBaseSize;
  hints->min_width = hints->base_width = width;
  hints->min_height = hints->base_height = height;
  XSetWMNormalHints(_xwin.display, _xwin.wm_window, hints);
  XFree(hints);
}

// The window made sizable from a new screen of `width` x `height`, the library's drawing and reading
// taken over once, and the picture fitted to the size that the window already has.
static void let_window_grow(int width, int height) {
  set_least_size(width, height);
  start_factor = std::max(1, width / PICTURE_W);
  shown_factor = start_factor;
  shown_x = shown_y = NOWHERE;
  drop_picture();
  fitted_image = _xwin.ximage;
  if (_xwin_window_redrawer != redraw_changes)
    library_redraw = _xwin_window_redrawer;
  _xwin_window_redrawer = redraw_changes;
  _xwin_input_handler = read_input;
  watch_events();
  XWindowAttributes now;
  if (XGetWindowAttributes(_xwin.display, _xwin.wm_window, &now))
    fit_to(now.width, now.height);
}

// The windowed driver's start, on the game's thread; once the window is open, it may be sized.
static BITMAP *open_sizable_window(int w, int h, int v_w, int v_h, int color_depth) {
  BITMAP *shown = library_open_window(w, h, v_w, v_h, color_depth);
  if (shown && _xwin.ximage && _xwin.wm_window != None) {
    XLOCK();
    let_window_grow(w, h);
    XUNLOCK();
  }
  return shown;
}

// Wraps the driver's start, from the one set-up of the driver's hooks before main() runs.
void watch_size(GFX_DRIVER *driver) {
  library_open_window = driver->init;
  driver->init = open_sizable_window;
}
