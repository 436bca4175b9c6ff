// The game's window on a Wayland desktop: an xdg-shell toplevel, decorated by the compositor where it
// offers to, at the scale the compositor prefers for it, fractional ones included. Configures are
// answered once the events read with them have all been handled: a flurry of them costs one refit.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numeric>

#include "platform.h"
#include "wayland.h"

static const char APP_ID[] = "blockwell";
// The largest side, in device pixels, that the window's pictures are made for: an 8K screen's.
constexpr int MAX_SIDE = 8192;

WindowState shown;

static wl_surface *surface;
static xdg_surface *shell_surface;
static xdg_toplevel *toplevel;
static zxdg_toplevel_decoration_v1 *decoration;
static wp_viewport *viewport;
static wp_fractional_scale_v1 *fraction;
static char title[128] = "blockwell";
static void (*close_pressed)();
// The start's size in device pixels; the last configure's logical size, activation and serial; the
// scale the compositor prefers (in 120ths, 0 where it has not said) and the outputs the window is on.
static int start_width, start_height;
static int asked_width, asked_height, preferred120;
static bool asked_activated, configure_due;
static std::atomic<bool> configured;
static uint32_t serial;
static wl_output *entered[MAX_OUTPUTS];

// Runs on whichever thread the library calls it from; a window not yet open takes it as it opens.
void set_title(const char *name) {
  std::lock_guard<std::recursive_mutex> in_turn(dispatch_lock);
  std::lock_guard<std::mutex> hold(wayland_lock);
  std::strncpy(title, name, sizeof title - 1);
  if (decorated())
    set_decorated_title(title);
  else if (toplevel)
    xdg_toplevel_set_title(toplevel, title);
}

int set_close_button(void (*pressed)()) {
  close_pressed = pressed;
  return 0;
}

// The close button does what it does on X11: what the game named, if anything.
void press_close_button() {
  if (close_pressed)
    close_pressed();
}

// The largest whole scale of the outputs the window is on, in 120ths; 0 before it is on any.
static int entered_scale120() {
  int scale = 0;
  for (const wl_output *o : entered)
    for (const Output &known : outputs)
      if (o && known.output == o)
        scale = std::max(scale, known.scale);
  return scale * 120;
}

// The scale the window is drawn at: the compositor's preferred one, else its outputs', else, before
// it shows, the one it will most likely show at.
static int scale120() {
  if (preferred120 > 0)
    return preferred120;
  const int entered_scale = entered_scale120();
  return entered_scale > 0 ? entered_scale : output_scale120();
}

// Device pixels for `logical` ones at the scale, rounded as the viewporter rounds.
static int device(int logical, int scale) {
  return static_cast<int>((static_cast<long>(logical) * scale + 60) / 120);
}

// The most logical pixels that a window of whole device pixels may be wider than it needs: at a
// scale of 1.5 its logical size is even, at 1.25 or 1.75 a multiple of 4.
constexpr int MOST_ROUNDING = 8;

// Logical pixels that cover `pixels` device ones at the scale, as few as give whole device pixels:
// the compositor places a window by its edges, each rounded, so a size of a half device pixel would
// come out a pixel larger or smaller by the window's place, and the picture resampled to it.
static int logical(int pixels, int scale) {
  const int least = static_cast<int>((static_cast<long>(pixels) * 120 + scale - 1) / scale);
  const int step = 120 / std::gcd(scale, 120);
  return step <= MOST_ROUNDING ? (least + step - 1) / step * step : least;
}

// The buffer's scale or the viewport's size for a window of `width` x `height` logical pixels: a
// whole scale is the buffer's own; a fractional one takes the viewport, with the buffer in device pixels.
static void set_surface_scale(int scale, int width, int height) {
  const bool whole = scale % 120 == 0 || !viewport;
  wl_surface_set_buffer_scale(surface, whole ? std::max(1, scale / 120) : 1);
  if (viewport)
    wp_viewport_set_destination(viewport, whole ? -1 : width, whole ? -1 : height);
}

