// The pad thread of a desktop's keyboard driver, and the end of a game that left it behind.
#include "desktop/pad_thread.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

#include "sdl/pad.h"

// Runs the pad thread's work, with every signal held back: the stop signals are the game's thread's
// and the timer's, and none may break into SDL's calls.
static void *run_pad_thread(void *run) {
  reinterpret_cast<void (*)()>(run)();
  return nullptr;
}

// Starts the pad thread, detached: the shutdown waits for it a bounded while, never joins it. Its
// name lets a measurement find it.
static void start_pad_thread(void (*run)()) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, run_pad_thread, reinterpret_cast<void *>(run)) == 0) {
    pthread_setname_np(thread, "pads");
    pthread_detach(thread);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Ends the process with the status given to exit(), before the exit's older handlers and the
// libraries' destructors, which would run under the pad thread left in the loading of SDL's libraries
// or in SDL's start. Only standard output's buffer is written first: a flush of every stream would
// wait on one that the pad thread may be stuck reading, as SDL its file of mappings.
static void end_without_destructors(int status, void *) {
  std::fflush(stdout);
  _exit(status);
}

// Runs on the thread that stops the pads, in the library's shutdown: the one that exit() runs, which
// then ends at once, or the one before a stop signal's end, which is raised before exit() could run.
static void end_at_exit() {
  on_exit(end_without_destructors, nullptr);
}

// The hold, which asks whether the window really has the keys, alone sends the pads to the
// background and back.
void add_desktop_pads(KEYBOARD_DRIVER *d) {
  let_platform_hold_pads();
  when_pads_left_behind(end_at_exit);
  add_pads_to(d, start_pad_thread, nullptr);
}
