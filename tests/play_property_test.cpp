// A million ticks of random key play per seed, checking the rules' invariants after every tick.
#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "rules/board.h"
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

  // The falling piece as it stood before a tick.
  struct piece {
    int x, y, kind, rotation;
  };

  piece falling() const {
    return {state(board, PIECE_X), state(board, PIECE_Y), state(board, KIND), state(board, ROTATION)};
  }

  // The lock, if this tick made one, matches a reference lock and row removal of the piece where
  // the tick may have left it (one row lower, a turn further, or both), and added four cells less
  // ten for each row removed.
  void check_lock(const std::vector<std::string> &before, const piece &p) {
    std::vector<std::string> after = well();
    if (state(board, COUNTER) == 0) {
      ASSERT_EQ(after, before);
      return;
    }
    ASSERT_EQ(state(board, COUNTER), 21);
    for (int fall = 0; fall <= 1; fall++)
      for (int turn = 0; turn <= 1; turn++) {
        int removed = 0;
        if (reference_lock(before, {p.x, p.y + fall, p.kind, (p.rotation + turn) % 4}, removed) == after) {
          ASSERT_EQ(locked(after), locked(before) + 4 - 10 * removed);
          rows_removed += removed;
          return;
        }
      }
    FAIL() << "the well after the lock matches no reference lock";
  }

  static int locked(const std::vector<std::string> &w) {
    int n = 0;
    for (const std::string &row : w)
      n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    return n;
  }

  // The piece written into the well, then full rows among rows 2..20 removed top to bottom,
  // the rows above moving down and an empty row coming in at the top.
  static std::vector<std::string> reference_lock(std::vector<std::string> w, const piece &p, int &removed) {
    for (int i = 0; i < PIECE_CELLS; i++) {
      const int *d = shape_cell(static_cast<unsigned>(p.kind), static_cast<unsigned>(p.rotation), i);
      int x = p.x + d[0], y = p.y + d[1];
      if (x < 1 || x > 10 || y < 1 || y > 20 || w[y - 1][x - 1] == '#')
        return {};
      w[y - 1][x - 1] = '#';
    }
    for (int r = 2; r <= 20; r++)
      if (w[r - 1] == "##########") {
        w.erase(w.begin() + (r - 1));
        w.insert(w.begin(), "..........");
        removed++;
      }
    return w;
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
    std::vector<std::string> before = well();
    piece p = falling();
    unsigned char t = state(board, TICK);
    state(board, COUNTER) = 0;
    run_tick(board);
    ASSERT_EQ(state(board, TICK), static_cast<unsigned char>(t + 1));
    ASSERT_NO_FATAL_FAILURE(check_lock(before, p));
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
