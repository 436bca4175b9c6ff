// The pads read on a thread of their own, the only one that calls SDL, so that however long SDL takes
// to start, to list devices or to open a pad, neither the game's clock nor its keyboard waits.
#pragma once

// The pad thread's work: SDL started, then the pads read every few milliseconds until asked to stop.
void read_pads();

// Names what the platform does on the pad thread once SDL has started; null for nothing.
void after_sdl_start(void (*started)());

// Whether a pad holds the key of this scancode now; read on any thread, without waiting.
bool pads_hold(int scancode);

// The pads left unread while the window is away, and read again once it is back.
void set_pads_away(bool away);

// Asks the pad thread to stop and waits for it a bounded while: a thread caught in a slow SDL call
// is left behind, and the process ends without it. True if the thread stopped.
bool stop_reading_pads();
