#include <atomic>
#include <chrono>
#include <thread>

#include "net/base/api/thread.h"
#include "net/base/tests/helpers.h"

namespace {

// Counts its runs and ends when asked.
class Worker : public COVThread {
 public:
  std::atomic<int> runs = 0;
  std::atomic<void*> seen = nullptr;
  std::atomic<bool> endItself = false;

 protected:
  void OnThread(void* argument) override {
    seen = argument;
    ++runs;
    if (endItself) return End();
    while (!IsRequestEnd()) Sleep(1);
  }
};

TEST(ThreadTest, LifeOfAThread) {
  Worker worker;
  EXPECT_TRUE(worker.IsRequestEnd());
  EXPECT_FALSE(worker.IsStarted());
  worker.End();  // never started: nothing

  int first = 1, second = 2;
  worker.Start(&first);
  worker.Start(&second);  // running: kept as it is
  while (worker.runs == 0) COVThread::Sleep(1);
  EXPECT_EQ(worker.seen, &first);
  EXPECT_TRUE(worker.IsStarted());
  worker.End();
  EXPECT_FALSE(worker.IsStarted());
  EXPECT_EQ(worker.runs, 1);

  worker.Start(&second);  // again after the end
  worker.SetRequestEnd(true);
  while (worker.IsStarted()) COVThread::Sleep(1);
  worker.Start(&first);  // finished but not ended: joins the old run first
  worker.End();
  EXPECT_EQ(worker.runs, 3);
}

TEST(ThreadTest, AThreadThatEndsItselfLeavesNothingBehind) {
  for (int i = 0; i < 50; ++i) {
    Worker worker;
    worker.endItself = true;
    worker.Start(nullptr);
    while (worker.runs == 0 || worker.IsStarted()) std::this_thread::yield();
    worker.End();
  }
}

TEST(ThreadTest, OwnerAndThreadLetGoAtTheSameTime) {
  // The thread finishes just as the owner ends it: whoever lets go last frees the run.
  for (int i = 0; i < 200; ++i) {
    Worker worker;
    worker.Start(nullptr);
    worker.End();
  }
}

TEST(ThreadTest, LocksAreRecursiveAndGuardsSafeWithoutALock) {
  COVThreadSync sync;
  EXPECT_TRUE(sync.Lock());
  EXPECT_TRUE(sync.Lock());
  EXPECT_TRUE(sync.Unlock());
  EXPECT_TRUE(sync.Unlock());
  std::thread other([&] {
    EXPECT_TRUE(sync.Lock());
    sync.Unlock();
  });
  other.join();
  COVThreadLock none(nullptr);
  EXPECT_FALSE(none.Lock());
  EXPECT_FALSE(none.Unlock());

  const auto start = std::chrono::steady_clock::now();
  COVThread::Sleep(-5);
  COVThread::Sleep(0);
  // Neither sleeps: a negative time taken as unsigned would be weeks.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
