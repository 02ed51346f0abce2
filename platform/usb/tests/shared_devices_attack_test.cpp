// A host against a server of shared devices that plays each question by a script of its own: a trickle, a cancel and a
// stop must each end within a share of what a host that ignored them would sit out, hostile answers leave nothing to
// misread, and neither signals nor threads that share a connection put a wait or an answer out of place.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "platform/usb/api/emulation.h"
#include "platform/usb/api/interrupt_listener.h"
#include "platform/usb/tests/failing_allocations.h"
#include "platform/usb/tests/scripted_server.h"

namespace platform::usb {
namespace {

using namespace std::literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kIn = 0x81, kOut = 0x02, kEvents = 0x83;

using namespace scripted;

DeviceInfo Served() {
  return {.location = 0xF1234600,
          .settings = {
              {.endpoints = {
                   {kIn, PipeType::kBulk, 512}, {kOut, PipeType::kBulk, 512}, {kEvents, PipeType::kInterrupt, 8}}}}};
}

std::chrono::duration<double> Seconds(Clock::duration real) { return real; }

class SharedDevicesAttackTest : public testing::Test {
 protected:
  static constexpr double kSpeed = 20;

  void SetUp() override { SetClockSpeed(kSpeed); }
  void TearDown() override { SetClockSpeed(1); }

  // Runs `transfer` on an interface opened on the server; gives what it gave and the real time that it took. A host
  // still waiting after `watch` is let go by stopping the server, and fails the case.
  static std::pair<Transfer, Clock::duration> Run(ScriptedServer& server, Clock::duration watch,
                                                  const std::function<Transfer(Interface&)>& transfer) {
    Interface usb;
    EXPECT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk);
    const auto started = Clock::now();
    auto result = std::async(std::launch::async, [&] { return transfer(usb); });
    if (result.wait_for(watch) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting after " << Seconds(watch).count() << " s";
      server.Stop();
    }
    const Transfer done = result.get();
    return {done, Clock::now() - started};
  }
};

// A server that takes a write one byte at a time, each just within the second that an answer is given, gets no more
// attempts once the caller's time has passed: the 400 bytes would take it 200 s, the host gives it about 2.
TEST_F(SharedDevicesAttackTest, AWriteTakenAByteAtATimeEndsInTheCallersTime) {
  ScriptedServer server([](const Turn& turn) { return Pause(turn.stop, RealDuration(500ms)) && turn.Answer(0, 1); });
  const auto [done, took] = Run(server, 4s, [](Interface& usb) { return usb.Write(kOut, Bytes(400), 2s); });
  EXPECT_EQ(done.status, Status::kTimeout) << done.length << " bytes taken";
  EXPECT_LT(took, RealDuration(2s + 1s) + 250ms) << Seconds(took).count() << " s";
}

// A cancel from another thread, the owner's flag raised or a read's own stop ends a transfer that waits on its server
// soon after, as it ends one on any device, rather than at its 30 s: whether the server is silent, trickles its answer
// or takes none of what is written.
TEST_F(SharedDevicesAttackTest, ACancelEndsATransferThatWaitsOnItsServer) {
  struct Stall {
    const char* what;
    Script script;
    Manners manners;
    bool writes;
  };
  const std::vector<Stall> stalls{
      {"a read from a silent server", [](const Turn&) { return false; }, {}, false},
      {"a read answered a byte every few milliseconds",
       [](const Turn& turn) {
         for (const std::uint8_t byte : turn.Whole()) {
           if (!Pause(turn.stop, 5ms) || !WriteAll(turn.socket, Bytes{byte})) break;
         }
         return false;
       },
       {},
       false},
      // More than a socket takes, so that the sending waits.
      {"a write to a server that reads nothing", nullptr, {.readsAfter = false}, true},
  };
  using Cancel = std::function<void(Interface&, std::atomic<bool>&, std::stop_source&)>;
  const std::vector<std::pair<const char*, Cancel>> cancels{
      {"Cancel", [](Interface& usb, std::atomic<bool>&, std::stop_source&) { usb.Cancel(); }},
      {"CancelWhen", [](Interface&, std::atomic<bool>& flag, std::stop_source&) { flag = true; }},
      {"the read's stop", [](Interface&, std::atomic<bool>&, std::stop_source& stop) { stop.request_stop(); }},
  };
  for (const Stall& stall : stalls) {
    for (const auto& [what, cancel] : cancels) {
      if (stall.writes && std::string_view(what) == "the read's stop") continue;
      ScriptedServer server(stall.script, stall.manners);
      std::atomic<bool> flag = false;
      std::stop_source stop;
      const auto [done, took] = Run(server, 4s, [&](Interface& usb) {
        usb.CancelWhen(&flag);
        std::jthread canceller([&] {
          std::this_thread::sleep_for(50ms);
          cancel(usb, flag, stop);
        });
        Bytes buffer(stall.writes ? 1 << 20 : 4096);
        return stall.writes ? usb.Write(kOut, buffer, 30s) : usb.Read(kIn, buffer, 30s, stop.get_token());
      });
      EXPECT_EQ(done.status, Status::kCancelled) << stall.what << ", " << what;
      EXPECT_LT(took, 50ms + 250ms) << stall.what << ", " << what << ": " << Seconds(took).count()
                                    << " s; the caller's time was " << Seconds(RealDuration(30s)).count() << " s";
    }
  }
}

// The interrupt listener reads in short slices so that it notices soon that it is to stop; on a silent server its stop
// must also end the slice's wait, which the least time that an answer is given would stretch to a second.
TEST_F(SharedDevicesAttackTest, AListenerOnASilentServerStopsWithinItsSlice) {
  SetClockSpeed(1);
  ScriptedServer server([](const Turn&) { return false; });
  Interface usb;
  ASSERT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk);
  std::optional<InterruptListener> listener(std::in_place, usb, Served().settings[0].endpoints[2],
                                            [](Status, ByteSpan) {});
  std::this_thread::sleep_for(20ms);
  const auto started = Clock::now();
  listener.reset();
  const auto took = Clock::now() - started;
  EXPECT_LT(took, 100ms + 150ms) << Seconds(took).count() << " s";
}

