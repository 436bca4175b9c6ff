// The game's window as the measurements see it in the X server.
#pragma once

#include <X11/Xlib.h>

// The first top-level window named exactly `name` that is shown, or 0.
Window find_window(Display *d, const char *name);

// The whole factor by which the window enlarges the picture; 0 without a window.
int window_factor(Display *d, Window w);

// Topmost picture row of the piece's white squares in the well's columns 5..7, or -1.
int piece_top(Display *d, Window w);
