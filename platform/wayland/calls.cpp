// Loads libwayland-client and libxkbcommon and finds every call that the Wayland platform makes.
#include "calls.h"

#include "desktop/loaded_call.h"

#define DEFINE_LOADED(name) decltype(loaded_##name) loaded_##name;
WAYLAND_CALLS(DEFINE_LOADED)
WAYLAND_NEWER_CALLS(DEFINE_LOADED)
XKB_CALLS(DEFINE_LOADED)
#undef DEFINE_LOADED

#define FIND(name) ok = find_call(lib, #name, &loaded_##name) && ok;

// Runs on the game's thread, in the system driver's start.
bool load_wayland() {
  static bool loaded = false;
  if (loaded)
    return true;
  void *lib = load_library("libwayland-client.so.0");
  if (!lib)
    return false;
  bool ok = true;
  WAYLAND_CALLS(FIND)
  WAYLAND_NEWER_CALLS(FIND)
  lib = load_library("libxkbcommon.so.0");
  if (!lib)
    return false;
  XKB_CALLS(FIND)
  loaded = ok;
  return ok;
}
