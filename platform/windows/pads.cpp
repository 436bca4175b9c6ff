// Game controllers beside the DirectInput keyboard, read on a thread of their own.
#include <allegro.h>
#include <winalleg.h>

#include "sdl/pad.h"

// Runs the pad thread's work.
static DWORD WINAPI run_pad_thread(LPVOID run) {
  reinterpret_cast<void (*)()>(run)();
  return 0;
}

// Starts the pad thread, its handle let go: the shutdown waits for it a bounded while, never joins it.
static void start_pad_thread(void (*run)()) {
  HANDLE thread = CreateThread(nullptr, 0, run_pad_thread, reinterpret_cast<LPVOID>(run), 0, nullptr);
  if (thread)
    CloseHandle(thread);
}

// Runs before main(): the library's DirectInput keyboard driver brings the pads with it.
__attribute__((constructor)) static void add_pads() {
  for (_DRIVER_INFO *d = _keyboard_driver_list; d->driver; d++)
    if (d->id == KEYBOARD_DIRECTX)
      add_pads_to(static_cast<KEYBOARD_DRIVER *>(d->driver), start_pad_thread);
}
