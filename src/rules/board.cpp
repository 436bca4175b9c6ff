// Preparation of the board and the placing of new pieces.
#include "rules/board.h"

#include <allegro.h>

time_t (*piece_clock)(time_t *) = time;

// Folded before the addition so that no reading, however far from 1970, overflows or goes negative.
unsigned char kind_from_clock(time_t t) {
  return static_cast<unsigned char>((t % 7 + 7 + SPAWN_X) % 7);
}

// Empties the whole board and walls in the well.
void prepare_board(BITMAP *board) {
  clear_to_color(board, EMPTY_CELL);
  rect(board, 0, 0, WELL_W - 1, WELL_H - 1, makecol(255, 0, 0));
}

// Places a new piece at the spawn point, its kind taken from the clock.
void spawn_piece(BITMAP *board) {
  state(board, PIECE_Y) = SPAWN_Y;
  state(board, PIECE_X) = SPAWN_X;
  state(board, KIND) = kind_from_clock(piece_clock(nullptr));
  state(board, ROTATION) = 0;
}
