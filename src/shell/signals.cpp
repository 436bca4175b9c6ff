// Stop signals: recorded by the handler, acted on by the main loop.
#include "shell/signals.h"

#include <allegro.h>
#include <atomic>
#include <csignal>

static std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler must not take a lock");

// Only records the signal: the main loop ends at its next pass.
static void record_signal(int sig) {
  received.store(sig, std::memory_order_relaxed);
}

// A signal that was ignored when the game took it, as under nohup, stays ignored.
void catch_stop_signals() {
  for (int sig : STOP_SIGNALS)
    if (std::signal(sig, record_signal) == SIG_IGN)
      std::signal(sig, SIG_IGN);
}

// Read by the main loop once a pass.
int stop_signal() {
  return received.load(std::memory_order_relaxed);
}

// The default action ends the process before the library's exit routine could run, so it runs first.
void end_by_signal(int sig) {
  allegro_exit();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
