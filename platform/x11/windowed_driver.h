// The library's windowed X11 driver, which the game's desktop hooks wrap before main() runs.
#pragma once

#include <allegro.h>

// The driver that GFX_AUTODETECT_WINDOWED starts on X11, or null.
GFX_DRIVER *windowed_driver();
