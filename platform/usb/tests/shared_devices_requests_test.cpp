// Every request that a host puts to a server of shared devices, against each way in which a server can fail to answer
// it: the request ends within its bound, and the connection that it leaves gives nothing later to misread.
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
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/usb/api/emulation.h"
#include "platform/usb/api/interrupt_listener.h"
#include "platform/usb/tests/scripted_server.h"

namespace platform::usb {
namespace {

using namespace std::literals;
using namespace scripted;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kIn = 0x81, kOut = 0x02, kEvents = 0x83;
constexpr std::uint8_t kGarbage = 'X';
// The caller's time of the transfers here, and the set-up requests' own.
constexpr std::chrono::milliseconds kTransferTime = 2s, kSetUpTime = 5s;
// What a loaded machine may add to a bound, in real time.
constexpr auto kSlack = 250ms;

DeviceInfo Served() {
  const std::vector<Endpoint> pipes{
      {kIn, PipeType::kBulk, 512}, {kOut, PipeType::kBulk, 512}, {kEvents, PipeType::kInterrupt, 8}};
  return {.location = 0xF1234700, .settings = {{.endpoints = pipes}, {.alternate = 1, .endpoints = pipes}}};
}

bool IsSetUp(const Turn& turn) {
  return turn.topic != kAttempt || (turn.kind != kBulk && turn.kind != kInterrupt && turn.kind != kControl);
}
Duration BoundOf(const Turn& turn) { return IsSetUp(turn) ? kSetUpTime : kTransferTime; }

// What the server does with the question that it attacks.
struct Misdeed {
  const char* what;
  Script script;
  Manners manners{};
  bool fast = false;  // the host can tell at once, and must not sit out its time
  // A question that brings data may take the data's answer that came with more, which the next question finds.
  bool sendsMayPass = false;
};

// A question that wants data is told of some that never comes; one that brings data is given some back, at once or
// only once the host has had the time to ask its next question.
Script OtherDirection(bool late) {
  return [late](const Turn& turn) {
    if (turn.receives || turn.topic == kList) return turn.Answer(0, std::max(turn.length, 4U)) && false;
    return turn.Answer(0, 4) && (!late || Pause(turn.stop, RealDuration(1s))) &&
           WriteAll(turn.socket, Bytes(4, kGarbage)) && false;
  };
}

std::vector<Misdeed> Misdeeds() {
  return {
      {"silence", [](const Turn&) { return false; }},
      {"never reading", nullptr, {.readsAfter = false}},
      {"a trickle of the right answer, too slow for the bound",
       [](const Turn& turn) {
         for (const std::uint8_t byte : turn.Whole(kGarbage)) {
           if (!Pause(turn.stop, RealDuration(BoundOf(turn) / 3)) || !WriteAll(turn.socket, Bytes{byte})) break;
         }
         return false;
       }},
      {"half a frame",
       [](const Turn& turn) {
         const Bytes whole = turn.Whole(kGarbage);
         WriteAll(turn.socket, std::span(whole).first(whole.size() / 2));
         return false;
       }},
      {"half a frame, then the connection closed",
       [](const Turn& turn) {
         const Bytes whole = turn.Whole(kGarbage);
         WriteAll(turn.socket, std::span(whole).first(whole.size() / 2));
         shutdown(turn.socket, SHUT_RDWR);
         return false;
       },
       {},
       true},
      {"an answer of 2^32-1 bytes", [](const Turn& turn) { return turn.Answer(0, 0xFFFFFFFF) && false; }, {}, true},
      {"the right answer after the host gave up",
       [](const Turn& turn) {
         return Pause(turn.stop, RealDuration(BoundOf(turn) + 500ms)) && WriteAll(turn.socket, turn.Whole(kGarbage)) &&
                false;
       }},
      {"the answer of a question of the other direction", OtherDirection(false), {}, false, true},
      {"the answer of a question of the other direction, its data late", OtherDirection(true), {}, false, true},
  };
}

// One kind of request, put to the server after `honest` questions that it answers well.
struct Asked {
  const char* what;
  int honest;
  Duration bound;
  // Gives the request's result. Transfers find the interface open.
  std::function<Status(Interface&)> ask;
  bool transfers = true;
  bool sends = false;
  bool timed = true;  // false: the request times itself
};

Status ReadFrom(Interface& usb, std::uint8_t pipe, std::size_t size) {
  Bytes buffer(size);
  const Transfer read = usb.Read(pipe, buffer, kTransferTime);
  EXPECT_EQ(std::ranges::count(std::span(buffer).first(read.length), kGarbage), 0)
      << "a read was handed what a hostile server sent";
  return read.status;
}

std::vector<Asked> Requests() {
  const auto opening = [](Interface& usb) { return usb.Open(Served(), Served().settings[0]); };
  return {
      {"listing", 0, kSetUpTime,
       [](Interface&) {
         const bool listed = std::ranges::any_of(
             ListDevices(), [](const DeviceInfo& device) { return device.location == Served().location; });
         return listed ? Status::kOk : Status::kNoDevice;
       },
       false},
      {"opening", 0, kSetUpTime, opening, false},
      {"claiming", 1, kSetUpTime, opening, false},
      {"selecting a setting", 2, kSetUpTime, [](Interface& usb) { return usb.SelectAlternate(1); }},
      {"clearing a halt", 2, kSetUpTime, [](Interface& usb) { return usb.ClearStall(kIn); }},
      {"a bulk read", 2, kTransferTime, [](Interface& usb) { return ReadFrom(usb, kIn, 64); }},
      {"an interrupt read", 2, kTransferTime, [](Interface& usb) { return ReadFrom(usb, kEvents, 8); }},
      // Larger than a socket takes, so that a server that does not read holds the sending back.
      {"a bulk write", 2, kTransferTime,
       [](Interface& usb) { return usb.Write(kOut, Bytes(1 << 20, 1), kTransferTime).status; }, true, true},
      {"a control read", 2, kTransferTime,
       [](Interface& usb) {
         Bytes data(18);
         const Transfer read = usb.Control({.requestType = 0x80, .request = 6, .value = 0x0100}, data, kTransferTime);
         EXPECT_EQ(std::ranges::count(std::span(data).first(read.length), kGarbage), 0)
             << "a control read was handed what a hostile server sent";
         return read.status;
       }},
      {"a control write", 2, kTransferTime,
       [](Interface& usb) {
         Bytes data(64, 1);
         return usb.Control({.requestType = 0x40, .request = 1}, data, kTransferTime).status;
       },
       true, true},
      // A listener's read has the stop of its own; its bound is how long destroying it takes.
      {"the interrupt listener", 2, kTransferTime,
       [](Interface& usb) {
         std::optional<InterruptListener> listener(std::in_place, usb, Served().settings[0].endpoints[2],
                                                   [](Status, ByteSpan) {});
         std::this_thread::sleep_for(RealDuration(300ms));
         const auto stopping = Clock::now();
         listener.reset();
         const auto took = Clock::now() - stopping;
         EXPECT_LT(took, RealDuration(100ms) + kSlack) << "the listener took that long to stop";
         return Status::kFailed;  // what it reported went to a run loop that nobody runs here
       },
       true, false, false},
  };
}

class SharedDevicesRequestsTest : public testing::Test {
 protected:
  void SetUp() override { SetClockSpeed(20); }
  void TearDown() override { SetClockSpeed(1); }
};

TEST_F(SharedDevicesRequestsTest, EveryRequestOutlastsEveryMisdeedOfItsServer) {
  for (const Asked& request : Requests()) {
    for (const Misdeed& misdeed : Misdeeds()) {
      const std::string what = std::string(request.what) + ", against " + misdeed.what;
      // When the server misbehaved: what went before, such as a large write, is honest work that load may slow.
      std::atomic<Clock::time_point> misbehaved = Clock::now();
      const Script honestAfter = [&](const Turn& turn) {
        if (turn.index != request.honest) return turn.Answer(0, 0);
        misbehaved = Clock::now();
        return !misdeed.script || misdeed.script(turn);
      };
      ScriptedServer server(honestAfter, {.honest = request.honest, .readsAfter = misdeed.manners.readsAfter});
      Interface usb;
      if (request.transfers) {
        ASSERT_EQ(usb.Open(Served(), Served().settings[0]), Status::kOk) << what;
      }

      const auto started = Clock::now();
      auto asked = std::async(std::launch::async, [&] { return request.ask(usb); });
      const auto watch = RealDuration(request.bound) + 2s;
      if (asked.wait_for(watch) != std::future_status::ready) {
        ADD_FAILURE() << what << ": still waiting after " << std::chrono::duration<double>(watch).count() << " s";
        server.Stop();
      }
      const Status status = asked.get();
      const auto finished = Clock::now();
      const auto took = finished - started;
      if (!(misdeed.sendsMayPass && request.sends)) {
        EXPECT_NE(status, Status::kOk) << what;
      }
      if (request.timed) {
        EXPECT_LT(took, RealDuration(request.bound) + kSlack) << what;
        if (misdeed.fast) {
          EXPECT_LT(finished - misbehaved.load(), RealDuration(request.bound) / 2) << what;
        }
      }

      if (!request.transfers || !usb.IsOpen()) continue;
      Bytes next(4);
      // Bytes that came with more than their answer end the connection: before the next question when they are
      // already there, or through that question's own failure when they come only after it has gone out.
      if (misdeed.sendsMayPass && request.sends) {
        if (const Status first = ReadFrom(usb, kIn, next.size()); first != Status::kNoDevice) {
          EXPECT_NE(first, Status::kOk) << what << ": the next read took what came with another answer";
        }
      }
      EXPECT_EQ(usb.Read(kIn, next, 0ms).status, Status::kNoDevice) << what << ": the connection was kept";
      const auto closing = Clock::now();
      usb.Close();
      EXPECT_LT(Clock::now() - closing, 50ms) << what << ": releasing waited";
    }
  }
}

}  // namespace
}  // namespace platform::usb
