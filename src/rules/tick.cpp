// The game tick: shift, fall, turn, lock, row removal and the end of the game.
#include "rules/tick.h"

#include <allegro.h>
#include <cstring>

#include "rules/board.h"
#include "rules/shapes.h"

// Ticks between two shifts or turns, and between two gravity falls.
constexpr unsigned MOVE_PERIOD = 4;
constexpr unsigned FALL_PERIOD = 32;
constexpr int FIRST_SCANNED_ROW = 2;
constexpr int FLOOR_ROW = WELL_H - 1;
constexpr int PLAYABLE_W = WELL_W - 2;

// Probe of the falling piece moved by (dx, dy).
static unsigned moved_blocked(BITMAP *board, int dx, int dy) {
  return piece_blocked(board, state(board, KIND), state(board, ROTATION),
                       state(board, PIECE_X) + dx, state(board, PIECE_Y) + dy);
}

// Left is tried first; Right only when Left did not move the piece.
static void shift_piece(BITMAP *board, unsigned t) {
  if (t % MOVE_PERIOD != 0)
    return;
  if (key[KEY_LEFT] && !moved_blocked(board, -1, 0))
    state(board, PIECE_X)--;
  else if (key[KEY_RIGHT] && !moved_blocked(board, 1, 0))
    state(board, PIECE_X)++;
}

// Gravity or a held Down: one row at most.
static void fall_piece(BITMAP *board, unsigned t) {
  if ((t % FALL_PERIOD == 0 || key[KEY_DOWN]) && !moved_blocked(board, 0, 1))
    state(board, PIECE_Y)++;
}

// The turned shape must fit where it will stand as well as one row below it.
static void turn_piece(BITMAP *board, unsigned n) {
  if (n % MOVE_PERIOD != 0 || !key[KEY_UP])
    return;
  unsigned char turned = static_cast<unsigned char>((state(board, ROTATION) + 1) % ROTATIONS);
  unsigned char kind = state(board, KIND);
  int x = state(board, PIECE_X), y = state(board, PIECE_Y);
  if (!piece_blocked(board, kind, turned, x, y + 1) && !piece_blocked(board, kind, turned, x, y))
    state(board, ROTATION) = turned;
}

// Writes the falling piece's cells into the well.
static void lock_piece(BITMAP *board) {
  for (int i = 0; i < PIECE_CELLS; i++) {
    const int *d = shape_cell(state(board, KIND), state(board, ROTATION), i);
    cell(board, state(board, PIECE_X) + d[0], state(board, PIECE_Y) + d[1]) = LOCKED_CELL;
  }
}

// Sum of the playable cells of row r.
static int row_sum(BITMAP *board, int r) {
  int sum = 0;
  for (int x = 1; x <= PLAYABLE_W; x++)
    sum += cell(board, x, r);
  return sum;
}

// Moves rows 1..r-1 down onto rows 2..r; row 1 is left empty, not doubled.
static void remove_row(BITMAP *board, int r) {
  blit(board, board, 1, 1, 1, 2, PLAYABLE_W, r - 1);
  memset(&cell(board, 1, 1), EMPTY_CELL, PLAYABLE_W);
}

// Removes every full row among rows 2..20, top to bottom, counting in the state row.
static void remove_full_rows(BITMAP *board) {
  for (state(board, COUNTER) = FIRST_SCANNED_ROW; state(board, COUNTER) < FLOOR_ROW; state(board, COUNTER)++)
    if (row_sum(board, state(board, COUNTER)) == PLAYABLE_W * LOCKED_CELL)
      remove_row(board, state(board, COUNTER));
}

// Locks a resting piece, clears rows and brings the next piece; a blocked one ends the game.
static void settle_piece(BITMAP *board, unsigned n) {
  if (n % FALL_PERIOD != 0 || !moved_blocked(board, 0, 1))
    return;
  lock_piece(board);
  remove_full_rows(board);
  spawn_piece(board);
  if (piece_blocked(board, state(board, KIND), 0, SPAWN_X, SPAWN_Y))
    state(board, GAME_OVER) = 1;
}

// Shift and gravity go by the tick count t before the count; turn and lock by n after it.
void run_tick(BITMAP *board) {
  unsigned t = state(board, TICK);
  shift_piece(board, t);
  unsigned n = ++state(board, TICK);
  fall_piece(board, t);
  turn_piece(board, n);
  settle_piece(board, n);
}
