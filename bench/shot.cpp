// The game's picture in a compositor's screenshots of its whole output, as grim prints them in
// device pixels. The game's window is the only one there, without a frame, so its top row is the
// first that differs from the output's background, the colour of its top-left pixel.
#include "shot.h"

#include <cstdio>
#include <vector>

#include "game_window.h"

// A screenshot's red, green and blue bytes, row by row.
struct Shot {
  int width, height;
  std::vector<unsigned char> rgb;
};

// The screenshot taken by the shell command `command`; false where it printed no binary PPM.
static bool take_shot(const char *command, Shot *s) {
  FILE *p = popen(command, "r");
  if (!p)
    return false;
  int most = 0;
  bool read = fscanf(p, "P6 %d %d %d", &s->width, &s->height, &most) == 3 && most == 255 && fgetc(p) != EOF &&
              s->width > 0 && s->height > 0;
  if (read) {
    s->rgb.resize(3u * static_cast<size_t>(s->width) * static_cast<size_t>(s->height));
    read = fread(s->rgb.data(), 1, s->rgb.size(), p) == s->rgb.size();
  }
  return pclose(p) == 0 && read;
}

// Whether pixel (x, y) has the colour of the one at `to`, three bytes.
static bool same_colour(const Shot &s, int x, int y, const unsigned char *to) {
  const unsigned char *at = &s.rgb[3u * (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x))];
  return at[0] == to[0] && at[1] == to[1] && at[2] == to[2];
}

// The left, top and right edges of the window: of its top row, the first that differs from the
// background; false where none does.
static bool find_window_in(const Shot &s, int *left, int *top, int *right) {
  for (*top = 0; *top < s.height; ++*top) {
    for (*left = 0; *left < s.width && same_colour(s, *left, *top, s.rgb.data()); ++*left) {
    }
    for (*right = s.width - 1; *right > *left && same_colour(s, *right, *top, s.rgb.data()); --*right) {
    }
    if (*left < s.width)
      return true;
  }
  return false;
}

// A screenshot and the place of the well's column 5 in it, for reading its pixels.
struct Column {
  const Shot *shot;
  int x, y;
};

// Whether pixel (x, y) from column 5's left edge is white.
static bool white_in_shot(void *column, int x, int y) {
  const Column *c = static_cast<Column *>(column);
  static const unsigned char white[3] = {255, 255, 255};
  return c->y + y < c->shot->height && same_colour(*c->shot, c->x + x, c->y + y, white);
}

// The window's factor is its width over the picture's, as in the X server.
int shot_piece_top(const char *shot, int *factor) {
  Shot s;
  int left = 0, top = 0, right = 0;
  *factor = take_shot(shot, &s) && find_window_in(s, &left, &top, &right) ? (right + 1 - left) / PICTURE_WIDTH : 0;
  Column column = {&s, left + 5 * CELL * *factor, top};
  return *factor ? top_white_row(*factor, white_in_shot, &column) : -1;
}
