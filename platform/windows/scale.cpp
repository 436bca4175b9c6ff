// The desktop's scale on Windows: the system DPI, which the manifest's DPI awareness lets the game
// see as it is rather than as 96, over the 96 of a scale of 1. The windowed driver learns the factor,
// so that a window made larger shows the picture at whole multiples of the design's size.
#include <allegro.h>
#include <winalleg.h>

#include "shell/scale.h"

constexpr double BASE_DPI = 96;
// The style that the windowed driver gives the game's window: sizable, with a maximise button.
constexpr DWORD WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_MAXIMIZEBOX;

// The outer height that a window of the game's style adds to its drawing area at the system DPI.
static int frame_height() {
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRect(&frame, WINDOW_STYLE, FALSE);
  return frame.bottom - frame.top;
}

// The whole factor that the system DPI gives and that the work area, beside the task bar, fits.
static int system_factor() {
  HDC screen_dc = GetDC(nullptr);
  if (!screen_dc)
    return 1;
  const int dpi = GetDeviceCaps(screen_dc, LOGPIXELSY);
  ReleaseDC(nullptr, screen_dc);
  RECT work;
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0))
    return 1;
  return fitting_factor(dpi / BASE_DPI, work.bottom - work.top, frame_height());
}

// Runs on the main thread before the window opens: the factor, which the driver keeps as the least.
int desktop_scale() {
  const int k = system_factor();
  win_set_screen_factor(k);
  return k;
}
