/* Allegro's Unix configuration for the web build, in place of the one its CMake would generate:
   8-bit colour only, no threads, no modules, no sound, no X; the web platform supplies main(). */
#define ALLEGRO_COLOR8
#define ALLEGRO_HAVE_DIRENT_H
#define ALLEGRO_HAVE_INTTYPES_H
#define ALLEGRO_HAVE_STDINT_H
#define ALLEGRO_HAVE_SYS_STAT_H
#define ALLEGRO_HAVE_SYS_TIME_H
#define ALLEGRO_HAVE_MEMCMP
#define ALLEGRO_HAVE_MKSTEMP
#define ALLEGRO_LITTLE_ENDIAN
#define ALLEGRO_NO_ASM
#define ALLEGRO_WITH_MAGIC_MAIN
#define RETSIGTYPE void
