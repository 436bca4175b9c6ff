// The game's thread asleep while the game is held: the library's input thread parked, the timers
// slowed to the held pace, the stop signals let through only while it sleeps.
#pragma once
#include <atomic>
#include <csignal>
// Runs on the game's thread: until `held` is false or a stop signal came, calls `read` (the
// desktop's input, read on this thread), then, if still held, `sleep` with the mask that lets the
// stop signals through.
void wait_while_held(const std::atomic<bool> &held, void (*read)(), void (*sleep)(const sigset_t *awake));
