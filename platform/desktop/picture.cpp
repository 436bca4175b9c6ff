// The picture at a whole factor of the library's screen, which keeps its start size: each window
// shows it centred at the largest factor that fits, and sends only the rows that changed. A factor
// below the screen's drops rows and columns, as one above repeats them.
#include "desktop/picture.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rules/board.h"

// The largest whole factor that fits both the window and the screen: a picture larger than the
// screen would show nothing more, and would cost for nothing.
int picture_factor(int least, int width, int height, int screen_w, int screen_h) {
  int fits = std::min(width / PICTURE_W, height / PICTURE_H);
  if (screen_w > 0 && screen_h > 0)
    fits = std::min({fits, screen_w / PICTURE_W, screen_h / PICTURE_H});
  return std::max(least, fits);
}

// Halved rounding down, in a width that no difference of two ints overflows.
int centring_offset(int outer, int inner) {
  const long long room = static_cast<long long>(outer) - inner;
  return static_cast<int>(room >= 0 ? room / 2 : -((1 - room) / 2));
}

// Frees what `e` holds. Its factors stay, for a caller that falls back to another; with no screen
// rows left, it enlarges nothing.
void free_enlargement(Enlargement *e) {
  std::free(e->picture);
  std::free(e->sent);
  std::free(e->column);
  e->picture = e->sent = nullptr;
  e->column = nullptr;
  e->screen_h = 0;
}

// True when the picture at `factor`, in pixels of `bytes`, has a count of rows and a row's size in
// bytes that an int holds.
static bool size_fits(int factor, int bytes) {
  return factor > 0 && bytes > 0 && factor <= INT_MAX / std::max(PICTURE_W, PICTURE_H) / bytes;
}

// `rows` rows of `row_bytes` bytes, or null.
static unsigned char *rows_of(int row_bytes, int rows) {
  return static_cast<unsigned char *>(std::malloc(static_cast<size_t>(row_bytes) * static_cast<size_t>(rows)));
}

// Each picture column's screen column: the pixel of the screen that covers the column's left edge.
static void fill_columns(Enlargement *e) {
  for (int x = 0; x < PICTURE_W * e->to; x++)
    e->column[x] = static_cast<int>(static_cast<long long>(x) * e->from / e->to);
}

// Makes `e` for a screen of factor `from`, at least PICTURE_W * from pixels wide, shown at `to`.
bool make_enlargement(Enlargement *e, int from, int to, int bytes, int screen_h) {
  free_enlargement(e);
  if (!size_fits(from, bytes) || !size_fits(to, bytes) || screen_h < 1)
    return false;
  *e = {from, to, bytes, PICTURE_W * to * bytes, PICTURE_W * from * bytes, screen_h, nullptr, nullptr, nullptr};
  e->picture = rows_of(e->stride, PICTURE_H * to);
  e->sent = rows_of(e->row_bytes, screen_h);
  e->column = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(PICTURE_W * to)));
  if (!e->picture || !e->sent || !e->column) {
    free_enlargement(e);
    return false;
  }
  fill_columns(e);
  return true;
}

// The first picture row that shows screen row `row`: the least Y with Y from / to >= row.
static int first_picture_row(const Enlargement *e, int row) {
  return static_cast<int>((static_cast<long long>(row) * e->to + e->from - 1) / e->from);
}

// Picture row `y`.
static unsigned char *picture_row(const Enlargement *e, int y) {
  return e->picture + static_cast<ptrdiff_t>(y) * e->stride;
}

// Copies the pixels of one screen row into picture row `y`, each to the columns that show it.
static void enlarge_row(const Enlargement *e, const unsigned char *from, int y) {
  unsigned char *row = picture_row(e, y);
  const int width = PICTURE_W * e->to;
  if (e->bytes == 4)
    for (int x = 0; x < width; x++)
      reinterpret_cast<uint32_t *>(row)[x] = reinterpret_cast<const uint32_t *>(from)[e->column[x]];
  else
    for (int x = 0; x < width; x++)
      std::memcpy(row + x * e->bytes, from + e->column[x] * e->bytes, static_cast<size_t>(e->bytes));
}

// Enlarges screen row `row` into the picture rows that show it; a smaller picture shows some rows in none.
static void enlarge(const Enlargement *e, const unsigned char *from, int row) {
  const int top = first_picture_row(e, row), end = first_picture_row(e, row + 1);
  if (top == end)
    return;
  enlarge_row(e, from, top);
  for (int y = top + 1; y < end; y++)
    std::memcpy(picture_row(e, y), picture_row(e, top), static_cast<size_t>(e->stride));
}

// Keeps screen row `row` and enlarges it if it differs from the one last sent, or when `all`; true
// if it did.
static bool take_row(Enlargement *e, const unsigned char *now, int row, bool all) {
  unsigned char *sent = e->sent + static_cast<ptrdiff_t>(row) * e->row_bytes;
  if (!all && std::memcmp(now, sent, static_cast<size_t>(e->row_bytes)) == 0)
    return false;
  std::memcpy(sent, now, static_cast<size_t>(e->row_bytes));
  enlarge(e, now, row);
  return true;
}

// Rows past the screen's, or past the picture's at the screen's factor, are left alone. The screen
// is `pixels` here, as the library names its own screen so.
bool enlarge_changes(Enlargement *e, const unsigned char *pixels, int screen_stride, int first, int end,
                     bool all, int *top, int *end_row) {
  const int rows = std::min({end, e->screen_h, PICTURE_H * e->from});
  int changed = -1, last = -1;
  for (int row = std::max(first, 0); row < rows; row++)
    if (take_row(e, pixels + static_cast<ptrdiff_t>(row) * screen_stride, row, all)) {
      changed = changed < 0 ? row : changed;
      last = row;
    }
  if (changed < 0)
    return false;
  *top = first_picture_row(e, changed);
  *end_row = first_picture_row(e, last + 1);
  return *top < *end_row;
}
