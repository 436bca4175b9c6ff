// Game controllers beside the keyboard. The keyboard is switched to the library's polled mode, where
// its own state waits in _key; each poll of the timer then writes key[] once, the keyboard's state and
// the keys that the pads hold together, so that a key and a button held at once act as one and the
// release of either leaves the other held. The pads themselves are read on a thread of their own,
// which alone calls SDL: the timer's poll only merges what that thread has published, never waiting.
#include "pad.h"

#include "pad_reader.h"

#include <allegro/internal/aintern.h>
#include <atomic>

// Milliseconds between two polls.
constexpr int POLL_PERIOD = 4;
// A held key, as the library marks one: every bit set, whether char is signed or not.
constexpr char HELD = static_cast<char>(-1);

static std::atomic<bool> away{false};
static bool held_by_platform = false;
static int (*library_init)(void);
static void (*library_exit)(void);
static void (*start_thread)(void (*run)());
static void (*left_behind)();

// Writes each key once: the keyboard's state with the pads' added, or every key released while the
// window is away.
static void write_keys() {
  char merged[KEY_MAX];
  for (int i = 0; i < KEY_MAX; i++)
    merged[i] = !away.load(std::memory_order_relaxed) && (_key[i] || pads_hold(i)) ? HELD : 0;
  for (int i = 0; i < KEY_MAX; i++)
    key[i] = merged[i];
}

// Runs on the library's timer thread: the keyboard's input taken in, then the keys written.
static void poll_pads() {
  if (!keyboard_needs_poll())
    poll_keyboard();
  write_keys();
}
END_OF_STATIC_FUNCTION(poll_pads)

// Every key the keyboard holds let go. A press read in the same batch of input as the focus's loss
// reaches _key alone, which the library's release of the keys in key[] would miss; one read after the
// loss, under a focus that follows the pointer, would wait in _key for the window's return.
static void release_keyboard() {
  for (int i = 0; i < KEY_MAX; i++)
    _key[i] = 0;
}

// Called by whichever thread reads the window's input, when it goes to the background and comes back.
static void pads_away() {
  away.store(true);
  release_keyboard();
  set_pads_away(true);
}

static void pads_back() {
  release_keyboard();
  away.store(false);
  set_pads_away(false);
}

// Called by whichever thread reads the window's input, as the platform's hold decides.
void hold_pads(bool held) {
  if (held)
    pads_away();
  else
    pads_back();
}

// Called before the keyboard starts.
void let_platform_hold_pads() {
  held_by_platform = true;
}

// Called before the keyboard starts.
void when_pads_left_behind(void (*left)()) {
  left_behind = left;
}

// The keyboard driver's start, then the pad thread and the polls.
static int start_pads() {
  if (library_init() != 0)
    return -1;
  start_thread(read_pads);
  LOCK_FUNCTION(poll_pads);
  install_int(poll_pads, POLL_PERIOD);
  if (!held_by_platform) {
    set_display_switch_callback(SWITCH_OUT, pads_away);
    set_display_switch_callback(SWITCH_IN, pads_back);
  }
  return 0;
}

// The polls ended and the pad thread stopped, or left behind if SDL keeps it, before the keyboard
// driver stops.
static void stop_pads() {
  remove_int(poll_pads);
  remove_display_switch_callback(pads_away);
  remove_display_switch_callback(pads_back);
  if (!stop_reading_pads() && left_behind)
    left_behind();
  library_exit();
}

void add_pads_to(KEYBOARD_DRIVER *d, void (*start)(void (*run)()), void (*sdl_started)()) {
  after_sdl_start(sdl_started);
  library_init = d->init;
  library_exit = d->exit;
  start_thread = start;
  d->init = start_pads;
  d->exit = stop_pads;
}
