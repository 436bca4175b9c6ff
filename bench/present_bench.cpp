// blockwell-present: the cost of presenting a frame in a window that the player has sized, as a ratio
// to the window at its start size, with the game's own X11 hooks. Runs in an X server whose screen
// holds the largest size measured.
// Usage: blockwell-present [WxH...], the window's sizes after the start size; by default a full HD
// screen's and a 4K screen's, factors 3 and 6. Then the heap in use before and after 1000 changes
// of size, which must stay flat.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <xalleg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

#include "frames.h"
#include "rules/board.h"
#include "shell/frame.h"

// Growth of the heap that counts as flat: Xlib's own queues may grow once by a few kilobytes, while
// a picture kept for each change would add megabytes.
constexpr long HEAP_SLACK = 64 * 1024;
// Changes of size after the first, a multiple of three so that the last size is the first's.
constexpr int SIZE_CHANGES = 999;
// Looks for the drawing window's new size, 10 ms apart, for 10 s at most.
constexpr int SIZE_LOOKS = 1000;
constexpr useconds_t SIZE_LOOK_PERIOD = 10000;

// The drawing window's width, which the game's hooks size to the picture.
static int drawn_width() {
  XWindowAttributes a;
  XLOCK();
  const Status got = XGetWindowAttributes(_xwin.display, _xwin.window, &a);
  XUNLOCK();
  return got ? a.width : 0;
}

// Sizes the window, as a window manager would, and waits until the picture fits it; its factor, or 0.
static int size_window(int width, int height) {
  XLOCK();
  XResizeWindow(_xwin.display, _xwin.wm_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(_xwin.display);
  XUNLOCK();
  const int factor = std::min(width / PICTURE_W, height / PICTURE_H);
  for (int i = 0; i < SIZE_LOOKS && drawn_width() != PICTURE_W * factor; i++)
    usleep(SIZE_LOOK_PERIOD);
  return drawn_width() == PICTURE_W * factor ? factor : 0;
}

// The heap in use, in bytes, with the large blocks that are mapped apart.
static size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Sizes that the window takes in turn, at the factors 2, 3 and 1.
constexpr int CHANGED_SIZES[][2] = {{800, 800}, {1920, 1080}, {PICTURE_W, PICTURE_H}};

// The window sized to each of three factors in turn, after the first of them, with a frame at each
// size, `count` times; false if a size was not fitted.
static bool change_sizes(BITMAP *board, int count) {
  for (int i = 1; i <= count; i++) {
    const int *size = CHANGED_SIZES[i % 3];
    if (!size_window(size[0], size[1]))
      return false;
    draw_frame(board);
  }
  return true;
}

int main(int argc, char **argv) {
  const char *defaults[] = {"1920x1080", "3840x2160"};
  const char *const *sizes = argc > 1 ? argv + 1 : defaults;
  const int count = argc > 1 ? argc - 1 : 2;
  BITMAP *board = open_board();
  if (!board) {
    fprintf(stderr, "blockwell-present: cannot open a window (is DISPLAY set?)\n");
    return 1;
  }
  Cost start[2];
  measure_start(board, start);
  for (int i = 0; i < count; i++) {
    int width = 0, height = 0;
    const int factor = sscanf(sizes[i], "%dx%d", &width, &height) == 2 ? size_window(width, height) : 0;
    if (!factor) {
      fprintf(stderr, "blockwell-present: the picture did not fit a %s window within 10 s\n", sizes[i]);
      return 1;
    }
    measure(board, sizes[i], factor, start);
  }
  const bool first = size_window(CHANGED_SIZES[0][0], CHANGED_SIZES[0][1]);
  const size_t before = heap_in_use();
  if (!first || !change_sizes(board, SIZE_CHANGES)) {
    fprintf(stderr, "blockwell-present: a size of the %d changes was not fitted within 10 s\n", SIZE_CHANGES + 1);
    return 1;
  }
  const size_t after = heap_in_use();
  const long grown = static_cast<long>(after) - static_cast<long>(before);
  printf("heap in use before and after %d changes of size: %zu and %zu bytes, %+ld (%s)\n", SIZE_CHANGES + 1,
         before, after, grown, grown < HEAP_SLACK ? "flat" : "GREW");
  destroy_bitmap(board);
  return 0;
}