// Stopping a listener while an honest server answers its reads leaves the connection in step for its owner.
TEST_F(SharedDevicesAttackTest, AListenerStoppedOnAnHonestServerLeavesTheConnectionWhole) {
  const Bytes marked{'D', 'A', 'T', 'A'};
  ScriptedServer server(
      [&](const Turn& turn) { return turn.length == marked.size() ? turn.Answer(0, 4, marked) : turn.Answer(0, 0); });
  Interface usb;
  ASSERT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk);
  for (int round = 0; round < 20; ++round) {
    std::optional<InterruptListener> listener(std::in_place, usb, Served().settings[0].endpoints[2],
                                              [](Status, ByteSpan) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
    listener.reset();
    Bytes buffer(marked.size());
    const Transfer read = usb.Read(kIn, buffer, 1s);
    ASSERT_EQ(read.status, Status::kOk) << "round " << round;
    EXPECT_EQ(buffer, marked) << "round " << round;
  }
}

// Attacks that the host withstands: each ends in the caller's time, or at least a second, and leaves a connection that
// can no longer be read out of step. Whatever comes that no question waits for, late or extra, is taken for no later
// question's answer.
struct Withstood {
  const char* what;
  Script script;
  Status first;          // what the attacked transfer ends with
  Status then;           // and the next one on the same connection
  std::uint32_t wanted;  // what a read asks for
};

