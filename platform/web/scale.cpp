// The web page sizes its canvas itself, to the largest whole factor of device pixels that fits, so
// the game's own picture stays at its own size.
#include "shell/scale.h"

// The picture's size, whatever the device's pixel ratio.
int desktop_scale() {
  return 1;
}
