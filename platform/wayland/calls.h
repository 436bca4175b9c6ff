// The calls into libwayland-client and libxkbcommon, made through pointers that load_wayland() sets:
// the libraries are loaded at run time, so the game needs neither to start.
#pragma once

#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>

// Every call, by library; the last ones exist only in newer libwayland-clients, which the code made
// by a newer wayland-scanner calls.
#define WAYLAND_CALLS(X)                                                                                    \
  X(wl_display_connect) X(wl_display_disconnect) X(wl_display_get_fd) X(wl_display_dispatch_pending)      \
  X(wl_display_prepare_read) X(wl_display_read_events) X(wl_display_cancel_read) X(wl_display_flush)      \
  X(wl_display_get_error) X(wl_proxy_add_listener) X(wl_proxy_destroy) X(wl_proxy_get_version)            \
  X(wl_proxy_marshal) X(wl_proxy_marshal_constructor) X(wl_proxy_marshal_constructor_versioned)
#ifdef WL_MARSHAL_FLAG_DESTROY
#define WAYLAND_NEWER_CALLS(X) X(wl_proxy_marshal_flags)
#else
#define WAYLAND_NEWER_CALLS(X)
#endif
#define XKB_CALLS(X)                                                                                        \
  X(xkb_context_new) X(xkb_context_unref) X(xkb_keymap_new_from_string) X(xkb_keymap_unref)               \
  X(xkb_state_new) X(xkb_state_unref) X(xkb_state_update_mask) X(xkb_state_key_get_one_sym)               \
  X(xkb_keysym_to_utf32)

#define DECLARE_LOADED(name) extern decltype(&::name) loaded_##name;
WAYLAND_CALLS(DECLARE_LOADED)
WAYLAND_NEWER_CALLS(DECLARE_LOADED)
XKB_CALLS(DECLARE_LOADED)
#undef DECLARE_LOADED

// True once both libraries are loaded with every call; false, saying nothing, where one is missing.
bool load_wayland();
