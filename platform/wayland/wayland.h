// The Wayland platform's shared state: the connection, the compositor's globals and its outputs.
#pragma once

#include <atomic>
#include <csignal>
#include <mutex>

#include "protocols.h"

// The globals that the game binds; the first three it cannot do without.
struct Globals {
  wl_display *display;
  wl_registry *registry;
  wl_compositor *compositor;
  wl_shm *shm;
  xdg_wm_base *shell;
  wl_seat *seat;
  wp_viewporter *viewporter;
  wp_fractional_scale_manager_v1 *fractional;
  zxdg_decoration_manager_v1 *decorations;
  zxdg_output_manager_v1 *output_manager;
};
extern Globals wayland;

// An output as the compositor describes it: its whole scale, its mode in device pixels, and its
// width in logical pixels where xdg-output tells it (0 otherwise).
struct Output {
  wl_output *output;
  zxdg_output_v1 *described;
  unsigned name;
  int scale, width, height, logical_width;
};
constexpr int MAX_OUTPUTS = 16;
extern Output outputs[MAX_OUTPUTS];

// Destroys `object` with `destroy` where there is one, and forgets it.
template <typename T> void let_go(T *&object, void (*destroy)(T *)) {
  if (object)
    destroy(object);
  object = nullptr;
}

// Taken by whichever thread reads events or draws, around the window's and the picture's state.
extern std::mutex wayland_lock;
// Taken around the handling of events and every call into libdecor, which is not made for threads:
// its plugin's handlers must not run on one thread while another makes its frame. Taken before
// wayland_lock, never after it.
extern std::recursive_mutex dispatch_lock;

// Connects and binds the globals; false, with the reason in `why` where one is needed, where no
// compositor answers with what the game needs.
bool connect_wayland(const char **why);
// Destroys what connect_wayland made and hangs up.
void disconnect_wayland();
// Reads and handles the events that have come, without waiting; ends the game if the compositor is gone.
void read_events();
// Sleeps until events come or, with `awake` let through, a stop signal; then reads them.
void sleep_for_events(const sigset_t *awake);
// Reads events until *done, which another thread may set, or `ms` milliseconds have passed; false on
// the timeout.
bool read_events_until(const std::atomic<bool> *done, int ms);
// Sends what was asked; ends the game if the compositor is gone.
void send_requests();
// Asks the compositor for an answer that comes after every event it sent before: *answered is set
// when the thread that handles the events has handled them all.
void ask_sync(std::atomic<bool> *answered);
