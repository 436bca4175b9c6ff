// SDL linked into the game, as the static builds have it: the table holds its functions themselves.
#include "sdl_calls.h"

// SDL's functions, in the order of SdlCalls' members
constexpr SdlCalls LINKED = {
    SDL_SetHint,
    SDL_Init,
    SDL_Quit,
    SDL_Delay,
    SDL_GameControllerEventState,
    SDL_JoystickEventState,
    SDL_GameControllerUpdate,
    SDL_NumJoysticks,
    SDL_JoystickGetDeviceInstanceID,
    SDL_IsGameController,
    SDL_GameControllerOpen,
    SDL_GameControllerClose,
    SDL_GameControllerGetAttached,
    SDL_GameControllerGetJoystick,
    SDL_JoystickInstanceID,
    SDL_GameControllerGetButton,
    SDL_GameControllerGetAxis,
};

// Nothing to load: the functions are part of the game.
const SdlCalls *sdl_calls() {
  return &LINKED;
}
