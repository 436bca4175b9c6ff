// Game controllers through SDL's game controller API, read on the pad thread: their buttons and left
// stick hold the keys that the rules read, published one flag per key for the timer's poll to merge.
#include "pad_reader.h"

#include "sdl_calls.h"

#include <algorithm>
#include <allegro.h>
#include <atomic>
#include <iterator>

// Milliseconds between two reads, and between two looks at a window away or a stop asked for; how long
// a stop waits for the pad thread; how far of 32767 the stick must be pushed to count.
constexpr Uint32 READ_PERIOD = 4;
constexpr Uint32 AWAY_PERIOD = 100;
constexpr int STOP_WAIT = 300;
constexpr int FIRST_TICK_WAIT = 1000;
constexpr int STICK_DEAD_ZONE = 16000;
// Pads open at once; devices remembered as looked at. A pad whose open failed, as one may while it
// wakes up, is tried again every RETRY_READS reads, about a second, and RETRIES times at most.
constexpr int MAX_PADS = 8;
constexpr int MAX_LOOKED = 32;
constexpr int RETRY_READS = 250;
constexpr int RETRIES = 5;

// A button's bit in a set of buttons.
constexpr unsigned bit(SDL_GameControllerButton b) {
  return 1u << b;
}

struct PadKey {
  int scancode;
  unsigned buttons;
  SDL_GameControllerAxis axis;
  int direction;
};

// key        buttons that press it                                      stick axis that does, and its sign
constexpr PadKey PAD_KEYS[] = {
    {KEY_LEFT, bit(SDL_CONTROLLER_BUTTON_DPAD_LEFT), SDL_CONTROLLER_AXIS_LEFTX, -1},
    {KEY_RIGHT, bit(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), SDL_CONTROLLER_AXIS_LEFTX, 1},
    {KEY_DOWN, bit(SDL_CONTROLLER_BUTTON_DPAD_DOWN), SDL_CONTROLLER_AXIS_LEFTY, 1},
    {KEY_UP, bit(SDL_CONTROLLER_BUTTON_DPAD_UP) | bit(SDL_CONTROLLER_BUTTON_A) | bit(SDL_CONTROLLER_BUTTON_B) |
                 bit(SDL_CONTROLLER_BUTTON_X) | bit(SDL_CONTROLLER_BUTTON_Y),
     SDL_CONTROLLER_AXIS_INVALID, 0},
    {KEY_ESC, bit(SDL_CONTROLLER_BUTTON_BACK), SDL_CONTROLLER_AXIS_INVALID, 0},
};
constexpr int PAD_KEY_COUNT = static_cast<int>(std::size(PAD_KEYS));

// A device looked at: the tries of its open left, none once it is open or is no pad, and the reads
// until the next.
struct Look {
  SDL_JoystickID id;
  int tries_left;
  int wait;
};

