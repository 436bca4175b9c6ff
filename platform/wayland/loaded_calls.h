// Every call into libwayland-client and libxkbcommon by name made through its loaded pointer;
// included before the protocols' headers, whose inline functions then call through the pointers too.
#pragma once

#include "calls.h"

// Rewrites each listed library name as a dereferenced pointer, so wl_display_connect(name)
// compiles as (*loaded_wl_display_connect)(name), the parentheses making the dereference come
// before the call. The pointers must be set before the first such call, hence load_wayland() ahead
// of connect_wayland() in start_system(). A prototype of a listed name read after its define would
// be rewritten too, into a pointer's declaration.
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
// Scanner-generated request functions send through one or another of these four, depending on the
// scanner's age, so each needs its pointer.
#define wl_proxy_marshal (*loaded_wl_proxy_marshal)
#define wl_proxy_marshal_constructor (*loaded_wl_proxy_marshal_constructor)
#define wl_proxy_marshal_constructor_versioned (*loaded_wl_proxy_marshal_constructor_versioned)
#define wl_proxy_marshal_flags (*loaded_wl_proxy_marshal_flags)
// No protocol header's inline function calls the xkb names; these serve direct calls.
#define xkb_context_new (*loaded_xkb_context_new)
#define xkb_context_unref (*loaded_xkb_context_unref)
#define xkb_keymap_new_from_string (*loaded_xkb_keymap_new_from_string)
#define xkb_keymap_unref (*loaded_xkb_keymap_unref)
#define xkb_state_new (*loaded_xkb_state_new)
#define xkb_state_unref (*loaded_xkb_state_unref)
#define xkb_state_update_mask (*loaded_xkb_state_update_mask)
#define xkb_state_key_get_one_sym (*loaded_xkb_state_key_get_one_sym)
#define xkb_keysym_to_utf32 (*loaded_xkb_keysym_to_utf32)
