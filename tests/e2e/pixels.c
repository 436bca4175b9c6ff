/* Test-only screen reader for the end-to-end cases: reads a window's pixels from the X server with
   XGetImage and answers a case's question in one call, polling inside where the case waits, so that
   a look costs a fraction of ImageMagick's import and convert. A window enlarged by a factor is read
   reduced to the game's 192 x 352 with point sampling as ImageMagick's -sample takes it, so the cases
   read the same pixels as before. Pictures that a case keeps are PNG files, uncompressed.
   Usage:
     pixels shot WID FILE [FULL]          the picture as FILE; FULL gets the whole window when enlarged
     pixels colours FILE WxH+X+Y          the distinct colours of a region of FILE
     pixels cells FILE COLOUR             the cells of that colour, FILE sampled to 12 x 22, as C,R ...
     pixels wait WID WxH+X+Y PATTERN S [FILE]
                                          waits S s for the region's colours to match a shell
                                          pattern; prints the colours last seen
     pixels piece WID CONDITION S [FILE]  waits S s for the four white cells to meet an awk condition
                                          over their columns c[1..4] and rows r[1..4], such as
                                          'c[1] == 1 && r[4] == r[1] + 3'; prints the cells last seen
     pixels still WID S TRIES FILE        waits for a picture unchanged for S s, TRIES times at most
     pixels fitted WID FILE [FULL]        W H M LEFT TOP DIFFERING, then the colours of the well, of the
                                          top wall, and of the window with the picture at factor M
                                          painted black
   A wait that is not met keeps the picture last seen as FILE; still's FILE is the still one if it came.
   WID is an X window's id, or a shell command that prints the window's picture as a binary PPM, as
   grim -t ppm does for a Wayland compositor's output, run at each look; a command that fails is a
   window gone.
   Exit status: 0 done or matched, 1 not matched within the time, 2 an error, 3 the window is gone. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <ctype.h>
#include <fnmatch.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { GAME_W = 192, GAME_H = 352, GRID_W = 12, GRID_H = 22, GONE = 3 };
static const double LOOK_S = 0.05;

/* A picture as 0xRRGGBB values, row by row. */
struct picture {
  int w, h;
  uint32_t *px;
};

/* A rectangle of a picture. */
struct rect {
  int w, h, x, y;
};

static Display *display;
static const char *look_command;
static int x_failed;
static uint32_t crc_table[256];

