// Each phase of the game tick: shift, count, fall, turn, lock, row removal, new piece, game over.
#include <string>
#include <vector>

#include "fixture.h"
#include "rules/board.h"
#include "rules/tick.h"

using Tick = BoardTest;

// One tick at a chosen phase t, from a chosen piece, with the given keys.
struct tick_case {
  const char *what;
  int t;
  const char *keys;
  int x, y, kind, rotation;
  int want_x, want_y, want_rotation;
};

TEST_F(Tick, ShiftFallAndTurnFollowTheirPhases) {
  const tick_case cases[] = {
      // what                                   t    keys   x  y  k  r  ->x  y  r
      {"left on a shift tick", 4, "L", 5, 5, 0, 0, 4, 5, 0},
      {"left off phase", 5, "L", 5, 5, 0, 0, 5, 5, 0},
      {"right on a shift tick", 8, "R", 5, 5, 0, 0, 6, 5, 0},
      {"left wins over right", 8, "LR", 5, 5, 0, 0, 4, 5, 0},
      {"left into the wall, right taken", 8, "LR", 1, 5, 0, 0, 2, 5, 0},
      {"left into the wall alone", 8, "L", 1, 5, 0, 0, 1, 5, 0},
      {"right into the wall", 8, "R", 9, 5, 0, 0, 9, 5, 0},
      {"gravity and shift", 0, "L", 5, 5, 0, 0, 4, 6, 0},
      {"gravity alone", 32, "", 5, 5, 0, 0, 5, 6, 0},
      {"no gravity off phase", 1, "", 5, 5, 0, 0, 5, 5, 0},
      {"soft drop", 1, "D", 5, 5, 0, 0, 5, 6, 0},
      {"soft drop with gravity: one row", 0, "D", 5, 5, 0, 0, 5, 6, 0},
      {"soft drop on the floor", 1, "D", 5, 19, 0, 0, 5, 19, 0},
      {"turn when n is a multiple of 4", 3, "U", 5, 5, 2, 0, 5, 5, 1},
      {"turn off phase", 4, "U", 5, 5, 2, 0, 5, 5, 0},
      {"turn wraps to rotation 0", 7, "U", 5, 5, 2, 3, 5, 5, 0},
      {"standing I on the floor turns and floats", 3, "U", 5, 17, 1, 1, 5, 17, 2},
      {"lying I on the floor cannot turn", 3, "U", 3, 20, 1, 0, 3, 20, 0},
      {"flat T on the floor cannot turn", 3, "U", 3, 19, 2, 0, 3, 19, 0},
      {"flat T turns with one row to spare below", 3, "U", 3, 17, 2, 0, 3, 17, 1},
      {"flat T whose turn fits at its row only", 3, "U", 3, 18, 2, 0, 3, 18, 0},
      {"fall comes before the turn", 31, "DU", 5, 5, 2, 0, 5, 6, 1},
  };
  for (auto c : cases) {
    place(c.x, c.y, c.kind, c.rotation);
    tick_at(c.t, c.keys);
    EXPECT_EQ(state(board, PIECE_X), c.want_x) << c.what;
    EXPECT_EQ(state(board, PIECE_Y), c.want_y) << c.what;
    EXPECT_EQ(state(board, ROTATION), c.want_rotation) << c.what;
    EXPECT_EQ(state(board, TICK), (c.t + 1) % 256) << c.what;
  }
}

TEST_F(Tick, ShiftIsTestedAtTheNewColumnBeforeTheFall) {
  cell(board, 7, 7) = LOCKED_CELL;
  place(5, 5, 0, 0);
  tick_at(0, "R");
  EXPECT_EQ(state(board, PIECE_X), 6);
  EXPECT_EQ(state(board, PIECE_Y), 5);
}

TEST_F(Tick, HeldKeysActOnceEveryFourTicks) {
  place(5, 5, 0, 0);
  state(board, TICK) = 1;
  ticks(8, "L");
  EXPECT_EQ(state(board, PIECE_X), 3);
  place(5, 5, 2, 0);
  ticks(8, "U");
  EXPECT_EQ(state(board, ROTATION), 2);
}

TEST_F(Tick, TickWrapsAndKeepsItsPattern) {
  place(5, 5, 0, 0);
  tick_at(255);
  EXPECT_EQ(state(board, TICK), 0);
  ticks(1);
  EXPECT_EQ(state(board, PIECE_Y), 6);
}

TEST_F(Tick, TurnOntoALockedCellIsRefused) {
  cell(board, 2, 1) = LOCKED_CELL;
  place(1, 1, 1, 1);
  tick_at(3, "U");
  EXPECT_EQ(state(board, ROTATION), 1);
  cell(board, 2, 1) = EMPTY_CELL;
  tick_at(3, "U");
  EXPECT_EQ(state(board, ROTATION), 2);
}