TEST_F(SharedDevicesAttackTest, HostileAnswersEndInTimeAndLeaveNothingToMisread) {
  const Bytes marked{'L', 'A', 'T', 'E'}, good{'G', 'O', 'O', 'D'};
  const std::vector<Withstood> cases{
      {"an answer of 2^32-1 bytes", [](const Turn& turn) { return turn.Answer(0, 0xFFFFFFFF) && false; },
       Status::kNoDevice, Status::kNoDevice, 64},
      {"an answer longer than the question", [](const Turn& turn) { return turn.Answer(0, turn.length + 1) && false; },
       Status::kNoDevice, Status::kNoDevice, 64},
      {"half a header, then the connection closed",
       [](const Turn& turn) {
         WriteAll(turn.socket, Bytes{0, 0});
         shutdown(turn.socket, SHUT_RDWR);
         return false;
       },
       Status::kNoDevice, Status::kNoDevice, 64},
      {"a frame closed halfway through its data",
       [](const Turn& turn) {
         turn.Answer(0, 8, Bytes{1, 2, 3});
         shutdown(turn.socket, SHUT_RDWR);
         return false;
       },
       Status::kNoDevice, Status::kNoDevice, 64},
      {"an answer that comes after the host gave up",
       [&](const Turn& turn) {
         return turn.index > 2 || (Pause(turn.stop, RealDuration(1500ms)) && turn.Answer(0, 4, marked));
       },
       Status::kTimeout, Status::kNoDevice, 4},
      {"a second answer to the same question, sent with the first",
       [&](const Turn& turn) {
         ByteWriter twice;
         twice.U8(0).U32(4).Put(good).U8(0).U32(4).Put(marked);
         return WriteAll(turn.socket, twice.Written()) && false;
       },
       Status::kOk, Status::kNoDevice, 4},
      {"a second answer to the same question, sent a little after the first",
       [&](const Turn& turn) {
         return turn.Answer(0, 4, good) && Pause(turn.stop, 10ms) && turn.Answer(0, 4, marked) && false;
       },
       Status::kOk, Status::kNoDevice, 4},
      {"more data than the answer announced",
       [&](const Turn& turn) {
         return turn.Answer(0, 4, Bytes{'G', 'O', 'O', 'D', 'L', 'A', 'T', 'E'}) && false;
       },
       Status::kOk, Status::kNoDevice, 4},
      {"a status that no device gives", [&](const Turn& turn) { return turn.Answer(0xC8, 4, marked) && false; },
       Status::kNoDevice, Status::kNoDevice, 4},
  };
  for (const Withstood& test : cases) {
    ScriptedServer server(test.script);
    Bytes buffer(test.wanted);
    const auto [done, took] = Run(server, 4s, [&](Interface& usb) {
      const Transfer first = usb.Read(kIn, buffer, 0ms);
      std::this_thread::sleep_for(RealDuration(1s));  // for the late answer to arrive
      const Transfer then = usb.Read(kIn, buffer, 0ms);
      EXPECT_EQ(then.status, test.then) << test.what;
      EXPECT_NE(buffer, marked) << test.what;
      return first;
    });
    EXPECT_EQ(done.status, test.first) << test.what;
    EXPECT_LT(took, RealDuration(1s + 1s + 1s) + 250ms) << test.what;
  }
}

// A second thread that wants the connection while the first waits on a silent server gets its own time, or a second.
TEST_F(SharedDevicesAttackTest, ASecondThreadGivesUpInItsOwnTime) {
  ScriptedServer server([](const Turn&) { return false; });
  const auto [done, took] = Run(server, 4s, [](Interface& usb) {
    std::jthread stuck([&] {
      Bytes buffer(64);
      usb.Read(kIn, buffer, 30s);
    });
    std::this_thread::sleep_for(20ms);
    Bytes event(8);
    const auto asked = Clock::now();
    const Transfer second = usb.Read(kEvents, event, 100ms);
    EXPECT_LT(Clock::now() - asked, RealDuration(1s) + 250ms);
    usb.Cancel();
    return second;
  });
  EXPECT_EQ(done.status, Status::kTimeout);
  (void)took;
}

// A question that goes out after its thread waited its turn behind another's still has the least time for its answer.
// Had the wait used that time up, an answer on its way would cost the connection, and every later transfer its device.
TEST_F(SharedDevicesAttackTest, AQuestionAskedAfterWaitingItsTurnStillHasTheLeastTimeForItsAnswer) {
  SetClockSpeed(2);
  const Bytes marked{'M', 'I', 'N', 'E'};
  std::atomic<bool> firstAsked = false;
  // Each answer comes within a second of its question, the second's only if its second starts once it is asked.
  ScriptedServer server([&](const Turn& turn) {
    if (turn.target == kIn) {
      firstAsked = true;
      return Pause(turn.stop, RealDuration(800ms)) && turn.Answer(0, 0);
    }
    if (turn.target == kEvents) return Pause(turn.stop, RealDuration(600ms)) && turn.Answer(0, 4, marked);
    return turn.Answer(0, turn.length);
  });
  const auto [done, took] = Run(server, 4s, [&](Interface& usb) {
    std::jthread first([&] {
      Bytes buffer(64);
      usb.Read(kIn, buffer, 0ms);
    });
    while (!firstAsked) std::this_thread::sleep_for(1ms);
    Bytes event(4);
    const Transfer second = usb.Read(kEvents, event, 0ms);
    EXPECT_EQ(event, marked);
    first.join();
    EXPECT_EQ(usb.Write(kOut, marked, 0ms).status, Status::kOk) << "the connection was given up";
    return second;
  });
  EXPECT_EQ(done.status, Status::kOk);
}

