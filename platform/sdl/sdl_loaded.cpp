// The system's shared SDL, loaded when the pads start rather than at the game's exec: SDL brings some
// fifty libraries with it (sound, Wayland, D-Bus), whose loading would hold back the first frame.
#include "sdl_calls.h"

#include <dlfcn.h>

// The library's name as its runtime package installs it.
constexpr char LIBRARY[] = "libSDL2-2.0.so.0";

// Looks up one function; false if the library lacks it.
template <typename F> static bool find(void *library, const char *name, F &f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

// Looks up every function of the table; false if one is missing.
static bool find_all(void *l, SdlCalls &c) {
  return find(l, "SDL_SetHint", c.SetHint) && find(l, "SDL_Init", c.Init) && find(l, "SDL_Quit", c.Quit) &&
         find(l, "SDL_Delay", c.Delay) &&
         find(l, "SDL_GameControllerEventState", c.GameControllerEventState) &&
         find(l, "SDL_JoystickEventState", c.JoystickEventState) &&
         find(l, "SDL_GameControllerUpdate", c.GameControllerUpdate) && find(l, "SDL_NumJoysticks", c.NumJoysticks) &&
         find(l, "SDL_JoystickGetDeviceInstanceID", c.JoystickGetDeviceInstanceID) &&
         find(l, "SDL_IsGameController", c.IsGameController) &&
         find(l, "SDL_GameControllerOpen", c.GameControllerOpen) &&
         find(l, "SDL_GameControllerClose", c.GameControllerClose) &&
         find(l, "SDL_GameControllerGetAttached", c.GameControllerGetAttached) &&
         find(l, "SDL_GameControllerGetJoystick", c.GameControllerGetJoystick) &&
         find(l, "SDL_JoystickInstanceID", c.JoystickInstanceID) &&
         find(l, "SDL_GameControllerGetButton", c.GameControllerGetButton) &&
         find(l, "SDL_GameControllerGetAxis", c.GameControllerGetAxis);
}

// Loads SDL once; the library stays loaded until the process ends.
const SdlCalls *sdl_calls() {
  static SdlCalls loaded;
  void *library = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return library && find_all(library, loaded) ? &loaded : nullptr;
}
