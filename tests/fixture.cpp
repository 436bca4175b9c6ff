// Shared set-up of the rules tests.
#include "fixture.h"

#include <allegro.h>
#include <cerrno>
#include <cstring>

#include "rules/board.h"
#include "rules/tick.h"

time_t test_time = 0;

static time_t fixed_clock(time_t *) {
  return test_time;
}

void start_headless() {
  static bool started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
  ASSERT_TRUE(started);
  set_palette(default_palette);
}

void hold(const char *keys) {
  key[KEY_LEFT] = strchr(keys, 'L') != nullptr;
  key[KEY_RIGHT] = strchr(keys, 'R') != nullptr;
  key[KEY_UP] = strchr(keys, 'U') != nullptr;
  key[KEY_DOWN] = strchr(keys, 'D') != nullptr;
}

void BoardTest::SetUp() {
  start_headless();
  test_time = 0;
  piece_clock = fixed_clock;
  hold("");
  board = create_bitmap_ex(8, BOARD_W, BOARD_H);
  ASSERT_NE(board, nullptr);
  prepare_board(board);
  spawn_piece(board);
}

void BoardTest::TearDown() {
  hold("");
  piece_clock = time;
  destroy_bitmap(board);
}

void BoardTest::place(int x, int y, int kind, int rotation) {
  state(board, PIECE_X) = static_cast<unsigned char>(x);
  state(board, PIECE_Y) = static_cast<unsigned char>(y);
  state(board, KIND) = static_cast<unsigned char>(kind);
  state(board, ROTATION) = static_cast<unsigned char>(rotation);
}

void BoardTest::fill_row(int y, int gap) {
  for (int x = 1; x <= 10; x++)
    cell(board, x, y) = x == gap ? EMPTY_CELL : LOCKED_CELL;
}

std::vector<std::string> BoardTest::well() const {
  std::vector<std::string> rows;
  for (int y = 1; y <= 20; y++) {
    std::string row;
    for (int x = 1; x <= 10; x++)
      row += cell(board, x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

void BoardTest::ticks(int n, const char *keys) {
  hold(keys);
  for (int i = 0; i < n; i++)
    run_tick(board);
}

void BoardTest::tick_at(int t, const char *keys) {
  state(board, TICK) = static_cast<unsigned char>(t);
  ticks(1, keys);
}
