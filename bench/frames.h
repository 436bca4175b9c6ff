// Frames drawn in a row and timed, for the measurements of presenting a frame on each desktop.
#pragma once

#include <allegro.h>

// Frames drawn for each figure.
constexpr int FRAMES = 2000;

// Starts the library with the game's window at the picture's size and the clock, and makes the
// game's board with a piece in play; null on failure.
BITMAP *open_board();

// A frame's cost: the time it takes, and the processor time of all the program's threads, in ns.
struct Cost {
  double ns, processor_ns;
};

// The table's heading and its first line, the window at its start size, measured into `start`.
void measure_start(BITMAP *board, Cost start[2]);

// One line of figures for the window at its present size, beside those at the start size.
void measure(BITMAP *board, const char *size, int factor, Cost start[2]);
