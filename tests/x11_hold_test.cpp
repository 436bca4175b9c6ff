// The hold of the game's X11 window against its copies to the screen, with the game's own hooks on
// the library's driver, in a real X server; the focus is lost and regained in the orders that a
// player's desktop can choose, each forced here rather than left to timing.
#include <chrono>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

// After the test framework, whose names Xlib's macros such as None would otherwise take.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <xalleg.h>

using namespace std::chrono_literals;

// The longest that a copy's line, once free to go on, may take to be selected.
constexpr auto LINE_DEADLINE = 5s;
// How long a held copy is watched for going on when it must not.
constexpr auto HELD_WATCH = 300ms;

// Opens the game's window once for every test, through the game's hooks; false where it cannot.
static bool open_window() {
  static const bool opened = allegro_init() == 0 &&
                             set_gfx_mode(GFX_AUTODETECT_WINDOWED, 192, 352, 0, 0) == 0 && install_timer() == 0 &&
                             install_keyboard() == 0;
  return opened;
}

// Gives the keys to WINDOW, as a window manager would; the X server then tells the game.
static void focus(Window window) {
  XLOCK();
  XSetInputFocus(_xwin.display, window, RevertToNone, CurrentTime);
  XFlush(_xwin.display);
  XUNLOCK();
}

// Selects LINE of the screen on a thread of its own, as a copy of the game's does.
static std::future<void> select_line(int line) {
  return std::async(std::launch::async, [line] { bmp_write_line(screen, line); });
}

// True if the line selected by SELECTED goes on within the deadline. Where it does not, the focus is
// given back, so that the held thread ends rather than the test waiting on it; if it still does not
// go on, the test ends at once, as the thread could never be joined.
static bool goes_on(std::future<void> &selected) {
  if (selected.wait_for(LINE_DEADLINE) == std::future_status::ready)
    return true;
  focus(_xwin.wm_window);
  if (selected.wait_for(LINE_DEADLINE) == std::future_status::ready)
    return false;
  fprintf(stderr, "x11_hold_test: a copy stayed held for %lld s with the focus back\n",
          static_cast<long long>(LINE_DEADLINE.count()));
  _exit(1);
}

TEST(X11Hold, LostInTheMiddleOfACopyHoldsOnlyOnceTheCopyEnds) {
  ASSERT_TRUE(open_window()) << "cannot open the game's window (is DISPLAY set?)";
  focus(_xwin.wm_window);
  bmp_write_line(screen, 0);
  focus(DefaultRootWindow(_xwin.display));
  _switch_out();
  auto rest_of_copy = select_line(1);
  EXPECT_TRUE(goes_on(rest_of_copy)) << "the copy under way was held in its middle";
  bmp_unwrite_line(screen);

  auto next_copy = select_line(0);
  EXPECT_EQ(next_copy.wait_for(HELD_WATCH), std::future_status::timeout) << "the next copy went on while held";
  focus(_xwin.wm_window);
  EXPECT_TRUE(goes_on(next_copy)) << "the copy stayed held with the focus back";
  bmp_unwrite_line(screen);
}
