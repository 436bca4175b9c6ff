// Game controllers beside the X11 keyboard.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

#include "sdl/pad.h"

// Runs before main(): the library's one X11 keyboard driver brings the pads with it.
__attribute__((constructor)) static void add_pads() {
  add_pads_to(static_cast<KEYBOARD_DRIVER *>(_xwin_keyboard_driver_list[0].driver));
}
