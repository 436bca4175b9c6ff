// Frames drawn in a row and timed, for the measurements of presenting a frame on each desktop.
#include "frames.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "rules/board.h"
#include "shell/frame.h"

// The board as the game starts it, in the library as the game starts it.
BITMAP *open_board() {
  const bool started = install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0 &&
                       set_gfx_mode(GFX_AUTODETECT_WINDOWED, PICTURE_W, PICTURE_H, 0, 0) == 0 && install_timer() >= 0;
  BITMAP *board = started ? create_bitmap_ex(8, BOARD_W, BOARD_H) : nullptr;
  if (board) {
    prepare_board(board);
    spawn_piece(board);
  }
  return board;
}

// Nanoseconds of processor time that the process has used, on all its threads.
static double processor_ns() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

// Frames in a row, each with the piece one row away from the last one's, or all alike: the time a
// frame takes, and the processor time the process uses a frame, in nanoseconds.
static Cost frame_cost(BITMAP *board, bool moving) {
  const double used = processor_ns();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < FRAMES; i++) {
    state(board, PIECE_Y) = static_cast<unsigned char>(moving ? 2 + i % 2 : 2);
    draw_frame(board);
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return {spent.count() / FRAMES, (processor_ns() - used) / FRAMES};
}

// The heading of the figures' table.
static void print_heading() {
  printf("%d frames each; a frame that moves the piece, and one like the last; the time a frame takes,\n", FRAMES);
  printf("and the processor time of the program's threads a frame\n");
  printf("window      factor moving, ns  / 1x     processor    alike, ns    / 1x     processor\n");
}

// Moving frames, then frames alike.
void measure(BITMAP *board, const char *size, int factor, Cost start[2]) {
  const Cost moving = frame_cost(board, true), still = frame_cost(board, false);
  if (start[0].ns == 0) {
    start[0] = moving;
    start[1] = still;
  }
  printf("%-11s %-6d %-12.0f %-8.2f %-12.0f %-12.0f %-8.2f %-12.0f\n", size, factor, moving.ns,
         moving.ns / start[0].ns, moving.processor_ns, still.ns, still.ns / start[1].ns, still.processor_ns);
}

// The start size's figures are those that the others are divided by.
void measure_start(BITMAP *board, Cost start[2]) {
  print_heading();
  start[0].ns = 0;
  measure(board, "192x352", 1, start);
}
