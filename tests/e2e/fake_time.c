/* Test-only preload: the clock reads the number of seconds in the file BLOCKWELL_TEST_TIME_FILE
   names, read afresh at every call, so that a test chooses the kind of each piece as the game
   runs. time() serves the Linux game; the realtime clocks serve Wine, whose Windows clock reads
   them, so the same preload drives the Windows game too. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

/* The seconds in the file into *seconds; 0 when there is no such file or number. */
static int fixed_seconds(long long *seconds) {
  const char *name = getenv("BLOCKWELL_TEST_TIME_FILE");
  FILE *f = name ? fopen(name, "r") : NULL;
  int found = f && fscanf(f, "%lld", seconds) == 1;
  if (f)
    fclose(f);
  return found;
}

/* Through this preload's realtime clock: some architectures, arm64 among them, have no time system
   call. */
time_t time(time_t *out) {
  struct timespec ts;
  time_t now = clock_gettime(CLOCK_REALTIME, &ts) == 0 ? ts.tv_sec : (time_t)-1;
  if (out)
    *out = now;
  return now;
}

int clock_gettime(clockid_t id, struct timespec *ts) {
  long long fixed = 0;
  int result = (int)syscall(SYS_clock_gettime, id, ts);
  if (result == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE) && fixed_seconds(&fixed))
    ts->tv_sec = (time_t)fixed;
  return result;
}
