// Game controllers, read through SDL into the library's key array beside the keyboard.
#pragma once

#include <allegro.h>

// Makes the keyboard driver d start the pads once it has started, and stop them before it stops;
// start runs its argument on a new thread of the platform's, with no signals of the game's, and
// sdl_started, if given, is called on that thread once SDL has started.
void add_pads_to(KEYBOARD_DRIVER *d, void (*start)(void (*run)()), void (*sdl_started)());
