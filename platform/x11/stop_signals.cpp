// Stop signals during start-up on X11. Until the game's loop runs, a stop signal ends the process
// at once: a windowed start opens nothing that the X server does not free for a lost client, and
// ending by the kernel's default action runs no shutdown under the library's threads. The library
// takes the stop signals for its own handler when it starts, which shuts it down inside the signal
// and can abort, crash or deadlock there; they are given back to the game as soon as it has.
#include <allegro.h>

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>

#include "desktop/stop_set.h"
#include "shell/signals.h"

constexpr int STOP_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

static int (*start_library_system)(void);
static void (*stop_library_system)(void);

// A stop is asked for, not a crash: the quit signal's default action must leave no core.
static void leave_no_core() {
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

// Ends the process by the signal, with its status 128+N and without a core.
static void end_at_once(int sig) {
  leave_no_core();
  signal(sig, SIG_DFL);
  raise(sig);
}

// The library's system start with the stop signals held back, so that none reaches its handler.
// The thread it starts keeps them held back for good, so they reach the game's thread or the timer's.
// Afterwards the game's dispositions are put back, and a signal that came meanwhile meets them.
static int start_system_for_game() {
  const sigset_t stops = stop_set();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  struct sigaction game[STOP_COUNT];
  for (int i = 0; i < STOP_COUNT; i++)
    sigaction(STOP_SIGNALS[i], nullptr, &game[i]);
  const int result = start_library_system();
  for (int i = 0; i < STOP_COUNT; i++)
    sigaction(STOP_SIGNALS[i], &game[i], nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return result;
}

// The library's shutdown; when a stop signal ends the game, the signal is raised right after it.
static void stop_system_for_game() {
  stop_library_system();
  if (stop_signal())
    leave_no_core();
}

// True when the signal is ignored, as a hang-up is under nohup.
static bool ignored(int sig) {
  struct sigaction now;
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Runs before main(). A signal ignored at start stays ignored.
__attribute__((constructor)) static void take_stop_signals() {
  for (int sig : STOP_SIGNALS)
    if (!ignored(sig))
      signal(sig, end_at_once);
  start_library_system = system_xwin.init;
  system_xwin.init = start_system_for_game;
  stop_library_system = system_xwin.exit;
  system_xwin.exit = stop_system_for_game;
}
