// The board: one 8-bit bitmap holding the well, the game variables and the picture.
#pragma once

#include <allegro.h>
#include <ctime>

// Cell values of the well.
constexpr unsigned char EMPTY_CELL = 0;
constexpr unsigned char LOCKED_CELL = 1;

// Regions of the board.
constexpr int WELL_W = 12;
constexpr int WELL_H = 22;
constexpr int STATE_ROW = 22;
constexpr int PICTURE_Y = 50;
constexpr int PICTURE_W = 192;
constexpr int PICTURE_H = 352;
constexpr int BOARD_W = PICTURE_W;
constexpr int BOARD_H = PICTURE_Y + PICTURE_H;

// Spawn point of every new piece.
constexpr int SPAWN_X = 5;
constexpr int SPAWN_Y = 1;

// Bytes of the state row.
enum state_byte {
  GAME_OVER = 0,
  PIECE_X = 1,
  PIECE_Y = 2,
  COUNTER = 3,
  TICK = 4,
  KIND = 7,
  ROTATION = 8,
};

// A game variable, read and written as a byte of the state row.
inline unsigned char &state(BITMAP *board, state_byte which) {
  return board->line[STATE_ROW][which];
}

// The cell at column x, row y.
inline unsigned char &cell(BITMAP *board, int x, int y) {
  return board->line[y][x];
}

// The clock that chooses each new piece's kind; tests may point it elsewhere.
extern time_t (*piece_clock)(time_t *);

// The kind of piece that a clock reading gives, always 0..6.
unsigned char kind_from_clock(time_t t);

void prepare_board(BITMAP *board);
void spawn_piece(BITMAP *board);
