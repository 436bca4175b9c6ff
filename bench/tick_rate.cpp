// blockwell-tick-rate: measures the game's ticks per second in a real X server, from the gravity
// steps of a falling piece, beside the rate at which the library advances its retrace clock.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using steady = std::chrono::steady_clock;

constexpr int GRAVITY_TICKS = 32;
constexpr int CELL = 16;

static double seconds_since(steady::time_point start) {
  return std::chrono::duration<double>(steady::now() - start).count();
}

// Advances of retrace_count per second over a few seconds, with a window open as in the game.
static double library_rate() {
  if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0 ||
      set_gfx_mode(GFX_AUTODETECT_WINDOWED, 192, 352, 0, 0) != 0 || install_timer() < 0)
    return 0;
  rest(200);
  int start_count = retrace_count;
  steady::time_point start = steady::now();
  rest(4000);
  double rate = (retrace_count - start_count) / seconds_since(start);
  allegro_exit();
  return rate;
}

// The first top-level window named exactly `name` and already shown, or 0. A window is named before
// it is mapped, and reading the pixels of one not yet mapped is an X error that ends this program.
static Window find_window(Display *d, const char *name) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n && !found; i++) {
    char *title = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(d, children[i], &title) && title) {
      if (strcmp(title, name) == 0 && XGetWindowAttributes(d, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
      XFree(title);
    }
  }
  XFree(children);
  return found;
}

// Topmost window row of the piece's white squares in the well's columns 5..7, or -1.
static int piece_top(Display *d, Window w) {
  XImage *img = XGetImage(d, w, 5 * CELL, 0, 3 * CELL, 352, AllPlanes, ZPixmap);
  if (!img)
    return -1;
  int top = -1;
  for (int y = CELL; y < 21 * CELL && top < 0; y++)
    for (int x = 0; x < 3 * CELL; x++)
      if ((XGetPixel(img, x, y) & 0xffffff) == 0xffffff) {
        top = y;
        break;
      }
  XDestroyImage(img);
  return top;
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
  if (argc != 2) {
    fprintf(stderr, "usage: blockwell-tick-rate PATH-TO-BLOCKWELL\n");
    return 2;
  }
  double advances = library_rate();
  Display *d = XOpenDisplay(nullptr);
  if (advances <= 0 || !d) {
    fprintf(stderr, "blockwell-tick-rate: no X display\n");
    return 1;
  }
  pid_t game = fork();
  if (game == 0) {
    execl(argv[1], "blockwell", static_cast<char *>(nullptr));
    _exit(127);
  }
  Window w = 0;
  for (int i = 0; i < 500 && !w; i++, usleep(10000))
    w = find_window(d, "blockwell");
  std::vector<double> steps = w ? gravity_steps(d, w) : std::vector<double>{};
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  if (steps.size() < 5) {
    fprintf(stderr, "blockwell-tick-rate: saw only %zu gravity steps\n", steps.size());
    return 1;
  }
  double ticks = GRAVITY_TICKS * static_cast<double>(steps.size() - 1) / (steps.back() - steps.front());
  printf("library retrace advances: %.1f /s\n", advances);
  printf("game ticks:               %.1f /s  (%zu gravity steps over %.2f s)\n", ticks, steps.size() - 1,
         steps.back() - steps.front());
  printf("ticks / advances:         %.3f  (target >= 0.98)\n", ticks / advances);
  return 0;
}
