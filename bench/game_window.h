// The game's window as the measurements see it in the X server.
#pragma once

#include <X11/Xlib.h>

// A well's cell and the picture's width, in the picture's pixels.
constexpr int CELL = 16;
constexpr int PICTURE_WIDTH = 192;

// The first top-level window named exactly `name` that is shown, or 0.
Window find_window(Display *d, const char *name);

// The whole factor by which the window enlarges the picture; 0 without a window.
int window_factor(Display *d, Window w);

// Topmost picture row of the piece's white squares in the well's columns 5..7, or -1, in a picture
// enlarged k times whose pixel (x, y) counted from column 5's left edge is white where `white` says.
int top_white_row(int k, bool (*white)(void *picture, int x, int y), void *picture);

// Topmost picture row of the piece's white squares in the well's columns 5..7, or -1.
int piece_top(Display *d, Window w);
