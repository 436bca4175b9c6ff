// blockwell-first-frame: measures the time from the game's exec to its first frame, the falling
// piece drawn in its shown window, over several starts in a real X server.
// Usage: blockwell-first-frame STARTS GAME [ARG...]
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "game_window.h"

using steady = std::chrono::steady_clock;

// Seconds a start may take before the measurement gives up.
constexpr double START_LIMIT = 15;

static double seconds_since(steady::time_point start) {
  return std::chrono::duration<double>(steady::now() - start).count();
}

// A window that vanishes between two requests is no fault here.
static int ignore_error(Display *, XErrorEvent *) {
  return 0;
}

// True once the game's window shows the piece.
static bool first_frame_shown(Display *d) {
  Window w = find_window(d, "blockwell");
  return w && piece_top(d, w) >= 0;
}

// Starts the game; seconds until its first frame, or -1 after the limit. The game is then stopped.
static double time_one_start(Display *d, char **game_argv) {
  steady::time_point start = steady::now();
  pid_t game = fork();
  if (game == 0) {
    execvp(game_argv[0], game_argv);
    _exit(127);
  }
  double took = -1;
  while (took < 0 && seconds_since(start) < START_LIMIT)
    if (first_frame_shown(d))
      took = seconds_since(start);
    else
      usleep(500);
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  return took;
}

// Waits until the last game's window has gone from the X server, so that it is not taken for the next.
static void wait_window_gone(Display *d) {
  steady::time_point start = steady::now();
  while (find_window(d, "blockwell") && seconds_since(start) < START_LIMIT)
    usleep(1000);
}

int main(int argc, char **argv) {
  const int starts = argc >= 3 ? atoi(argv[1]) : 0;
  if (starts < 1) {
    fprintf(stderr, "usage: blockwell-first-frame STARTS GAME [ARG...]\n");
    return 2;
  }
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "blockwell-first-frame: no X display\n");
    return 1;
  }
  XSetErrorHandler(ignore_error);
  std::vector<double> times;
  for (int i = 0; i < starts; i++) {
    double took = time_one_start(d, argv + 2);
    if (took < 0) {
      fprintf(stderr, "blockwell-first-frame: no first frame within %.0f s\n", START_LIMIT);
      return 1;
    }
    times.push_back(took);
    wait_window_gone(d);
  }
  std::sort(times.begin(), times.end());
  printf("exec to first frame over %d starts: median %.0f ms, fastest %.0f ms, slowest %.0f ms\n", starts,
         1000 * times[times.size() / 2], 1000 * times.front(), 1000 * times.back());
  return 0;
}
