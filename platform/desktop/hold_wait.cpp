// The wait of a held game. The library's input thread looks for events every millisecond and its
// timer thread wakes as often as the game's fastest timer, so a held game rests only if both are
// quietened: the input thread is parked and the game's thread reads the desktop's input itself, and
// the timers are slowed until play goes on. The retrace clock keeps advancing meanwhile.
#include "desktop/hold_wait.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

#include <pthread.h>

#include "desktop/stop_set.h"
#include "shell/signals.h"

// The period that every timer of the game's is slowed to while it is held.
constexpr long HELD_TIMER_SPEED = SECS_TO_TIMER(1);

// The speed of each timer slowed, or 0; only the game's thread reads and writes them.
static long timer_speeds[MAX_TIMERS];

// Slows every timer faster than the held pace, remembering the speed of each one slowed.
static void slow_timers() {
  for (int i = 0; i < MAX_TIMERS; i++) {
    const long speed = _timer_queue[i].proc ? _timer_queue[i].speed : 0;
    timer_speeds[i] = speed > 0 && speed < HELD_TIMER_SPEED ? speed : 0;
    if (timer_speeds[i])
      install_int_ex(_timer_queue[i].proc, HELD_TIMER_SPEED);
  }
}

// Gives the slowed timers their own pace again.
static void restore_timers() {
  for (int i = 0; i < MAX_TIMERS; i++)
    if (timer_speeds[i] && _timer_queue[i].proc)
      install_int_ex(_timer_queue[i].proc, timer_speeds[i]);
}

// The stop signals are held back but while it sleeps, as the library's input thread holds them
// back: one that broke into the desktop's read at a logout would be reported as the connection's
// fault. A lost connection ends the game inside the read, as in play.
void wait_while_held(const std::atomic<bool> &held, void (*read)(), void (*sleep)(const sigset_t *awake)) {
  const sigset_t stops = stop_set();
  sigset_t awake;
  pthread_sigmask(SIG_BLOCK, &stops, &awake);
  _unix_bg_man->disable_interrupts();
  slow_timers();
  while (held.load() && !stop_signal()) {
    read();
    if (held.load())
      sleep(&awake);
  }
  restore_timers();
  _unix_bg_man->enable_interrupts();
  pthread_sigmask(SIG_SETMASK, &awake, nullptr);
}
