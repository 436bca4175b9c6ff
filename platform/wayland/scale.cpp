// The desktop's scale on Wayland, read before the window shows: an output's mode over its logical
// width, as xdg-output tells it, else the output's whole scale.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform.h"
#include "shell/scale.h"
#include "wayland.h"

const Output *first_output() {
  const Output *o =
      std::find_if(std::begin(outputs), std::end(outputs), [](const Output &one) { return one.output && one.height > 0; });
  return o == std::end(outputs) ? nullptr : o;
}

// The first output's scale: fractional where xdg-output tells its logical width, else whole; 1
// without an output.
static double output_scale() {
  const Output *o = first_output();
  if (!o)
    return 1;
  return o->logical_width > 0 ? static_cast<double>(o->width) / o->logical_width : o->scale;
}

// A fractional scale is one the window can be drawn at only where the compositor tells it one.
int output_scale120() {
  const double scale = output_scale();
  return wayland.fractional ? static_cast<int>(scale * 120 + 0.5) : static_cast<int>(std::ceil(scale)) * 120;
}

int wayland_desktop_scale() {
  const Output *o = first_output();
  return o ? fitting_factor(output_scale(), o->height, 0) : 1;
}
