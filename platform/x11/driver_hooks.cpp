// The game's hooks on the library's windowed X11 driver, set up in one place and in one order.
#include <allegro.h>
#include <xalleg.h>

#include "windowed_driver.h"

// Its table entry leads to the driver the library starts.
GFX_DRIVER *windowed_driver() {
  for (_DRIVER_INFO *d = _xwin_gfx_driver_list; d->driver; d++)
    if (d->id == GFX_XWINDOWS)
      return static_cast<GFX_DRIVER *>(d->driver);
  return nullptr;
}

// Runs before main(), on the game's thread. Each hook wraps the start that the one before it left, so
// they run in the reverse order: the size's hook first sees a window opened by the library (whose
// wait for the window is bounded) and already watched for the focus; so a window that is held at
// once is still made sizable, and the first fit's copies go through the hold's watch.
__attribute__((constructor)) static void hook_windowed_driver() {
  GFX_DRIVER *driver = windowed_driver();
  if (!driver)
    return;
  watch_window_wait(driver);
  watch_focus(driver);
  watch_size(driver);
}
