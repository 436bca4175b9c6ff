// Stop signals: a terminal's Ctrl+C or a desktop's logout ends the game as Escape does.
#pragma once

#include <csignal>

// The signals that ask a program to stop; some platforms have only the first two.
inline constexpr int STOP_SIGNALS[] = {
  SIGTERM, SIGINT,
#ifdef SIGHUP
  SIGHUP,
#endif
#ifdef SIGQUIT
  SIGQUIT,
#endif
};

// Takes the stop signals from the library, whose own handler shuts it down inside the signal.
void catch_stop_signals();

// The stop signal received so far, or 0.
int stop_signal();

// Shuts the library down, then ends the process by the signal with its conventional status.
void end_by_signal(int sig);
