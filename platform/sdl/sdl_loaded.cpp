// The system's shared SDL, loaded when the pads start rather than at the game's exec: SDL brings some
// fifty libraries with it (sound, Wayland, D-Bus), whose loading would hold back the first frame.
#include "sdl_calls.h"

#include "desktop/loaded_call.h"

// The library's name as its runtime package installs it.
constexpr char LIBRARY[] = "libSDL2-2.0.so.0";

// Looks up every function of the table; false if one is missing.
static bool find_all(void *l, SdlCalls &c) {
  return find_call(l, "SDL_SetHint", &c.SetHint) &&
         find_call(l, "SDL_Init", &c.Init) &&
         find_call(l, "SDL_Quit", &c.Quit) &&
         find_call(l, "SDL_Delay", &c.Delay) &&
         find_call(l, "SDL_GameControllerEventState", &c.GameControllerEventState) &&
         find_call(l, "SDL_JoystickEventState", &c.JoystickEventState) &&
         find_call(l, "SDL_GameControllerUpdate", &c.GameControllerUpdate) &&
         find_call(l, "SDL_NumJoysticks", &c.NumJoysticks) &&
         find_call(l, "SDL_JoystickGetDeviceInstanceID", &c.JoystickGetDeviceInstanceID) &&
         find_call(l, "SDL_IsGameController", &c.IsGameController) &&
         find_call(l, "SDL_GameControllerOpen", &c.GameControllerOpen) &&
         find_call(l, "SDL_GameControllerClose", &c.GameControllerClose) &&
         find_call(l, "SDL_GameControllerGetAttached", &c.GameControllerGetAttached) &&
         find_call(l, "SDL_GameControllerGetJoystick", &c.GameControllerGetJoystick) &&
         find_call(l, "SDL_JoystickInstanceID", &c.JoystickInstanceID) &&
         find_call(l, "SDL_GameControllerGetButton", &c.GameControllerGetButton) &&
         find_call(l, "SDL_GameControllerGetAxis", &c.GameControllerGetAxis);
}

// Loads SDL once; the library stays loaded until the process ends.
const SdlCalls *sdl_calls() {
  static SdlCalls loaded;
  void *library = load_library(LIBRARY);
  return library && find_all(library, loaded) ? &loaded : nullptr;
}
