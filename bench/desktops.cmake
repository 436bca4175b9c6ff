# The measurements of presenting a frame, on X11 and Wayland, and those of the game as a Wayland
# client: the library's retrace rate and the frame's cost, on the game's own Wayland drivers.
add_library(blockwell_frames STATIC bench/frames.cpp)
target_link_libraries(blockwell_frames PUBLIC blockwell_rules)
target_link_libraries(blockwell-present PRIVATE blockwell_frames)

add_executable(blockwell-retrace-rate-wayland bench/retrace_rate.cpp ${WAYLAND_DRIVERS})
add_executable(blockwell-present-wayland bench/present_wayland.cpp ${WAYLAND_DRIVERS})
foreach(bench blockwell-retrace-rate-wayland blockwell-present-wayland)
  target_include_directories(${bench} PRIVATE platform src)
  target_include_directories(${bench} SYSTEM PRIVATE ${WAYLAND_GENERATED} ${WAYLAND_INCLUDE} ${XKB_INCLUDE}
    ${SDL2_INCLUDE_DIRS})
  target_link_libraries(${bench} PRIVATE blockwell_frames blockwell_desktop ${CMAKE_DL_LIBS})
endforeach()
