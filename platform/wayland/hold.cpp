// The game held while its window is not activated or the keyboard has left it, as on X11: the game's
// thread stops at its next copy to the window, asleep on the compositor's connection, until both
// are back. The pads and the keys go with the hold.
#include <atomic>

#include "desktop/hold_wait.h"
#include "platform.h"
#include "sdl/pad.h"
#include "wayland.h"

static std::atomic<bool> held{false};
static bool activated, ever_activated, keyboard_away;

// The decision, made again with each change, on whichever thread read it, with wayland_lock held. As
// on X11, a window that has never had the keys plays on; a compositor without a seat activates
// nothing, and there is nothing to hold for.
static void decide() {
  const bool now = wayland.seat && ever_activated && (!activated || keyboard_away);
  if (now == held.load())
    return;
  held.store(now);
  if (now)
    release_all_keys();
  hold_pads(now);
}

void note_activated(bool now) {
  activated = now;
  ever_activated = ever_activated || now;
  decide();
}

void note_keyboard_away(bool away) {
  keyboard_away = away;
  decide();
}

// On the game's thread, with no lock held: the events are read on it while it is held.
void wait_if_held() {
  if (held.load(std::memory_order_relaxed))
    wait_while_held(held, read_events, sleep_for_events);
}
