# The measurements of presenting a frame, on X11 and Wayland, and those of the game as a Wayland
# client: the library's retrace rate and the frame's cost, on the game's own Wayland drivers.
add_library(blockwell_frames STATIC bench/frames.cpp)
target_link_libraries(blockwell_frames PUBLIC blockwell_rules)
target_link_libraries(blockwell-present PRIVATE blockwell_frames)

# The Wayland drivers and what they start: the pads, on the system's SDL loaded at run time, and the
# stop signals held back during the library's start.
set(WAYLAND_BENCH_SOURCES $<TARGET_OBJECTS:blockwell_wayland> platform/sdl/pad.cpp platform/sdl/pad_reader.cpp
  platform/sdl/sdl_loaded.cpp platform/x11/stop_signals.cpp src/shell/signals.cpp)
add_executable(blockwell-retrace-rate-wayland bench/retrace_rate.cpp ${WAYLAND_BENCH_SOURCES})
add_executable(blockwell-present-wayland bench/present_wayland.cpp ${WAYLAND_BENCH_SOURCES})
foreach(bench blockwell-retrace-rate-wayland blockwell-present-wayland)
  target_include_directories(${bench} PRIVATE platform src)
  target_include_directories(${bench} SYSTEM PRIVATE ${WAYLAND_GENERATED} ${WAYLAND_INCLUDE} ${XKB_INCLUDE}
    ${SDL2_INCLUDE_DIRS})
  target_link_libraries(${bench} PRIVATE blockwell_frames blockwell_desktop ${CMAKE_DL_LIBS})
endforeach()
