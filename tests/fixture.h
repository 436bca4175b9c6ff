// Test fixture: a prepared board in a headless library, with keys and clock under the test's control.
#pragma once

#include <allegro.h>
#include <ctime>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/board.h"

// The wall value that makecol gives for pure red under the default palette.
constexpr unsigned char WALL = 40;

// Starts the library without a display, with the default palette installed.
void start_headless();

// Holds exactly the arrow keys named by the letters L, R, U, D.
void hold(const char *keys);

class BoardTest : public ::testing::Test {
 protected:
  BITMAP *board = nullptr;

  void SetUp() override;
  void TearDown() override;

  // Puts the falling piece at (x, y) with the given kind and rotation.
  void place(int x, int y, int kind, int rotation);
  // Locks every playable cell of row y except column gap (0: none).
  void fill_row(int y, int gap = 0);
  // Rows 1..20 of the well as text: '#' nonzero, '.' empty.
  std::vector<std::string> well() const;
  // Runs n ticks with the given keys held.
  void ticks(int n, const char *keys = "");
  // Runs one tick from the tick counter value t.
  void tick_at(int t, const char *keys = "");
};

// The clock reading that the fixture's pieces are spawned with.
extern time_t test_time;
