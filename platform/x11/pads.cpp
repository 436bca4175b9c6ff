// Game controllers beside the X11 keyboard, read on a thread of their own.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

#include "desktop/pad_thread.h"
#include "sdl/pad.h"
#include "x11/windowed_driver.h"

// Runs before main(): the library's one X11 keyboard driver brings the pads with it, and the hold,
// which asks whether the window really has the keys, alone sends them to the background and back.
__attribute__((constructor)) static void add_pads() {
  tell_hold_to(hold_pads);
  add_desktop_pads(static_cast<KEYBOARD_DRIVER *>(_xwin_keyboard_driver_list[0].driver));
}
