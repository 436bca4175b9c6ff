// The window's factor from the desktop's scale and the room on its screen.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/scale.h"

struct fit {
  double scale;
  int available, frame, factor;
};

// Fractions round down; a factor is lowered until the window and its frame fit, to the pixel;
// settings that are no scale give 1, and a huge one no more than the screen holds.
constexpr fit FITS[] = {
  {1, 2000, 30, 1},        {1.5, 2000, 30, 1},    {1.99, 2000, 30, 1},   {2, 2000, 30, 2},
  {2.5, 2000, 30, 2},      {3, 2000, 30, 3},      {3, 1086, 30, 3},      {3, 1085, 30, 2},
  {3, 734, 30, 2},         {3, 733, 30, 1},       {2, 704, 0, 2},        {0, 2000, 30, 1},
  {-2, 2000, 30, 1},       {NAN, 2000, 30, 1},    {1e300, 2200, 0, 6},   {INFINITY, 2200, 0, 6},
};

TEST(Scale, FactorFitsTheScaleAndTheScreen) {
  for (const fit &f : FITS)
    EXPECT_EQ(fitting_factor(f.scale, f.available, f.frame), f.factor)
        << "scale " << f.scale << ", " << f.available << " pixels, frame " << f.frame;
}
