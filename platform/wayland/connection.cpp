// The connection to the Wayland compositor: the globals bound, the events read on whichever thread
// reads the input, and the game's end once the compositor has gone.
#include "platform.h"
#include "wayland.h"

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

Globals wayland;
Output outputs[MAX_OUTPUTS];
std::mutex wayland_lock;
std::recursive_mutex dispatch_lock;

// The versions asked for: the least that has what the game uses.
constexpr uint32_t COMPOSITOR_VERSION = 4, SEAT_VERSION = 5, OUTPUT_VERSION = 2, SHELL_VERSION = 2;

// Ends the process at once with status 1: the compositor took the game's window and input with it,
// and the library's exit would only wait on a connection that is gone.
[[noreturn]] static void end_on_lost_compositor() {
  const int error = wl_display_get_error(wayland.display);
  std::fprintf(stderr, "blockwell: the Wayland compositor closed the connection (%s)\n",
               std::strerror(error ? error : EPIPE));
  _exit(1);
}

// Answers the shell's ping, which tells the compositor the game is alive.
static void answer_ping(void *, xdg_wm_base *shell, uint32_t serial) {
  xdg_wm_base_pong(shell, serial);
}
static const xdg_wm_base_listener shell_listener = {answer_ping};

// An output's whole scale and its current mode, as the compositor describes them.
static void note_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
                          const char *, int32_t) {}
static void note_mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto *o = static_cast<Output *>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->width = width;
    o->height = height;
  }
}
static void note_done(void *, wl_output *) {}
static void note_scale(void *data, wl_output *, int32_t factor) {
  static_cast<Output *>(data)->scale = factor;
}
// Filled by name: newer libraries' listeners have events past the version bound here.
static wl_output_listener output_listener() {
  wl_output_listener l = {};
  l.geometry = note_geometry;
  l.mode = note_mode;
  l.done = note_done;
  l.scale = note_scale;
  return l;
}

// An output's logical width, which with its mode gives the fractional scale before any window shows.
static void note_logical_position(void *, zxdg_output_v1 *, int32_t, int32_t) {}
static void note_logical_size(void *data, zxdg_output_v1 *, int32_t width, int32_t) {
  static_cast<Output *>(data)->logical_width = width;
}
static void note_described(void *, zxdg_output_v1 *) {}
static void note_name(void *, zxdg_output_v1 *, const char *) {}
static const zxdg_output_v1_listener described_listener = {note_logical_position, note_logical_size,
                                                           note_described, note_name, note_name};

// Asks xdg-output of output `o` where both are bound.
static void describe(Output *o) {
  if (!wayland.output_manager || !o->output || o->described)
    return;
  o->described = zxdg_output_manager_v1_get_xdg_output(wayland.output_manager, o->output);
  zxdg_output_v1_add_listener(o->described, &described_listener, o);
}

// Binds global `name` of interface `kind` where the game uses it, at a version the game knows.
static void *bind(uint32_t name, const wl_interface *kind, uint32_t version, uint32_t wanted) {
  return wl_registry_bind(wayland.registry, name, kind, std::min(version, wanted));
}

// Binds a new output into the first free place.
static void add_output(uint32_t name, uint32_t version) {
  Output *o = std::find_if(std::begin(outputs), std::end(outputs), [](const Output &known) { return !known.output; });
  if (o == std::end(outputs))
    return;
  *o = Output{};
  o->name = name;
  o->scale = 1;
  o->output = static_cast<wl_output *>(bind(name, &wl_output_interface, version, OUTPUT_VERSION));
  static const wl_output_listener listener = output_listener();
  wl_output_add_listener(o->output, &listener, o);
  describe(o);
}

// The registry's announcement of a global, on the thread that reads the events.
static void add_global(void *, wl_registry *, uint32_t name, const char *kind, uint32_t version) {
  if (!std::strcmp(kind, wl_compositor_interface.name))
    wayland.compositor = static_cast<wl_compositor *>(bind(name, &wl_compositor_interface, version, COMPOSITOR_VERSION));
  else if (!std::strcmp(kind, wl_shm_interface.name))
    wayland.shm = static_cast<wl_shm *>(bind(name, &wl_shm_interface, version, 1));
  else if (!std::strcmp(kind, xdg_wm_base_interface.name)) {
    wayland.shell = static_cast<xdg_wm_base *>(bind(name, &xdg_wm_base_interface, version, SHELL_VERSION));
    xdg_wm_base_add_listener(wayland.shell, &shell_listener, nullptr);
  }
  else if (!std::strcmp(kind, wl_seat_interface.name) && !wayland.seat) {
    wayland.seat = static_cast<wl_seat *>(bind(name, &wl_seat_interface, version, SEAT_VERSION));
    watch_seat();
  }
  else if (!std::strcmp(kind, wp_viewporter_interface.name))
    wayland.viewporter = static_cast<wp_viewporter *>(bind(name, &wp_viewporter_interface, version, 1));
  else if (!std::strcmp(kind, wp_fractional_scale_manager_v1_interface.name))
    wayland.fractional = static_cast<wp_fractional_scale_manager_v1 *>(
        bind(name, &wp_fractional_scale_manager_v1_interface, version, 1));
  else if (!std::strcmp(kind, zxdg_decoration_manager_v1_interface.name))
    wayland.decorations = static_cast<zxdg_decoration_manager_v1 *>(
        bind(name, &zxdg_decoration_manager_v1_interface, version, 1));
  else if (!std::strcmp(kind, zxdg_output_manager_v1_interface.name))
    wayland.output_manager = static_cast<zxdg_output_manager_v1 *>(
        bind(name, &zxdg_output_manager_v1_interface, version, 2));
  else if (!std::strcmp(kind, wl_output_interface.name))
    add_output(name, version);
}

