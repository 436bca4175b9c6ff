// The stop signals as a set, to hold back or let through.
#include "desktop/stop_set.h"

#include "shell/signals.h"

sigset_t stop_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : STOP_SIGNALS)
    sigaddset(&set, sig);
  return set;
}
