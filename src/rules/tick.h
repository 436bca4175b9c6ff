// The game tick: one step of the game clock.
#pragma once

#include <allegro.h>

// Shift, fall and turn the piece by the arrow keys held; lock it, remove full rows, bring the next.
void run_tick(BITMAP *board);
