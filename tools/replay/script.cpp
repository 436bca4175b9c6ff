// Script reader of the replay tool: one command a line, refused with its line number when bad.
#include "script.h"

#include <allegro.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "rules/board.h"
#include "rules/shapes.h"
#include "rules/tick.h"
#include "shell/frame.h"

namespace {

constexpr long long MAX_RUN = 1000000;

// A bad line: the text that follows "line N: ".
struct refusal {
  std::string what;
};

// Everything one script works on.
struct session {
  BITMAP *board = nullptr;
  std::ostream *out = nullptr;
};

time_t script_time = 0;

// The clock that new pieces read while a script runs.
time_t script_clock(time_t *) {
  return script_time;
}

// The words of a line, separated by spaces.
std::vector<std::string> split_words(const std::string &line) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
    size_t end = line.find_first_of(" \t\r", at);
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A whole number from lo to hi, or a refusal naming what it was for.
long long number(const std::string &word, const char *name, long long lo, long long hi) {
  long long v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec == std::errc::result_out_of_range)
    throw refusal{std::string(name) + " out of range: " + word};
  if (ec != std::errc() || end != word.data() + word.size())
    throw refusal{std::string(name) + " is not a whole number: " + word};
  if (v < lo || v > hi)
    throw refusal{std::string(name) + " must be " + std::to_string(lo) + ".." + std::to_string(hi) + ": " + word};
  return v;
}

// Refuses a command line with fewer or more words than its command takes.
void expect_words(const std::vector<std::string> &w, size_t least, size_t most) {
  if (w.size() < least)
    throw refusal{w[0] + ": missing word"};
  if (w.size() > most)
    throw refusal{w[0] + ": extra word: " + w[most]};
}

// A value already checked to lie in 0..255, as a state row byte.
unsigned char byte(long long v) {
  return static_cast<unsigned char>(v);
}

// The game starts at the first command that acts on it.
void start_game(session &s) {
  if (s.board)
    return;
  s.board = create_bitmap_ex(8, BOARD_W, BOARD_H);
  if (!s.board)
    throw refusal{"no memory for the board"};
  prepare_board(s.board);
  spawn_piece(s.board);
}

// cell X Y V
void do_cell(session &s, const std::vector<std::string> &w) {
  expect_words(w, 4, 4);
  int x = static_cast<int>(number(w[1], "X", 1, 10));
  int y = static_cast<int>(number(w[2], "Y", 1, 20));
  cell(s.board, x, y) = byte(number(w[3], "V", 0, 255));
}

// True when every cell of the shape laid at (x, y) lies in the playable well.
bool inside_well(int kind, int rotation, int x, int y) {
  for (int i = 0; i < PIECE_CELLS; i++) {
    const int *d = shape_cell(static_cast<unsigned>(kind), static_cast<unsigned>(rotation), i);
    if (x + d[0] > WELL_W - 2 || y + d[1] > WELL_H - 2)
      return false;
  }
  return true;
}

// piece X Y K R
void do_piece(session &s, const std::vector<std::string> &w) {
  expect_words(w, 5, 5);
  int x = static_cast<int>(number(w[1], "X", 1, 10));
  int y = static_cast<int>(number(w[2], "Y", 1, 20));
  int k = static_cast<int>(number(w[3], "K", 0, KINDS - 1));
  int r = static_cast<int>(number(w[4], "R", 0, ROTATIONS - 1));
  if (!inside_well(k, r, x, y))
    throw refusal{"piece: a cell lies outside the well"};
  state(s.board, PIECE_X) = byte(x);
  state(s.board, PIECE_Y) = byte(y);
  state(s.board, KIND) = byte(k);
  state(s.board, ROTATION) = byte(r);
}

// count N
void do_count(session &s, const std::vector<std::string> &w) {
  expect_words(w, 2, 2);
  state(s.board, TICK) = byte(number(w[1], "N", 0, 255));
}

// Arrow keys by the letters that name them in a script.
constexpr char KEY_LETTERS[] = "LRUD";
constexpr int KEY_CODES[] = {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN};

// Sets the arrow keys from a word such as "LD", or "-" for none.
void hold_keys(const std::string &keys) {
  for (int code : KEY_CODES)
    key[code] = 0;
  if (keys == "-")
    return;
  for (char c : keys) {
    const char *at = strchr(KEY_LETTERS, c);
    if (!at || !c)
      throw refusal{std::string("run: not a key: ") + c};
    int code = KEY_CODES[at - KEY_LETTERS];
    if (key[code])
      throw refusal{std::string("run: key given twice: ") + c};
    key[code] = 1;
  }
}

