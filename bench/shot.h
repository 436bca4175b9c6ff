// The game's picture in a compositor's screenshots of its whole output.
#pragma once

// Topmost picture row of the piece's white squares in the well's columns 5..7, or -1, in the
// screenshot that the shell command `shot` prints as a binary PPM; `factor` is set to the whole
// factor of the game's window in it, or 0 where there is none.
int shot_piece_top(const char *shot, int *factor);
