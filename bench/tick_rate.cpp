// blockwell-tick-rate: measures the game's ticks per second in a real X server, from the gravity
// steps of a falling piece, beside the rate at which the library advances its retrace clock.
// Usage: blockwell-tick-rate RATE-COMMAND GAME [ARG...], where the shell command RATE-COMMAND
// prints the library's rate (blockwell-retrace-rate) and GAME starts the game, under Wine too.
#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "game_window.h"

using steady = std::chrono::steady_clock;

constexpr int GRAVITY_TICKS = 32;

static double seconds_since(steady::time_point start) {
  return std::chrono::duration<double>(steady::now() - start).count();
}

// The library's retrace advances per second, as the command `rate_command` prints them; 0 on failure.
static double library_rate(const char *rate_command) {
  FILE *p = popen(rate_command, "r");
  if (!p)
    return 0;
  double rate = 0;
  if (fscanf(p, "%lf", &rate) != 1)
    rate = 0;
  return pclose(p) == 0 ? rate : 0;
}

// Times of the piece's gravity steps until it lands or time runs out.
static std::vector<double> gravity_steps(Display *d, Window w) {
  std::vector<double> steps;
  steady::time_point start = steady::now();
  int last = piece_top(d, w);
  while (seconds_since(start) < 15) {
    int top = piece_top(d, w);
    if (last >= 0 && top > last)
      steps.push_back(seconds_since(start));
    if (top < last && !steps.empty())
      break;
    last = top;
    usleep(500);
  }
  return steps;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: blockwell-tick-rate RATE-COMMAND GAME [ARG...]\n");
    return 2;
  }
  double advances = library_rate(argv[1]);
  if (advances <= 0) {
    fprintf(stderr, "blockwell-tick-rate: no rate from %s\n", argv[1]);
    return 1;
  }
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "blockwell-tick-rate: no X display\n");
    return 1;
  }
  pid_t game = fork();
  if (game == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  Window w = 0;
  for (int i = 0; i < 500 && !w; i++, usleep(10000))
    w = find_window(d, "blockwell");
  const int factor = w ? window_factor(d, w) : 0;
  std::vector<double> steps = w ? gravity_steps(d, w) : std::vector<double>{};
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  if (steps.size() < 5) {
    fprintf(stderr, "blockwell-tick-rate: saw only %zu gravity steps\n", steps.size());
    return 1;
  }
  double ticks = GRAVITY_TICKS * static_cast<double>(steps.size() - 1) / (steps.back() - steps.front());
  printf("window's factor:          %d\n", factor);
  printf("library retrace advances: %.1f /s\n", advances);
  printf("game ticks:               %.1f /s  (%zu gravity steps over %.2f s)\n", ticks, steps.size() - 1,
         steps.back() - steps.front());
  printf("ticks / advances:         %.3f  (target >= 0.98)\n", ticks / advances);
  return 0;
}
