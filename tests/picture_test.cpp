// The picture fitted to a window: its factor, its place, and its enlargement of the screen.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "desktop/picture.h"
#include "rules/board.h"

struct factor_case {
  int least, width, height, screen_w, screen_h, factor;
};

// The window and the screen both bound the factor, a screen of 0 on either side not at all; never
// below the least, whatever the window.
constexpr factor_case FACTORS[] = {
  {1, 192, 352, 0, 0, 1},         {1, 191, 352, 0, 0, 1},       {1, 1920, 1080, 0, 0, 3},
  {1, 1920, 1080, 1920, 1080, 3}, {1, 3840, 2160, 1920, 1080, 3}, {1, 3840, 2160, 1920, 0, 6},
  {1, 3840, 2160, 0, 1080, 6},    {1, 1000, 5000, 0, 0, 5},     {1, 5000, 1000, 0, 0, 2},
  {2, 192, 352, 0, 0, 2},         {3, 1920, 1080, 1920, 1080, 3}, {1, 0, 0, 0, 0, 1},
  {1, -400, -800, 0, 0, 1},       {1, INT_MAX, INT_MAX, 0, 0, INT_MAX / PICTURE_H},
};

TEST(Picture, FactorFitsTheWindowAndTheScreen) {
  for (const factor_case &f : FACTORS)
    EXPECT_EQ(picture_factor(f.least, f.width, f.height, f.screen_w, f.screen_h), f.factor)
        << "least " << f.least << ", window " << f.width << "x" << f.height << ", screen " << f.screen_w << "x"
        << f.screen_h;
}

struct centring_case {
  int outer, inner, offset;
};

// Rounded down on both sides of 0, and at the ends of the ints.
constexpr centring_case CENTRINGS[] = {
  {1920, 576, 672}, {576, 576, 0}, {577, 576, 0}, {578, 576, 1}, {575, 576, -1}, {574, 576, -1},
  {0, 3, -2},       {0, 0, 0},     {INT_MAX, INT_MIN, INT_MAX}, {INT_MIN, INT_MAX, INT_MIN},
};

TEST(Picture, CentringRoundsDown) {
  for (const centring_case &c : CENTRINGS)
    EXPECT_EQ(centring_offset(c.outer, c.inner), c.offset) << c.inner << " in " << c.outer;
}

// A screen of factor `from` in pixels of `bytes`, every byte telling its place, rows padded apart
// as a library's image may be.
struct Screen {
  int from, stride;
  std::vector<unsigned char> pixels;
};

constexpr int ROW_PADDING = 8;

// The byte `b` of the screen's pixel (x, y), in a pattern that no two neighbours share.
static unsigned char screen_byte(int x, int y, int b) {
  return static_cast<unsigned char>(x * 7 + y * 13 + b * 101);
}

// The screen of `from` in `bytes`, and `extra_rows` below the picture's, filled with its pattern.
static Screen make_screen(int from, int bytes, int extra_rows = 0) {
  Screen s{from, PICTURE_W * from * bytes + ROW_PADDING, {}};
  s.pixels.resize(static_cast<size_t>(s.stride) * (PICTURE_H * from + extra_rows));
  for (int y = 0; y < PICTURE_H * from + extra_rows; y++)
    for (int x = 0; x < PICTURE_W * from; x++)
      for (int b = 0; b < bytes; b++)
        s.pixels[static_cast<size_t>(y * s.stride + x * bytes + b)] = screen_byte(x, y, b);
  return s;
}

// The picture's rows that are not what the screen shows at `e->to`: every picture pixel (X, Y) is
// the screen's (X from / to, Y from / to).
static std::vector<int> wrong_rows(const Enlargement &e, const Screen &s) {
  std::vector<int> wrong;
  for (int y = 0; y < PICTURE_H * e.to; y++)
    for (int x = 0; x < PICTURE_W * e.to * e.bytes; x++)
      if (e.picture[y * e.stride + x] != s.pixels[static_cast<size_t>(
                                              y * e.from / e.to * s.stride + x / e.bytes * e.from / e.to * e.bytes +
                                              x % e.bytes)]) {
        wrong.push_back(y);
        break;
      }
  return wrong;
}

// Enlarges the rows [first, end) of the screen into `e`; the picture rows changed, or {-1, -1}.
static std::pair<int, int> enlarge(Enlargement *e, const Screen &s, int first, int end, bool all) {
  int top = -1, bottom = -1;
  if (!enlarge_changes(e, s.pixels.data(), s.stride, first, end, all, &top, &bottom))
    return {-1, -1};
  return {top, bottom};
}

struct enlargement_case {
  int from, to, bytes;
};

// Larger and smaller, in every pixel size that a library's image has.
constexpr enlargement_case ENLARGEMENTS[] = {
  {1, 1, 4}, {1, 2, 4}, {1, 3, 1}, {1, 6, 2}, {2, 3, 4}, {2, 3, 3}, {3, 2, 4}, {2, 1, 3}, {3, 1, 1},
};

