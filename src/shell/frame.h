// The picture of the game, drawn in the board's lower part and copied to the window.
#pragma once

#include <allegro.h>

// Draws the well enlarged sixteen times, with the falling piece, into the picture area.
void compose_frame(BITMAP *board);

// Composes the picture and copies it to the screen in one piece.
void draw_frame(BITMAP *board);
