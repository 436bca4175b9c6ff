// blockwell-retrace-rate: prints how many times a second the library advances its retrace clock,
// with a window open as in the game, for the tick-rate measurement to compare the game with.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using steady = std::chrono::steady_clock;

int main() {
  if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0 ||
      set_gfx_mode(GFX_AUTODETECT_WINDOWED, 192, 352, 0, 0) != 0 || install_timer() < 0) {
    fprintf(stderr, "blockwell-retrace-rate: no window\n");
    return 1;
  }
  rest(200);
  int start_count = retrace_count;
  steady::time_point start = steady::now();
  rest(4000);
  int advances = retrace_count - start_count;
  double seconds = std::chrono::duration<double>(steady::now() - start).count();
  allegro_exit();
  printf("%.3f\n", advances / seconds);
  return 0;
}
