# The static Allegro for Windows, from the prefix that platform/windows/build-allegro installs into.
set(BLOCKWELL_ALLEGRO "" CACHE PATH "Prefix of the static Allegro built by platform/windows/build-allegro")
if(NOT EXISTS "${BLOCKWELL_ALLEGRO}/lib/liballeg.a")
  message(FATAL_ERROR "No static Allegro in '${BLOCKWELL_ALLEGRO}': run platform/windows/build-allegro")
endif()
# System headers: the library's inline functions would trip the project's conversion warnings.
target_include_directories(allegro4 SYSTEM INTERFACE ${BLOCKWELL_ALLEGRO}/include)
target_compile_definitions(allegro4 INTERFACE ALLEGRO_STATICLINK)
target_link_libraries(allegro4 INTERFACE ${BLOCKWELL_ALLEGRO}/lib/liballeg.a
  dinput ddraw dxguid winmm dsound ole32 gdi32 user32)
# Only Windows' own DLLs at run time: the compiler's libraries are linked in.
add_link_options(-static -static-libgcc -static-libstdc++)
