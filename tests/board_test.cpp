// Board preparation, the state row and the kinds that the clock gives.
#include <allegro.h>
#include <climits>
#include <ctime>
#include <initializer_list>

#include "fixture.h"
#include "rules/board.h"
#include "rules/tick.h"

using BoardPrep = BoardTest;

TEST_F(BoardPrep, WallsTheWellAndEmptiesEverythingElse) {
  prepare_board(board);
  int walls = 0;
  for (int y = 0; y < BOARD_H; y++)
    for (int x = 0; x < BOARD_W; x++) {
      bool outline = y < WELL_H && x < WELL_W && (x == 0 || x == WELL_W - 1 || y == 0 || y == WELL_H - 1);
      ASSERT_EQ(cell(board, x, y), outline ? WALL : 0) << "at " << x << "," << y;
      walls += outline;
    }
  EXPECT_EQ(walls, 64);
}

TEST_F(BoardPrep, SpawnSetsTheStateRowAndKeepsTickAndCounter) {
  state(board, TICK) = 77;
  state(board, COUNTER) = 21;
  state(board, PIECE_X) = 9;
  state(board, ROTATION) = 3;
  test_time = 6;
  spawn_piece(board);
  const unsigned char expected[9] = {0, 5, 1, 21, 77, 0, 0, 4, 0};
  for (int i = 0; i < 9; i++)
    EXPECT_EQ(board->line[STATE_ROW][i], expected[i]) << "byte " << i;
}

// The mathematical (t + 5) mod 7, worked out without overflow.
static int reference_kind(time_t t) {
  __int128 r = (static_cast<__int128>(t) + 5) % 7;
  return static_cast<int>(r < 0 ? r + 7 : r);
}

TEST(KindFromClock, FollowsTheSecondsAndStaysInRangeForEveryReading) {
  const struct { time_t t; int kind; } cases[] = {
      // clock        kind
      {6, 4}, {7, 5}, {8, 6}, {9, 0},
      {1765800000, reference_kind(1765800000)},
      {-1, 4},
      {-7, 5}, {-8, 4}, {-13, 6},
      {LLONG_MIN, reference_kind(LLONG_MIN)},
      {LLONG_MAX, reference_kind(LLONG_MAX)},
      {LLONG_MAX - 3, reference_kind(LLONG_MAX - 3)},
  };
  for (auto c : cases)
    EXPECT_EQ(kind_from_clock(c.t), c.kind) << "clock " << c.t;
  for (time_t t = -30; t < 30; t++)
    EXPECT_EQ(kind_from_clock(t), reference_kind(t)) << "clock " << t;
}

TEST_F(BoardPrep, PiecesWithinOneSecondShareAKind) {
  test_time = 1000;
  spawn_piece(board);
  unsigned char first = state(board, KIND);
  spawn_piece(board);
  EXPECT_EQ(state(board, KIND), first);
  test_time = 1001;
  spawn_piece(board);
  EXPECT_EQ(state(board, KIND), (first + 1) % 7);
}

TEST_F(BoardPrep, BytesThatHoldNothingChangeNothing) {
  BITMAP *other = create_bitmap_ex(8, BOARD_W, BOARD_H);
  blit(board, other, 0, 0, 0, 0, BOARD_W, BOARD_H);
  board->line[STATE_ROW][5] = 200;
  board->line[STATE_ROW][6] = 17;
  board->line[30][3] = 9;
  cell(board, 40, 5) = 255;
  hold("LD");
  for (int i = 0; i < 500; i++) {
    run_tick(board);
    run_tick(other);
  }
  for (int i : {0, 1, 2, 3, 4, 7, 8})
    EXPECT_EQ(board->line[STATE_ROW][i], other->line[STATE_ROW][i]) << "byte " << i;
  for (int y = 0; y < WELL_H; y++)
    for (int x = 0; x < WELL_W; x++)
      EXPECT_EQ(cell(board, x, y), cell(other, x, y));
  destroy_bitmap(other);
}
