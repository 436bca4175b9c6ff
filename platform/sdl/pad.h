// Game controllers, read through SDL into the library's key array beside the keyboard.
#pragma once

#include <allegro.h>

// Makes the keyboard driver d start the pads once it has started, and stop them before it stops;
// start runs its argument on a new thread of the platform's, with no signals of the game's, and
// sdl_started, if given, is called on that thread once SDL has started.
void add_pads_to(KEYBOARD_DRIVER *d, void (*start)(void (*run)()), void (*sdl_started)());

// The pads sent to the background while held, and brought back once not, as the platform's hold of the
// game decides; called by whichever thread reads the window's input.
void hold_pads(bool held);

// Leaves the pads' background to the platform's hold, which tells hold_pads, in place of the library's
// display-switch callbacks, which take every focus event for a return; called before the keyboard starts.
void let_platform_hold_pads();

// Names what the platform does, on the thread that stops the pads, once the stop has given up waiting
// for the pad thread, left in a slow SDL call; null for nothing. Called before the keyboard starts.
void when_pads_left_behind(void (*left)());
