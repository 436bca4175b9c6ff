// blockwell: a falling-block puzzle in one window. Start reading at main().
#include <allegro.h>
#include <cerrno>

#include "rules/board.h"
#include "rules/tick.h"
#include "shell/frame.h"
#include "shell/scale.h"
#include "shell/signals.h"

// Does nothing: its short period keeps the library's timer thread waking often enough to
// advance retrace_count one step at a time rather than in pairs.
static void keep_timer_awake() {}
END_OF_STATIC_FUNCTION(keep_timer_awake)

// Starts the library, opens the window at the desktop's scale and installs the clock and keyboard;
// false on failure.
static bool start_library() {
  if (allegro_init() != 0)
    return false;
  const int k = desktop_scale();
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, PICTURE_W * k, PICTURE_H * k, 0, 0) != 0)
    return false;
  if (install_timer() < 0)
    return false;
  LOCK_FUNCTION(keep_timer_awake);
  if (install_int(keep_timer_awake, 1) < 0)
    return false;
  return install_keyboard() >= 0;
}

// Runs one tick per advance of the retrace clock; advances that came during a tick are dropped.
static void run_clock(BITMAP *board) {
  while (retrace_count) {
    run_tick(board);
    retrace_count = 0;
  }
}

// The game: tick when the clock has advanced, draw every pass, until Escape, game over or a stop signal.
static void play(BITMAP *board) {
  if (key[KEY_ESC])
    return;
  do {
    if (state(board, GAME_OVER))
      return;
    run_clock(board);
    draw_frame(board);
  } while (!key[KEY_ESC] && !stop_signal());
}

// Start-up, the game, shutdown. Any start-up failure ends the program with status 1, silently;
// a stop signal ends it by that signal once the library has shut down.
int main() {
  if (!start_library())
    return 1;
  BITMAP *board = create_bitmap_ex(8, BOARD_W, BOARD_H);
  if (!board)
    return 1;
  catch_stop_signals();
  prepare_board(board);
  spawn_piece(board);
  play(board);
  destroy_bitmap(board);
  if (int sig = stop_signal())
    end_by_signal(sig);
  return 0;
}
END_OF_MAIN()
