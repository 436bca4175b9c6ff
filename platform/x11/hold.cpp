// The game held while its window is in the background. The library's X11 driver reports the focus
// lost and regained through its display-switch callbacks but never holds the game itself, so the
// pieces would fall on behind other windows and the loop would spin on a laptop's battery. Here the
// game's thread stops at its next copy to the window until the focus is back; the clock advances it
// missed are then dropped by the main loop as any others are.
//
// While held, the library's input thread is parked and the game's thread waits on the X connection
// itself, reading the events as they come.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>

#include "desktop/hold_wait.h"
#include "windowed_driver.h"

// The screen's line selector; the bitmap keeps it untyped, as assembler builds call it otherwise.
using WriteLine = uintptr_t (*)(BITMAP *bmp, int line);

// The library's line selected by the copy under way, or below 0 between copies.
extern "C" int _xwin_last_line;

static BITMAP *(*library_open_window)(int w, int h, int v_w, int v_h, int color_depth);
static WriteLine library_write_line;
static std::atomic<bool> held{false};
static void (*told_of_hold)(bool held);

// Names the one told of every decision of the hold, on whichever thread reads the input.
void tell_hold_to(void (*told)(bool held)) {
  told_of_hold = told;
}

// The game held or let go, and the one named told so.
static void set_held(bool now) {
  held.store(now);
  if (told_of_hold)
    told_of_hold(now);
}

// Called by whichever thread reads the input when the window loses the keyboard focus, and when a
// grab, such as a screen locker's, takes the keys from it.
static void hold_game() {
  set_held(true);
}

// The deepest a top-level window sits below the root: a window manager's frame, and a virtual root
// or a frame's inner parent at most; a walk that goes deeper finds no top-level window.
constexpr int MAX_FRAME_DEPTH = 8;

static XErrorHandler library_error_handler;

// A window that goes away while the walk below asks of it ends the walk; any other error goes on to
// the handler that was in place, whose report of it ends the game.
static int end_walk_at_lost_window(Display *display, XErrorEvent *error) {
  const bool asked_of_window = error->request_code == X_QueryPointer || error->request_code == X_GetProperty;
  return error->error_code == BadWindow && asked_of_window ? 0 : library_error_handler(display, error);
}

// The child of a window under the pointer, or None where the pointer is on the window itself or the
// window is gone.
static Window child_under_pointer(Window window) {
  Window root, child = None;
  int root_x, root_y, x, y;
  unsigned int buttons;
  if (!XQueryPointer(_xwin.display, window, &root, &child, &root_x, &root_y, &x, &y, &buttons))
    return None;
  return child;
}

// True for the game's windows and for any other client's top-level window, which a window manager
// marks with WM_STATE.
static bool is_top_level(Window window) {
  if (window == _xwin.wm_window || window == _xwin.window)
    return true;
  Atom type = None;
  int format;
  unsigned long items, left;
  unsigned char *state = nullptr;
  const Atom wm_state = XInternAtom(_xwin.display, "WM_STATE", False);
  XGetWindowProperty(_xwin.display, window, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &items, &left,
                     &state);
  if (state)
    XFree(state);
  return type != None;
}

// The top-level window under the pointer, which has the keys when the focus follows the pointer. A
// reparenting window manager puts its frame between the root and it, so the walk goes down through
// the frames; None where the pointer is on the root. Its caller holds the library's display lock, so
// no other thread of the game's sends a request while the walk's error handler is in place.
static Window window_under_pointer() {
  library_error_handler = XSetErrorHandler(end_walk_at_lost_window);
  Window window = child_under_pointer(DefaultRootWindow(_xwin.display));
  for (int depth = 1; window != None && !is_top_level(window); depth++)
    window = depth < MAX_FRAME_DEPTH ? child_under_pointer(window) : None;
  XSetErrorHandler(library_error_handler);
  return window;
}

// True when the keys go to the game's window.
static bool window_has_focus() {
  Window focus;
  int revert_to;
  XGetInputFocus(_xwin.display, &focus, &revert_to);
  if (focus == PointerRoot)
    focus = window_under_pointer();
  return focus == _xwin.wm_window || focus == _xwin.window;
}

// Called by whichever thread reads the input on every focus event that the library takes for a
// return. Some are not: a minimised window is told of the pointer's focus while another window has
// the keys. The focus is therefore asked for when its event is read, and the last event read decides.
static void release_game() {
  set_held(!window_has_focus());
}

// True when events wait to be read. Events that came in with a reply that Xlib awaited, such as the
// focus's, were read from the connection then and are queued inside Xlib, where no poll of the
// connection sees them; the flush also sends what was drawn meanwhile before the game sleeps.
static bool events_waiting() {
  XLOCK();
  const bool waiting = XEventsQueued(_xwin.display, QueuedAfterFlush) > 0;
  XUNLOCK();
  return waiting;
}

// Sleeps until the X server sends something or a stop signal comes, which only here is let through.
// errno is kept: a signal's EINTR left behind would be what Xlib reports if the server then went.
static void wait_for_x(const sigset_t *awake) {
  if (events_waiting())
    return;
  pollfd connection = {ConnectionNumber(_xwin.display), POLLIN, 0};
  const int error = errno;
  ppoll(&connection, 1, nullptr, awake);
  errno = error;
}

// Reads the input on the game's thread, asleep between events, until the focus is back or a stop
// signal has come.
static void wait_for_focus() {
  wait_while_held(held, _xwin_handle_input, wait_for_x);
}

// Every copy to the window selects its lines through here, before any pixel reaches the window. A
// copy under way, which has selected a line that no end of a copy has let go, is finished first: held
// in its middle, the screen would hold half of one frame and half of the next, which a redraw of the
// sized window's picture on a change of size would send and keep on show while held.
static uintptr_t write_line_in_focus(BITMAP *bmp, int line) {
  if (held.load(std::memory_order_relaxed) && _xwin_last_line < 0)
    wait_for_focus();
  return library_write_line(bmp, line);
}

// The windowed driver's start; once the window is open, its lines and the focus are watched.
static BITMAP *open_held_window(int w, int h, int v_w, int v_h, int color_depth) {
  BITMAP *shown = library_open_window(w, h, v_w, v_h, color_depth);
  if (shown) {
    library_write_line = reinterpret_cast<WriteLine>(shown->write_bank);
    shown->write_bank = reinterpret_cast<void *>(write_line_in_focus);
    set_display_switch_callback(SWITCH_OUT, hold_game);
    set_display_switch_callback(SWITCH_IN, release_game);
  }
  return shown;
}

// Wraps the driver's start, from the one set-up of the driver's hooks before main() runs.
void watch_focus(GFX_DRIVER *driver) {
  library_open_window = driver->init;
  driver->init = open_held_window;
}
