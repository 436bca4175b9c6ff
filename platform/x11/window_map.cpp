// The game's window shown when a window manager starts at the same instant as the game. A window
// manager that is still starting can drop the request to map the window, and the library then
// waits for the window for ever. The library's wait yields the processor between its looks for the
// window, so while it waits, the window is mapped again now and then, and the wait is bounded.
#include <allegro.h>
#include <xalleg.h>

#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

#include "windowed_driver.h"

// Seconds between two requests to map the window, and seconds the game waits for it at most.
constexpr double REMAP_PERIOD = 0.25;
constexpr double SHOW_LIMIT = 10;

static void (*library_yield)(void);
static BITMAP *(*library_open_window)(int w, int h, int v_w, int v_h, int color_depth);
static pthread_t game_thread;
static bool opening;
static double wait_began, last_request;

// Seconds on a clock that never steps back.
static double seconds_now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// True while the windowed driver opens the window on the game's thread.
static bool waiting_for_window() {
  return pthread_equal(pthread_self(), game_thread) && opening && _xwin.wm_window != None;
}

// Asks again for the window to be mapped, unless it already is; the library holds the display lock.
static void request_map() {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attributes) && attributes.map_state == IsUnmapped) {
    XMapWindow(_xwin.display, _xwin.wm_window);
    XFlush(_xwin.display);
  }
}

// One pass of the library's wait: the window mapped again every period, the game ended after the limit.
static void wait_for_window() {
  const double now = seconds_now();
  if (wait_began == 0)
    wait_began = last_request = now;
  if (now - wait_began > SHOW_LIMIT) {
    std::fputs("blockwell: the window was not shown within 10 s\n", stderr);
    _exit(1);
  }
  if (now - last_request >= REMAP_PERIOD) {
    last_request = now;
    request_map();
  }
}

// The library's yield, and while the window is awaited, a pass of the wait.
static void yield_or_wait() {
  if (waiting_for_window())
    wait_for_window();
  library_yield();
}

// The windowed driver's start, which maps the window and waits until it is mapped.
static BITMAP *open_window(int w, int h, int v_w, int v_h, int color_depth) {
  opening = true;
  BITMAP *shown = library_open_window(w, h, v_w, v_h, color_depth);
  opening = false;
  return shown;
}

// Wraps the driver's start and yield, from the one set-up of the driver's hooks before main() runs,
// on the game's thread.
void watch_window_wait(GFX_DRIVER *driver) {
  game_thread = pthread_self();
  library_open_window = driver->init;
  driver->init = open_window;
  library_yield = system_xwin.yield_timeslice;
  system_xwin.yield_timeslice = yield_or_wait;
}