/* Prints why and ends with status 2. */
static void die(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fputs("pixels: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  exit(2);
}

/* An allocation that cannot fail quietly. */
static void *allocate(size_t size) {
  void *p = malloc(size ? size : 1);
  if (!p)
    die("out of memory");
  return p;
}

/* A picture of w x h pixels, their values unset. */
static struct picture new_picture(int w, int h) {
  struct picture p = {w, h, allocate((size_t)w * (size_t)h * sizeof(uint32_t))};
  return p;
}

static char alarm_said[128];

/* Runs on the alarm's signal: the X server never answered. */
static void on_alarm(int sig) {
  (void)sig;
  (void)!write(STDERR_FILENO, alarm_said, strlen(alarm_said));
  _exit(2);
}

/* Ends the process, saying so, once the X server has kept it 10 s past the time that it waits. */
static void limit_time(double seconds) {
  unsigned limit = (unsigned)seconds + 10;
  snprintf(alarm_said, sizeof alarm_said, "pixels: no answer from the X server within %u s\n", limit);
  signal(SIGALRM, on_alarm);
  alarm(limit);
}

/* Xlib's error handler: a window gone is an answer, not a crash. */
static int on_x_error(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  x_failed = 1;
  return 0;
}

/* The connection to the X server that DISPLAY names. */
static void connect_display(void) {
  display = XOpenDisplay(NULL);
  if (!display)
    die("cannot open the display %s", getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
  XSetErrorHandler(on_x_error);
}

/* Whether a command line's window is an X window's id rather than a command that prints its picture. */
static int is_window_id(const char *s) {
  return isdigit((unsigned char)*s);
}

/* The window id of a command line, decimal as xdotool gives it or hexadecimal as xwininfo does; a
   command in its place is kept as look_command, and the id is then 0. */
static Window window_id(const char *s) {
  char *end;
  if (!is_window_id(s)) {
    look_command = s;
    return 0;
  }
  unsigned long id = strtoul(s, &end, 0);
  if (*s == '\0' || *end != '\0')
    die("not a window id: %s", s);
  return (Window)id;
}

/* The window's drawing area on the root window, its border included, as xwininfo places it; 0 when
   the window is gone. */
static int window_place(Window wid, struct rect *r) {
  XWindowAttributes a;
  Window child;
  x_failed = 0;
  if (!XGetWindowAttributes(display, wid, &a) || x_failed)
    return 0;
  if (!XTranslateCoordinates(display, wid, a.root, -a.border_width, -a.border_width, &r->x, &r->y, &child))
    return 0;
  r->w = a.width;
  r->h = a.height;
  return !x_failed;
}

/* A colour channel of a pixel, scaled to 8 bits from the visual's mask. */
static uint32_t channel(unsigned long pixel, unsigned long mask) {
  unsigned long shift = (unsigned long)__builtin_ctzl(mask), top = mask >> shift;
  return (uint32_t)(((pixel & mask) >> shift) * 255 / top);
}

/* The part of r on the screen. */
static struct rect on_screen(struct rect r) {
  int sw = DisplayWidth(display, DefaultScreen(display));
  int sh = DisplayHeight(display, DefaultScreen(display));
  int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
  int x1 = r.x + r.w > sw ? sw : r.x + r.w, y1 = r.y + r.h > sh ? sh : r.y + r.h;
  struct rect c = {x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0, x0, y0};
  return c;
}

/* The screen's pixels in r, as the root window shows them, cut to the screen as import cuts them. */
static struct picture grab(struct rect r) {
  struct rect c = on_screen(r);
  struct picture p = new_picture(c.w, c.h);
  if (c.w == 0 || c.h == 0)
    return p;
  XImage *image = XGetImage(display, DefaultRootWindow(display), c.x, c.y, (unsigned)c.w, (unsigned)c.h,
                            AllPlanes, ZPixmap);
  if (!image)
    die("no picture of %dx%d+%d+%d from the X server", c.w, c.h, c.x, c.y);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      unsigned long v = XGetPixel(image, x, y);
      p.px[y * c.w + x] = channel(v, image->red_mask) << 16 | channel(v, image->green_mask) << 8 |
                          channel(v, image->blue_mask);
    }
  XDestroyImage(image);
  return p;
}

/* The source column or row of destination i of n, from a size of `from`: ImageMagick's -sample,
   whose offset is a half less its epsilon. */
static int sampled(int i, int n, int from) {
  return (int)(((i + 0.5 - 1.0e-12) * from) / n);
}

/* Picture p resized to w x h by point sampling. */
static struct picture sample(struct picture p, int w, int h) {
  struct picture s = new_picture(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      s.px[y * w + x] = p.px[sampled(y, h, p.h) * p.w + sampled(x, w, p.w)];
  return s;
}

/* Rectangle r of picture p, cut to p as ImageMagick's -crop cuts it. */
static struct picture crop(struct picture p, struct rect r) {
  int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
  int x1 = r.x + r.w > p.w ? p.w : r.x + r.w, y1 = r.y + r.h > p.h ? p.h : r.y + r.h;
  struct picture c = new_picture(x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0);
  for (int y = 0; y < c.h; y++)
    memcpy(&c.px[y * c.w], &p.px[(y0 + y) * p.w + x0], (size_t)c.w * sizeof(uint32_t));
  return c;
}

/* The next number of a PPM header, past blanks and comments; -1 if there is none. */
static int ppm_number(FILE *f) {
  int c, v = -1;
  while ((c = getc(f)) == '#' || isspace(c))
    if (c == '#')
      while ((c = getc(f)) != '\n' && c != EOF)
        ;
  for (; c != EOF && isdigit(c) && v < 100000; c = getc(f))
    v = (v < 0 ? 0 : v * 10) + c - '0';
  return v;
}

/* The picture that look_command prints, a PPM of 8-bit channels; exits with GONE when it fails. */
static struct picture look_printed(void) {
  FILE *f = popen(look_command, "r");
  if (!f)
    die("cannot run %s", look_command);
  int w = getc(f) == 'P' && getc(f) == '6' ? ppm_number(f) : -1, h = ppm_number(f), max = ppm_number(f);
  struct picture p = new_picture(w > 0 ? w : 0, h > 0 ? h : 0);
  unsigned char rgb[3];
  for (int i = 0; max == 255 && i < p.w * p.h && fread(rgb, 1, 3, f) == 3; i++)
    p.px[i] = (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
  int read_whole = max == 255 && p.w > 0 && p.h > 0 && !ferror(f) && !feof(f);
  if (pclose(f) != 0)
    exit(GONE);
  if (!read_whole)
    die("%s printed no PPM picture", look_command);
  return p;
}

/* The window's whole picture; exits with GONE when the window is gone. */
static struct picture look_whole(Window wid) {
  struct rect r;
  if (look_command)
    return look_printed();
  if (!window_place(wid, &r) || r.w == 0)
    exit(GONE);
  return grab(r);
}

/* The window's picture at the game's size: a window of another width is reduced as ImageMagick's
   -sample '192x352!' reduces it. */
static struct picture reduced(struct picture whole) {
  return whole.w == GAME_W ? whole : sample(whole, GAME_W, GAME_H);
}

/* One look at the window, at the game's size. */
static struct picture look(Window wid) {
  struct picture whole = look_whole(wid), small = reduced(whole);
  if (small.px != whole.px)
    free(whole.px);
  return small;
}

/* Frees a picture, and the other one too when it is a copy. */
static void release(struct picture a, struct picture b) {
  if (b.px != a.px)
    free(b.px);
  free(a.px);
}

/* Sleeps for s seconds. */
static void rest(double s) {
  struct timespec t = {(time_t)s, (long)((s - (double)(time_t)s) * 1e9)};
  nanosleep(&t, NULL);
}

/* The monotonic clock, in seconds. */
static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The seconds of a command line. */
static double seconds(const char *s) {
  char *end;
  double v = strtod(s, &end);
  if (*s == '\0' || *end != '\0' || v < 0 || v > 3600)
    die("not a number of seconds: %s", s);
  return v;
}

/* A geometry WxH+X+Y. */
static struct rect geometry(const char *s) {
  struct rect r;
  char tail;
  if (sscanf(s, "%dx%d+%d+%d%c", &r.w, &r.h, &r.x, &r.y, &tail) != 4 || r.w < 0 || r.h < 0)
    die("not a geometry WxH+X+Y: %s", s);
  return r;
}

/* A colour #RRGGBB. */
static uint32_t colour(const char *s) {
  unsigned v;
  char tail;
  if (sscanf(s, "#%6x%c", &v, &tail) != 1 || strlen(s) != 7)
    die("not a colour #RRGGBB: %s", s);
  return v;
}

/* Adds v to the n distinct colours in set, unless it is there. */
static void add_colour(uint32_t *set, int *n, uint32_t v) {
  for (int i = 0; i < *n; i++)
    if (set[i] == v)
      return;
  set[(*n)++] = v;
}

/* Orders colours, as their names sort. */
static int by_value(const void *a, const void *b) {
  uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
  return (x > y) - (x < y);
}

/* The distinct colours of region r of p, sorted, as "#RRGGBB #RRGGBB" in text (which holds 8 bytes a
   pixel and one). */
static void colours_of(struct picture p, struct rect r, char *text) {
  uint32_t *set = allocate((size_t)p.w * (size_t)p.h * sizeof(uint32_t)), last = 0;
  int n = 0;
  for (int y = r.y < 0 ? 0 : r.y; y < r.y + r.h && y < p.h; y++)
    for (int x = r.x < 0 ? 0 : r.x; x < r.x + r.w && x < p.w; x++)
      if (n == 0 || p.px[y * p.w + x] != last)
        add_colour(set, &n, last = p.px[y * p.w + x]);
  qsort(set, (size_t)n, sizeof *set, by_value);
  text[0] = '\0';
  for (int i = 0; i < n; i++)
    text += sprintf(text, i ? " #%06X" : "#%06X", set[i]);
  free(set);
}

/* Room for the names of every colour of p. */
static char *colour_text(struct picture p) {
  return allocate((size_t)p.w * (size_t)p.h * 8 + 1);
}

/* The distinct colours of region r of p, printed on a line. */
static void print_colours(struct picture p, struct rect r) {
  char *text = colour_text(p);
  colours_of(p, r, text);
  puts(text);
  free(text);
}

/* The cells of colour v in p sampled to the grid of cells and walls, in reading order: their columns
   and rows into c and r, which hold a whole grid; returns how many. */
static int cells_of(struct picture p, uint32_t v, int *c, int *r) {
  struct picture g = sample(p, GRID_W, GRID_H);
  int n = 0;
  for (int i = 0; i < GRID_W * GRID_H; i++)
    if (g.px[i] == v) {
      c[n] = i % GRID_W;
      r[n++] = i / GRID_W;
    }
  free(g.px);
  return n;
}

/* Cells as "C,R C,R" on a line. */
static void print_cells(const int *c, const int *r, int n) {
  for (int i = 0; i < n; i++)
    printf(i ? " %d,%d" : "%d,%d", c[i], r[i]);
  putchar('\n');
}

/* A condition being read: the text left, and the piece's columns and rows, c[1..4] and r[1..4]. */
struct reading {
  const char *at, *whole;
  const int *c, *r;
};

/* Takes the token next in the condition, past spaces, if it is there. */
static int take(struct reading *rd, const char *token) {
  while (*rd->at == ' ')
    rd->at++;
  size_t n = strlen(token);
  if (strncmp(rd->at, token, n) != 0)
    return 0;
  rd->at += n;
  return 1;
}

/* A whole number of the condition. */
static long number(struct reading *rd) {
  char *end;
  long v = strtol(rd->at, &end, 10);
  if (end == rd->at || *rd->at == ' ' || *rd->at == '-' || *rd->at == '+')
    die("condition %s: a number was expected at \"%s\"", rd->whole, rd->at);
  rd->at = end;
  return v;
}

/* The value of c[N] or r[N], N from 1 to 4, the name read. */
static long indexed(struct reading *rd, const int *v) {
  long i = number(rd);
  if (i < 1 || i > 4 || !take(rd, "]"))
    die("condition %s: c[1..4] or r[1..4] was expected", rd->whole);
  return v[i - 1];
}

static long either(struct reading *rd);

/* A term: a number, c[N], r[N], a condition in brackets, or one of these negated. */
static long term(struct reading *rd) {
  if (take(rd, "(")) {
    long v = either(rd);
    if (!take(rd, ")"))
      die("condition %s: a closing bracket was expected at \"%s\"", rd->whole, rd->at);
    return v;
  }
  if (take(rd, "!"))
    return !term(rd);
  if (take(rd, "-"))
    return -term(rd);
  if (take(rd, "c["))
    return indexed(rd, rd->c);
  return take(rd, "r[") ? indexed(rd, rd->r) : number(rd);
}

/* Terms added and taken away. */
static long sum(struct reading *rd) {
  long v = term(rd);
  for (;;)
    if (take(rd, "+"))
      v += term(rd);
    else if (take(rd, "-"))
      v -= term(rd);
    else
      return v;
}

/* A sum, or two compared. */
static long comparison(struct reading *rd) {
  long a = sum(rd);
  if (take(rd, "=="))
    return a == sum(rd);
  if (take(rd, "!="))
    return a != sum(rd);
  if (take(rd, ">="))
    return a >= sum(rd);
  if (take(rd, "<="))
    return a <= sum(rd);
  if (take(rd, ">"))
    return a > sum(rd);
  return take(rd, "<") ? a < sum(rd) : a;
}

/* Comparisons joined by &&. */
static long both(struct reading *rd) {
  long v = comparison(rd);
  while (take(rd, "&&")) {
    long w = comparison(rd);
    v = v && w;
  }
  return v;
}

/* Conjunctions joined by ||. */
static long either(struct reading *rd) {
  long v = both(rd);
  while (take(rd, "||")) {
    long w = both(rd);
    v = v || w;
  }
  return v;
}

/* Whether the piece's four cells meet the condition, written as in awk. */
static int meets(const char *condition, const int *c, const int *r) {
  struct reading rd = {condition, condition, c, r};
  long v = either(&rd);
  if (take(&rd, "") && *rd.at != '\0')
    die("condition %s: cannot read \"%s\"", condition, rd.at);
  return v != 0;
}

/* Fills the table of the PNG's checksum, CRC-32. */
static void make_crc_table(void) {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++)
      c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    crc_table[n] = c;
  }
}

/* The CRC-32 c carried on over n bytes. */
static uint32_t crc(uint32_t c, const unsigned char *b, size_t n) {
  for (size_t i = 0; i < n; i++)
    c = crc_table[(c ^ b[i]) & 0xff] ^ (c >> 8);
  return c;
}

/* Writes v as four bytes, the highest first. */
static void put32(unsigned char *b, uint32_t v) {
  b[0] = (unsigned char)(v >> 24);
  b[1] = (unsigned char)(v >> 16);
  b[2] = (unsigned char)(v >> 8);
  b[3] = (unsigned char)v;
}

/* Reads four bytes, the highest first. */
static uint32_t get32(const unsigned char *b) {
  return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

/* Writes a PNG chunk of type and n bytes of data, with its length and checksum. */
static void put_chunk(FILE *f, const char *type, const unsigned char *data, size_t n) {
  unsigned char b[4];
  put32(b, (uint32_t)n);
  fwrite(b, 1, 4, f);
  fwrite(type, 1, 4, f);
  fwrite(data, 1, n, f);
  put32(b, ~crc(crc(~0u, (const unsigned char *)type, 4), data, n));
  fwrite(b, 1, 4, f);
}

/* The rows of p as PNG's unfiltered scan lines: a 0 byte, then R, G and B of each pixel. */
static unsigned char *scan_lines(struct picture p, size_t *n) {
  size_t row = 1 + 3 * (size_t)p.w;
  unsigned char *raw = allocate(row * (size_t)p.h), *b = raw;
  for (int i = 0; i < p.w * p.h; i++) {
    if (i % p.w == 0)
      *b++ = 0;
    *b++ = (unsigned char)(p.px[i] >> 16);
    *b++ = (unsigned char)(p.px[i] >> 8);
    *b++ = (unsigned char)p.px[i];
  }
  *n = row * (size_t)p.h;
  return raw;
}

/* The Adler-32 checksum of zlib's stream over n bytes. */
static uint32_t adler(const unsigned char *b, size_t n) {
  uint32_t s1 = 1, s2 = 0;
  for (size_t i = 0; i < n; i++) {
    s1 = (s1 + b[i]) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  return s2 << 16 | s1;
}

/* n bytes as a zlib stream of stored blocks, no compression, its length in *out. */
static unsigned char *stored(const unsigned char *raw, size_t n, size_t *out) {
  size_t blocks = n / 65535 + 1;
  unsigned char *z = allocate(2 + blocks * 5 + n + 4), *b = z;
  *b++ = 0x78;
  *b++ = 0x01;
  for (size_t at = 0, k = 0; k < blocks; k++, at += 65535) {
    size_t len = n - at < 65535 ? n - at : 65535;
    *b++ = k + 1 == blocks;
    b[0] = (unsigned char)len, b[1] = (unsigned char)(len >> 8);
    b[2] = (unsigned char)~len, b[3] = (unsigned char)(~len >> 8);
    memcpy(b + 4, raw + at, len);
    b += 4 + len;
  }
  put32(b, adler(raw, n));
  *out = (size_t)(b + 4 - z);
  return z;
}

/* Saves p as an 8-bit RGB PNG, uncompressed. */
static void save_png(struct picture p, const char *name) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  unsigned char header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
  size_t n, zn;
  unsigned char *raw = scan_lines(p, &n), *z = stored(raw, n, &zn);
  FILE *f = fopen(name, "wb");
  if (!f)
    die("cannot write %s", name);
  put32(header, (uint32_t)p.w);
  put32(header + 4, (uint32_t)p.h);
  fwrite(signature, 1, 8, f);
  put_chunk(f, "IHDR", header, 13);
  put_chunk(f, "IDAT", z, zn);
  put_chunk(f, "IEND", (const unsigned char *)"", 0);
  if (fclose(f) != 0)
    die("cannot write %s", name);
  free(raw);
  free(z);
}

/* The whole of a file, its length in *n. */
static unsigned char *slurp(const char *name, size_t *n) {
  FILE *f = fopen(name, "rb");
  if (!f || fseek(f, 0, SEEK_END) != 0)
    die("cannot read %s", name);
  long size = ftell(f);
  unsigned char *b = allocate((size_t)size);
  rewind(f);
  *n = fread(b, 1, (size_t)size, f);
  fclose(f);
  return b;
}

/* Joins the PNG's IDAT chunks into one zlib stream; reads the size from its IHDR. */
static unsigned char *png_stream(const unsigned char *b, size_t n, int *w, int *h, size_t *zn) {
  unsigned char *z = allocate(n);
  *zn = 0;
  for (size_t at = 8; at + 12 <= n; at += 12 + get32(b + at)) {
    size_t len = get32(b + at);
    if (at + 12 + len > n)
      break;
    if (!memcmp(b + at + 4, "IHDR", 4) && len == 13 && b[at + 16] == 8 && b[at + 17] == 2) {
      *w = (int)get32(b + at + 8);
      *h = (int)get32(b + at + 12);
    }
    if (!memcmp(b + at + 4, "IDAT", 4))
      memcpy(z + *zn, b + at + 8, len), *zn += len;
  }
  return z;
}

/* The scan lines of a zlib stream of stored blocks, as save_png writes them, into raw of n bytes;
   0 when the stream is of another kind. */
static int unstore(const unsigned char *z, size_t zn, unsigned char *raw, size_t n) {
  size_t at = 2, got = 0;
  int last = 0;
  while (!last && at + 5 <= zn && (z[at] & 6) == 0) {
    size_t len = z[at + 1] | (size_t)z[at + 2] << 8;
    last = z[at] & 1;
    if (at + 5 + len > zn || got + len > n)
      return 0;
    memcpy(raw + got, z + at + 5, len);
    got += len;
    at += 5 + len;
  }
  return last && got == n;
}

/* A picture that save_png wrote. */
static struct picture load_png(const char *name) {
  size_t n, zn;
  int w = 0, h = 0;
  unsigned char *b = slurp(name, &n), *z = png_stream(b, n, &w, &h, &zn);
  size_t row = 1 + 3 * (size_t)w;
  unsigned char *raw = allocate(row * (size_t)h);
  if (n < 8 || memcmp(b, "\x89PNG", 4) || w <= 0 || h <= 0 || !unstore(z, zn, raw, row * (size_t)h))
    die("%s is not a picture that pixels wrote", name);
  struct picture p = new_picture(w, h);
  for (int i = 0; i < w * h; i++) {
    const unsigned char *c = raw + (size_t)(i / w) * row + 1 + 3 * (size_t)(i % w);
    p.px[i] = (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
  }
  free(b), free(z), free(raw);
  return p;
}

/* Whether two pictures hold the same pixels. */
static int same(struct picture a, struct picture b) {
  return a.w == b.w && a.h == b.h && !memcmp(a.px, b.px, (size_t)a.w * (size_t)a.h * sizeof(uint32_t));
}

/* How many pixels of p differ from their factor's block once p is reduced to the game's size and
   enlarged again, as ImageMagick's compare counts them. */
static long off_block(struct picture p) {
  struct picture small = sample(p, GAME_W, GAME_H), blocks = sample(small, p.w, p.h);
  long n = 0;
  for (int i = 0; i < p.w * p.h; i++)
    n += p.px[i] != blocks.px[i];
  release(small, blocks);
  return n;
}

/* shot WID FILE [FULL] */
static int cmd_shot(char **arg) {
  struct picture whole = look_whole(window_id(arg[0])), small = reduced(whole);
  save_png(small, arg[1]);
  if (arg[2] && small.px != whole.px)
    save_png(whole, arg[2]);
  release(whole, small);
  return 0;
}

/* colours FILE WxH+X+Y */
static int cmd_colours(char **arg) {
  struct picture p = load_png(arg[0]);
  print_colours(p, geometry(arg[1]));
  free(p.px);
  return 0;
}

/* cells FILE COLOUR */
static int cmd_cells(char **arg) {
  struct picture p = load_png(arg[0]);
  int c[GRID_W * GRID_H], r[GRID_W * GRID_H], n = cells_of(p, colour(arg[1]), c, r);
  print_cells(c, r, n);
  free(p.px);
  return 0;
}

/* Looks at the window every 50 ms until test, given data, says yes of its picture or the time is
   up; a picture that never did is kept as file, when given. Returns whether one did. */
static int poll_until(Window wid, double s, int (*test)(struct picture, void *), void *data, const char *file) {
  double end = now() + s;
  limit_time(s);
  struct picture seen = look(wid);
  int met;
  while (!(met = test(seen, data)) && now() < end) {
    rest(LOOK_S);
    free(seen.px);
    seen = look(wid);
  }
  if (!met && file)
    save_png(seen, file);
  free(seen.px);
  return met;
}

/* A region's wait: the region, the pattern and the colours last seen. */
struct region_wait {
  struct rect r;
  const char *pattern;
  char *text;
};

/* Whether the region's colours match the pattern. */
static int region_matches(struct picture p, void *data) {
  struct region_wait *w = data;
  colours_of(p, w->r, w->text);
  return fnmatch(w->pattern, w->text, 0) == 0;
}

/* wait WID WxH+X+Y PATTERN SECONDS [FILE]; prints the colours last seen. */
static int cmd_wait(char **arg) {
  struct region_wait w = {geometry(arg[1]), arg[2], NULL};
  w.text = allocate((size_t)w.r.w * (size_t)w.r.h * 8 + 1);
  int met = poll_until(window_id(arg[0]), seconds(arg[3]), region_matches, &w, arg[4]);
  puts(w.text);
  free(w.text);
  return !met;
}

/* The piece's wait: the condition, and the white cells last seen. */
struct piece_wait {
  const char *condition;
  int c[GRID_W * GRID_H], r[GRID_W * GRID_H], n;
};

/* Whether the white cells are four that meet the condition. */
static int piece_meets(struct picture p, void *data) {
  struct piece_wait *w = data;
  w->n = cells_of(p, 0xffffff, w->c, w->r);
  return w->n == 4 && meets(w->condition, w->c, w->r);
}

/* piece WID CONDITION SECONDS [FILE]; prints the cells last seen. */
static int cmd_piece(char **arg) {
  struct piece_wait w = {arg[1], {0}, {0}, 0};
  int met = poll_until(window_id(arg[0]), seconds(arg[2]), piece_meets, &w, arg[3]);
  print_cells(w.c, w.r, w.n);
  return !met;
}

/* still WID SECONDS TRIES FILE: the picture last seen is kept as FILE, the still one if it came. */
static int cmd_still(char **arg) {
  Window wid = window_id(arg[0]);
  double s = seconds(arg[1]);
  int tries = atoi(arg[2]), met = 0;
  limit_time(s * tries);
  struct picture held = look(wid);
  for (int i = 0; i < tries && !met; i++) {
    rest(s);
    struct picture seen = look(wid);
    met = same(held, seen);
    free(held.px);
    held = seen;
  }
  save_png(held, arg[3]);
  free(held.px);
  return !met;
}

/* Paints rectangle r of p black. */
static void paint_black(struct picture p, struct rect r) {
  for (int y = r.y < 0 ? 0 : r.y; y < r.y + r.h && y < p.h; y++)
    for (int x = r.x < 0 ? 0 : r.x; x < r.x + r.w && x < p.w; x++)
      p.px[y * p.w + x] = 0;
}

/* fitted WID FILE [FULL]: the window's picture at the largest whole factor that fits it, centred. */
static int cmd_fitted(char **arg) {
  struct picture whole = look_whole(window_id(arg[0]));
  int m = whole.w / GAME_W < whole.h / GAME_H ? whole.w / GAME_W : whole.h / GAME_H;
  m = m < 1 ? 1 : m;
  struct rect at = {GAME_W * m, GAME_H * m, (whole.w - GAME_W * m) / 2, (whole.h - GAME_H * m) / 2};
  struct picture picture = crop(whole, at), small = sample(picture, GAME_W, GAME_H);
  struct rect well = {12, 12, 162, 18}, top = {GAME_W, 1, 0, 0}, all = {whole.w, whole.h, 0, 0};
  printf("%d %d %d %d %d %ld\n", whole.w, whole.h, m, at.x, at.y, off_block(picture));
  print_colours(small, well);
  print_colours(small, top);
  save_png(small, arg[1]);
  if (arg[2])
    save_png(whole, arg[2]);
  paint_black(whole, at);
  print_colours(whole, all);
  release(picture, small);
  free(whole.px);
  return 0;
}

/* A command, the least and most arguments that it takes, whether it reads the screen, and what does
   it. */
struct command {
  const char *name;
  int least, most, on_screen;
  int (*run)(char **arg);
};

static const struct command COMMANDS[] = {
    {"shot", 2, 3, 1, cmd_shot},   {"colours", 2, 2, 0, cmd_colours}, {"cells", 2, 2, 0, cmd_cells},
    {"wait", 4, 5, 1, cmd_wait},   {"piece", 3, 4, 1, cmd_piece},     {"still", 4, 4, 1, cmd_still},
    {"fitted", 2, 3, 1, cmd_fitted},
};

int main(int argc, char **argv) {
  make_crc_table();
  limit_time(0);
  for (const struct command *c = COMMANDS; argc >= 2 && c < COMMANDS + sizeof COMMANDS / sizeof *COMMANDS; c++)
    if (!strcmp(argv[1], c->name) && argc - 2 >= c->least && argc - 2 <= c->most) {
      if (c->on_screen && is_window_id(argv[2]))
        connect_display();
      return c->run(argv + 2);
    }
  die("usage: pixels shot|colours|cells|wait|piece|still|fitted ..., as its header says");
}
