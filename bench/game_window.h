// The game's window as the measurements see it in the X server.
#pragma once

#include <X11/Xlib.h>

// The first top-level window named exactly `name` that is shown, or 0.
Window find_window(Display *d, const char *name);

// Topmost window row of the piece's white squares in the well's columns 5..7, or -1.
int piece_top(Display *d, Window w);
