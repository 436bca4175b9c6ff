// The window's whole factor, from the desktop's scale and the room on its screen.
#include "shell/scale.h"

#include "rules/board.h"

// Counted up rather than rounded down, so that a scale that is no number, or absurdly large, still
// ends at a factor that fits.
int fitting_factor(double scale, int available_height, int frame_height) {
  int k = 1;
  while (k + 1 <= scale && PICTURE_H * (k + 1) + frame_height <= available_height)
    k++;
  return k;
}
