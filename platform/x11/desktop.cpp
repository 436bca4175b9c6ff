// The game on an X11 desktop: its window's class, icon and process, and a quick end when the
// connection to the X server breaks or the server reports an error. Linked into the X11 build only;
// it hooks into the library before main() runs, so the game itself knows nothing of it.
#include <allegro.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xalleg.h>

#include <X11/Xatom.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

extern "C" const unsigned long blockwell_net_wm_icon[];
extern "C" const int blockwell_net_wm_icon_length;

// The window's instance and class names; the launcher's StartupWMClass names the same class.
static const char WINDOW_NAME[] = "blockwell";
static const char WINDOW_CLASS[] = "Blockwell";

static void (*set_library_defaults)(void);

// Sets a CARDINAL property of the window.
static void set_cardinals(const char *name, const unsigned long *values, int count) {
  Atom property = XInternAtom(_xwin.display, name, False);
  XChangeProperty(_xwin.display, _xwin.wm_window, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(values), count);
}

// What the library sets on its window, then the icons and the process that a task bar shows and
// a session manager or a close prompt needs. The library calls it with the display locked.
static void set_window_defaults() {
  set_library_defaults();
  if (_xwin.wm_window == None)
    return;
  set_cardinals("_NET_WM_ICON", blockwell_net_wm_icon, blockwell_net_wm_icon_length);
  const unsigned long pid = static_cast<unsigned long>(getpid());
  set_cardinals("_NET_WM_PID", &pid, 1);
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  char *hosts[] = {host};
  XTextProperty machine;
  if (XStringListToTextProperty(hosts, 1, &machine)) {
    XSetWMClientMachine(_xwin.display, _xwin.wm_window, &machine);
    XFree(machine.value);
  }
}

// True when the server has hung up the connection. Xlib comes here also when a read finds the
// connection closed, which sets no errno, so errno may be left from any earlier call.
static bool connection_hung_up(Display *display) {
  pollfd connection = {ConnectionNumber(display), POLLRDHUP, 0};
  return poll(&connection, 1, 0) > 0 && (connection.revents & (POLLHUP | POLLERR | POLLRDHUP));
}

// Ends the process at once with status 1, once Xlib's end has been said. exit() would run the
// library's exit routines, which free its state under threads still drawing or reading input and
// send requests from inside Xlib's own error path, and crash, deadlock or spin there. The server
// frees the game's windows with its connection, and the picture's shared memory is already marked
// to go with the last process attached to it, so nothing is left that the library could close.
[[noreturn]] static void end_at_once() {
  _exit(1);
}

// Says what Xlib says of a lost connection, then ends the process at once. Runs on whichever thread
// of the game's found the connection lost inside Xlib.
static int end_on_lost_display(Display *display) {
  const int error = errno;
  if (error == EPIPE || error == ECONNRESET || error == EAGAIN || connection_hung_up(display))
    std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n",
                 DisplayString(display));
  else
    std::fprintf(stderr, "XIO:  fatal IO error %d (%s) on X server \"%s\"\n", error,
                 std::strerror(error), DisplayString(display));
  end_at_once();
}

static XErrorHandler report_x_error;
static std::atomic<bool> reporting_x_error{false};

// The newest exit routine, and so the first to run, while Xlib's report of an error ends the game.
static void end_after_x_error() {
  if (reporting_x_error.load())
    end_at_once();
}

// Runs on whichever thread of the game's met the error inside Xlib, the input thread or the game's.
// Xlib's report prints the error and calls exit() on that thread, whose first routine, named here,
// then ends the process at once; an error that Xlib lets pass changes nothing.
static int end_on_x_error(Display *display, XErrorEvent *error) {
  reporting_x_error.store(true);
  std::atexit(end_after_x_error);
  const int result = report_x_error(display, error);
  reporting_x_error.store(false);
  return result;
}

// Runs before main(): the library reads these when it opens the display and the window. A write
// to a lost connection raises SIGPIPE, which would end the game before Xlib could report the loss;
// the X connection is the game's only socket or pipe.
__attribute__((constructor)) static void prepare_desktop() {
  xwin_set_window_name(WINDOW_NAME, WINDOW_CLASS);
  set_library_defaults = _xwin_window_defaultor;
  _xwin_window_defaultor = set_window_defaults;
  XSetIOErrorHandler(end_on_lost_display);
  report_x_error = XSetErrorHandler(end_on_x_error);
  std::signal(SIGPIPE, SIG_IGN);
}
