// Game controllers beside the DirectInput keyboard, read on a thread of their own.
#include <allegro.h>
#include <winalleg.h>

#include <dbt.h>

#include "sdl/pad.h"

// How long SDL's thread is given to make its window that hears of devices, in milliseconds, and the
// pause between two looks for it; how long the window is given to take the news.
constexpr int WINDOW_WAIT = 2000;
constexpr int WINDOW_LOOK = 10;
constexpr UINT NEWS_WAIT = 100;

// The news that a device came, read by SDL's thread whenever it takes the message, which may be after
// the send has given up waiting: never written, it stays valid and the same for the program's life.
static const DEV_BROADCAST_DEVICEINTERFACE_A DEVICE_CAME = {sizeof(DEV_BROADCAST_DEVICEINTERFACE_A),
                                                            DBT_DEVTYP_DEVICEINTERFACE, 0, {}, {}};

// SDL's window that hears of devices coming and going, which SDL's own thread makes; null until then.
static HWND sdl_device_window() {
  DWORD owner;
  for (HWND w = nullptr; (w = FindWindowExA(HWND_MESSAGE, w, "Message", nullptr)) != nullptr;)
    if (GetWindowThreadProcessId(w, &owner) && owner == GetCurrentProcessId())
      return w;
  return nullptr;
}

// Runs on the pad thread once SDL has started. SDL lists the devices before its thread has made the
// window that hears of new ones, so a pad plugged in between would be missed until another device came
// or went. Once the window reads its messages, and so has asked to hear of devices, it is told that one
// came, on which SDL lists them again.
static void list_devices_again() {
  HWND window = nullptr;
  for (int waited = 0; !(window = sdl_device_window()) && waited < WINDOW_WAIT; waited += WINDOW_LOOK)
    Sleep(WINDOW_LOOK);
  if (window)
    SendMessageTimeoutA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&DEVICE_CAME),
                        SMTO_ABORTIFHUNG, NEWS_WAIT, nullptr);
}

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
      add_pads_to(static_cast<KEYBOARD_DRIVER *>(d->driver), start_pad_thread, list_devices_again);
}
