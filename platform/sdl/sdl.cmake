# SDL 2 for the game controllers: a static SDL from the prefix that the build names, linked in, or else
# the system's, found as the system's Allegro is, so that a cross-build finds the target's, and loaded
# by the pad thread once the game runs; seen from every folder, as the tests' stand-in pads link it.
set(BLOCKWELL_SDL "" CACHE PATH "Prefix of a static SDL 2; empty for the system's shared one")
if(BLOCKWELL_SDL)
  find_package(SDL2 REQUIRED CONFIG PATHS ${BLOCKWELL_SDL} NO_DEFAULT_PATH)
  target_link_libraries(blockwell PRIVATE SDL2::SDL2-static)
  # The static SDL's functions that the game does not call are left out.
  target_link_options(blockwell PRIVATE -Wl,--gc-sections)
  target_sources(blockwell PRIVATE ${PROJECT_SOURCE_DIR}/platform/sdl/sdl_linked.cpp)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
  target_include_directories(blockwell SYSTEM PRIVATE ${SDL2_INCLUDE_DIRS})
  target_link_libraries(blockwell PRIVATE ${CMAKE_DL_LIBS})
  target_sources(blockwell PRIVATE ${PROJECT_SOURCE_DIR}/platform/sdl/sdl_loaded.cpp)
endif()
target_sources(blockwell PRIVATE ${PROJECT_SOURCE_DIR}/platform/sdl/pad.cpp ${PROJECT_SOURCE_DIR}/platform/sdl/pad_reader.cpp)
