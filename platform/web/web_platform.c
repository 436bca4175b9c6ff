/* Allegro's web platform: system, graphics, keyboard and timer drivers over Emscripten's html5.h. */
/* This file holds the real main, which the library's renaming would hide. */
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define SYSTEM_WEB AL_ID('W', 'E', 'B', 'S')
#define GFX_WEB AL_ID('W', 'E', 'B', 'G')
#define KEYBOARD_WEB AL_ID('W', 'E', 'B', 'K')
#define TIMER_WEB AL_ID('W', 'E', 'B', 'T')
#define ALL_TARGETS EMSCRIPTEN_EVENT_TARGET_WINDOW

extern void *_mangled_main_address;

static unsigned char *screen_pixels;
static unsigned char *shown_pixels;
static uint32_t *canvas_pixels;
static uint32_t colours[PAL_SIZE];
static int canvas_stale;
static GFX_VTABLE screen_vtable;
static void (*copy_to_screen)(BITMAP *, BITMAP *, int, int, int, int, int, int);
static double clock_ms;
static long clock_units;

/* Whether the page is out of sight: the browser then slows its timers, and play holds. */
static int page_hidden(void) {
  return EM_ASM_INT({ return document.hidden ? 1 : 0; });
}

/* Advances the library's timers, and with them retrace_count, by the browser's clock; clock_ms is
   the time that the units given so far reach. */
static void advance_clock(void) {
  double now = emscripten_get_now();
  long units = (long)((now - clock_ms) * TIMERS_PER_SECOND / 1000);
  clock_ms += (double)units * 1000 / TIMERS_PER_SECOND;
  clock_units += units;
  if (units > 0)
    _handle_timer_tick((int)units);
}

/* The library advances retrace_count each time the units given since the timer started reach a
   multiple of its period; the time of the next one follows from the clock's own base. */
static double next_advance_ms(void) {
  long due = (clock_units / _vsync_speed + 1) * _vsync_speed;
  return clock_ms + (double)(due - clock_units) * 1000 / TIMERS_PER_SECOND;
}

/* While the page is hidden the clock stands still, so play resumes where it stopped rather than
   in a burst of ticks. */
static void hold_while_hidden(void) {
  while (page_hidden())
    emscripten_sleep(100);
  clock_ms = emscripten_get_now();
}

/* Gives the browser its turn until the retrace clock's next advance: nothing of the game can
   change before it, and the page sleeps instead of waking every few milliseconds. */
static void wait_for_clock(void) {
  double wait = next_advance_ms() - emscripten_get_now();
  emscripten_sleep(wait > 0 ? (unsigned)ceil(wait) : 0);
  if (page_hidden())
    hold_while_hidden();
  advance_clock();
}

/* Whether the screen differs from the picture last put on the canvas; most frames repeat it. */
static int screen_changed(void) {
  size_t n = (size_t)(SCREEN_W * SCREEN_H);
  if (!canvas_stale && memcmp(screen_pixels, shown_pixels, n) == 0)
    return 0;
  memcpy(shown_pixels, screen_pixels, n);
  canvas_stale = 0;
  return 1;
}

/* Puts the screen through the palette onto the canvas. */
static void show_screen(void) {
  int n = SCREEN_W * SCREEN_H;
  for (int i = 0; i < n; i++)
    canvas_pixels[i] = colours[screen_pixels[i]];
  EM_ASM({
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, $0, $1 * $2 * 4);
    Module['canvas'].getContext('2d').putImageData(new ImageData(pixels, $1, $2), 0, 0);
  }, canvas_pixels, SCREEN_W, SCREEN_H);
}

/* A copy to the screen ends a frame: it is shown if it changed, and the browser has its turn, as
   the desktop drivers hold the loop at the copy to the window. */
static void blit_to_screen(BITMAP *src, BITMAP *dest, int sx, int sy, int dx, int dy, int w, int h) {
  copy_to_screen(src, dest, sx, sy, dx, dy, w, h);
  if (screen_changed())
    show_screen();
  wait_for_clock();
}

/* The palette, kept in the canvas's byte order (red first) with full alpha. */
static void set_colours(AL_CONST RGB *p, int from, int to, int retracesync) {
  (void)retracesync;
  canvas_stale = 1;
  for (int i = from; i <= to; i++)
    colours[i] = 0xff000000u | (uint32_t)_rgb_scale_6[p[i].b] << 16 | (uint32_t)_rgb_scale_6[p[i].g] << 8 |
                 (uint32_t)_rgb_scale_6[p[i].r];
}

/* The canvas: the screen is a memory bitmap whose copies in end a frame. */
static BITMAP *gfx_init(int w, int h, int vw, int vh, int depth);
static void gfx_exit(BITMAP *b);

static GFX_DRIVER gfx_web = {
  GFX_WEB, empty_string, empty_string, "Canvas", gfx_init, gfx_exit, NULL, NULL, set_colours,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, 0, 0, TRUE, 0, 0, 0, 0, TRUE
};

/* Sizes the canvas to the screen; 8 bits a pixel only. */
static BITMAP *gfx_init(int w, int h, int vw, int vh, int depth) {
  if (depth != 8 || (vw > w) || (vh > h))
    return NULL;
  screen_pixels = calloc((size_t)(w * h), 1);
  shown_pixels = calloc((size_t)(w * h), 1);
  canvas_pixels = calloc((size_t)(w * h), sizeof *canvas_pixels);
  int buffers = screen_pixels && shown_pixels && canvas_pixels;
  BITMAP *b = buffers ? _make_bitmap(w, h, (uintptr_t)screen_pixels, &gfx_web, 8, w) : NULL;
  if (!b)
    return NULL;
  screen_vtable = *b->vtable;
  copy_to_screen = screen_vtable.blit_to_self;
  screen_vtable.blit_to_self = screen_vtable.blit_from_memory = blit_to_screen;
  b->vtable = &screen_vtable;
  gfx_web.w = w;
  gfx_web.h = h;
  EM_ASM({ Module['canvas'].width = $0; Module['canvas'].height = $1; }, w, h);
  canvas_stale = 1; /* a canvas given a size is blank */
  return b;
}