// However an attempt ends, an exception included, it gives the connection's turn back: a transfer that ran out of
// memory must not leave every later one on that interface waiting out its time for a turn that never comes.
TEST_F(SharedDevicesAttackTest, ATransferEndedByAnExceptionGivesTheTurnBack) {
  ScriptedServer server([](const Turn& turn) { return turn.Answer(0, turn.receives ? 0 : turn.length); });
  const Bytes sent(4, 1);
  Interface usb;
  ASSERT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk);
  int failing = 0;
  for (;; ++failing) {
    bool threw = false;
    FailAllocationAfter(failing);
    try {
      usb.Write(kOut, sent, 0ms);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    FailAllocationAfter(-1);
    if (!threw) break;
    const auto asked = Clock::now();
    const Transfer next = usb.Write(kOut, sent, 0ms);
    EXPECT_LT(Clock::now() - asked, RealDuration(1s) / 2) << "after allocation " << failing;
    EXPECT_NE(next.status, Status::kTimeout) << "after allocation " << failing;
    if (next.status != Status::kOk) {
      ASSERT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk);
    }
  }
  EXPECT_GT(failing, 0) << "a transfer allocates nothing, so nothing here was tried";
}

// Signals that interrupt the host's waits neither end them early nor stretch them: under a storm of them on the asking
// thread, an honest server's answers come whole and in step, and a silent server's bound and a held connect's hold.
TEST_F(SharedDevicesAttackTest, SignalsNeitherEndNorStretchAWait) {
  struct sigaction quiet {
  }, before{};
  quiet.sa_handler = [](int) {};  // without SA_RESTART, so that every wait that can be is interrupted
  ASSERT_EQ(sigaction(SIGUSR2, &quiet, &before), 0);
  const auto storm = [asking = pthread_self()](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pthread_kill(asking, SIGUSR2);
      std::this_thread::sleep_for(100us);
    }
  };
  const auto within = [](Clock::time_point started, Duration bound, const char* what) {
    const auto took = Clock::now() - started;
    EXPECT_GT(took, RealDuration(bound) * 9 / 10) << what << " ended early";
    EXPECT_LT(took, RealDuration(bound) + 250ms) << what;
  };
  {
    // Each answer is filled with the number of its question, so that one out of step shows.
    ScriptedServer server(
        [](const Turn& turn) { return WriteAll(turn.socket, turn.Whole(static_cast<std::uint8_t>(turn.index))); });
    Interface usb;
    ASSERT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk);
    const std::jthread storming(storm);
    const Bytes sent(300'000, 1);  // more than a socket takes at once
    for (int round = 0; round < 100; ++round) {
      Bytes buffer(64);
      const Transfer read = usb.Read(kIn, buffer, 1s);
      ASSERT_EQ(read.status, Status::kOk) << "round " << round;
      EXPECT_EQ(std::ranges::count(buffer, static_cast<std::uint8_t>(2 + 2 * round)), 64) << "round " << round;
      ASSERT_EQ(usb.Write(kOut, sent, 1s).length, sent.size()) << "round " << round;
    }
  }
  {
    ScriptedServer server([](const Turn&) { return false; });
    Interface usb;
    ASSERT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk);
    const std::jthread storming(storm);
    Bytes buffer(64);
    const auto started = Clock::now();
    EXPECT_EQ(usb.Read(kIn, buffer, 2s).status, Status::kTimeout);
    within(started, 2s, "a read from a silent server");
  }
  {
    // A server whose queue of one is full, and that never accepts.
    const std::string name = "olvex-held-" + std::to_string(getpid());
    sockaddr_un address{.sun_family = AF_UNIX};
    name.copy(address.sun_path + 1, sizeof address.sun_path - 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0),
              filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<const sockaddr*>(&address), length), 0);
    setenv("OLVEX_SHARED_DEVICES", (name + ":").c_str(), true);
    {
      const std::jthread storming(storm);
      const auto started = Clock::now();
      ListDevices();
      within(started, 5s, "a connect held back");
    }
    unsetenv("OLVEX_SHARED_DEVICES");
    close(filler);
    close(listener);
  }
  sigaction(SIGUSR2, &before, nullptr);
}

