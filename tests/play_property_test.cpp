// A million ticks of random key play per seed, checking the rules' invariants after every tick.
#include <random>

#include "fixture.h"
#include "rules/shapes.h"
#include "rules/tick.h"

constexpr long TICKS_PER_SEED = 1000000;

static std::mt19937_64 rng;

static time_t random_clock(time_t *) {
  return static_cast<time_t>(rng());
}

class Play : public BoardTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  long rows_removed = 0, games = 0;

  // A fresh game on a well whose lower rows each lack one cell.
  void new_game() {
    prepare_board(board);
    for (int y = 12; y <= 20; y++)
      fill_row(y, 1 + static_cast<int>(rng() % 10));
    spawn_piece(board);
    games++;
  }

  int locked_cells() const {
    int n = 0;
    for (int y = 1; y <= 20; y++)
      for (int x = 1; x <= 10; x++)
        n += cell(board, x, y);
    return n;
  }

  void check_wall_and_cells() const {
    for (int y = 0; y < WELL_H; y++)
      for (int x = 0; x < WELL_W; x++) {
        bool wall = x == 0 || x == WELL_W - 1 || y == 0 || y == WELL_H - 1;
        ASSERT_TRUE(wall ? cell(board, x, y) == WALL : cell(board, x, y) <= LOCKED_CELL) << x << "," << y;
      }
  }

  void check_piece() const {
    for (int i = 0; i < PIECE_CELLS; i++) {
      const int *d = shape_cell(state(board, KIND), state(board, ROTATION), i);
      int x = state(board, PIECE_X) + d[0], y = state(board, PIECE_Y) + d[1];
      ASSERT_TRUE(x >= 1 && x <= 10 && y >= 1 && y <= 20) << x << "," << y;
      ASSERT_TRUE(state(board, GAME_OVER) || cell(board, x, y) == EMPTY_CELL) << "piece on a locked cell at " << x << "," << y;
    }
  }

  // The lock, if this tick made one, added four cells less ten for each row removed.
  void check_lock(int before) {
    int after = locked_cells();
    if (state(board, COUNTER) == 0) {
      ASSERT_EQ(after, before);
      return;
    }
    ASSERT_EQ(state(board, COUNTER), 21);
    int removed = (before + 4 - after) / 10;
    ASSERT_EQ(after, before + 4 - 10 * removed);
    ASSERT_TRUE(removed >= 0 && removed <= 4) << removed;
    rows_removed += removed;
  }

  void random_keys() {
    const char *choices[] = {"", "", "L", "R", "U", "LU", "RU", "LR", "D", "UD"};
    hold(choices[rng() % 10]);
  }
};

TEST_P(Play, InvariantsHoldOverAMillionTicks) {
  rng.seed(GetParam());
  piece_clock = random_clock;
  new_game();
  for (long i = 0; i < TICKS_PER_SEED; i++) {
    if (i % 6 == 0)
      random_keys();
    int before = locked_cells();
    unsigned char t = state(board, TICK);
    state(board, COUNTER) = 0;
    run_tick(board);
    ASSERT_EQ(state(board, TICK), static_cast<unsigned char>(t + 1));
    ASSERT_NO_FATAL_FAILURE(check_lock(before));
    ASSERT_NO_FATAL_FAILURE(check_wall_and_cells());
    ASSERT_NO_FATAL_FAILURE(check_piece());
    if (state(board, GAME_OVER))
      new_game();
  }
  EXPECT_GT(rows_removed, 100);
  EXPECT_GT(games, 10);
  RecordProperty("rows_removed", std::to_string(rows_removed));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Play, ::testing::Values(1u, 2u, 3u));