// Shared with the other threads, lock-free: which keys the pads hold, and what the pad thread is asked.
static std::atomic<bool> holding[PAD_KEY_COUNT];
static std::atomic<bool> away{false};
static std::atomic<bool> stopping{false};
static std::atomic<bool> stopped{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the timer's poll must never wait on the pad thread");

// The pad thread's own: the open pads, and the devices looked at already, pads or not.
static SDL_GameController *pads[MAX_PADS];
static Look looked_at[MAX_LOOKED];
static int looked_count;
static void (*sdl_started)();

// Starts SDL's game controllers alone; the game's stop signals stay the game's. On Windows the pad
// thread never reads window messages, so SDL's window that hears of pads coming and going is read by
// a thread of SDL's own, and pads that speak XInput are polled through it rather than heard as raw
// input, which comes as messages too. Null if SDL cannot be had or started.
static const SdlCalls *start_sdl() {
  const SdlCalls *sdl = sdl_calls();
  if (!sdl)
    return nullptr;
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl->SetHint(SDL_HINT_JOYSTICK_THREAD, "1");
  sdl->SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
  if (sdl->Init(SDL_INIT_GAMECONTROLLER) != 0)
    return nullptr;
  sdl->GameControllerEventState(SDL_IGNORE);
  sdl->JoystickEventState(SDL_IGNORE);
  if (sdl_started)
    sdl_started();
  return sdl;
}

// Whether the device of this id is open already.
static bool is_open(const SdlCalls &sdl, SDL_JoystickID id) {
  return std::any_of(std::begin(pads), std::end(pads), [&](SDL_GameController *p) {
    return p && sdl.JoystickInstanceID(sdl.GameControllerGetJoystick(p)) == id;
  });
}

// Opens the controller at index i in a free place, if there is one; false if its open failed.
static bool open_pad(const SdlCalls &sdl, int i) {
  SDL_GameController **place = std::find(std::begin(pads), std::end(pads), nullptr);
  if (place != std::end(pads))
    *place = sdl.GameControllerOpen(i);
  return place == std::end(pads) || *place;
}

// Closes the pads unplugged since the last read; true if one was.
static bool close_unplugged(const SdlCalls &sdl) {
  bool closed = false;
  for (SDL_GameController *&p : pads)
    if (p && !sdl.GameControllerGetAttached(p)) {
      sdl.GameControllerClose(p);
      p = nullptr;
      closed = true;
    }
  return closed;
}

// What the last look at the device of this id left; a device new to it is to be tried at once.
static Look last_look(SDL_JoystickID id) {
  Look *end = looked_at + looked_count;
  Look *found = std::find_if(looked_at, end, [&](const Look &l) { return l.id == id; });
  return found != end ? *found : Look{id, RETRIES + 1, 1};
}

// Looks at the device at index i, when its try is due: a game controller not open yet is opened.
static Look look_at(const SdlCalls &sdl, int i) {
  Look look = last_look(sdl.JoystickGetDeviceInstanceID(i));
  if (look.tries_left == 0 || --look.wait > 0)
    return look;
  const bool opened = is_open(sdl, look.id) || !sdl.IsGameController(i) || open_pad(sdl, i);
  look.tries_left = opened ? 0 : look.tries_left - 1;
  look.wait = RETRY_READS;
  return look;
}

// Closes the pads unplugged and opens those plugged in. SDL's search of its mappings is slow, so each
// device is looked at once but for a pad whose open failed: a joystick that is not a game controller,
// or a pad with no free place, is passed over on later reads, until a pad goes and frees a place.
static void follow_pads(const SdlCalls &sdl) {
  if (close_unplugged(sdl))
    looked_count = 0;
  Look seen[MAX_LOOKED];
  int count = 0;
  for (int i = 0; i < sdl.NumJoysticks() && count < MAX_LOOKED; i++)
    seen[count++] = look_at(sdl, i);
  std::copy(seen, seen + count, looked_at);
  looked_count = count;
}

// Whether pad p presses the key k, by a button or by its stick past the dead zone.
static bool presses(const SdlCalls &sdl, SDL_GameController *p, const PadKey &k) {
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
    if ((k.buttons & (1u << b)) && sdl.GameControllerGetButton(p, static_cast<SDL_GameControllerButton>(b)))
      return true;
  return k.direction != 0 && sdl.GameControllerGetAxis(p, k.axis) * k.direction > STICK_DEAD_ZONE;
}

// Whether any pad presses the key k.
static bool pads_press(const SdlCalls &sdl, const PadKey &k) {
  return std::any_of(std::begin(pads), std::end(pads), [&](SDL_GameController *p) { return p && presses(sdl, p, k); });
}

// One read: the pads followed and the keys they hold published; none while the window is away.
static void read_once(const SdlCalls &sdl) {
  const bool in_front = !away.load();
  if (in_front) {
    sdl.GameControllerUpdate();
    follow_pads(sdl);
  }
  for (int i = 0; i < PAD_KEY_COUNT; i++)
    holding[i].store(in_front && pads_press(sdl, PAD_KEYS[i]));
}

// Closes every pad and SDL.
static void stop_sdl(const SdlCalls &sdl) {
  for (SDL_GameController *&p : pads)
    if (p) {
      sdl.GameControllerClose(p);
      p = nullptr;
    }
  looked_count = 0;
  sdl.Quit();
}

// Waits until the game's loop has run its first tick, which sets the retrace clock back to 0, or a
// second at most, or a stop: loading SDL and starting it take the processor for a while, which the
// first frame should not have to share. The clock's value moves on by the library's timer alone.
static void wait_for_first_tick() {
  int last = retrace_count;
  for (int waited = 0; waited < FIRST_TICK_WAIT && !stopping.load(); waited++) {
    rest(1);
    const int now = retrace_count;
    if (now < last)
      return;
    last = now;
  }
}

// Runs on the pad thread, which calls nothing of the library's once SDL has started: a stop that gave
// up waiting for it may have shut the library down by the time a slow SDL call returns.
void read_pads() {
  wait_for_first_tick();
  const SdlCalls *sdl = stopping.load() ? nullptr : start_sdl();
  while (sdl && !stopping.load()) {
    read_once(*sdl);
    sdl->Delay(away.load() ? AWAY_PERIOD : READ_PERIOD);
  }
  if (sdl)
    stop_sdl(*sdl);
  stopped.store(true);
}

// Set before the pad thread starts.
void after_sdl_start(void (*started)()) {
  sdl_started = started;
}

// Read by the timer's poll.
bool pads_hold(int scancode) {
  for (int i = 0; i < PAD_KEY_COUNT; i++) {
    const PadKey &k = PAD_KEYS[i];
    if (k.scancode == scancode && holding[i].load())
      return true;
  }
  return false;
}

// Called by whichever thread reads the window's input.
void set_pads_away(bool is_away) {
  away.store(is_away);
}

// Called by the library's shutdown on the game's thread. A pad thread that stopped leaves everything
// as before its start, for the next.
bool stop_reading_pads() {
  stopping.store(true);
  for (int waited = 0; !stopped.load() && waited < STOP_WAIT; waited++)
    rest(1);
  if (!stopped.load())
    return false;
  stopping.store(false);
  stopped.store(false);
  return true;
}
