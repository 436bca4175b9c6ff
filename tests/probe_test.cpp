// The shape table's geometry and the collision probe.
#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>

#include "fixture.h"
#include "rules/board.h"
#include "rules/shapes.h"

using Cells = std::set<std::pair<int, int>>;

static Cells cells_of(int kind, int rotation) {
  Cells c;
  for (int i = 0; i < PIECE_CELLS; i++) {
    const int *d = shape_cell(static_cast<unsigned>(kind), static_cast<unsigned>(rotation), i);
    c.insert({d[0], d[1]});
  }
  return c;
}

// A quarter turn clockwise as seen with rows counting down, moved back to (0, 0).
static Cells turned(const Cells &c) {
  Cells t;
  int height = 0;
  for (auto [dx, dy] : c)
    height = std::max(height, dy);
  for (auto [dx, dy] : c)
    t.insert({height - dy, dx});
  return t;
}

static bool joined(const Cells &c) {
  Cells seen{*c.begin()}, todo{*c.begin()};
  while (!todo.empty()) {
    auto [x, y] = *todo.begin();
    todo.erase(todo.begin());
    for (auto n : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}})
      if (c.count(n) && seen.insert(n).second)
        todo.insert(n);
  }
  return seen.size() == c.size();
}

TEST(ShapeTable, EveryEntryIsAJoinedTetrominoAtTheOriginTurningClockwise) {
  for (int k = 0; k < KINDS; k++)
    for (int r = 0; r < ROTATIONS; r++) {
      Cells c = cells_of(k, r);
      ASSERT_EQ(c.size(), 4u) << k << "/" << r;
      EXPECT_TRUE(joined(c)) << k << "/" << r;
      int min_dx = 9, min_dy = 9;
      for (auto [dx, dy] : c) {
        min_dx = std::min(min_dx, dx);
        min_dy = std::min(min_dy, dy);
      }
      EXPECT_EQ(min_dx, 0) << k << "/" << r;
      EXPECT_EQ(min_dy, 0) << k << "/" << r;
      EXPECT_EQ(turned(c), cells_of(k, (r + 1) % 4)) << k << "/" << r;
    }
}

TEST(ShapeTable, KindsAreInTheirOrder) {
  const Cells first[KINDS] = {
      {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
      {{1, 0}, {0, 1}, {1, 1}, {2, 1}}, {{2, 0}, {0, 1}, {1, 1}, {2, 1}},
      {{0, 0}, {0, 1}, {1, 1}, {2, 1}}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}},
      {{1, 0}, {2, 0}, {0, 1}, {1, 1}},
  };
  for (int k = 0; k < KINDS; k++)
    EXPECT_EQ(cells_of(k, 0), first[k]) << "kind " << k;
}

using Probe = BoardTest;

TEST_F(Probe, WallFloorAndEmptyWell) {
  const struct { int kind, rotation, x, y; bool blocked; } cases[] = {
      // kind rot  x   y  blocked
      {1, 0, 7, 20, false},  // lying I along the floor
      {1, 0, 8, 20, true},   // into the right wall
      {1, 0, 7, 21, true},   // into the floor
      {1, 0, 0, 5, true},    // into the left wall
      {1, 1, 5, 17, false},  // standing I on the floor
      {1, 1, 5, 18, true},
      {0, 0, 5, 1, false},   // the spawn point
      {0, 0, 5, 0, true},    // the top wall
      {3, 1, 10, 5, true},   // L's foot in the right wall
      {3, 1, 9, 18, false},
  };
  for (auto c : cases)
    EXPECT_EQ(piece_blocked(board, static_cast<unsigned char>(c.kind), static_cast<unsigned char>(c.rotation),
                            c.x, c.y) != 0,
              c.blocked)
        << c.kind << "/" << c.rotation << " at " << c.x << "," << c.y;
}

TEST_F(Probe, AnyNonzeroByteBlocksAndFourNeverWrapToZero) {
  for (int v : {1, 40, 64, 255}) {
    cell(board, 6, 5) = static_cast<unsigned char>(v);
    EXPECT_NE(piece_blocked(board, 0, 0, 5, 4), 0u) << v;
    EXPECT_EQ(piece_blocked(board, 0, 0, 7, 4), 0u) << v;
  }
  for (int x = 3; x <= 4; x++)
    for (int y = 3; y <= 4; y++)
      cell(board, x, y) = 64;
  EXPECT_EQ(piece_blocked(board, 0, 0, 3, 3), 256u);
}
