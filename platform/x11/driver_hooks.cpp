// The game's hooks on the library's windowed X11 driver, set up in one place and in one order.
#include <allegro.h>
#include <xalleg.h>

#include <sys/shm.h>

#include "windowed_driver.h"

static BITMAP *(*library_open_window)(int w, int h, int v_w, int v_h, int color_depth);

// The library's start of the window, on the game's thread. The picture's shared memory is marked at
// once to go with the last process attached to it, the game or the X server, as the library marks
// it only in its exit, which an end at once or a kill never runs: it would outlive the game.
static BITMAP *open_window_marking_memory(int w, int h, int v_w, int v_h, int color_depth) {
  BITMAP *shown = library_open_window(w, h, v_w, v_h, color_depth);
#ifdef ALLEGRO_XWINDOWS_WITH_SHM
  if (shown && _xwin.ximage && _xwin.use_shm)
    shmctl(_xwin.shminfo.shmid, IPC_RMID, nullptr);
#endif
  return shown;
}

// Its table entry leads to the driver the library starts.
GFX_DRIVER *windowed_driver() {
  for (_DRIVER_INFO *d = _xwin_gfx_driver_list; d->driver; d++)
    if (d->id == GFX_XWINDOWS)
      return static_cast<GFX_DRIVER *>(d->driver);
  return nullptr;
}

// Runs before main(), on the game's thread. Each hook wraps the start that the one before it left, so
// they run in the reverse order: the size's hook first sees a window opened by the library (whose
// wait for the window is bounded, and whose shared memory is marked) and already watched for the
// focus; so a window that is held at once is still made sizable, and the first fit's copies go
// through the hold's watch.
__attribute__((constructor)) static void hook_windowed_driver() {
  GFX_DRIVER *driver = windowed_driver();
  if (!driver)
    return;
  library_open_window = driver->init;
  driver->init = open_window_marking_memory;
  watch_window_wait(driver);
  watch_focus(driver);
  watch_size(driver);
}
