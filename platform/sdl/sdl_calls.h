// The SDL functions that the pads call, reached through one table whether SDL is linked in or loaded.
#pragma once

// The game's main() is its own: SDL must not rename it.
#define SDL_MAIN_HANDLED
#include <SDL.h>

struct SdlCalls {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_Init) Init;
  decltype(&SDL_Quit) Quit;
  decltype(&SDL_Delay) Delay;
  decltype(&SDL_GameControllerEventState) GameControllerEventState;
  decltype(&SDL_JoystickEventState) JoystickEventState;
  decltype(&SDL_GameControllerUpdate) GameControllerUpdate;
  decltype(&SDL_NumJoysticks) NumJoysticks;
  decltype(&SDL_JoystickGetDeviceInstanceID) JoystickGetDeviceInstanceID;
  decltype(&SDL_IsGameController) IsGameController;
  decltype(&SDL_GameControllerOpen) GameControllerOpen;
  decltype(&SDL_GameControllerClose) GameControllerClose;
  decltype(&SDL_GameControllerGetAttached) GameControllerGetAttached;
  decltype(&SDL_GameControllerGetJoystick) GameControllerGetJoystick;
  decltype(&SDL_JoystickInstanceID) JoystickInstanceID;
  decltype(&SDL_GameControllerGetButton) GameControllerGetButton;
  decltype(&SDL_GameControllerGetAxis) GameControllerGetAxis;
};

// The table, or null where SDL cannot be had. Called on the pad thread: loading may take a while.
const SdlCalls *sdl_calls();
