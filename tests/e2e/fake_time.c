/* Test-only preload: time() returns the number in the file BLOCKWELL_TEST_TIME_FILE names, read
   afresh at every call, so that a test chooses the kind of each piece as the game runs. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

time_t time(time_t *out) {
  const char *name = getenv("BLOCKWELL_TEST_TIME_FILE");
  FILE *f = name ? fopen(name, "r") : NULL;
  long long fixed = 0;
  time_t now;
  if (f && fscanf(f, "%lld", &fixed) == 1) {
    now = (time_t)fixed;
  } else {
    /* Not the time system call: some architectures, arm64 among them, have none. */
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    now = ts.tv_sec;
  }
  if (f)
    fclose(f);
  if (out)
    *out = now;
  return now;
}
