// blockwell-first-frame: measures the time from the game's exec to its first frame, the falling
// piece drawn in its shown window, over several starts in a real X server, or with --shot in the
// screenshots of a compositor's output that the shell command COMMAND prints.
// Usage: blockwell-first-frame [--shot=COMMAND] STARTS GAME [ARG...]
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "game_window.h"
#include "shot.h"

using steady = std::chrono::steady_clock;

// Seconds a start may take before the measurement gives up.
constexpr double START_LIMIT = 15;

// The command that prints a screenshot, or null to look in the X server; the seconds each
// screenshot took while the first frame was awaited.
static const char *shot;
static std::vector<double> shot_seconds;

static double seconds_since(steady::time_point start) {
  return std::chrono::duration<double>(steady::now() - start).count();
}

// A window that vanishes between two requests is no fault here.
static int ignore_error(Display *, XErrorEvent *) {
  return 0;
}

// True once the game's window shows the piece.
static bool first_frame_shown(Display *d) {
  if (!shot) {
    Window w = find_window(d, "blockwell");
    return w && piece_top(d, w) >= 0;
  }
  int factor;
  steady::time_point start = steady::now();
  const bool shown = shot_piece_top(shot, &factor) >= 0;
  shot_seconds.push_back(seconds_since(start));
  return shown;
}

// True while the game's window is shown.
static bool window_shown(Display *d) {
  int factor = 0;
  if (shot)
    shot_piece_top(shot, &factor);
  return shot ? factor > 0 : find_window(d, "blockwell") != 0;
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
  while (window_shown(d) && seconds_since(start) < START_LIMIT)
    usleep(1000);
}

int main(int argc, char **argv) {
  if (argc > 1 && strncmp(argv[1], "--shot=", 7) == 0) {
    shot = argv[1] + 7;
    argv++;
    argc--;
  }
  const int starts = argc >= 3 ? atoi(argv[1]) : 0;
  if (starts < 1) {
    fprintf(stderr, "usage: blockwell-first-frame [--shot=COMMAND] STARTS GAME [ARG...]\n");
    return 2;
  }
  Display *d = shot ? nullptr : XOpenDisplay(nullptr);
  if (!shot && !d) {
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
  std::sort(shot_seconds.begin(), shot_seconds.end());
  if (!shot_seconds.empty())
    printf("  a screenshot took %.0f ms (median of %zu), which a first frame may be seen late by\n",
           1000 * shot_seconds[shot_seconds.size() / 2], shot_seconds.size());
  return 0;
}
