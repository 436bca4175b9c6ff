# The Wayland desktop's part of the game: its system, graphics and keyboard drivers, chosen before the
# X11 ones where a compositor answers. The protocols' code is made at build time from the XML that the
# system's Wayland packages install; libwayland-client and libxkbcommon are loaded at run time, so the
# game still starts, on X11, where neither is installed.
# Only headers and XML are needed, which are the same on every architecture: a cross build takes
# the build machine's.
include(platform/desktop/desktop.cmake)
find_path(WAYLAND_INCLUDE wayland-client-core.h)
find_path(XKB_INCLUDE xkbcommon/xkbcommon.h)
find_path(LIBDECOR_INCLUDE libdecor.h PATH_SUFFIXES libdecor-0)
find_file(WAYLAND_CORE_XML wayland/wayland.xml PATHS /usr/share)
find_path(WAYLAND_PROTOCOLS stable/xdg-shell/xdg-shell.xml PATHS /usr/share/wayland-protocols)
find_program(WAYLAND_SCANNER wayland-scanner)
foreach(needed WAYLAND_INCLUDE XKB_INCLUDE LIBDECOR_INCLUDE WAYLAND_CORE_XML WAYLAND_PROTOCOLS WAYLAND_SCANNER)
  if(NOT ${needed})
    message(FATAL_ERROR "${needed} not found: install Debian's libwayland-dev, libxkbcommon-dev, libdecor-0-dev and wayland-protocols")
  endif()
endforeach()
set(WAYLAND_XML
  ${WAYLAND_PROTOCOLS}/stable/xdg-shell/xdg-shell.xml
  ${WAYLAND_PROTOCOLS}/stable/viewporter/viewporter.xml
  ${WAYLAND_PROTOCOLS}/staging/fractional-scale/fractional-scale-v1.xml
  ${WAYLAND_PROTOCOLS}/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
  ${WAYLAND_PROTOCOLS}/unstable/xdg-output/xdg-output-unstable-v1.xml)
set(WAYLAND_GENERATED ${CMAKE_BINARY_DIR}/wayland)
# The core protocol's interfaces, which the library's own header declares, defined here as the
# library is not linked.
add_custom_command(OUTPUT ${WAYLAND_GENERATED}/wayland.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WAYLAND_GENERATED}
  COMMAND ${WAYLAND_SCANNER} private-code ${WAYLAND_CORE_XML} ${WAYLAND_GENERATED}/wayland.c
  DEPENDS ${WAYLAND_CORE_XML})
set(WAYLAND_CODE ${WAYLAND_GENERATED}/wayland.c)
foreach(xml ${WAYLAND_XML})
  get_filename_component(name ${xml} NAME_WE)
  add_custom_command(OUTPUT ${WAYLAND_GENERATED}/${name}-client.h ${WAYLAND_GENERATED}/${name}.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WAYLAND_GENERATED}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${WAYLAND_GENERATED}/${name}-client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${WAYLAND_GENERATED}/${name}.c
    DEPENDS ${xml})
  list(APPEND WAYLAND_CODE ${WAYLAND_GENERATED}/${name}-client.h ${WAYLAND_GENERATED}/${name}.c)
endforeach()
# The drivers, shared with the measurement of presenting a frame.
add_library(blockwell_wayland OBJECT ${WAYLAND_CODE} platform/wayland/calls.cpp platform/wayland/connection.cpp
  platform/wayland/system.cpp platform/wayland/window.cpp platform/wayland/present.cpp
  platform/wayland/keyboard.cpp platform/wayland/keys.cpp platform/wayland/hold.cpp platform/wayland/decor.cpp
  platform/wayland/scale.cpp)
target_include_directories(blockwell_wayland PRIVATE platform src)
target_include_directories(blockwell_wayland SYSTEM PRIVATE ${WAYLAND_GENERATED} ${WAYLAND_INCLUDE} ${XKB_INCLUDE} ${LIBDECOR_INCLUDE})
target_link_libraries(blockwell_wayland PRIVATE allegro4 blockwell_desktop)
target_sources(blockwell PRIVATE platform/wayland/desktop_scale.cpp $<TARGET_OBJECTS:blockwell_wayland>)
target_include_directories(blockwell SYSTEM PRIVATE ${WAYLAND_GENERATED} ${WAYLAND_INCLUDE} ${XKB_INCLUDE})
target_link_libraries(blockwell PRIVATE blockwell_desktop ${CMAKE_DL_LIBS})
# The drivers and what they start, for the programs beside the game that run them: the pads, on the
# system's SDL loaded at run time, and the stop signals held back during the library's start.
set(WAYLAND_DRIVERS $<TARGET_OBJECTS:blockwell_wayland> platform/sdl/pad.cpp platform/sdl/pad_reader.cpp
  platform/sdl/sdl_loaded.cpp platform/x11/stop_signals.cpp src/shell/signals.cpp)
