# The tests that run the desktops' own drivers in-process, beside a compositor of their own; included
# once the drivers are defined.
find_package(GTest REQUIRED)
add_executable(wayland_dispatch_test tests/wayland_dispatch_test.cpp ${WAYLAND_DRIVERS})
target_include_directories(wayland_dispatch_test PRIVATE platform src)
target_include_directories(wayland_dispatch_test SYSTEM PRIVATE ${WAYLAND_GENERATED} ${WAYLAND_INCLUDE} ${XKB_INCLUDE}
  ${SDL2_INCLUDE_DIRS})
target_link_libraries(wayland_dispatch_test PRIVATE blockwell_rules blockwell_desktop GTest::gtest_main ${CMAKE_DL_LIBS})
add_test(NAME wayland.dispatch COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/with-weston -- $<TARGET_FILE:wayland_dispatch_test>)
# The compositor is the build machine's, and the emulated game's cases are X11's.
set_tests_properties(wayland.dispatch PROPERTIES RUN_SERIAL TRUE TIMEOUT 60 DISABLED "${CMAKE_CROSSCOMPILING}")