// Threads that share a connection each get their own answers while one of them has its reads stopped again and again:
// a stop on an honest server, which answers within the grace, costs neither the others nor the connection.
TEST_F(SharedDevicesAttackTest, ThreadsSharingAConnectionKeepTheirOwnAnswersWhileOneIsStopped) {
  SetClockSpeed(1);
  // Each answer is filled with the endpoint that it is for, a control request's with 0.
  ScriptedServer server([](const Turn& turn) { return WriteAll(turn.socket, turn.Whole(turn.target)); });
  Interface usb;
  ASSERT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk);
  constexpr int kRounds = 300;
  std::atomic<int> stopped = 0;
  {
    const std::jthread bulk([&] {
      for (int round = 0; round < kRounds; ++round) {
        Bytes buffer(64);
        ASSERT_EQ(usb.Read(kIn, buffer, 1s).status, Status::kOk) << "bulk, round " << round;
        ASSERT_EQ(std::ranges::count(buffer, kIn), 64) << "bulk, round " << round;
      }
    });
    const std::jthread control([&] {
      for (int round = 0; round < kRounds; ++round) {
        Bytes data(18, 0xEE);
        ASSERT_EQ(usb.Control({.requestType = 0x80, .request = 6}, data, 1s).status, Status::kOk) << "round " << round;
        ASSERT_EQ(std::ranges::count(data, 0), 18) << "control, round " << round;
      }
    });
    // Each read has a stop of its own, which another thread requests at random moments.
    std::mutex mutex;
    std::stop_source current;
    std::jthread stopper([&](const std::stop_token& over) {
      std::minstd_rand random(7);
      while (!over.stop_requested()) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        const std::lock_guard lock(mutex);
        current.request_stop();
      }
    });
    // A busy machine may not run the stopper during the first rounds at all: the reads go on, within a bound, until
    // one of them has been stopped.
    constexpr int kMostRounds = 100 * kRounds;
    std::jthread events([&] {
      for (int round = 0; round < kRounds || (stopped == 0 && round < kMostRounds); ++round) {
        std::stop_token stop;
        {
          const std::lock_guard lock(mutex);
          current = std::stop_source();
          stop = current.get_token();
        }
        Bytes event(8);
        const Transfer read = usb.Read(kEvents, event, 1s, stop);
        if (read.status == Status::kCancelled) {
          ++stopped;
          continue;
        }
        ASSERT_EQ(read.status, Status::kOk) << "events, round " << round;
        ASSERT_EQ(std::ranges::count(event, kEvents), 8) << "events, round " << round;
      }
    });
    events.join();
    stopper.request_stop();
  }
  EXPECT_GT(stopped, 0) << "no read was stopped";
  Bytes buffer(64);
  EXPECT_EQ(usb.Read(kIn, buffer, 1s).status, Status::kOk) << "the connection was given up";
}

// A connection lost while a second thread waits its turn ends that thread's wait too, at once, not at its own time.
struct Lost {
  const char* what;
  Script script;
  std::chrono::milliseconds firstTime;  // of the read that holds the turn
  Status first;
  Duration by;  // when the second ends at the latest
};

TEST_F(SharedDevicesAttackTest, AConnectionLostWhileAThreadWaitsItsTurnEndsThatWait) {
  const std::vector<Lost> cases{
      {"the server closes the connection",
       [](const Turn& turn) {
         Pause(turn.stop, RealDuration(300ms));
         shutdown(turn.socket, SHUT_RDWR);
         return false;
       },
       30s, Status::kNoDevice, 300ms},
      {"the host gives the connection up", [](const Turn&) { return false; }, 0ms, Status::kTimeout, 1s},
  };
  for (const Lost& test : cases) {
    std::atomic<bool> asked = false;
    ScriptedServer server([&](const Turn& turn) {
      asked = true;
      return test.script(turn);
    });
    const auto [done, took] = Run(server, 4s, [&](Interface& usb) {
      std::future<Transfer> first = std::async(std::launch::async, [&] {
        Bytes buffer(64);
        return usb.Read(kIn, buffer, test.firstTime);
      });
      while (!asked) std::this_thread::sleep_for(1ms);
      Bytes event(8);
      const Transfer second = usb.Read(kEvents, event, 30s);
      EXPECT_EQ(first.get().status, test.first) << test.what;
      return second;
    });
    EXPECT_EQ(done.status, Status::kNoDevice) << test.what;
    EXPECT_LT(took, RealDuration(test.by) + 250ms) << test.what;
  }
}

}  // namespace
}  // namespace platform::usb
