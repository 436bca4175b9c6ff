# The static Allegro of the portable Linux build, from the prefix that platform/linux-portable/build
# installs into, with the X client libraries its X11 driver was built with: X11, and Xext for
# shared-memory drawing. The compiler's own libraries are linked in, and only the libraries a program
# uses are named in it.
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)
if(NOT EXISTS "${BLOCKWELL_ALLEGRO}/lib/liballeg.a")
  message(FATAL_ERROR "No static Allegro in '${BLOCKWELL_ALLEGRO}': run platform/linux-portable/build")
endif()
# System headers: the library's inline functions would trip the project's conversion warnings.
target_include_directories(allegro4 SYSTEM INTERFACE ${BLOCKWELL_ALLEGRO}/include)
target_link_libraries(allegro4 INTERFACE ${BLOCKWELL_ALLEGRO}/lib/liballeg.a
  X11::Xext X11::X11 Threads::Threads m)
add_link_options(-static-libgcc -static-libstdc++ -Wl,--as-needed)
