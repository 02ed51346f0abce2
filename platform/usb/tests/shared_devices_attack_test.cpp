// A host against a server of shared devices that plays each question by a script of its own: a trickle, a cancel and a
// stop must each end within a share of what a host that ignored them would sit out, and hostile answers leave nothing
// to misread.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "platform/usb/api/emulation.h"
#include "platform/usb/api/interrupt_listener.h"

namespace platform::usb {
namespace {

using namespace std::literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kQuestionBytes = 18;
constexpr std::uint8_t kIn = 0x81, kOut = 0x02, kEvents = 0x83;

bool ReadAll(int descriptor, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = recv(descriptor, bytes.data(), bytes.size(), 0);
    if (count <= 0) return false;
    bytes = bytes.subspan(count);
  }
  return true;
}

bool WriteAll(int descriptor, ByteSpan bytes) {
  return send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Sleeps for that real time, or until the server stops; false then.
bool Pause(const std::stop_token& stop, Clock::duration real) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, stop, real, [] { return false; });
  return !stop.stop_requested();
}

// One question as the server sees it, with what it may do about it.
struct Turn {
  int socket;
  int index;  // 0 for the open, 1 for the claim, then the transfers
  std::uint32_t length;
  bool receives;
  const std::stop_token& stop;

  bool Answer(std::uint8_t status, std::uint32_t length, ByteSpan data = {}) const {
    return WriteAll(socket, ByteWriter().U8(status).U32(length).Written()) && WriteAll(socket, data);
  }
};

// false ends the connection; the server then holds it open without a word until it stops.
using Script = std::function<bool(const Turn&)>;

// Answers the open and the claim well, and every later question by the script.
class ScriptedServer {
 public:
  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    sockaddr_un address{.sun_family = AF_UNIX};
    name_.copy(address.sun_path + 1, sizeof address.sun_path - 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(listener_, 4) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    setenv("OLVEX_SHARED_DEVICES", (name_ + ":").c_str(), true);
    accepter_ = std::jthread([this] { Accept(); });
  }

  ~ScriptedServer() {
    Stop();
    unsetenv("OLVEX_SHARED_DEVICES");
  }

  void Stop() {
    if (listener_ < 0) return;
    shutdown(listener_, SHUT_RDWR);
    accepter_.join();
    close(std::exchange(listener_, -1));
    const std::lock_guard lock(mutex_);
    connections_.clear();
  }

 private:
  struct Connection {
    explicit Connection(int socket) : descriptor(socket) {}
    ~Connection() {
      thread.request_stop();
      shutdown(descriptor, SHUT_RDWR);
      if (thread.joinable()) thread.join();
      close(descriptor);
    }
    int descriptor;
    std::jthread thread;
  };

  void Accept() {
    for (;;) {
      const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) return;
      const std::lock_guard lock(mutex_);
      Connection& connection = connections_.emplace_back(socket);
      connection.thread = std::jthread([this, socket](const std::stop_token& stop) { Serve(socket, stop); });
    }
  }

  void Serve(int socket, const std::stop_token& stop) const {
    std::array<std::uint8_t, kQuestionBytes> question{};
    for (int index = 0; ReadAll(socket, question); ++index) {
      ByteReader in(question);
      in.Skip(5);
      const std::uint8_t kind = in.U8(), target = in.U8();
      in.Skip(1);
      const std::uint8_t requestType = in.U8();
      in.Skip(5);
      const Turn turn{.socket = socket,
                      .index = index,
                      .length = in.U32(),
                      .receives = ((kind == 4 ? requestType : target) & 0x80) != 0,
                      .stop = stop};
      Bytes sent(turn.receives ? 0 : turn.length);
      if (!ReadAll(socket, sent)) return;
      if (index < 2 ? !turn.Answer(0, 0) : !script_(turn)) break;
    }
    Pause(stop, 1h);
  }

  const Script script_;
  const std::string name_ = "olvex-scripted-" + std::to_string(getpid());
  int listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::mutex mutex_;
  std::list<Connection> connections_;
  std::jthread accepter_;
};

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

// A cancel from another thread, or the owner's flag raised, ends a read that waits on a silent server soon after, as it
// ends one on any device, rather than at its 30 s.
TEST_F(SharedDevicesAttackTest, ACancelEndsAReadThatWaitsOnASilentServer) {
  const std::vector<std::pair<const char*, std::function<void(Interface&, std::atomic<bool>&)>>> cancels{
      {"Cancel", [](Interface& usb, std::atomic<bool>&) { usb.Cancel(); }},
      {"CancelWhen", [](Interface&, std::atomic<bool>& flag) { flag = true; }},
  };
  for (const auto& [what, cancel] : cancels) {
    ScriptedServer server([](const Turn&) { return false; });
    std::atomic<bool> flag = false;
    const auto [done, took] = Run(server, 4s, [&](Interface& usb) {
      usb.CancelWhen(&flag);
      std::jthread canceller([&] {
        std::this_thread::sleep_for(50ms);
        cancel(usb, flag);
      });
      Bytes buffer(64);
      return usb.Read(kIn, buffer, 30s);
    });
    EXPECT_EQ(done.status, Status::kCancelled) << what;
    EXPECT_LT(took, 50ms + 250ms) << what << ": " << Seconds(took).count() << " s; the caller's time was "
                                  << Seconds(RealDuration(30s)).count() << " s";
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

}  // namespace
}  // namespace platform::usb
