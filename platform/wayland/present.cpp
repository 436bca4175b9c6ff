// The library's graphics driver on Wayland. The game draws into an 8-bit screen of the start's size;
// each copy to it ends in a present: its changed rows are turned into the window's colours, enlarged
// into the picture at the window's factor, and copied into a shared-memory buffer that the
// compositor has released, which is then committed whole. At most one commit waits on each frame
// callback; one that must wait is made when the callback comes, never waited for, as a hidden
// window's callbacks may not come at all.
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

#include "desktop/picture.h"
#include "platform.h"
#include "rules/board.h"
#include "wayland.h"

// The unused byte of every pixel set: a compositor that copies the window into a picture with alpha,
// as weston's screenshots do, would take it for transparent.
constexpr uint32_t OPAQUE = 0xff000000u;
// Enough buffers that one is free while the compositor holds the last two.
constexpr int BUFFERS = 3;

// A buffer of the window's size: its pixels, whether the compositor holds it, whether it is of a
// size the window no longer has, and the picture rows it lacks ([stale_top, stale_end)), or all.
struct Buffer {
  wl_buffer *buffer;
  uint32_t *pixels;
  int width, height;
  bool busy, retired, all_stale;
  int stale_top, stale_end;
};

static Buffer buffers[BUFFERS];
// The screen's pixels, and the same in the window's colours; the palette in those colours.
static unsigned char *screen_pixels;
static uint32_t *screen_colours;
static uint32_t palette[PAL_SIZE];
// The screen's rows drawn since the last present, on the game's thread.
static int drawn_top = -1, drawn_end = -1;
// The picture enlarged for the window, its place in the window, and its rows not yet committed.
static Enlargement picture;
static int picture_x, picture_y;
static int due_top = -1, due_end = -1;
static bool whole_due;
static wl_callback *frame_callback;
// A configure's answer waits on no frame callback, only on a free buffer.
static bool answer_due;

// Adds rows [top, end) to the span [*span_top, *span_end).
static void add_rows(int *span_top, int *span_end, int top, int end) {
  *span_top = *span_top < 0 ? top : std::min(*span_top, top);
  *span_end = std::max(*span_end, end);
}

// Frees a buffer that the compositor no longer holds.
static void free_buffer(Buffer *b) {
  wl_buffer_destroy(b->buffer);
  munmap(b->pixels, static_cast<size_t>(b->width) * static_cast<size_t>(b->height) * 4);
  *b = Buffer{};
}

static void present();

// The compositor's release of a buffer, on the thread that reads events: a frame that waited for
// a free buffer is sent.
static void note_release(void *data, wl_buffer *) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  auto *b = static_cast<Buffer *>(data);
  b->busy = false;
  if (b->retired)
    free_buffer(b);
  present();
}
static const wl_buffer_listener release_listener = {note_release};

// A shared-memory buffer of the window's size in slot `b`; false without memory.
static bool make_buffer(Buffer *b) {
  const size_t bytes = static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height) * 4;
  const int fd = memfd_create("blockwell", MFD_CLOEXEC);
  if (fd < 0)
    return false;
  void *pixels = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                     ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool *pool = wl_shm_create_pool(wayland.shm, fd, static_cast<int32_t>(bytes));
  *b = Buffer{wl_shm_pool_create_buffer(pool, 0, shown.width, shown.height, shown.width * 4, WL_SHM_FORMAT_XRGB8888),
              static_cast<uint32_t *>(pixels), shown.width, shown.height, false, false, true, -1, -1};
  wl_buffer_add_listener(b->buffer, &release_listener, b);
  wl_shm_pool_destroy(pool);
  close(fd);
  return true;
}

// A buffer of the window's size that the compositor does not hold, made if need be; null if none.
static Buffer *free_buffer_of_size() {
  Buffer *b = std::find_if(std::begin(buffers), std::end(buffers), [](const Buffer &one) {
    return one.buffer && !one.busy && !one.retired && one.width == shown.width && one.height == shown.height;
  });
  if (b != std::end(buffers))
    return b;
  b = std::find_if(std::begin(buffers), std::end(buffers), [](const Buffer &one) { return !one.buffer; });
  return b != std::end(buffers) && make_buffer(b) ? b : nullptr;
}

