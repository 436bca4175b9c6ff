# What the desktops' windows share, X11's and Wayland's: the picture fitted and enlarged by whole
# factors, the wait of the held game, the stop signals as a set and the pad thread. Each desktop's
# cmake includes it.
include_guard(GLOBAL)
add_library(blockwell_desktop STATIC ${PROJECT_SOURCE_DIR}/platform/desktop/picture.cpp
  ${PROJECT_SOURCE_DIR}/platform/desktop/hold_wait.cpp ${PROJECT_SOURCE_DIR}/platform/desktop/stop_set.cpp
  ${PROJECT_SOURCE_DIR}/platform/desktop/pad_thread.cpp)
target_include_directories(blockwell_desktop PUBLIC ${PROJECT_SOURCE_DIR}/platform PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(blockwell_desktop PUBLIC allegro4)
