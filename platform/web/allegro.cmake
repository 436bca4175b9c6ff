# Allegro for the web, from the prefix that platform/web/build-allegro installs into.
set(BLOCKWELL_ALLEGRO "" CACHE PATH "Prefix of the Allegro built by platform/web/build-allegro")
if(NOT EXISTS "${BLOCKWELL_ALLEGRO}/lib/liballeg.a")
  message(FATAL_ERROR "No web Allegro in '${BLOCKWELL_ALLEGRO}': run platform/web/build-allegro")
endif()
# System headers: the library's inline functions would trip the project's conversion warnings.
target_include_directories(allegro4 SYSTEM INTERFACE ${BLOCKWELL_ALLEGRO}/include)
target_link_libraries(allegro4 INTERFACE ${BLOCKWELL_ALLEGRO}/lib/liballeg.a)
# No build path in the output, so that the site is the same from any folder.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
