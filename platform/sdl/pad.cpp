// Game controllers through SDL's game controller API: their buttons and left stick act as the keys
// that the rules read. The keyboard is switched to the library's polled mode, where its own state
// waits in _key; each poll then writes key[] once, the keyboard's state and the pads' together, so
// that a key and a button held at once act as one and the release of either leaves the other held.
// SDL starts on the first poll, on the timer thread that polls it, so that one thread alone calls it.
#define SDL_MAIN_HANDLED
#include "pad.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <allegro/internal/aintern.h>
#include <iterator>

// Milliseconds between two polls; how far of 32767 the stick must be pushed to count.
constexpr int POLL_PERIOD = 4;
constexpr int STICK_DEAD_ZONE = 16000;
constexpr int MAX_PADS = 8;
// A held key, as the library marks one: every bit set, whether char is signed or not.
constexpr char HELD = static_cast<char>(-1);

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

enum class Sdl { UNSTARTED, STARTED, FAILED };

static SDL_GameController *pads[MAX_PADS];
static Sdl sdl = Sdl::UNSTARTED;
static volatile bool away;
static int (*library_init)(void);
static void (*library_exit)(void);

// Starts SDL's game controllers alone; the game's stop signals stay the game's. On Windows the timer
// thread never reads window messages, so SDL's window that hears of pads coming and going is read by
// a thread of SDL's own, and pads that speak XInput are polled through it rather than heard as raw
// input, which comes as messages too.
static void start_sdl() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_THREAD, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
  sdl = SDL_Init(SDL_INIT_GAMECONTROLLER) == 0 ? Sdl::STARTED : Sdl::FAILED;
  SDL_GameControllerEventState(SDL_IGNORE);
  SDL_JoystickEventState(SDL_IGNORE);
}

// Whether the device at index i is open already.
static bool is_open(int i) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
  for (SDL_GameController *p : pads)
    if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id)
      return true;
  return false;
}

// Opens the controller at index i in a free place, if there is one.
static void open_pad(int i) {
  SDL_GameController **place = std::find(std::begin(pads), std::end(pads), nullptr);
  if (place != std::end(pads))
    *place = SDL_GameControllerOpen(i);
}

// Closes the pads unplugged since the last poll and opens those plugged in; SDL's search of its
// mappings, which is slow, is made only for a device not yet open.
static void follow_pads() {
  for (SDL_GameController *&p : pads)
    if (p && !SDL_GameControllerGetAttached(p)) {
      SDL_GameControllerClose(p);
      p = nullptr;
    }
  for (int i = 0; i < SDL_NumJoysticks(); i++)
    if (!is_open(i) && SDL_IsGameController(i))
      open_pad(i);
}

// Whether pad p presses the key k, by a button or by its stick past the dead zone.
static bool presses(SDL_GameController *p, const PadKey &k) {
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
    if ((k.buttons & (1u << b)) && SDL_GameControllerGetButton(p, static_cast<SDL_GameControllerButton>(b)))
      return true;
  return k.direction != 0 && SDL_GameControllerGetAxis(p, k.axis) * k.direction > STICK_DEAD_ZONE;
}

// Whether any pad presses the key k.
static bool pads_press(const PadKey &k) {
  return std::any_of(std::begin(pads), std::end(pads), [&k](SDL_GameController *p) { return p && presses(p, k); });
}

// Writes each key once, the keyboard's state with the pads' added unless the window is away.
static void write_keys() {
  char merged[KEY_MAX];
  for (int i = 0; i < KEY_MAX; i++)
    merged[i] = _key[i];
  if (!away)
    for (const PadKey &k : PAD_KEYS)
      if (pads_press(k))
        merged[k.scancode] = HELD;
  for (int i = 0; i < KEY_MAX; i++)
    key[i] = merged[i];
}

// Whether half a poll's period has passed since the last one. The library calls a timer that fell
// behind again at once, as often as it missed; on a machine slow enough for a poll to outlast its period,
// those calls would follow each other for ever and starve the game's clock.
static bool poll_due() {
  static std::chrono::steady_clock::time_point last;
  const auto now = std::chrono::steady_clock::now();
  if (now - last < std::chrono::microseconds(POLL_PERIOD * 500))
    return false;
  last = now;
  return true;
}

// One poll: the pads read while the window is in front, then the keys written.
static void poll_pads() {
  if (!poll_due())
    return;
  if (!keyboard_needs_poll())
    poll_keyboard();
  if (sdl == Sdl::UNSTARTED)
    start_sdl();
  if (sdl == Sdl::STARTED && !away) {
    SDL_GameControllerUpdate();
    follow_pads();
  }
  write_keys();
}
END_OF_STATIC_FUNCTION(poll_pads)

// The window's going to the background and back.
static void pads_away() {
  away = true;
}

static void pads_back() {
  away = false;
}

// The keyboard driver's start, then the pads' polls.
static int start_pads() {
  if (library_init() != 0)
    return -1;
  LOCK_FUNCTION(poll_pads);
  install_int(poll_pads, POLL_PERIOD);
  set_display_switch_callback(SWITCH_OUT, pads_away);
  set_display_switch_callback(SWITCH_IN, pads_back);
  return 0;
}

// The polls ended and SDL shut down before the keyboard driver stops.
static void stop_pads() {
  remove_int(poll_pads);
  remove_display_switch_callback(pads_away);
  remove_display_switch_callback(pads_back);
  if (sdl == Sdl::STARTED)
    SDL_Quit();
  sdl = Sdl::UNSTARTED;
  library_exit();
}

void add_pads_to(KEYBOARD_DRIVER *d) {
  library_init = d->init;
  library_exit = d->exit;
  d->init = start_pads;
  d->exit = stop_pads;
}
