// The compositor's events against libdecor, which is not made for threads: while one thread is inside
// libdecor, as the game's is while it makes the window's frame, a thread that reads the events, as
// the library's input thread does, must leave them unhandled until it is out, or libdecor's plugin
// would run its handlers beside it. The order is forced, beside a headless compositor.
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

#include "wayland/wayland.h"

using namespace std::chrono_literals;

// How long the reading thread is watched for handling an event that it must not handle yet.
constexpr auto HANDLED_WATCH = 300ms;
// The longest the compositor may take to answer, as the game's own round trips allow.
constexpr int ANSWER_MS = 5000;

TEST(WaylandDispatch, EventsWaitForTheThreadInsideLibdecor) {
  const char *why = nullptr;
  ASSERT_TRUE(load_wayland()) << "libwayland-client or libxkbcommon cannot be loaded";
  ASSERT_TRUE(connect_wayland(&why)) << (why ? why : "no compositor answered (is WAYLAND_DISPLAY set?)");
  std::unique_lock<std::recursive_mutex> inside_libdecor(dispatch_lock);
  std::atomic<bool> answered;
  ask_sync(&answered);
  send_requests();
  auto reader = std::async(std::launch::async, [&answered] { return read_events_until(&answered, ANSWER_MS); });
  EXPECT_EQ(reader.wait_for(HANDLED_WATCH), std::future_status::timeout);
  EXPECT_FALSE(answered.load()) << "an event was handled while another thread was inside libdecor";
  inside_libdecor.unlock();
  EXPECT_TRUE(reader.get()) << "the compositor's answer was not handled within 5 s of libdecor's end";
  disconnect_wayland();
}