// The scale the window is drawn at, in 120ths, within bounds that no screen leaves.
static int bounded_scale120() {
  return std::clamp(scale120(), 120 / 4, 120 * 16);
}

// The logical side that the window takes where `asked` is asked for: that, never below the least size,
// which some compositors let a player's resize pass; or where it is 0, the game's choice, the start's.
static int taken(int asked, int start, int scale) {
  return asked > 0 ? std::clamp(asked, logical(start, scale), MAX_SIDE) : logical(start, scale);
}

// The window's logical size, as the last configure asks.
static void chosen_size(int scale, int *width, int *height) {
  *width = taken(asked_width, start_width, scale);
  *height = taken(asked_height, start_height, scale);
}

// The least size, which keeps the start's picture whole, in logical pixels.
static void set_least_size(int scale) {
  const int width = logical(start_width, scale), height = logical(start_height, scale);
  if (decorated())
    set_decorated_least_size(width, height);
  else
    xdg_toplevel_set_min_size(toplevel, width, height);
}

// Answers the last configure: the window's new size in device pixels, at the scale, and the least
// size. libdecor has answered its own. Runs with wayland_lock held.
static void answer_configure() {
  const int scale = bounded_scale120();
  int width, height;
  chosen_size(scale, &width, &height);
  set_least_size(scale);
  set_surface_scale(scale, width, height);
  const int whole = scale % 120 == 0 || !viewport ? scale / 120 * 120 : scale;
  shown.width = std::clamp(device(width, whole), 1, MAX_SIDE);
  shown.height = std::clamp(device(height, whole), 1, MAX_SIDE);
  shown.scale120 = whole;
  if (configure_due && shell_surface)
    xdg_surface_ack_configure(shell_surface, serial);
  configure_due = false;
  note_activated(asked_activated);
  refit_picture();
}

// Runs after each batch of events, on the thread that read them: whatever changed is answered once.
void apply_configure() {
  std::lock_guard<std::mutex> hold(wayland_lock);
  if (configured.load() && (configure_due || shown.scale120 != bounded_scale120()))
    answer_configure();
}

// The size asked for, 0 for one the game chooses, and whether the window is activated.
static void note_asked(int width, int height, bool activated) {
  asked_width = std::clamp(width, 0, MAX_SIDE);
  asked_height = std::clamp(height, 0, MAX_SIDE);
  asked_activated = activated;
}

// The toplevel's size and states.
static void note_toplevel(void *, xdg_toplevel *, int32_t width, int32_t height, wl_array *states) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  bool activated = false;
  const auto *state = static_cast<const uint32_t *>(states->data);
  for (size_t i = 0; i < states->size / sizeof *state; i++)
    activated = activated || state[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
  note_asked(width, height, activated);
}

void frame_size(int width, int height, int *taken_width, int *taken_height) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  *taken_width = taken(width, start_width, bounded_scale120());
  *taken_height = taken(height, start_height, bounded_scale120());
}

void note_frame_configure(int width, int height, bool activated) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  note_asked(width, height, activated);
  configure_due = true;
  configured.store(true);
}

static void note_close(void *, xdg_toplevel *) {
  press_close_button();
}
static void note_bounds(void *, xdg_toplevel *, int32_t, int32_t) {}
static void note_capabilities(void *, xdg_toplevel *, wl_array *) {}
static const xdg_toplevel_listener toplevel_listener = {note_toplevel, note_close, note_bounds, note_capabilities};

// The end of a configure's events: answered after the batch.
static void note_configure(void *, xdg_surface *, uint32_t new_serial) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  serial = new_serial;
  configure_due = true;
  configured.store(true);
}
static const xdg_surface_listener surface_listener = {note_configure};

