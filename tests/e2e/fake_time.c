/* Test-only preload: time() reads BLOCKWELL_TEST_TIME when set, so a test chooses the pieces' kind. */
#define _GNU_SOURCE
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

time_t time(time_t *out) {
  const char *fixed = getenv("BLOCKWELL_TEST_TIME");
  time_t now = fixed ? (time_t)strtoll(fixed, NULL, 10) : (time_t)syscall(SYS_time, NULL);
  if (out)
    *out = now;
  return now;
}
