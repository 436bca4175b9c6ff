# The X11 desktop's part of the game: window class, icons, the end on a lost display, stop signals
# during start-up, the wait for the window, the hold in the background, the window that the player
# sizes, the desktop's scale and the game controllers.
find_package(X11 REQUIRED)
include(platform/desktop/desktop.cmake)
set(X11_ICON_PNGS 48 16 32 64)
list(TRANSFORM X11_ICON_PNGS REPLACE "(.+)" "${ICONS}/\\1x\\1/apps/blockwell.png")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/window_icon.c
  COMMAND ${CMAKE_SOURCE_DIR}/platform/x11/make-icon-data ${CMAKE_BINARY_DIR}/window_icon.c ${X11_ICON_PNGS}
  DEPENDS ${ICON_PNGS} platform/x11/make-icon-data)
# The window's hooks on the library's driver, shared with the measurement of the sized window.
add_library(blockwell_x11_window OBJECT platform/x11/driver_hooks.cpp platform/x11/window_map.cpp
  platform/x11/hold.cpp platform/x11/window_size.cpp platform/x11/stop_signals.cpp)
target_include_directories(blockwell_x11_window PRIVATE platform src)
target_link_libraries(blockwell_x11_window PRIVATE allegro4 blockwell_desktop)
target_sources(blockwell PRIVATE platform/x11/desktop.cpp platform/x11/scale.cpp platform/x11/pads.cpp
  ${CMAKE_BINARY_DIR}/window_icon.c $<TARGET_OBJECTS:blockwell_x11_window>)
target_link_libraries(blockwell PRIVATE X11::X11 blockwell_desktop)
add_dependencies(blockwell icons)
target_include_directories(blockwell PRIVATE platform)
include(platform/sdl/sdl.cmake)
if(BLOCKWELL_TESTS AND BLOCKWELL_BENCH)
  add_executable(blockwell-present bench/present_bench.cpp src/shell/signals.cpp $<TARGET_OBJECTS:blockwell_x11_window>)
  target_link_libraries(blockwell-present PRIVATE blockwell_rules X11::X11 blockwell_desktop)
endif()