// The outputs the window is on, for their whole scale where no fractional one is told.
static void note_enter(void *, wl_surface *, wl_output *output) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  wl_output **free = std::find(std::begin(entered), std::end(entered), nullptr);
  if (free != std::end(entered))
    *free = output;
}
static void note_leave(void *, wl_surface *, wl_output *output) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  std::replace(std::begin(entered), std::end(entered), output, static_cast<wl_output *>(nullptr));
}
// Filled by name: newer libraries' listeners have events past the version bound here.
static wl_surface_listener enter_listener() {
  wl_surface_listener l = {};
  l.enter = note_enter;
  l.leave = note_leave;
  return l;
}

// The compositor's preferred scale, in 120ths; 0 or an absurd one is not taken.
static void note_preferred(void *, wp_fractional_scale_v1 *, uint32_t scale) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  if (scale >= 120 / 4 && scale <= 120 * 16)
    preferred120 = static_cast<int>(scale);
}
static const wp_fractional_scale_v1_listener fraction_listener = {note_preferred};

// Asks for the compositor's decorations, where it offers them.
static void decorate() {
  if (!wayland.decorations)
    return;
  decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(wayland.decorations, toplevel);
  zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

// The scale's helpers: the viewport and the compositor's preferred scale, where offered.
static void follow_scale() {
  if (wayland.viewporter)
    viewport = wp_viewporter_get_viewport(wayland.viewporter, surface);
  if (wayland.fractional && viewport) {
    fraction = wp_fractional_scale_manager_v1_get_fractional_scale(wayland.fractional, surface);
    wp_fractional_scale_v1_add_listener(fraction, &fraction_listener, nullptr);
  }
}

// The surface, followed on its outputs and at its scale.
static void make_surface() {
  std::lock_guard<std::mutex> hold(wayland_lock);
  surface = wl_compositor_create_surface(wayland.compositor);
  static const wl_surface_listener listener = enter_listener();
  wl_surface_add_listener(surface, &listener, nullptr);
  follow_scale();
}

// The surface's toplevel, named, and committed bare, as the shell asks before any picture.
static void make_toplevel() {
  std::lock_guard<std::mutex> hold(wayland_lock);
  shell_surface = xdg_wm_base_get_xdg_surface(wayland.shell, surface);
  xdg_surface_add_listener(shell_surface, &surface_listener, nullptr);
  toplevel = xdg_surface_get_toplevel(shell_surface);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, nullptr);
  xdg_toplevel_set_title(toplevel, title);
  xdg_toplevel_set_app_id(toplevel, APP_ID);
  decorate();
  wl_surface_commit(surface);
}

// Runs on the game's thread, in the graphics driver's start: the window is made, framed by libdecor
// where the compositor decorates nothing, and its first configure awaited, 5 s at most, then answered
// with the first picture. libdecor reads events as it starts, so no lock is held meanwhile.
bool open_window(int width, int height) {
  start_width = width;
  start_height = height;
  configured.store(false);
  make_surface();
  std::unique_lock<std::recursive_mutex> in_turn(dispatch_lock);
  if (wayland.decorations || !open_decorated(surface, title, APP_ID, logical(width, scale120()), logical(height, scale120())))
    make_toplevel();
  in_turn.unlock();
  if (!read_events_until(&configured, 5000)) {
    std::fprintf(stderr, "blockwell: the Wayland compositor did not configure the window within 5 s\n");
    return false;
  }
  std::lock_guard<std::recursive_mutex> hold(dispatch_lock);
  apply_configure();
  return true;
}

wl_surface *window_surface() {
  return surface;
}

// Runs on the game's thread, in the graphics driver's exit.
void close_window() {
  std::lock_guard<std::recursive_mutex> in_turn(dispatch_lock);
  std::lock_guard<std::mutex> hold(wayland_lock);
  close_decorated();
  let_go(fraction, wp_fractional_scale_v1_destroy);
  let_go(viewport, wp_viewport_destroy);
  let_go(decoration, zxdg_toplevel_decoration_v1_destroy);
  let_go(toplevel, xdg_toplevel_destroy);
  let_go(shell_surface, xdg_surface_destroy);
  let_go(surface, wl_surface_destroy);
  send_requests();
}
