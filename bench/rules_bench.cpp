// blockwell-bench: speed of the probe, the tick and the frame, and the heap use of a long game.
// Runs in an X server, as draw_frame copies to a real window.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <pthread.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rules/board.h"
#include "rules/shapes.h"
#include "rules/tick.h"
#include "shell/frame.h"

// Allocations of the process, counted apart for the game's own thread and for the library's
// background threads (its X input polling allocates on every pass of its own).
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
static std::atomic<long> game_allocations{0}, library_allocations{0};
static pthread_t game_thread;
static long library_in_play;
static bool counting;

static void count_allocation() {
  if (counting && pthread_equal(pthread_self(), game_thread))
    game_allocations++;
  else
    library_allocations++;
}

extern "C" void *malloc(size_t n) {
  count_allocation();
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
  count_allocation();
  return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
  count_allocation();
  return __libc_realloc(p, n);
}

// The tick period at the library's retrace rate when no refresh rate is reported, as here.
constexpr double TICK_PERIOD_NS = 1e9 / 70;
// The window's factors that the frame is measured at: the picture's size, and 2 and 3 times it.
constexpr int FACTORS = 3;

static BITMAP *board;
static BITMAP *saved;

// A well whose four bottom rows lack only column 5, and a standing I about to fill them.
static void set_up_four_rows() {
  prepare_board(board);
  for (int y = 17; y <= 20; y++)
    for (int x = 1; x <= 10; x++)
      cell(board, x, y) = x == 5 ? EMPTY_CELL : LOCKED_CELL;
  spawn_piece(board);
  state(board, PIECE_X) = 5;
  state(board, PIECE_Y) = 17;
  state(board, KIND) = 1;
  state(board, ROTATION) = 1;
  state(board, TICK) = 31;
  blit(board, saved, 0, 0, 0, 0, WELL_W, STATE_ROW + 1);
}

static void piece_blocked_bench(benchmark::State &s) {
  prepare_board(board);
  unsigned char kind = 0;
  for (auto _ : s) {
    benchmark::DoNotOptimize(piece_blocked(board, kind, 1, 4, 10));
    kind = static_cast<unsigned char>((kind + 1) % KINDS);
  }
}
BENCHMARK(piece_blocked_bench)->Name("piece_blocked");

// A shift and gravity tick with Left held: the busiest tick that does not lock.
static void ordinary_tick_bench(benchmark::State &s) {
  prepare_board(board);
  spawn_piece(board);
  key[KEY_LEFT] = 1;
  for (auto _ : s) {
    state(board, PIECE_X) = 5;
    state(board, PIECE_Y) = 5;
    state(board, TICK) = 0;
    run_tick(board);
  }
  key[KEY_LEFT] = 0;
}
BENCHMARK(ordinary_tick_bench)->Name("run_tick/ordinary");