TEST_F(Tick, RestingPieceLocksOnlyAtTheLockTest) {
  place(5, 19, 0, 0);
  tick_at(30);
  EXPECT_EQ(state(board, PIECE_Y), 19);
  EXPECT_EQ(cell(board, 5, 20), EMPTY_CELL);
  test_time = 2;
  ticks(1);
  EXPECT_EQ(well()[18], "....##....");
  EXPECT_EQ(well()[19], "....##....");
  EXPECT_EQ(state(board, PIECE_X), 5);
  EXPECT_EQ(state(board, PIECE_Y), 1);
  EXPECT_EQ(state(board, KIND), 0);
  EXPECT_EQ(state(board, ROTATION), 0);
  EXPECT_EQ(state(board, TICK), 32);
  EXPECT_EQ(state(board, COUNTER), 21);
  EXPECT_EQ(state(board, GAME_OVER), 0);
}

TEST_F(Tick, SoftDropLandingOnTheLockTickLocksAtOnce) {
  place(5, 18, 0, 0);
  tick_at(31, "D");
  EXPECT_EQ(well()[19], "....##....");
  EXPECT_EQ(state(board, PIECE_Y), 1);
}

TEST_F(Tick, PieceShiftedOffItsSupportIsNotLocked) {
  cell(board, 5, 10) = LOCKED_CELL;
  place(5, 8, 0, 0);
  tick_at(28, "R");
  ticks(3);
  EXPECT_EQ(state(board, PIECE_Y), 8);
  ticks(1);
  EXPECT_EQ(state(board, PIECE_Y), 9);
}

TEST_F(Tick, LockRemovesEveryFullRowInOneScan) {
  for (int y = 18; y <= 20; y++)
    fill_row(y, 5);
  cell(board, 3, 17) = LOCKED_CELL;
  cell(board, 7, 1) = LOCKED_CELL;
  place(5, 17, 1, 1);  // a standing I fills column 5 of rows 17..20
  tick_at(31);
  // Row 17 drops three rows; row 1's cell moves down without staying behind.
  EXPECT_EQ(well(), (std::vector<std::string>{
                        "..........", "..........", "..........", "......#...", "..........",
                        "..........", "..........", "..........", "..........", "..........",
                        "..........", "..........", "..........", "..........", "..........",
                        "..........", "..........", "..........", "..........", "..#.#.....",
                    }));
  EXPECT_EQ(state(board, COUNTER), 21);
}

TEST_F(Tick, RowsEighteenAndTwentyGoRowNineteenStays) {
  fill_row(18, 5);
  fill_row(19, 2);
  cell(board, 5, 19) = EMPTY_CELL;
  fill_row(20, 5);
  cell(board, 4, 16) = LOCKED_CELL;
  place(5, 17, 1, 1);
  tick_at(31);
  std::vector<std::string> w = well();
  EXPECT_EQ(w[19], "#.########");
  EXPECT_EQ(w[18], "....#.....");
  EXPECT_EQ(w[17], "...#......");
  for (int y = 0; y < 17; y++)
    EXPECT_EQ(w[y], "..........") << "row " << y + 1;
}

TEST_F(Tick, FullRowTwoIsRemovedAndRowOneIsNotDoubled) {
  fill_row(2, 3);
  cell(board, 9, 1) = LOCKED_CELL;
  cell(board, 3, 6) = LOCKED_CELL;
  place(3, 2, 1, 1);  // a standing I in column 3 of rows 2..5, held up by row 6
  tick_at(31);
  std::vector<std::string> w = well();
  EXPECT_EQ(w[0], "..........");
  EXPECT_EQ(w[1], "........#.");
  EXPECT_EQ(w[2], "..#.......");
}

TEST_F(Tick, BlockedNewPieceEndsTheGameAndStaysWhereItIs) {
  cell(board, 5, 2) = LOCKED_CELL;
  place(1, 19, 0, 0);
  state(board, TICK) = 31;
  test_time = 2;
  ticks(1);
  EXPECT_EQ(state(board, GAME_OVER), 1);
  EXPECT_EQ(state(board, PIECE_X), 5);
  EXPECT_EQ(state(board, PIECE_Y), 1);
  EXPECT_EQ(state(board, KIND), 0);
  EXPECT_EQ(well()[19], "##........");
}

TEST_F(Tick, FullRowOneEndsTheGame) {
  fill_row(1, 9);
  place(9, 1, 1, 1);  // standing I at column 9 completes row 1
  cell(board, 9, 5) = LOCKED_CELL;
  tick_at(31);
  EXPECT_EQ(well()[0], "##########");
  EXPECT_EQ(state(board, GAME_OVER), 1);
}
