// Loads libwayland-client and libxkbcommon and finds every call that the Wayland platform makes.
#include "calls.h"

#include <dlfcn.h>

#define DEFINE_LOADED(name) decltype(loaded_##name) loaded_##name;
WAYLAND_CALLS(DEFINE_LOADED)
WAYLAND_NEWER_CALLS(DEFINE_LOADED)
XKB_CALLS(DEFINE_LOADED)
#undef DEFINE_LOADED

// Sets `call` to the function `name` of library `lib`; false where it has none.
template <typename Call> static bool find(void *lib, const char *name, Call *call) {
  *call = reinterpret_cast<Call>(dlsym(lib, name));
  return *call != nullptr;
}

// The library of soname `name`, or null; it stays loaded for the life of the process.
static void *open_library(const char *name) {
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

#define FIND(name) ok = find(lib, #name, &loaded_##name) && ok;

// Runs on the game's thread, in the system driver's start.
bool load_wayland() {
  static bool loaded = false;
  if (loaded)
    return true;
  void *lib = open_library("libwayland-client.so.0");
  if (!lib)
    return false;
  bool ok = true;
  WAYLAND_CALLS(FIND)
  WAYLAND_NEWER_CALLS(FIND)
  lib = open_library("libxkbcommon.so.0");
  if (!lib)
    return false;
  XKB_CALLS(FIND)
  loaded = ok;
  return ok;
}
