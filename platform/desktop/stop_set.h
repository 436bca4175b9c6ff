// The stop signals as a set, for the desktops' hooks that hold them back while the library works.
#pragma once

#include <csignal>

// The set of the stop signals.
sigset_t stop_set();