// Timed by hand around the tick alone, as restoring the well between ticks is not the tick's work.
static void locking_tick_bench(benchmark::State &s) {
  set_up_four_rows();
  for (auto _ : s) {
    blit(saved, board, 0, 0, 0, 0, WELL_W, STATE_ROW + 1);
    auto start = std::chrono::steady_clock::now();
    run_tick(board);
    s.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (state(board, COUNTER) != 21 || cell(board, 1, 20) != EMPTY_CELL)
    s.SkipWithError("the tick did not remove the four rows");
}
BENCHMARK(locking_tick_bench)->Name("run_tick/locking_four_rows")->UseManualTime();

static void draw_frame_bench(benchmark::State &s) {
  prepare_board(board);
  spawn_piece(board);
  for (auto _ : s)
    draw_frame(board);
}
BENCHMARK(draw_frame_bench)->Name("draw_frame");

// The library calls of one frame, made directly: the yardstick for draw_frame. The window takes a
// blit at the picture's size and a stretch at a larger factor.
static void frame_library_calls() {
  stretch_blit(board, board, 0, 0, 12, 22, 0, 50, 192, 352);
  for (int i = 0; i < 4; i++)
    rectfill(board, 80 + 16 * i, 66, 94 + 16 * i, 80, makecol(255, 255, 255));
  if (SCREEN_W == 192)
    blit(board, screen, 0, 50, 0, 0, SCREEN_W, SCREEN_H);
  else
    stretch_blit(board, screen, 0, 50, 192, 352, 0, 0, SCREEN_W, SCREEN_H);
}

static void frame_calls_bench(benchmark::State &s) {
  prepare_board(board);
  for (auto _ : s)
    frame_library_calls();
}
BENCHMARK(frame_calls_bench)->Name("frame_library_calls");

static double seconds(void (*f)()) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The window at the factor k; false when it cannot be opened.
static bool open_window(int k) {
  return SCREEN_W == PICTURE_W * k || set_gfx_mode(GFX_AUTODETECT_WINDOWED, PICTURE_W * k, PICTURE_H * k, 0, 0) == 0;
}

// draw_frame and its library calls in turns, so that both see the same machine and X server, in a
// window at the factor that the argument gives.
static void frame_ratio_bench(benchmark::State &s) {
  const int k = static_cast<int>(s.range(0));
  if (!open_window(k)) {
    s.SkipWithError("cannot open the window at this factor");
    return;
  }
  prepare_board(board);
  spawn_piece(board);
  double frame = 0, calls = 0;
  bool frame_first = true;
  for (auto _ : s) {
    double a = frame_first ? seconds([] { draw_frame(board); }) : 0;
    double b = seconds(frame_library_calls);
    a += frame_first ? 0 : seconds([] { draw_frame(board); });
    frame += a;
    calls += b;
    frame_first = !frame_first;
    s.SetIterationTime(a + b);
  }
  s.counters["ratio"] = frame / calls;
  s.counters["factor"] = k;
  s.counters["frame_ns"] = frame / static_cast<double>(s.iterations()) * 1e9;
}
BENCHMARK(frame_ratio_bench)->Name("draw_frame_vs_library_calls")->DenseRange(1, FACTORS)->UseManualTime()->MinTime(3);

// Collects each benchmark's time per iteration, in nanoseconds, as it prints it.
class collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  double frame_ratio[FACTORS + 1] = {NAN, NAN, NAN, NAN};
  double frame_ns[FACTORS + 1] = {NAN, NAN, NAN, NAN};
  collector() : ConsoleReporter(OO_Tabular) {}
  // A benchmark's time, or NaN where a filter left it out.
  double time_of(const std::string &name) const {
    auto it = ns.find(name);
    return it == ns.end() ? NAN : it->second;
  }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      std::string name = r.run_name.function_name;
      ns[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
      if (r.counters.count("ratio")) {
        const int k = static_cast<int>(r.counters.at("factor"));
        frame_ratio[k] = r.counters.at("ratio");
        frame_ns[k] = r.counters.at("frame_ns");
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Allocations of the game's thread in a long game of random key play, a frame after every tick.
static long allocations_in_play(long ticks) {
  std::mt19937 rng(7);
  prepare_board(board);
  spawn_piece(board);
  long library_before = library_allocations;
  counting = true;
  for (long i = 0; i < ticks; i++) {
    key[KEY_LEFT] = rng() % 4 == 0;
    key[KEY_RIGHT] = rng() % 4 == 0;
    key[KEY_UP] = rng() % 3 == 0;
    key[KEY_DOWN] = rng() % 8 == 0;
    if (state(board, GAME_OVER)) {
      prepare_board(board);
      spawn_piece(board);
    }
    run_tick(board);
    draw_frame(board);
  }
  counting = false;
  library_in_play = library_allocations - library_before;
  return game_allocations;
}

static bool start_library() {
  return install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0 &&
         set_gfx_mode(GFX_AUTODETECT_WINDOWED, PICTURE_W, PICTURE_H, 0, 0) == 0 && install_timer() >= 0 &&
         install_keyboard() >= 0;
}

// The frame's cost at each factor, side by side: its time and its ratio to its library calls.
static void print_frame_figures(const collector &c) {
  printf("\nwindow's factor                                k = 1        k = 2        k = 3\n");
  printf("draw_frame                                     ");
  for (int k = 1; k <= FACTORS; k++)
    printf("%-9.0f ns ", c.frame_ns[k]);
  printf("\ndraw_frame / its library calls (<= 1.05)       ");
  for (int k = 1; k <= FACTORS; k++)
    printf("%-6.3f %-5s ", c.frame_ratio[k], c.frame_ratio[k] <= 1.05 ? "met" : "MISSED");
  printf("\n");
}

static void print_figures(const collector &c, long allocated) {
  double lock_share = c.time_of("run_tick/locking_four_rows") / TICK_PERIOD_NS;
  print_frame_figures(c);
  printf("\nfigure                                         value        target\n");
  printf("run_tick, ordinary                             %-9.1f ns\n", c.time_of("run_tick/ordinary"));
  printf("run_tick, locking four rows / tick period      %-12.2e < 1e-4   %s\n", lock_share,
         lock_share < 1e-4 ? "met" : "MISSED");
  printf("piece_blocked                                  %-9.1f ns\n", c.time_of("piece_blocked"));
  printf("heap allocations in 200000 ticks and frames    %-12ld = 0      %s\n", allocated,
         allocated == 0 ? "met" : "MISSED");
  printf("  (the library's own X input thread made %ld meanwhile, at its own pace)\n", library_in_play);
}

int main(int argc, char **argv) {
  game_thread = pthread_self();
  if (!start_library()) {
    fprintf(stderr, "blockwell-bench: cannot open a window (is DISPLAY set?)\n");
    return 1;
  }
  board = create_bitmap_ex(8, SCREEN_W, SCREEN_H + PICTURE_Y);
  saved = create_bitmap_ex(8, SCREEN_W, SCREEN_H + PICTURE_Y);
  benchmark::Initialize(&argc, argv);
  long allocated = allocations_in_play(200000);
  collector c;
  benchmark::RunSpecifiedBenchmarks(&c);
  print_figures(c, allocated);
  destroy_bitmap(saved);
  destroy_bitmap(board);
  return 0;
}
