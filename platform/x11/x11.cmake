# The X11 desktop's part of the game: window class, icons, the end on a lost display, stop signals
# during start-up, the wait for the window, the hold in the background, the window that the player
# sizes, the desktop's scale and the game controllers.
find_package(X11 REQUIRED)
set(X11_ICON_PNGS 48 16 32 64)
list(TRANSFORM X11_ICON_PNGS REPLACE "(.+)" "${ICONS}/\\1x\\1/apps/blockwell.png")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/window_icon.c
  COMMAND ${CMAKE_SOURCE_DIR}/platform/x11/make-icon-data ${CMAKE_BINARY_DIR}/window_icon.c ${X11_ICON_PNGS}
  DEPENDS ${ICON_PNGS} platform/x11/make-icon-data)
target_sources(blockwell PRIVATE platform/x11/desktop.cpp platform/x11/stop_signals.cpp platform/x11/driver_hooks.cpp platform/x11/window_map.cpp platform/x11/hold.cpp
  platform/x11/window_size.cpp platform/x11/scale.cpp platform/x11/pads.cpp ${CMAKE_BINARY_DIR}/window_icon.c)
target_link_libraries(blockwell PRIVATE X11::X11)
add_dependencies(blockwell icons)
target_include_directories(blockwell PRIVATE platform)
include(platform/sdl/sdl.cmake)
