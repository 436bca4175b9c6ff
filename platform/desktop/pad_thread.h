// Game controllers beside a desktop's keyboard, read on a thread of their own.
#pragma once
#include <allegro.h>
// Adds the pads to keyboard driver `d`, on a detached thread named "pads" with every signal held
// back, held only by the platform's hold (which calls hold_pads), and the end at exit without
// destructors when the pad thread is left behind. Called before the keyboard starts: before main()
// runs on X11, as its system driver starts on Wayland.
void add_desktop_pads(KEYBOARD_DRIVER *d);