// run KEYS [N]: no tick runs once the game is over.
void do_run(session &s, const std::vector<std::string> &w) {
  expect_words(w, 2, 3);
  long long n = w.size() == 3 ? number(w[2], "N", 0, MAX_RUN) : 1;
  hold_keys(w[1]);
  for (long long i = 0; i < n && !state(s.board, GAME_OVER); i++)
    run_tick(s.board);
}

// True when the falling piece covers cell (x, y).
bool piece_covers(BITMAP *board, int x, int y) {
  for (int i = 0; i < PIECE_CELLS; i++) {
    const int *d = shape_cell(state(board, KIND), state(board, ROTATION), i);
    if (state(board, PIECE_X) + d[0] == x && state(board, PIECE_Y) + d[1] == y)
      return true;
  }
  return false;
}

// dump: the state row, then rows 1..20 of the well.
void do_dump(session &s, const std::vector<std::string> &w) {
  expect_words(w, 1, 1);
  BITMAP *b = s.board;
  *s.out << "tick=" << +state(b, TICK) << " x=" << +state(b, PIECE_X) << " y=" << +state(b, PIECE_Y)
         << " kind=" << +state(b, KIND) << " rotation=" << +state(b, ROTATION)
         << " counter=" << +state(b, COUNTER) << " game_over=" << +state(b, GAME_OVER) << '\n';
  for (int y = 1; y <= WELL_H - 2; y++) {
    for (int x = 1; x <= WELL_W - 2; x++)
      *s.out << (piece_covers(b, x, y) ? '@' : cell(b, x, y) ? '#' : '.');
    *s.out << '\n';
  }
}

// True for the file types that save_bitmap writes from an 8-bit picture.
bool known_picture_type(const std::string &file) {
  size_t dot = file.rfind('.');
  std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  for (char &c : ext)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext == "bmp" || ext == "pcx" || ext == "tga";
}

// Saves the picture area, with the default palette, in the type of the file's extension.
void save_picture(BITMAP *board, const std::string &file) {
  if (!known_picture_type(file))
    throw refusal{"frame: the file must end in .bmp, .pcx or .tga: " + file};
  BITMAP *picture = create_sub_bitmap(board, 0, PICTURE_Y, PICTURE_W, PICTURE_H);
  if (!picture)
    throw refusal{"frame: no memory for the picture"};
  int failed = save_bitmap(file.c_str(), picture, default_palette);
  destroy_bitmap(picture);
  if (failed)
    throw refusal{"frame: cannot write " + file};
}

// frame [FILE]
void do_frame(session &s, const std::vector<std::string> &w) {
  expect_words(w, 1, 2);
  compose_frame(s.board);
  if (w.size() == 2)
    save_picture(s.board, w[1]);
}

// clock T
void do_clock(const std::vector<std::string> &w) {
  expect_words(w, 2, 2);
  script_time = static_cast<time_t>(number(w[1], "T", INT64_MIN, INT64_MAX));
}

// Commands that act on the game, which starts at the first of them.
struct command {
  const char *name;
  // cppcheck-suppress unusedStructMember ; called through the iterator that find_if returns
  void (*run)(session &, const std::vector<std::string> &);
};

const command COMMANDS[] = {
    // name    handler
    {"cell", do_cell},   {"piece", do_piece}, {"count", do_count},
    {"run", do_run},     {"dump", do_dump},   {"frame", do_frame},
};

// Runs one command line, or throws its refusal.
void run_line(session &s, const std::vector<std::string> &w) {
  if (w[0] == "clock")
    return do_clock(w);
  auto c = std::find_if(std::begin(COMMANDS), std::end(COMMANDS), [&](const command &x) { return w[0] == x.name; });
  if (c == std::end(COMMANDS))
    throw refusal{"unknown command: " + w[0]};
  start_game(s);
  c->run(s, w);
}

// Starts the library once, headless, with the palette the game's window would install.
bool start_library() {
  static bool started = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
  if (started)
    set_palette(default_palette);
  return started;
}

// Runs the script line by line up to its end or its first bad line.
int read_lines(session &s, std::istream &in, std::ostream &err) {
  std::string line;
  for (long n = 1; std::getline(in, line); n++) {
    std::vector<std::string> w = split_words(line);
    if (w.empty() || w[0][0] == '#')
      continue;
    try {
      run_line(s, w);
    } catch (const refusal &r) {
      s.out->flush();
      err << "blockwell-replay: line " << n << ": " << r.what << '\n';
      return 2;
    }
  }
  return 0;
}

}  // namespace

int run_script(std::istream &in, std::ostream &out, std::ostream &err) {
  if (!start_library()) {
    err << "blockwell-replay: cannot start the Allegro library\n";
    return 2;
  }
  script_time = 0;
  piece_clock = script_clock;
  session s{nullptr, &out};
  int status = read_lines(s, in, err);
  if (s.board)
    destroy_bitmap(s.board);
  return status;
}
