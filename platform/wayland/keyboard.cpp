// The library's keyboard driver on Wayland: keys turned into the library's scancodes through the
// keymap that the compositor sends, which may change at any time (a key injector sends its own).
// A key is released by the scancode that it was pressed as, whatever keymap came between; every key
// is released as the keyboard leaves the window. The handlers run on whichever thread reads the
// events, with wayland_lock held.
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <algorithm>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

#include "platform.h"
#include "wayland.h"

// Evdev's key codes end below this; xkbcommon's are 8 more.
constexpr unsigned KEY_CODES = 768, XKB_OFFSET = 8;

static xkb_context *context;
static xkb_keymap *keymap;
static xkb_state *key_state;
static wl_keyboard *keyboard;
static bool installed;
// For each key code held down, the scancode that it was pressed as.
static int pressed_as[KEY_CODES];

// Releases the scancode that a key was pressed as, if any, and forgets it.
static void release(int *pressed_scancode) {
  if (*pressed_scancode && installed)
    _handle_key_release(*pressed_scancode);
  *pressed_scancode = 0;
}

void release_all_keys() {
  for (int &scancode : pressed_as)
    release(&scancode);
}

// The keymap in place of the last; one that does not compile leaves keys unread until the next.
static void take_keymap(void *, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  void *text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  close(fd);
  let_go(key_state, xkb_state_unref);
  let_go(keymap, xkb_keymap_unref);
  context = context ? context : xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (text == MAP_FAILED || !context)
    return;
  keymap = xkb_keymap_new_from_string(context, static_cast<const char *>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  key_state = keymap ? xkb_state_new(keymap) : nullptr;
}

// A key pressed, as the keymap in place names it.
static void press(uint32_t code) {
  const xkb_keysym_t sym = key_state ? xkb_state_key_get_one_sym(key_state, code + XKB_OFFSET) : 0;
  const int scancode = scancode_of(sym);
  const uint32_t character = sym ? xkb_keysym_to_utf32(sym) : 0;
  if (scancode || character) {
    pressed_as[code] = scancode;
    _handle_key_press(character ? static_cast<int>(character) : -1, scancode);
  }
}

// The keyboard comes to the window with the keys held down on it, which count as pressed: a
// keyboard that a key injector makes brings the key it presses so.
static void enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *keys) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  note_keyboard_away(false);
  const auto *code = static_cast<const uint32_t *>(keys->data);
  for (size_t i = 0; installed && i < keys->size / sizeof *code; i++)
    if (code[i] < KEY_CODES && !pressed_as[code[i]])
      press(code[i]);
}

static void leave(void *, wl_keyboard *, uint32_t, wl_surface *) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  release_all_keys();
  note_keyboard_away(true);
}

// A key pressed, or released by the scancode that it was pressed as.
static void take_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t code, uint32_t pressed) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  if (code >= KEY_CODES || !installed)
    return;
  if (pressed)
    press(code);
  else
    release(&pressed_as[code]);
}

static void take_modifiers(void *, wl_keyboard *, uint32_t, uint32_t down, uint32_t latched, uint32_t locked,
                           uint32_t group) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  if (key_state)
    xkb_state_update_mask(key_state, down, latched, locked, 0, 0, group);
}

static void take_repeat(void *, wl_keyboard *, int32_t, int32_t) {}
static const wl_keyboard_listener keyboard_listener = {take_keymap, enter, leave, take_key, take_modifiers,
                                                       take_repeat};

// The seat's keyboard, taken when it has one and let go, every key released, when it has none: a
// seat without a keyboard, played with a pad, holds nothing.
static void take_capabilities(void *, wl_seat *seat, uint32_t capabilities) {
  const bool has = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (has && !keyboard) {
    keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard, &keyboard_listener, nullptr);
  } else if (!has && keyboard) {
    std::lock_guard<std::mutex> hold(wayland_lock);
    release_all_keys();
    note_keyboard_away(false);
    wl_keyboard_release(keyboard);
    keyboard = nullptr;
  }
}
static void take_seat_name(void *, wl_seat *, const char *) {}
static const wl_seat_listener seat_listener = {take_capabilities, take_seat_name};

// Runs on the game's thread, in install_keyboard(): keys are taken from now on, from any keyboard
// that a seat has or gains; a compositor without a seat leaves the pads.
static int start_keyboard() {
  std::lock_guard<std::mutex> hold(wayland_lock);
  installed = true;
  return 0;
}

// Runs on the game's thread, in the library's shutdown.
static void stop_keyboard() {
  std::lock_guard<std::mutex> hold(wayland_lock);
  installed = false;
  std::fill(std::begin(pressed_as), std::end(pressed_as), 0);
}

void watch_seat() {
  wl_seat_add_listener(wayland.seat, &seat_listener, nullptr);
}

KEYBOARD_DRIVER keyboard_wayland;

// The driver's table, before main() runs.
__attribute__((constructor)) static void fill_keyboard_driver() {
  keyboard_wayland.id = KEYBOARD_WAYLAND;
  keyboard_wayland.name = keyboard_wayland.desc = keyboard_wayland.ascii_name = "Wayland keyboard";
  keyboard_wayland.init = start_keyboard;
  keyboard_wayland.exit = stop_keyboard;
}
