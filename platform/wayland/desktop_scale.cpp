// The game's start size from the scale of the desktop that the library started on, Wayland's or X11's.
#include "platform.h"
#include "shell/scale.h"
#include "x11/windowed_driver.h"

// The desktop the library started on tells the game's start size.
int desktop_scale() {
  return on_wayland() ? wayland_desktop_scale() : x11_desktop_scale();
}
