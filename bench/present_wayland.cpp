// blockwell-present-wayland: the cost of presenting a frame as a Wayland client, full screen beside
// the start size, with the game's own Wayland drivers. Runs beside sway (SWAYSOCK set), which puts
// the window full screen when asked; its output's mode is the full screen's size.
// Usage: blockwell-present-wayland
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

#include "frames.h"
#include "rules/board.h"
#include "wayland/platform.h"
#include "wayland/wayland.h"

// Looks for the full screen's size, 10 ms apart, for 10 s at most.
constexpr int SIZE_LOOKS = 1000;
constexpr useconds_t SIZE_LOOK_PERIOD = 10000;

// The window's size as last configured, in device pixels, which the library's input thread sets.
static void window_size(int *width, int *height) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  *width = shown.width;
  *height = shown.height;
}

// Asks sway to put this program's window full screen and waits until the window has the output's
// size; false where it never had.
static bool go_full_screen() {
  const std::string ask = "timeout 10 swaymsg -q '[pid=" + std::to_string(getpid()) + "]' fullscreen enable";
  if (std::system(ask.c_str()) != 0)
    return false;
  int width = 0, height = 0, output_width = 0, output_height = 0;
  get_desktop_resolution(&output_width, &output_height);
  for (int i = 0; i < SIZE_LOOKS && (width != output_width || height != output_height); i++) {
    usleep(SIZE_LOOK_PERIOD);
    window_size(&width, &height);
  }
  return width == output_width && height == output_height;
}

int main() {
  BITMAP *board = open_board();
  if (!board || !on_wayland()) {
    fprintf(stderr, "blockwell-present-wayland: no Wayland window (is WAYLAND_DISPLAY set?)\n");
    return 1;
  }
  Cost start[2];
  measure_start(board, start);
  if (!go_full_screen()) {
    fprintf(stderr, "blockwell-present-wayland: the window was not full screen within 10 s\n");
    return 1;
  }
  int width, height;
  window_size(&width, &height);
  char size[32];
  snprintf(size, sizeof size, "%dx%d", width, height);
  measure(board, size, std::min(width / PICTURE_W, height / PICTURE_H), start);
  destroy_bitmap(board);
  return 0;
}