// Copies picture rows [top, end) into buffer `b` at the picture's place, cut to the window.
static void copy_rows(Buffer *b, int top, int end) {
  const int width = PICTURE_W * picture.to;
  const int left = std::max(0, -picture_x), right = std::min(width, b->width - picture_x);
  if (right <= left)
    return;
  for (int y = std::max(top, -picture_y); y < end && y + picture_y < b->height; y++)
    std::memcpy(b->pixels + static_cast<size_t>(y + picture_y) * static_cast<size_t>(b->width) + picture_x + left,
                picture.picture + static_cast<size_t>(y) * static_cast<size_t>(picture.stride) + left * 4,
                static_cast<size_t>(right - left) * 4);
}

// Brings buffer `b` up to the picture: whole, on black, or only the rows it lacks.
static void fill_buffer(Buffer *b) {
  if (b->all_stale) {
    std::fill(b->pixels, b->pixels + static_cast<size_t>(b->width) * static_cast<size_t>(b->height), OPAQUE);
    copy_rows(b, 0, PICTURE_H * picture.to);
  } else if (b->stale_top >= 0) {
    copy_rows(b, b->stale_top, b->stale_end);
  }
  b->all_stale = false;
  b->stale_top = b->stale_end = -1;
}

// The rows due are marked stale in every buffer, each brought up to date when next used.
static void mark_stale() {
  for (Buffer &b : buffers)
    if (whole_due)
      b.all_stale = true;
    else if (due_top >= 0)
      add_rows(&b.stale_top, &b.stale_end, due_top, due_end);
}

// The frame callback's answer, on the thread that reads events.
static void note_frame(void *, wl_callback *callback, uint32_t) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  wl_callback_destroy(callback);
  frame_callback = nullptr;
  frame_done();
}
static const wl_callback_listener frame_listener = {note_frame};

// The damage of a commit, in the buffer's pixels.
static void damage(Buffer *b) {
  if (whole_due)
    wl_surface_damage_buffer(window_surface(), 0, 0, b->width, b->height);
  else
    wl_surface_damage_buffer(window_surface(), 0, due_top + picture_y, b->width, due_end - due_top);
}

// Commits what is due, in a free buffer, unless a frame callback is awaited for anything but a
// configure's answer. Runs with wayland_lock held.
static void present() {
  if ((!whole_due && due_top < 0) || (frame_callback && !answer_due) || !window_surface())
    return;
  Buffer *b = free_buffer_of_size();
  if (!b)
    return;
  mark_stale();
  fill_buffer(b);
  wl_surface_attach(window_surface(), b->buffer, 0, 0);
  damage(b);
  if (!frame_callback) {
    frame_callback = wl_surface_frame(window_surface());
    wl_callback_add_listener(frame_callback, &frame_listener, nullptr);
  }
  wl_surface_commit(window_surface());
  b->busy = true;
  whole_due = answer_due = false;
  due_top = due_end = -1;
  send_requests();
}

void frame_done() {
  present();
}

// Buffers of a size the window no longer has are freed, or once the compositor lets them go.
static void retire_buffers() {
  for (Buffer &b : buffers)
    if (b.buffer && (b.width != shown.width || b.height != shown.height)) {
      if (b.busy)
        b.retired = true;
      else
        free_buffer(&b);
    }
}

void refit_picture() {
  const int factor = picture_factor(1, shown.width, shown.height, 0, 0);
  if (factor != picture.to && !make_enlargement(&picture, picture.from, factor, 4, SCREEN_H))
    make_enlargement(&picture, picture.from, picture.from, 4, SCREEN_H);
  int top, end;
  enlarge_changes(&picture, reinterpret_cast<unsigned char *>(screen_colours), SCREEN_W * 4, 0, SCREEN_H, true, &top,
                  &end);
  picture_x = centring_offset(shown.width, PICTURE_W * picture.to);
  picture_y = centring_offset(shown.height, PICTURE_H * picture.to);
  retire_buffers();
  whole_due = answer_due = true;
  present();
}

// Turns screen rows [top, end) into the window's colours.
static void colour_rows(int top, int end) {
  for (size_t i = static_cast<size_t>(top) * static_cast<size_t>(SCREEN_W);
       i < static_cast<size_t>(end) * static_cast<size_t>(SCREEN_W); i++)
    screen_colours[i] = palette[screen_pixels[i]];
}

