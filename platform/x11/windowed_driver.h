// The library's windowed X11 driver, which the game's desktop hooks wrap before main() runs.
#pragma once

#include <allegro.h>

// The driver that GFX_AUTODETECT_WINDOWED starts on X11, or null.
GFX_DRIVER *windowed_driver();

// Each wraps the driver's start as it stands when called: the wait for the window to be shown, the
// hold in the background, and the window that the player sizes.
void watch_window_wait(GFX_DRIVER *driver);
void watch_focus(GFX_DRIVER *driver);
void watch_size(GFX_DRIVER *driver);

// Names a function that the hold tells of each of its decisions, held or not, on whichever thread
// reads the input; set before the window opens.
void tell_hold_to(void (*told)(bool held));

// The factor that the X11 desktop's scale allows, for the game's start on X11.
int x11_desktop_scale();
