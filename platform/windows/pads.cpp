// Game controllers beside the DirectInput keyboard.
#include <allegro.h>

#include "sdl/pad.h"

// Runs before main(): the library's DirectInput keyboard driver brings the pads with it.
__attribute__((constructor)) static void add_pads() {
  for (_DRIVER_INFO *d = _keyboard_driver_list; d->driver; d++)
    if (d->id == KEYBOARD_DIRECTX)
      add_pads_to(static_cast<KEYBOARD_DRIVER *>(d->driver));
}
