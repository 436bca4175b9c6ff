// The calls into libwayland-client and libxkbcommon, made through pointers that load_wayland() sets:
// the libraries are loaded at run time, so the game needs neither to start. Included before the
// protocols' headers, whose inline functions then call through the pointers too.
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

#define DECLARE_LOADED(name) using name##_call = decltype(&::name); extern name##_call loaded_##name;
WAYLAND_CALLS(DECLARE_LOADED)
WAYLAND_NEWER_CALLS(DECLARE_LOADED)
XKB_CALLS(DECLARE_LOADED)
#undef DECLARE_LOADED

// True once both libraries are loaded with every call; false, saying nothing, where one is missing.
bool load_wayland();

#define wl_display_connect (*loaded_wl_display_connect)
#define wl_display_disconnect (*loaded_wl_display_disconnect)
#define wl_display_get_fd (*loaded_wl_display_get_fd)
#define wl_display_dispatch_pending (*loaded_wl_display_dispatch_pending)
#define wl_display_prepare_read (*loaded_wl_display_prepare_read)
#define wl_display_read_events (*loaded_wl_display_read_events)
#define wl_display_cancel_read (*loaded_wl_display_cancel_read)
#define wl_display_flush (*loaded_wl_display_flush)
#define wl_display_get_error (*loaded_wl_display_get_error)
#define wl_proxy_add_listener (*loaded_wl_proxy_add_listener)
#define wl_proxy_destroy (*loaded_wl_proxy_destroy)
#define wl_proxy_get_version (*loaded_wl_proxy_get_version)
#define wl_proxy_marshal (*loaded_wl_proxy_marshal)
#define wl_proxy_marshal_constructor (*loaded_wl_proxy_marshal_constructor)
#define wl_proxy_marshal_constructor_versioned (*loaded_wl_proxy_marshal_constructor_versioned)
#define wl_proxy_marshal_flags (*loaded_wl_proxy_marshal_flags)
#define xkb_context_new (*loaded_xkb_context_new)
#define xkb_context_unref (*loaded_xkb_context_unref)
#define xkb_keymap_new_from_string (*loaded_xkb_keymap_new_from_string)
#define xkb_keymap_unref (*loaded_xkb_keymap_unref)
#define xkb_state_new (*loaded_xkb_state_new)
#define xkb_state_unref (*loaded_xkb_state_unref)
#define xkb_state_update_mask (*loaded_xkb_state_update_mask)
#define xkb_state_key_get_one_sym (*loaded_xkb_state_key_get_one_sym)
#define xkb_keysym_to_utf32 (*loaded_xkb_keysym_to_utf32)
