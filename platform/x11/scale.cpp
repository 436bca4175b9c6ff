// The desktop's scale on X11. Desktops that leave X11 programs to scale themselves put it in the
// Xft.dpi resource (192 for a scale of 2); where the compositor enlarges them, as GNOME's does under
// Xwayland, it says 96. GDK_SCALE speaks for a desktop that sets no resource. The screen's reported
// size in millimetres is not trusted: monitors often report it wrongly.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <unistd.h>

#include "rules/board.h"
#include "shell/scale.h"
#include "x11/windowed_driver.h"

constexpr double BASE_DPI = 96;
// Looks for the window manager's answer on the frame, 10 ms apart, for 200 ms at most.
constexpr int FRAME_LOOKS = 20;
constexpr useconds_t FRAME_LOOK_PERIOD = 10000;

// Xft.dpi over 96, else GDK_SCALE, else 0.
static double configured_scale(Display *d) {
  double scale = 0;
  if (const char *resources = XResourceManagerString(d)) {
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    char *type = nullptr;
    XrmValue value;
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
      scale = std::strtod(value.addr, nullptr) / BASE_DPI;
    if (db)
      XrmDestroyDatabase(db);
  }
  const char *gdk = std::getenv("GDK_SCALE");
  return scale > 0 || !gdk ? scale : std::strtod(gdk, nullptr);
}

// Up to `count` 32-bit values of a window's property (CARDINAL, WINDOW) into `values`; how many were read.
static unsigned long property_values(Display *d, Window w, const char *name, long *values, unsigned long count) {
  Atom type;
  int format;
  unsigned long n = 0, after;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, static_cast<long>(count), False, AnyPropertyType,
                         &type, &format, &n, &after, &data) != Success || format != 32)
    n = 0;
  for (unsigned long i = 0; i < n; i++)
    values[i] = reinterpret_cast<long *>(data)[i];
  if (data)
    XFree(data);
  return n;
}

// The height that windows may take: the work area beside the desktop's panels, else the screen's.
static int available_height(Display *d) {
  long area[4];
  if (property_values(d, DefaultRootWindow(d), "_NET_WORKAREA", area, 4) == 4)
    return static_cast<int>(area[3]);
  return DisplayHeight(d, DefaultScreen(d));
}

// The height that the window manager's frame adds, asked of it for a window not yet shown; 0 with
// no window manager, or none that answers in time.
static int frame_height(Display *d) {
  const Window root = DefaultRootWindow(d);
  long check;
  if (property_values(d, root, "_NET_SUPPORTING_WM_CHECK", &check, 1) == 0)
    return 0;
  Window probe = XCreateSimpleWindow(d, root, 0, 0, PICTURE_W, PICTURE_H, 0, 0, 0);
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  long extents[4] = {0, 0, 0, 0};
  for (int i = 0; i < FRAME_LOOKS && property_values(d, probe, "_NET_FRAME_EXTENTS", extents, 4) < 4; i++)
    usleep(FRAME_LOOK_PERIOD);
  XDestroyWindow(d, probe);
  return static_cast<int>(extents[2] + extents[3]);
}

// The factor, read over a connection of its own, which the library's input thread does not share.
// Where the scale is below 2, the window manager is not asked anything.
int x11_desktop_scale() {
  Display *d = XOpenDisplay(nullptr);
  if (!d)
    return 1;
  const double scale = configured_scale(d);
  const int k = scale >= 2 ? fitting_factor(scale, available_height(d), frame_height(d)) : 1;
  XCloseDisplay(d);
  return k;
}
