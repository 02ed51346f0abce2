// The main thread's loop made first by another thread, as a framework's callback may, while the main thread already
// runs GLib's default context. A program of its own, so that no earlier case has made the loop already.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/events/api/run_loop.h"

namespace platform {
namespace {

TEST(MainLoop, MadeOnAnotherThreadRunsWhatThatThreadPostedOnTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> ranOn;
  std::atomic<bool> done = false;
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) RunLoop::Main()->Post([&] { ranOn.push_back(std::this_thread::get_id()); });
    RunLoop::Main()->Post([&] { done = true; });
  });
  // Nothing of ours orders the other thread's making of the loop before the main thread runs it: only GLib does.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, false);
  other.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(ranOn, std::vector(3, mainThread));
  EXPECT_EQ(RunLoop::Main(), RunLoop::Current());
}

}  // namespace
}  // namespace platform
