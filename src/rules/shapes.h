// The seven piece shapes in their four rotations, and the collision probe.
#pragma once

#include <allegro.h>

constexpr int KINDS = 7;
constexpr int ROTATIONS = 4;
constexpr int PIECE_CELLS = 4;

// Offset (dx, dy) of one cell of a shape from the piece's origin.
const int *shape_cell(unsigned kind, unsigned rotation, int i);

// Sum of the board bytes under a shape laid at (ox, oy): zero means the shape fits.
unsigned piece_blocked(BITMAP *board, unsigned char kind, unsigned char rotation, int ox, int oy);
