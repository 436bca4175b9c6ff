// Shape table and collision probe.
#include "rules/shapes.h"

#include "rules/board.h"

// Each rotation is the previous one turned a quarter clockwise, its bounding box kept at (0, 0).
constexpr int SHAPES[KINDS][ROTATIONS][PIECE_CELLS][2] = {
    //   cell 0    cell 1    cell 2    cell 3
    {{{0, 0}, {0, 1}, {1, 0}, {1, 1}},   // O
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
     {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
    {{{0, 0}, {1, 0}, {2, 0}, {3, 0}},   // I
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
     {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
    {{{1, 0}, {0, 1}, {1, 1}, {2, 1}},   // T
     {{0, 0}, {0, 1}, {1, 1}, {0, 2}},
     {{0, 0}, {1, 0}, {2, 0}, {1, 1}},
     {{1, 0}, {0, 1}, {1, 1}, {1, 2}}},
    {{{2, 0}, {0, 1}, {1, 1}, {2, 1}},   // L
     {{0, 0}, {0, 1}, {0, 2}, {1, 2}},
     {{0, 0}, {1, 0}, {2, 0}, {0, 1}},
     {{0, 0}, {1, 0}, {1, 1}, {1, 2}}},
    {{{0, 0}, {0, 1}, {1, 1}, {2, 1}},   // J
     {{0, 0}, {1, 0}, {0, 1}, {0, 2}},
     {{0, 0}, {1, 0}, {2, 0}, {2, 1}},
     {{1, 0}, {1, 1}, {0, 2}, {1, 2}}},
    {{{0, 0}, {1, 0}, {1, 1}, {2, 1}},   // Z
     {{1, 0}, {0, 1}, {1, 1}, {0, 2}},
     {{0, 0}, {1, 0}, {1, 1}, {2, 1}},
     {{1, 0}, {0, 1}, {1, 1}, {0, 2}}},
    {{{1, 0}, {2, 0}, {0, 1}, {1, 1}},   // S
     {{0, 0}, {0, 1}, {1, 1}, {1, 2}},
     {{1, 0}, {2, 0}, {0, 1}, {1, 1}},
     {{0, 0}, {0, 1}, {1, 1}, {1, 2}}},
};

// Offsets (dx, dy) of cell i of the shape (kind, rotation).
const int *shape_cell(unsigned kind, unsigned rotation, int i) {
  return SHAPES[kind][rotation][i];
}

// Every nonzero byte is solid; the sum is kept wide so that four of them can never add up to zero.
unsigned piece_blocked(BITMAP *board, unsigned char kind, unsigned char rotation, int ox, int oy) {
  unsigned sum = 0;
  for (int i = 0; i < PIECE_CELLS; i++) {
    const int *d = shape_cell(kind, rotation, i);
    sum += cell(board, ox + d[0], oy + d[1]);
  }
  return sum;
}
