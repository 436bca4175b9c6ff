// Decorations drawn by the game's side where the compositor offers none of its own (GNOME's
// mutter, weston): libdecor, loaded at run time where the system has it with a plugin to draw
// with, frames the window and speaks xdg-shell for it. Where either is missing, the window shows
// undecorated.
#include "platform.h"
#include "wayland.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <libdecor.h>

#include "desktop/loaded_call.h"

// The calls made into libdecor, found when it is loaded.
#define LIBDECOR_CALLS(X)                                                                                   \
  X(libdecor_new) X(libdecor_unref) X(libdecor_decorate) X(libdecor_frame_unref) X(libdecor_frame_set_title) \
  X(libdecor_frame_set_app_id) X(libdecor_frame_set_min_content_size) X(libdecor_frame_commit)               \
  X(libdecor_frame_map) X(libdecor_state_new) X(libdecor_state_free) X(libdecor_configuration_get_content_size) \
  X(libdecor_configuration_get_window_state)
#define DEFINE_CALL(name) static decltype(&::name) call_##name;
LIBDECOR_CALLS(DEFINE_CALL)
#undef DEFINE_CALL

static libdecor *context;
static libdecor_frame *frame;

// True where libdecor has a plugin to draw with, in the folder that it looks in: its own library's
// folder's libdecor/plugins-1, or LIBDECOR_PLUGIN_DIR. Without one it would frame nothing, and say so.
static bool has_plugin(void *lib) {
  Dl_info where;
  const char *folder = std::getenv("LIBDECOR_PLUGIN_DIR");
  std::string path = folder ? folder : "";
  if (!folder && dladdr(dlsym(lib, "libdecor_new"), &where) && where.dli_fname)
    path = std::string(where.dli_fname).substr(0, std::string(where.dli_fname).rfind('/') + 1) + "libdecor/plugins-1";
  DIR *plugins = path.empty() ? nullptr : opendir(path.c_str());
  bool found = false;
  for (const dirent *entry = plugins ? readdir(plugins) : nullptr; entry && !found; entry = readdir(plugins))
    found = std::strstr(entry->d_name, ".so") != nullptr;
  if (plugins)
    closedir(plugins);
  return found;
}

// True once libdecor is loaded with every call and a plugin; it stays loaded for the life of the process.
static bool load_libdecor() {
  void *lib = load_library("libdecor-0.so.0");
  bool ok = lib != nullptr && has_plugin(lib);
#define FIND_CALL(name) ok = ok && find_call(lib, #name, &call_##name);
  LIBDECOR_CALLS(FIND_CALL)
#undef FIND_CALL
  return ok;
}

// libdecor's errors end nothing: the window goes on undecorated or as it is.
static void note_error(libdecor *, libdecor_error, const char *message) {
  std::fprintf(stderr, "blockwell: libdecor: %s\n", message);
}
static libdecor_interface context_interface = {note_error, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

// A configure, answered at once with the size that the window then takes: libdecor's configuration
// lasts only as long as this call. Only then is it noted, which lets the game's thread, waiting for
// the first, attach a picture. Runs on the thread that reads the events.
static void configure(libdecor_frame *f, libdecor_configuration *configuration, void *) {
  int width = 0, height = 0;
  if (!call_libdecor_configuration_get_content_size(configuration, f, &width, &height))
    width = height = 0;
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  const bool told = call_libdecor_configuration_get_window_state(configuration, &state);
  int taken_width, taken_height;
  frame_size(width, height, &taken_width, &taken_height);
  libdecor_state *taken = call_libdecor_state_new(taken_width, taken_height);
  call_libdecor_frame_commit(f, taken, configuration);
  call_libdecor_state_free(taken);
  note_frame_configure(width, height, told ? (state & LIBDECOR_WINDOW_STATE_ACTIVE) != 0 : true);
}

// The close button does what it does undecorated.
static void close(libdecor_frame *, void *) {
  press_close_button();
}

// libdecor's own parts need the window committed with them.
static void commit(libdecor_frame *, void *) {
  wl_surface_commit(window_surface());
}
static void dismiss_popup(libdecor_frame *, const char *, void *) {}
static libdecor_frame_interface frame_interface = {configure, close, commit, dismiss_popup, {}, {}, {}, {},
                                                    {}, {}, {}, {}, {}, {}};

bool open_decorated(wl_surface *surface, const char *title, const char *app_id, int least_width, int least_height) {
  if (!load_libdecor() || !(context = call_libdecor_new(wayland.display, &context_interface)))
    return false;
  frame = call_libdecor_decorate(context, surface, &frame_interface, nullptr);
  if (!frame) {
    call_libdecor_unref(context);
    context = nullptr;
    return false;
  }
  call_libdecor_frame_set_title(frame, title);
  call_libdecor_frame_set_app_id(frame, app_id);
  call_libdecor_frame_set_min_content_size(frame, least_width, least_height);
  call_libdecor_frame_map(frame);
  return true;
}

bool decorated() {
  return frame != nullptr;
}

void set_decorated_title(const char *title) {
  call_libdecor_frame_set_title(frame, title);
}

void set_decorated_least_size(int width, int height) {
  call_libdecor_frame_set_min_content_size(frame, width, height);
}

void close_decorated() {
  let_go(frame, call_libdecor_frame_unref);
  let_go(context, call_libdecor_unref);
}
