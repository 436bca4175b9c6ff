// The window's enlargement on high-density screens: each platform reads its desktop's scale.
#pragma once

// The whole factor by which the window is enlarged, read once from the desktop after the library
// has started: 1 where the desktop says nothing. Supplied by the platform's own folder.
int desktop_scale();

// The largest whole factor not above `scale` at which the window, with a frame of `frame_height`
// pixels, fits `available_height` pixels; never below 1.
int fitting_factor(double scale, int available_height, int frame_height);
