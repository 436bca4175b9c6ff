// What the Wayland platform's files give each other and the library.
#pragma once

#include <allegro.h>

#include <atomic>

constexpr int GFX_WAYLAND = AL_ID('W', 'L', 'G', 'F');
constexpr int KEYBOARD_WAYLAND = AL_ID('W', 'L', 'K', 'B');
extern GFX_DRIVER gfx_wayland;
extern KEYBOARD_DRIVER keyboard_wayland;

// True once the library runs on the Wayland system driver.
bool on_wayland();

// The window (window.cpp): its title and close button, as the library sets them; its start, in the
// graphics driver's start, at `width` x `height` device pixels; false, saying why, on failure.
void set_title(const char *title);
int set_close_button(void (*pressed)());
bool open_window(int width, int height);
void close_window();
// The window's surface, null while it is closed.
struct wl_surface *window_surface();
// Answers the last configure or a new scale, after each batch of events read.
void apply_configure();
// The window's frame configured by libdecor (window.cpp): the logical size taken for the size asked
// for, 0 for the game's choice; the configure noted, once libdecor has answered it, as the window's
// next picture must come after the answer; the close button pressed.
void frame_size(int width, int height, int *taken_width, int *taken_height);
void note_frame_configure(int width, int height, bool activated);
void press_close_button();
// libdecor's frame (decor.cpp): made about the surface where libdecor loads and starts, else false.
bool open_decorated(struct wl_surface *surface, const char *title, const char *app_id, int least_width,
                    int least_height);
bool decorated();
void set_decorated_title(const char *title);
void set_decorated_least_size(int width, int height);
void close_decorated();
// The seat's keyboard followed, once the seat is bound (keyboard.cpp).
void watch_seat();

// The window as last configured: device pixels, the scale in 120ths, and whether it has the keys.
struct WindowState {
  int width, height, scale120;
  bool activated;
};
extern WindowState shown;

// The picture (present.cpp): fitted to the window's new size or scale and sent whole; called with
// wayland_lock held, on whichever thread read the configure.
void refit_picture();
// The frame callback's answer (present.cpp): a frame may be sent again.
void frame_done();

// The hold (hold.cpp): what the window and the keyboard say, on whichever thread reads the events,
// and the game's thread stopped while held.
void note_activated(bool activated);
void note_keyboard_away(bool away);
void wait_if_held();
// Every key released, as the keyboard leaves the window.
void release_all_keys();

// The keysym's scancode in the library's key array, or 0 (keys.cpp).
int scancode_of(unsigned keysym);

// The factor that the desktop's scale allows, and the first output's scale in 120ths, which a
// window not yet shown is drawn at (scale.cpp).
int wayland_desktop_scale();
int output_scale120();
// The first output that has told its mode, or null (scale.cpp).
const struct Output *first_output();
