// The picture: the well enlarged sixteen times with the falling piece as white squares.
#include <allegro.h>

#include "fixture.h"
#include "rules/board.h"
#include "rules/shapes.h"
#include "shell/frame.h"

using Frame = BoardTest;

constexpr unsigned char WHITE = 15;

// The picture pixel at window position (x, y).
static unsigned char shown(BITMAP *board, int x, int y) {
  return cell(board, x, y + PICTURE_Y);
}

// What the window must show at (x, y): the cell's value, or white inside a piece square.
static unsigned char expected(BITMAP *board, int x, int y) {
  for (int i = 0; i < 4; i++) {
    const int *d = shape_cell(state(board, KIND), state(board, ROTATION), i);
    int sx = (state(board, PIECE_X) + d[0]) * 16, sy = (state(board, PIECE_Y) + d[1]) * 16;
    if (x >= sx && x < sx + 15 && y >= sy && y < sy + 15)
      return WHITE;
  }
  return cell(board, x / 16, y / 16);
}

TEST_F(Frame, EnlargesTheWellAndPaintsThePieceOnTheGrid) {
  cell(board, 3, 20) = LOCKED_CELL;
  cell(board, 6, 4) = LOCKED_CELL;
  place(5, 3, 2, 1);  // a T beside and over locked cells: (5,3) (5,4) (6,4) (5,5)
  state(board, COUNTER) = 200;
  compose_frame(board);
  EXPECT_EQ(state(board, COUNTER), 5);
  for (int y = 0; y < PICTURE_H; y++)
    for (int x = 0; x < PICTURE_W; x++)
      ASSERT_EQ(shown(board, x, y), expected(board, x, y)) << "window pixel " << x << "," << y;
  EXPECT_EQ(shown(board, 0, 0), WALL);
  EXPECT_EQ(shown(board, 3 * 16 + 7, 20 * 16 + 7), LOCKED_CELL);
  EXPECT_EQ(shown(board, 6 * 16 + 14, 4 * 16 + 14), WHITE);
  EXPECT_EQ(shown(board, 6 * 16 + 15, 4 * 16 + 15), LOCKED_CELL);
  EXPECT_EQ(cell(board, 6, 4), LOCKED_CELL);
}

TEST_F(Frame, BytesOutsideTheWellNeverShow) {
  compose_frame(board);
  BITMAP *before = create_sub_bitmap(board, 0, PICTURE_Y, PICTURE_W, PICTURE_H);
  BITMAP *copy = create_bitmap_ex(8, PICTURE_W, PICTURE_H);
  blit(before, copy, 0, 0, 0, 0, PICTURE_W, PICTURE_H);
  board->line[STATE_ROW][5] = 99;
  board->line[STATE_ROW][60] = 7;
  cell(board, 12, 3) = 200;
  cell(board, 100, 21) = 3;
  board->line[40][0] = 1;
  compose_frame(board);
  for (int y = 0; y < PICTURE_H; y++)
    for (int x = 0; x < PICTURE_W; x++)
      ASSERT_EQ(shown(board, x, y), copy->line[y][x]) << x << "," << y;
  destroy_bitmap(copy);
  destroy_bitmap(before);
}