// Every copy to the screen selects its rows through here, on the game's thread, which a hold stops.
static uintptr_t select_row(BITMAP *bmp, int row) {
  wait_if_held();
  add_rows(&drawn_top, &drawn_end, row, row + 1);
  return reinterpret_cast<uintptr_t>(bmp->line[row]);
}

// The end of every copy to the screen, on the game's thread: what it changed is presented.
static void end_copy(BITMAP *) {
  if (drawn_top < 0)
    return;
  std::lock_guard<std::mutex> hold(wayland_lock);
  colour_rows(drawn_top, drawn_end);
  int top, end;
  if (picture.picture && enlarge_changes(&picture, reinterpret_cast<unsigned char *>(screen_colours), SCREEN_W * 4,
                                         drawn_top, drawn_end, false, &top, &end))
    add_rows(&due_top, &due_end, top, end);
  drawn_top = drawn_end = -1;
  present();
}

// The library's palette, in the window's colours; every row is coloured again.
static void set_colours(const RGB *p, int from, int to, int) {
  std::lock_guard<std::mutex> hold(wayland_lock);
  for (int i = from; i <= to; i++)
    palette[i] = OPAQUE | static_cast<uint32_t>(_rgb_scale_6[p[i].r]) << 16 | static_cast<uint32_t>(_rgb_scale_6[p[i].g]) << 8 |
                 static_cast<uint32_t>(_rgb_scale_6[p[i].b]);
  if (screen_colours)
    colour_rows(0, SCREEN_H);
}

// The screen's memory and the library's bitmap over it, its rows selected through the hooks above.
static BITMAP *make_screen(int width, int height) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  screen_pixels = static_cast<unsigned char *>(std::calloc(pixels, 1));
  screen_colours = static_cast<uint32_t *>(std::calloc(pixels, 4));
  BITMAP *b = screen_pixels && screen_colours
                  ? _make_bitmap(width, height, reinterpret_cast<uintptr_t>(screen_pixels), &gfx_wayland, 8, width)
                  : nullptr;
  if (!b)
    return nullptr;
  b->write_bank = reinterpret_cast<void *>(select_row);
  b->vtable->unwrite_bank = reinterpret_cast<void *>(end_copy);
  return b;
}

static void close_screen(BITMAP *);

// Runs on the game's thread, in set_gfx_mode(): the screen of the start's size, 8-bit as the game
// draws, and the window showing it.
static BITMAP *open_screen(int width, int height, int, int, int depth) {
  if (depth != 8 || width < PICTURE_W || height < PICTURE_H) {
    ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Unsupported screen size or colour depth"));
    return nullptr;
  }
  gfx_wayland.w = width;
  gfx_wayland.h = height;
  BITMAP *b = make_screen(width, height);
  if (b && make_enlargement(&picture, width / PICTURE_W, width / PICTURE_W, 4, height) && open_window(width, height))
    return b;
  ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("The Wayland window did not open"));
  if (b)
    destroy_bitmap(b);
  close_screen(nullptr);
  return nullptr;
}

// Runs on the game's thread, in the library's shutdown; the library frees the bitmap.
static void close_screen(BITMAP *) {
  {
    std::lock_guard<std::mutex> hold(wayland_lock);
    let_go(frame_callback, wl_callback_destroy);
    for (Buffer &b : buffers)
      if (b.buffer)
        free_buffer(&b);
    free_enlargement(&picture);
  }
  close_window();
  std::free(screen_pixels);
  std::free(screen_colours);
  screen_pixels = nullptr;
  screen_colours = nullptr;
}

GFX_DRIVER gfx_wayland;

// The driver's table, filled in before main() runs: its members are many, and most are left null.
__attribute__((constructor)) static void fill_graphics_driver() {
  gfx_wayland.id = GFX_WAYLAND;
  gfx_wayland.name = gfx_wayland.desc = gfx_wayland.ascii_name = "Wayland window";
  gfx_wayland.init = open_screen;
  gfx_wayland.exit = close_screen;
  gfx_wayland.set_palette = set_colours;
  gfx_wayland.linear = TRUE;
  gfx_wayland.windowed = TRUE;
}
