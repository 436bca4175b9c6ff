// Frame rendering: the board's picture area is the back buffer of the window.
#include "shell/frame.h"

#include <allegro.h>

#include "rules/board.h"
#include "rules/shapes.h"

constexpr int CELL_SIZE = 16;
constexpr int SQUARE_SIZE = CELL_SIZE - 1;

// Paints cell i of the falling piece as a white square on the 16-pixel grid.
static void paint_piece_cell(BITMAP *board, int i) {
  const int *d = shape_cell(state(board, KIND), state(board, ROTATION), i);
  int x = (state(board, PIECE_X) + d[0]) * CELL_SIZE;
  int y = (state(board, PIECE_Y) + d[1]) * CELL_SIZE + PICTURE_Y;
  rectfill(board, x, y, x + SQUARE_SIZE - 1, y + SQUARE_SIZE - 1, makecol(255, 255, 255));
}

// The loop runs on the state row's counter, which is left at 5.
void compose_frame(BITMAP *board) {
  state(board, COUNTER) = 0;
  stretch_blit(board, board, 0, 0, WELL_W, WELL_H, 0, PICTURE_Y, PICTURE_W, PICTURE_H);
  while (state(board, COUNTER)++ < 4)
    paint_piece_cell(board, state(board, COUNTER) - 1);
}

// The window receives each frame whole, in one blit; a window enlarged by a whole factor receives
// it in one nearest-pixel stretch, which makes every picture pixel a uniform square.
void draw_frame(BITMAP *board) {
  compose_frame(board);
  if (SCREEN_W == PICTURE_W)
    blit(board, screen, 0, PICTURE_Y, 0, 0, SCREEN_W, SCREEN_H);
  else
    stretch_blit(board, screen, 0, PICTURE_Y, PICTURE_W, PICTURE_H, 0, 0, SCREEN_W, SCREEN_H);
}