// An output unplugged: its place is freed.
static void remove_global(void *, wl_registry *, uint32_t name) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  for (Output &o : outputs)
    if (o.output && o.name == name) {
      if (o.described)
        zxdg_output_v1_destroy(o.described);
      wl_output_destroy(o.output);
      o = Output{};
    }
}
static const wl_registry_listener registry_listener = {add_global, remove_global};

// Handles the events read, with dispatch_lock held.
static void dispatch() {
  std::lock_guard<std::recursive_mutex> hold(dispatch_lock);
  if (wl_display_dispatch_pending(wayland.display) < 0)
    end_on_lost_compositor();
}

// Milliseconds on the monotonic clock.
static long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits up to `ms` (or, below 0, without end) for events or a stop signal let through by `awake`,
// and reads any that came. Another thread may read them first; then this one returns at once.
static void wait_and_read(int ms, const sigset_t *awake) {
  while (wl_display_prepare_read(wayland.display) != 0)
    dispatch();
  send_requests();
  pollfd connection = {wl_display_get_fd(wayland.display), POLLIN, 0};
  timespec limit = {ms / 1000, (ms % 1000) * 1000000L};
  const int error = errno;
  const int ready = ppoll(&connection, 1, ms < 0 ? nullptr : &limit, awake);
  errno = error;
  if (ready > 0 && wl_display_read_events(wayland.display) < 0)
    end_on_lost_compositor();
  if (ready <= 0)
    wl_display_cancel_read(wayland.display);
  std::lock_guard<std::recursive_mutex> hold(dispatch_lock);
  dispatch();
  apply_configure();
}

void read_events() {
  wait_and_read(0, nullptr);
}

void sleep_for_events(const sigset_t *awake) {
  wait_and_read(-1, awake);
}

bool read_events_until(const std::atomic<bool> *done, int ms) {
  const long end = now_ms() + ms;
  for (long left = ms; !done->load() && left > 0; left = end - now_ms())
    wait_and_read(static_cast<int>(left), nullptr);
  return done->load();
}

// A flush that finds the socket full leaves the rest for the next; any other failure is the end.
void send_requests() {
  if (wl_display_flush(wayland.display) < 0 && errno != EAGAIN)
    end_on_lost_compositor();
}

// The sync's answer: every event sent before it has been read.
static void note_synced(void *data, wl_callback *callback, uint32_t) {
  static_cast<std::atomic<bool> *>(data)->store(true);
  wl_callback_destroy(callback);
}
static const wl_callback_listener sync_listener = {note_synced};

void ask_sync(std::atomic<bool> *answered) {
  answered->store(false);
  wl_callback_add_listener(wl_display_sync(wayland.display), &sync_listener, answered);
}

// Reads events until the compositor has answered all that was asked, for 5 s at most.
static bool round_trip() {
  static std::atomic<bool> synced;
  ask_sync(&synced);
  return read_events_until(&synced, 5000);
}

// Runs on the game's thread, in the system driver's start. Two round trips: the globals, then what
// the outputs say of themselves once bound.
bool connect_wayland(const char **why) {
  *why = nullptr;
  wayland = Globals{};
  wayland.display = wl_display_connect(nullptr);
  if (!wayland.display)
    return false;
  wayland.registry = wl_display_get_registry(wayland.display);
  wl_registry_add_listener(wayland.registry, &registry_listener, nullptr);
  if (!round_trip() || !round_trip())
    *why = "the Wayland compositor did not answer within 5 s";
  else if (!wayland.compositor || !wayland.shm || !wayland.shell)
    *why = "the Wayland compositor lacks wl_compositor, wl_shm or xdg_wm_base";
  if (*why) {
    disconnect_wayland();
    return false;
  }
  return true;
}

// Runs on the game's thread, in the system driver's exit, once no other thread reads events.
void disconnect_wayland() {
  std::fill(std::begin(outputs), std::end(outputs), Output{});
  if (wayland.display)
    wl_display_disconnect(wayland.display);
  wayland = Globals{};
}