/* The library draws to the screen while it shuts down; none of that reaches the canvas, which
   keeps the last frame. */
static void gfx_exit(BITMAP *b) {
  (void)b;
  free(screen_pixels);
  free(shown_pixels);
  free(canvas_pixels);
  screen_pixels = shown_pixels = NULL;
  canvas_pixels = NULL;
}

/* The keys the page passes to the game, by the DOM's physical key names. */
static const struct {
  const char *code;
  int scancode;
  int ascii;
} KEYS[] = {
  {"ArrowLeft", KEY_LEFT, 0}, {"ArrowRight", KEY_RIGHT, 0}, {"ArrowUp", KEY_UP, 0},
  {"ArrowDown", KEY_DOWN, 0}, {"Escape", KEY_ESC, 27},       {"Space", KEY_SPACE, ' '},
  {"Enter", KEY_ENTER, 13},
};

/* The index in KEYS of a DOM key name; -1 for a key the page keeps. */
static int key_index(const char *code) {
  for (int i = 0; i < (int)(sizeof KEYS / sizeof KEYS[0]); i++)
    if (strcmp(KEYS[i].code, code) == 0)
      return i;
  return -1;
}

/* Fills key[]; the game's keys never reach the page, so they neither scroll nor navigate. */
static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent *e, void *data) {
  (void)data;
  int i = key_index(e->code);
  if (i < 0)
    return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_KEYUP)
    _handle_key_release(KEYS[i].scancode);
  else if (!e->repeat)
    _handle_key_press(KEYS[i].ascii, KEYS[i].scancode);
  return EM_TRUE;
}

/* Every held key is let go: the key-up events go elsewhere once the page has lost the focus. */
static void release_keys(void) {
  for (int i = 1; i < KEY_MAX; i++)
    if (key[i])
      _handle_key_release(i);
}

/* Alt+Tab, a click elsewhere: the page no longer has the keyboard. */
static EM_BOOL on_blur(int type, const EmscriptenFocusEvent *e, void *data) {
  (void)type, (void)e, (void)data;
  release_keys();
  return EM_FALSE;
}

/* A hidden tab gets no key-up either. */
static EM_BOOL on_visibility(int type, const EmscriptenVisibilityChangeEvent *e, void *data) {
  (void)type, (void)data;
  if (e->hidden)
    release_keys();
  return EM_FALSE;
}

/* Listens on the window, which has the key events also when the page is in a frame of another. */
static int keyboard_init(void) {
  emscripten_set_keydown_callback(ALL_TARGETS, NULL, EM_TRUE, on_key);
  emscripten_set_keyup_callback(ALL_TARGETS, NULL, EM_TRUE, on_key);
  emscripten_set_blur_callback(ALL_TARGETS, NULL, EM_TRUE, on_blur);
  emscripten_set_visibilitychange_callback(NULL, EM_TRUE, on_visibility);
  return 0;
}

/* Stops listening. */
static void keyboard_exit(void) {
  emscripten_set_keydown_callback(ALL_TARGETS, NULL, EM_TRUE, NULL);
  emscripten_set_keyup_callback(ALL_TARGETS, NULL, EM_TRUE, NULL);
  emscripten_set_blur_callback(ALL_TARGETS, NULL, EM_TRUE, NULL);
  emscripten_set_visibilitychange_callback(NULL, EM_TRUE, NULL);
  release_keys();
}

static KEYBOARD_DRIVER keyboard_web = {
  KEYBOARD_WEB, empty_string, empty_string, "DOM keys", FALSE, keyboard_init, keyboard_exit,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL
};

/* The clock counts from now; it advances at each frame's turn of the browser. */
static int timer_init(void) {
  clock_ms = emscripten_get_now();
  clock_units = 0;
  return 0;
}

/* Nothing to stop. */
static void timer_exit(void) {}

static TIMER_DRIVER timer_web = {
  TIMER_WEB, empty_string, empty_string, "Browser clock", timer_init, timer_exit,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL
};

/* The platform needs no set-up of its own: the drivers start their parts. */
static int system_init(void) {
  os_type = OSTYPE_UNIX;
  return 0;
}

/* Nothing to undo. */
static void system_exit(void) {}

/* The page has no file name to give; the game's own name stands for it. */
static void executable_name(char *output, int size) {
  do_uconvert("blockwell", U_ASCII, output, U_CURRENT, size);
}

/* The drivers the library chooses from: one of each kind. */
_DRIVER_INFO _gfx_driver_list[] = {{GFX_WEB, &gfx_web, TRUE}, {0, NULL, 0}};
_DRIVER_INFO _keyboard_driver_list[] = {{KEYBOARD_WEB, &keyboard_web, TRUE}, {0, NULL, 0}};
_DRIVER_INFO _timer_driver_list[] = {{TIMER_WEB, &timer_web, TRUE}, {0, NULL, 0}};

static SYSTEM_DRIVER system_web = {
  SYSTEM_WEB, empty_string, empty_string, "Web", system_init, system_exit, executable_name,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL
};

_DRIVER_INFO _system_driver_list[] = {{SYSTEM_WEB, &system_web, TRUE}, {0, NULL, 0}};

/* The library renames the game's main; Emscripten drops the status of a main that has yielded,
   so the status goes to exit(). The game's main takes no arguments. */
int main(void) {
  exit(((int (*)(void))_mangled_main_address)());
}
