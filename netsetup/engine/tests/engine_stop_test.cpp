// Stops, deletions and Terminate that meet functions running on other threads: nothing that one thread frees may
// still be in use on another. These are meant for the address and thread sanitizers as much as for a plain build.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "netsetup/engine/tests/engine_helpers.h"

namespace {

using namespace engine_test;
using Clock = std::chrono::steady_clock;

// Each stress runs for at most this long, and at most so many rounds; a fault shows within a fraction of either.
constexpr auto kStressTime = std::chrono::seconds(2);
constexpr int kStressRounds = 20000;

void Swallow(EOVException* thrown) { thrown->Destroy(); }

// Runs `body` until it returns false, the rounds are done or the time is up; the count of rounds.
template <class Body>
int Repeat(int rounds, Body body) {
  const auto until = Clock::now() + kStressTime;
  int done = 0;
  while (done < rounds && Clock::now() < until && body()) ++done;
  return done;
}

// A target that says when a function's script first reaches its properties: the function is then well inside.
class SignallingTarget : public COVTarget {
 public:
  using COVTarget::COVTarget;
  COVProperty* GetRootProperty() override {
    reached = true;
    return COVTarget::GetRootProperty();
  }
  std::atomic<bool> reached{false};
};

class EngineStops : public ::testing::Test {
 protected:
  void SetUp() override {
    COVCMApiConfig config = PackageConfig();
    api.Initialize(&config, nullptr);
  }
  void TearDown() override { api.Terminate(); }

  COVCMApi api;
};

// The thread that runs a short function deletes its instance as the call ends, while another stops the target the
// instance runs for.
TEST_F(EngineStops, ATargetsStopMeetsTheDeletionOfItsInstances) {
  COVTarget* target = api.CreateTarget();
  std::atomic<bool> running{true};
  std::atomic<int> calls{0};
  std::thread caller([&] {
    Repeat(kStressRounds, [&] {
      try {
        target->ExecFunction("Fail", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      } catch (EOVException* thrown) {
        Swallow(thrown);  // Stopped: the next call starts afresh.
      }
      ++calls;
      return true;
    });
    running = false;
  });
  int stops = 0;
  while (running) {
    target->Stop();
    ++stops;
  }
  caller.join();
  EXPECT_GT(calls, 0);
  EXPECT_GT(stops, 0);
  EXPECT_EQ(target->GetRunningCount(), 0u);
  target->Destroy();
}

// A target deleted while another thread's function is inside its script: the deletion waits for the call, and a
// function started on it afterwards is refused rather than let loose on a target that is going.
TEST_F(EngineStops, ATargetDeletedDuringAFunctionOutlivesTheCall) {
  const int createdBefore = TheJournal().created;
  const int destroyedBefore = TheJournal().destroyed;
  const int rounds = Repeat(200, [&] {
    auto* target = new SignallingTarget(&api);
    std::atomic<bool> ended{false};
    std::thread caller([&] {
      try {
        target->ExecFunction("Run", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      } catch (EOVException* thrown) {
        Swallow(thrown);
      }
      ended = true;
    });
    while (!target->reached && !ended) std::this_thread::yield();
    target->Destroy();
    caller.join();
    return true;
  });
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(TheJournal().created - createdBefore, TheJournal().destroyed - destroyedBefore);

  // Once its deletion has begun, a target takes no new function: it is closed before anything else happens to it.
  COVTarget* closing = api.CreateTarget();
  closing->closeForDeletion();
  EXPECT_EQ(
      FailureOf([&] { closing->ExecFunction("Run", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "EOVStopFunctionException");
  closing->Destroy();
}

// Terminate while a function runs on another thread and a host still holds a running instance: the modules and
// definitions go only after both have let go of them, and the held instance is then only deleted.
TEST_F(EngineStops, TerminateWaitsForTheFunctionsThatStillRun) {
  const int createdBefore = TheJournal().created;
  const int destroyedBefore = TheJournal().destroyed;
  Recorder recorder;
  for (int round = 0; round < 20; ++round) {
    COVTarget* target = api.CreateTarget();
    COVModuleInstance* poll =
        target->ExecFunction("Poll", nullptr, &recorder, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(poll, nullptr);
    std::atomic<bool> terminated{false};
    std::atomic<int> calls{0};
    std::thread caller([&] {
      // Calls until one fails after the engine has ended; a call that the Terminate met fails too.
      Repeat(kStressRounds, [&] {
        const bool after = terminated;
        try {
          target->ExecFunction("Run", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
          ++calls;
        } catch (EOVException* thrown) {
          Swallow(thrown);
          return !after;
        }
        return true;
      });
    });
    while (calls < round % 5) std::this_thread::yield();
    api.Terminate();
    terminated = true;
    caller.join();
    EXPECT_TRUE(poll->IsStop());
    poll->Destroy();
    target->Destroy();
    COVCMApiConfig config = PackageConfig();
    api.Initialize(&config, nullptr);
  }
  EXPECT_EQ(TheJournal().created - createdBefore, TheJournal().destroyed - destroyedBefore);
  // The engine works again after it was started anew.
  COVTarget* target = api.CreateTarget();
  EXPECT_EQ(
      FailureOf([&] { target->ExecFunction("Run", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "");
  EXPECT_STREQ(target->GetRootProperty()->PathToProperty("Device.Name", false)->ToString(), "started");
  target->Destroy();
}

// A module thread asks for constants while the host ends the engine and starts it again: the lookup reads the index
// of the definitions, which the ending empties and the start fills.
TEST_F(EngineStops, ConstantsAreAskedWhileTheEngineEndsAndStartsAgain) {
  std::atomic<bool> asking{true};
  std::thread asker([&] {
    while (asking) {
      api.SetConst("unrelated", "1", nullptr, nullptr);  // Empties the kept answers, so that each lookup is made anew.
      (void)api.GetConst("timeout", nullptr, "Run.Sock");
    }
  });
  for (int round = 0; round < 20; ++round) {
    api.Terminate();
    COVCMApiConfig config = PackageConfig();
    api.Initialize(&config, nullptr);
  }
  asking = false;
  asker.join();
  EXPECT_STREQ(api.GetConst("timeout", nullptr, "Run.Sock"), "8080");
}

// Functions called on another thread all the while the host ends the engine and starts it again: each either runs
// or fails, and none meets definitions or modules that are going or coming.
TEST_F(EngineStops, FunctionsAreCalledWhileTheEngineEndsAndStartsAgain) {
  COVTarget* target = api.CreateTarget();
  std::atomic<bool> calling{true};
  std::atomic<int> ran{0};
  std::thread caller([&] {
    while (calling) {
      try {
        target->ExecFunction("Run", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ++ran;
      } catch (EOVException* thrown) {
        Swallow(thrown);  // Ended under it, or not started yet.
      }
    }
  });
  for (int round = 0; round < 20; ++round) {
    api.Terminate();
    COVCMApiConfig config = PackageConfig();
    api.Initialize(&config, nullptr);
  }
  calling = false;
  caller.join();
  EXPECT_EQ(
      FailureOf([&] { target->ExecFunction("Run", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }),
      "");
  target->Destroy();
}

}  // namespace
