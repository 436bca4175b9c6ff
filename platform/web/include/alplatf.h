/* Allegro's platform header for the web build, in place of the one its CMake would generate:
   a Unix without assembler. */
#define ALLEGRO_UNIX
#define ALLEGRO_NO_ASM
#define ALLEGRO_USE_C
