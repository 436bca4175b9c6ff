// The library's system driver on a Wayland desktop, tried before the X11 one: where WAYLAND_DISPLAY
// names a compositor that answers, the game is its client; where it is unset, or nothing answers,
// the library goes on to X11 as it always has.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/pad_thread.h"
#include "platform.h"
#include "wayland.h"

// The Allegro id of the Wayland drivers.
constexpr int SYSTEM_WAYLAND = AL_ID('W', 'A', 'Y', 'L');

// Reads the compositor's events on the library's input thread, every 10 ms.
static void read_in_background(int) {
  read_events();
}

static void stop_system();

// Runs on the game's thread, in allegro_init(). The library's background thread, which reads the
// input, and its pthreads timer serve as on X11; the pads come with the keyboard once the game is
// sure to be a Wayland client, as the X11 keyboard brings them otherwise.
static int start_system() {
  const char *display = std::getenv("WAYLAND_DISPLAY");
  const char *why = nullptr;
  if (!display || !*display || !load_wayland() || !connect_wayland(&why)) {
    if (why)
      std::fprintf(stderr, "blockwell: %s; trying X11\n", why);
    return -1;
  }
  _unix_read_os_type();
  _unix_bg_man = &_bg_man_pthreads;
  if (_unix_bg_man->init() || _unix_bg_man->register_func(read_in_background)) {
    stop_system();
    return -1;
  }
  add_desktop_pads(&keyboard_wayland);
  return 0;
}

// Runs on the game's thread, in allegro_exit(), once the graphics and keyboard drivers have stopped.
static void stop_system() {
  _unix_bg_man->unregister_func(read_in_background);
  _unix_bg_man->exit();
  disconnect_wayland();
}

// Only the background mode: the hold, not the library, decides what the game does away from the keys.
static int switch_mode(int mode) {
  return mode == SWITCH_BACKGROUND ? 0 : -1;
}

// The window's pixels are 32-bit.
static int desktop_depth() {
  return 32;
}

// The first output's mode, in device pixels; none without an output.
static int desktop_size(int *width, int *height) {
  const Output *o = first_output();
  if (!o)
    return -1;
  *width = o->width;
  *height = o->height;
  return 0;
}

// A message goes to the terminal: a Wayland desktop has no one program for it.
static void say(const char *message) {
  std::fputs(message, stderr);
}

// Drivers of each kind.
static _DRIVER_INFO *graphics_drivers() {
  static _DRIVER_INFO list[] = {{GFX_WAYLAND, &gfx_wayland, TRUE}, {0, nullptr, 0}};
  return list;
}
static _DRIVER_INFO *keyboard_drivers() {
  static _DRIVER_INFO list[] = {{KEYBOARD_WAYLAND, &keyboard_wayland, TRUE}, {0, nullptr, 0}};
  return list;
}
static _DRIVER_INFO *timer_drivers() {
  static _DRIVER_INFO list[] = {{TIMERDRV_UNIX_PTHREADS, &timerdrv_unix_pthreads, TRUE}, {0, nullptr, 0}};
  return list;
}

static SYSTEM_DRIVER system_wayland;

// The driver's table, filled in at run time: its members are many, and most are left null.
static void fill_system_driver(SYSTEM_DRIVER *d) {
  d->id = SYSTEM_WAYLAND;
  d->name = d->desc = d->ascii_name = "Wayland";
  d->init = start_system;
  d->exit = stop_system;
  d->get_executable_name = _unix_get_executable_name;
  d->find_resource = _unix_find_resource;
  d->set_window_title = set_title;
  d->set_close_button_callback = set_close_button;
  d->message = say;
  d->set_display_switch_mode = switch_mode;
  d->desktop_color_depth = desktop_depth;
  d->get_desktop_resolution = desktop_size;
  d->yield_timeslice = _unix_yield_timeslice;
  d->create_mutex = _unix_create_mutex;
  d->destroy_mutex = _unix_destroy_mutex;
  d->lock_mutex = _unix_lock_mutex;
  d->unlock_mutex = _unix_unlock_mutex;
  d->gfx_drivers = graphics_drivers;
  d->keyboard_drivers = keyboard_drivers;
  d->timer_drivers = timer_drivers;
}

bool on_wayland() {
  return system_driver == &system_wayland;
}

// Runs before main(): the Wayland driver goes first in the library's list, the others after it.
// The list has no room to spare, so the last entry that the library never picks by itself, the
// driver that does nothing, gives up its place.
__attribute__((constructor)) static void add_system_driver() {
  fill_system_driver(&system_wayland);
  int last = 0;
  while (_system_driver_list[last + 1].driver)
    last++;
  if (_system_driver_list[last].autodetect)
    return;
  for (int i = last; i > 0; i--)
    _system_driver_list[i] = _system_driver_list[i - 1];
  _system_driver_list[0] = {SYSTEM_WAYLAND, &system_wayland, TRUE};
}
