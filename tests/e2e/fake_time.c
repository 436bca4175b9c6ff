/* Test-only preload: time() returns the number in the file BLOCKWELL_TEST_TIME_FILE names, read
   afresh at every call, so that a test chooses the kind of each piece as the game runs. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

time_t time(time_t *out) {
  const char *name = getenv("BLOCKWELL_TEST_TIME_FILE");
  FILE *f = name ? fopen(name, "r") : NULL;
  long long fixed = 0;
  time_t now = f && fscanf(f, "%lld", &fixed) == 1 ? (time_t)fixed : (time_t)syscall(SYS_time, NULL);
  if (f)
    fclose(f);
  if (out)
    *out = now;
  return now;
}
