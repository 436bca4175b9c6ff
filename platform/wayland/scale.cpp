// The desktop's scale on Wayland, read before the window shows: an output's mode over its logical
// width, as xdg-output tells it, else the output's whole scale.
#include <algorithm>
#include <iterator>

#include "platform.h"
#include "shell/scale.h"
#include "wayland.h"
#include "x11/windowed_driver.h"

// The first output that has told its mode.
static const Output *first_output() {
  const Output *o =
      std::find_if(std::begin(outputs), std::end(outputs), [](const Output &one) { return one.output && one.height > 0; });
  return o == std::end(outputs) ? nullptr : o;
}

int wayland_desktop_scale() {
  const Output *o = first_output();
  if (!o)
    return 1;
  const double scale = o->logical_width > 0 ? static_cast<double>(o->width) / o->logical_width : o->scale;
  return fitting_factor(scale, o->height, 0);
}

// The desktop the library started on tells the game's start size.
int desktop_scale() {
  return on_wayland() ? wayland_desktop_scale() : x11_desktop_scale();
}
