/*
 * Checks that an interrupt listener hands its reports to the run loop of the thread that started
 * it. Listen opens the loopback's second setting, starts the listener and only then writes four
 * bytes, which the device gives back on whichever pipe is read first. The tests then run the loop
 * until their completion has been called often enough.
 */
#include <gtest/gtest.h>

#include "platform/core/api/bytes.h"
#include "platform/events/api/run_loop.h"
#include "platform/usb/api/interrupt_listener.h"
#include "platform/usb/tests/loopback.h"

namespace platform::usb {
namespace {

using namespace std::chrono_literals;

class InterruptTest : public testing::Test {
 protected:
  void Listen(InterruptListener::Completion completion) {
    ASSERT_EQ(interface_.Open(plug_->Info(), plug_->Info().settings[1]), Status::kOk);
    listener_.emplace(interface_, *interface_.Setting().Find(PipeType::kInterrupt, Direction::kIn), completion);
    ASSERT_TRUE(interface_.Write(kOut, Bytes{1, 2, 3, 4}, 1s));
  }

  std::optional<Plug> plug_{std::in_place, LoopbackInfo(), std::make_unique<Loopback>()};
  Interface interface_;
  // Declared last so that it is destroyed first, while the interface that it reads from still
  // exists.
  std::optional<InterruptListener> listener_;
};

TEST_F(InterruptTest, ReportsAndTheEndArriveInOrderOnTheStartingThread) {
  std::vector<std::pair<Status, Bytes>> seen;
  Listen([&, starter = std::this_thread::get_id()](Status status, ByteSpan report) {
    EXPECT_EQ(std::this_thread::get_id(), starter);
    seen.emplace_back(status, Bytes(report.begin(), report.end()));
    // Pulling the device from inside the second completion must bring one last call, with
    // kNoDevice and no bytes.
    if (seen.size() == 2) plug_.reset();
  });
  ASSERT_TRUE(RunLoop::Current()->RunUntil([&] { return seen.size() == 3; }, 60s));
  // The interrupt pipe's packets hold 2 bytes, so the four written arrive as {1, 2} and {3, 4}.
  EXPECT_EQ(seen, (decltype(seen){{Status::kOk, {1, 2}}, {Status::kOk, {3, 4}}, {Status::kNoDevice, {}}}));
}

TEST_F(InterruptTest, NothingArrivesOnceACompletionHasDestroyedTheListener) {
  int calls = 0;
  Listen([&](Status, ByteSpan) {
    listener_.reset();
    ++calls;
  });
  ASSERT_TRUE(RunLoop::Current()->RunUntil([&] { return calls > 0; }, 60s));
  // Gives a second report, {3, 4}, the time to arrive wrongly; it would raise the count to 2.
  RunLoop::Current()->RunFor(20ms);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace platform::usb
