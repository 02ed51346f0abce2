/*
 * Checks whom a notification reaches, in what order and on which thread. The first two cases use a
 * center of their own and get their deliveries inside Post. The last one goes through the default
 * center, where a worker thread posts onto the main loop and the handler runs once that loop
 * turns.
 */
#include "platform/events/api/notification_center.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/events/api/run_loop.h"
#include "tests/support/api/fields.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(NotificationCenter, DeliversByNameAndSender) {
  NotificationCenter center;
  // The addresses alone serve as senders; the values play no part.
  const int alpha = 0, beta = 0;
  std::vector<std::string> heard;
  center.AddObserver("Done", nullptr, [&](const Notification& n) { heard.push_back("any:" + n.name); });
  center.AddObserver("Done", &alpha, [&](const Notification& n) { heard.push_back("alpha:" + n.name); });
  center.AddObserver("", nullptr, [&](const Notification& n) { heard.push_back("all:" + n.name); });

  const PropertyList info(PropertyList::Dictionary{{"request unique software name", PropertyList("Driver1")}});
  std::string carried;
  // Records the carried value and adds nothing to heard, so the expected list below has no entry
  // for it.
  center.AddObserver("Done", &beta, [&](const Notification& n) {
    carried = ::test::FieldOf<std::string>(n.userInfo, "request unique software name");
  });
  center.Post("Done", &alpha);
  center.Post("Other", &beta);
  center.Post("Done", &beta, info);
  // Handlers run in the order they were added. The first post gives three entries, "Other" reaches
  // just the observer without a name, and the last post passes alpha by.
  EXPECT_EQ(heard,
            (std::vector<std::string>{"any:Done", "alpha:Done", "all:Done", "all:Other", "any:Done", "all:Done"}));
  EXPECT_EQ(carried, "Driver1");
}

TEST(NotificationCenter, CallsNoHandlerAfterItsRemoval) {
  NotificationCenter center;
  int first = 0, second = 0;
  // Declared before the first handler, which captures it, and filled in once the second observer
  // exists.
  NotificationCenter::ObserverId secondId{};
  const auto firstId = center.AddObserver("N", nullptr, [&](const Notification&) {
    ++first;
    // Removes the second observer in the middle of a delivery that would have reached it next.
    center.RemoveObserver(secondId);
  });
  secondId = center.AddObserver("N", nullptr, [&](const Notification&) { ++second; });
  center.Post("N");
  center.RemoveObserver(firstId);
  center.Post("N");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

// A worker posts onto the main loop and waits, as the update requests do; the handler runs on the main thread and
// has returned before the worker goes on.
TEST(NotificationCenter, PostsOntoTheMainLoopAndWaitsForTheDelivery) {
  const auto mainThread = std::this_thread::get_id();
  std::atomic<int> delivered = 0;
  std::atomic<bool> onMain = true;
  Observation observation("Step", nullptr, [&](const Notification& n) {
    if (std::this_thread::get_id() != mainThread) onMain = false;
    // Steps count from 0, so the step has to equal the deliveries made before it; one out of order
    // would fail here.
    EXPECT_THAT(n.userInfo.Find<std::int64_t>("step"), ::testing::Pointee(delivered.load()));
    ++delivered;
  });
  std::atomic<bool> workerDone = false;
  std::vector<int> seenByWorker;
  const auto mainLoop = RunLoop::Current();
  std::thread worker([&] {
    for (std::int64_t step = 0; step < 5; ++step) {
      NotificationCenter::Default().PostOnMainLoop(
          "Step", nullptr, PropertyList(PropertyList::Dictionary{{"step", PropertyList(step)}}), true);
      // Read right after a waiting post: step 0 has to show 1 already.
      seenByWorker.push_back(delivered.load());
    }
    workerDone = true;
    mainLoop->Post([] {});  // wakes the main loop to see it
  });
  EXPECT_TRUE(RunLoop::Current()->RunUntil([&] { return workerDone.load(); }, 10s));
  worker.join();
  EXPECT_TRUE(onMain);
  EXPECT_EQ(seenByWorker, (std::vector<int>{1, 2, 3, 4, 5}));

  // Without waiting, in the order posted, and only once the main loop runs.
  NotificationCenter::Default().PostOnMainLoop(
      "Step", nullptr, PropertyList(PropertyList::Dictionary{{"step", PropertyList(5)}}), false);
  std::thread([] {
    NotificationCenter::Default().PostOnMainLoop(
        "Step", nullptr, PropertyList(PropertyList::Dictionary{{"step", PropertyList(6)}}), false);
  }).join();
  // Posting from the main thread itself does not deliver on the spot either.
  EXPECT_EQ(delivered, 5);
  EXPECT_TRUE(RunLoop::Current()->RunUntil([&] { return delivered == 7; }, 10s));
}

}  // namespace
}  // namespace platform
