// blockwell-tick-rate: measures the game's ticks per second in a real X server, from the gravity
// steps of a falling piece, beside the rate at which the library advances its retrace clock.
// Usage: blockwell-tick-rate [--shot=COMMAND] [--size=WxH] RATE-COMMAND GAME [ARG...], where the
// shell command RATE-COMMAND prints the library's rate (blockwell-retrace-rate) and GAME starts the
// game, under Wine too; with --size, the game's window is first sized to W x H, as a window manager
// would; with --shot, the picture is read in the screenshots of a compositor's output that the shell
// command COMMAND prints, not in an X server.
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "game_window.h"
#include "shot.h"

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

// Times of the piece's gravity steps, its top row read by `piece_top`, until it lands or time runs out.
static std::vector<double> gravity_steps(const std::function<int()> &piece_top) {
  std::vector<double> steps;
  steady::time_point start = steady::now();
  int last = piece_top();
  while (seconds_since(start) < 15) {
    int top = piece_top();
    if (last >= 0 && top > last)
      steps.push_back(seconds_since(start));
    if (top < last && !steps.empty())
      break;
    last = top;
    usleep(500);
  }
  return steps;
}

// The game's window sized to `size`, WxH, and the window that then shows its picture: the one that
// the game draws in, inside it, once it has the largest whole factor that fits; 0 if it never has.
static Window sized_picture(Display *d, Window w, const char *size) {
  unsigned width = 0, height = 0;
  if (sscanf(size, "%ux%u", &width, &height) != 2)
    return 0;
  XResizeWindow(d, w, width, height);
  XSync(d, False);
  const int factor = static_cast<int>(std::min(width / 192, height / 352));
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  for (int i = 0; i < 500; i++, usleep(10000)) {
    Window drawn = XQueryTree(d, w, &root, &parent, &children, &n) && n > 0 ? children[0] : 0;
    XFree(children);
    if (drawn && window_factor(d, drawn) == factor)
      return drawn;
  }
  return 0;
}

// The piece's gravity steps in the game's window in the X server, sized to `size` first unless it is
// null, and the window's factor.
static std::vector<double> steps_in_window(Display *d, const char *size, int *factor) {
  Window w = 0;
  for (int i = 0; i < 500 && !w; i++, usleep(10000))
    w = find_window(d, "blockwell");
  if (w && size)
    w = sized_picture(d, w, size);
  *factor = w ? window_factor(d, w) : 0;
  return w ? gravity_steps([d, w] { return piece_top(d, w); }) : std::vector<double>{};
}

// The same in the screenshots that the shell command `shot` prints, once they show the piece.
static std::vector<double> steps_in_shots(const char *shot, int *factor) {
  for (int i = 0; i < 500 && shot_piece_top(shot, factor) < 0; i++)
    usleep(10000);
  return gravity_steps([shot, factor] { return shot_piece_top(shot, factor); });
}

// The value of the option `name` (as "--size=") where it comes first, taken off the arguments; or null.
static const char *take_option(const char *name, int *argc, char ***argv) {
  const size_t n = strlen(name);
  if (*argc < 2 || strncmp((*argv)[1], name, n) != 0)
    return nullptr;
  const char *value = (*argv)[1] + n;
  (*argv)++;
  (*argc)--;
  return value;
}

int main(int argc, char **argv) {
  const char *shot = take_option("--shot=", &argc, &argv);
  const char *size = take_option("--size=", &argc, &argv);
  if (argc < 3) {
    fprintf(stderr, "usage: blockwell-tick-rate [--shot=COMMAND] [--size=WxH] RATE-COMMAND GAME [ARG...]\n");
    return 2;
  }
  double advances = library_rate(argv[1]);
  if (advances <= 0) {
    fprintf(stderr, "blockwell-tick-rate: no rate from %s\n", argv[1]);
    return 1;
  }
  Display *d = shot ? nullptr : XOpenDisplay(nullptr);
  if (!shot && !d) {
    fprintf(stderr, "blockwell-tick-rate: no X display\n");
    return 1;
  }
  pid_t game = fork();
  if (game == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int factor = 0;
  std::vector<double> steps = shot ? steps_in_shots(shot, &factor) : steps_in_window(d, size, &factor);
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
