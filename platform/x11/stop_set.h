// The stop signals as a set, for the X11 hooks that hold them back while the library works.
#pragma once

#include <csignal>

// The set of the stop signals.
sigset_t stop_set();
