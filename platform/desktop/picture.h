// The picture fitted to a window and enlarged by whole factors, on every desktop.
#pragma once
// The largest whole factor, not below `least`, at which the picture fits `width` x `height` and,
// where screen_w and screen_h are above 0, a screen of that size.
int picture_factor(int least, int width, int height, int screen_w, int screen_h);
// The offset that centres `inner` in `outer`, rounded down; negative where inner is larger.
int centring_offset(int outer, int inner);
// A screen of factor `from` shown at factor `to`: the enlarged picture (PICTURE_W*to x
// PICTURE_H*to pixels of `bytes` each, rows `stride` bytes apart), the screen's rows as last sent,
// and for each picture column the screen column it shows.
struct Enlargement {
  int from, to, bytes, stride, row_bytes, screen_h;
  unsigned char *picture, *sent;
  int *column;
};
// Makes `e` for those factors, freeing what it held; false without memory (e then holds nothing).
bool make_enlargement(Enlargement *e, int from, int to, int bytes, int screen_h);
// Frees what `e` holds.
void free_enlargement(Enlargement *e);
// Enlarges the screen rows from `first` to `end` that differ from those last sent (all of them
// when `all`) into the picture; `screen` is the screen's first row, rows `screen_stride` apart.
// The picture rows that changed, [*top, *end); false where none did.
bool enlarge_changes(Enlargement *e, const unsigned char *screen, int screen_stride, int first, int end,
                     bool all, int *top, int *end_row);