TEST(Picture, EnlargesEveryPixelToItsSquare) {
  for (const enlargement_case &c : ENLARGEMENTS) {
    const Screen s = make_screen(c.from, c.bytes);
    Enlargement e{};
    ASSERT_TRUE(make_enlargement(&e, c.from, c.to, c.bytes, PICTURE_H * c.from));
    EXPECT_EQ(enlarge(&e, s, 0, PICTURE_H * c.from, true), std::make_pair(0, PICTURE_H * c.to));
    EXPECT_EQ(wrong_rows(e, s), std::vector<int>{}) << c.from << " at " << c.to << ", " << c.bytes << " bytes";
    free_enlargement(&e);
  }
}

// The screen's row `row` changed; the picture rows that show it.
static std::pair<int, int> change_row(Enlargement *e, Screen *s, int row) {
  s->pixels[static_cast<size_t>(row * s->stride)] ^= 0xff;
  return enlarge(e, *s, 0, PICTURE_H * s->from, false);
}

TEST(Picture, SendsOnlyTheRowsThatChanged) {
  Screen s = make_screen(2, 4);
  Enlargement e{};
  ASSERT_TRUE(make_enlargement(&e, 2, 3, 4, PICTURE_H * 2));
  enlarge(&e, s, 0, PICTURE_H * 2, true);
  EXPECT_EQ(enlarge(&e, s, 0, PICTURE_H * 2, false), std::make_pair(-1, -1)) << "a frame like the last";
  EXPECT_EQ(enlarge(&e, s, 0, PICTURE_H * 2, true), std::make_pair(0, PICTURE_H * 3)) << "all, though alike";
  EXPECT_EQ(change_row(&e, &s, 0), std::make_pair(0, 2));
  EXPECT_EQ(change_row(&e, &s, 1), std::make_pair(2, 3));
  EXPECT_EQ(change_row(&e, &s, PICTURE_H * 2 - 1), std::make_pair(PICTURE_H * 3 - 1, PICTURE_H * 3));
  EXPECT_EQ(wrong_rows(e, s), std::vector<int>{});
  s.pixels[0] ^= 0xff;
  EXPECT_EQ(enlarge(&e, s, 1, PICTURE_H * 2, false), std::make_pair(-1, -1)) << "a change outside the rows asked";
  EXPECT_EQ(enlarge(&e, s, -5, 1, false), std::make_pair(0, 2));
  free_enlargement(&e);
}

TEST(Picture, ASmallerPictureSkipsRows) {
  Screen s = make_screen(3, 4);
  Enlargement e{};
  ASSERT_TRUE(make_enlargement(&e, 3, 2, 4, PICTURE_H * 3));
  enlarge(&e, s, 0, PICTURE_H * 3, true);
  EXPECT_EQ(change_row(&e, &s, 2), std::make_pair(-1, -1)) << "a row that no picture row shows";
  EXPECT_EQ(change_row(&e, &s, 3), std::make_pair(2, 3));
  EXPECT_EQ(change_row(&e, &s, PICTURE_H * 3 - 1), std::make_pair(-1, -1));
  EXPECT_EQ(wrong_rows(e, s), std::vector<int>{});
  free_enlargement(&e);
}

TEST(Picture, RowsPastTheScreenOrThePictureAreLeftAlone) {
  const Screen s = make_screen(1, 4, 10);
  Enlargement e{};
  ASSERT_TRUE(make_enlargement(&e, 1, 2, 4, 10));
  EXPECT_EQ(enlarge(&e, s, 0, INT_MAX, true), std::make_pair(0, 20));
  ASSERT_TRUE(make_enlargement(&e, 1, 2, 4, PICTURE_H + 10));
  EXPECT_EQ(enlarge(&e, s, 0, INT_MAX, true), std::make_pair(0, PICTURE_H * 2));
  EXPECT_EQ(wrong_rows(e, s), std::vector<int>{});
  free_enlargement(&e);
}

struct refused_case {
  int from, to, bytes, screen_h;
};

// Factors and pixels that are none, and pictures whose sizes no int holds.
constexpr refused_case REFUSED[] = {
  {0, 1, 4, 352}, {1, 0, 4, 352}, {1, -2, 4, 352}, {1, 1, 0, 352}, {1, 1, 4, 0},
  {1, INT_MAX, 4, 352}, {INT_MAX, 1, 4, 352}, {1, INT_MAX / PICTURE_H / 4 + 1, 4, 352}, {INT_MAX / PICTURE_H + 1, 1, 1, 352},
};

TEST(Picture, RefusedEnlargementsHoldNothing) {
  for (const refused_case &c : REFUSED) {
    Enlargement e{};
    ASSERT_TRUE(make_enlargement(&e, 1, 2, 4, PICTURE_H));
    EXPECT_FALSE(make_enlargement(&e, c.from, c.to, c.bytes, c.screen_h)) << c.from << " at " << c.to;
    EXPECT_EQ(e.picture, nullptr);
    EXPECT_EQ(e.sent, nullptr);
    EXPECT_EQ(e.column, nullptr);
    int top, bottom;
    EXPECT_FALSE(enlarge_changes(&e, nullptr, 0, 0, INT_MAX, true, &top, &bottom));
    EXPECT_TRUE(make_enlargement(&e, e.from, e.from, 4, PICTURE_H)) << "a fall back to the screen's factor";
    free_enlargement(&e);
  }
}
