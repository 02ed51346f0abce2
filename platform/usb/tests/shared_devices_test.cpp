// A host against a server of shared devices that stalls or misbehaves: every wait ends within the caller's time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/usb/api/emulation.h"

namespace platform::usb {
namespace {

using namespace std::literals;

constexpr double kClockSpeed = 20;
constexpr std::size_t kQuestionBytes = 18;
// The question ends with the length of the data that it brings or asks for.
constexpr std::size_t kQuestionLengthAt = kQuestionBytes - 4;
constexpr std::uint8_t kIn = 0x81, kOut = 0x02;

// What the server does with the question that it does not answer properly.
enum class Fault {
  kSilent,     // reads the question and nothing more, not even the data of a write
  kTrickle,    // answers all that is wanted, a byte every quarter of a second
  kPartFrame,  // sends three bytes of the answer and stops
  kLongList,   // announces a list longer than any list, and sends none of it
};

sockaddr_un AbstractAddress(const std::string& name, socklen_t& length) {
  sockaddr_un address{.sun_family = AF_UNIX};
  name.copy(address.sun_path + 1, sizeof address.sun_path - 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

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
bool Pause(const std::stop_token& stop, std::chrono::milliseconds real) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, stop, real, [] { return false; });
  return !stop.stop_requested();
}

// Speaks the wire of the shared devices well for a number of questions on each connection, then commits its fault.
// The host learns of it through the environment, as of any server; with `accepts` false it only listens, with a queue
// of a single connection.
class HostileServer {
 public:
  HostileServer(Fault fault, int goodAnswers, bool accepts = true) : fault_(fault), goodAnswers_(goodAnswers) {
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(name_, length);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(listener_, 0) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    setenv("OLVEX_SHARED_DEVICES", (name_ + ":").c_str(), true);
    if (accepts) accepter_ = std::jthread([this] { Accept(); });
  }

  ~HostileServer() {
    Stop();
    unsetenv("OLVEX_SHARED_DEVICES");
  }

  // Ends every connection and the listening, which also lets go of a host that still waits.
  void Stop() {
    if (listener_ < 0) return;
    shutdown(listener_, SHUT_RDWR);
    if (accepter_.joinable()) accepter_.join();
    close(std::exchange(listener_, -1));
    const std::lock_guard lock(mutex_);
    connections_.clear();
  }

  const std::string& Name() const { return name_; }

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
    for (int answered = 0; ReadAll(socket, question); ++answered) {
      if (answered < goodAnswers_) {
        if (!WriteAll(socket, ByteWriter().U8(0).U32(0).Take())) return;  // done, with no data
        continue;
      }
      const std::uint32_t wanted = ByteReader(std::span(question).subspan(kQuestionLengthAt)).U32();
      switch (fault_) {
        case Fault::kSilent: break;
        case Fault::kTrickle: {
          const Bytes answer = ByteWriter().U8(0).U32(wanted).Take();
          Bytes all(answer);
          all.resize(answer.size() + wanted, 0x5A);
          for (const std::uint8_t byte : all) {
            if (!Pause(stop, 250ms) || !WriteAll(socket, Bytes{byte})) return;
          }
          break;
        }
        case Fault::kPartFrame: WriteAll(socket, Bytes{0, 0, 0}); break;
        case Fault::kLongList: WriteAll(socket, ByteWriter().U8(0).U32(512 << 10).Written()); break;
      }
      Pause(stop, 1h);
      return;
    }
  }

  const Fault fault_;
  const int goodAnswers_;
  const std::string name_ = "olvex-hostile-" + std::to_string(getpid());
  int listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::mutex mutex_;
  std::list<Connection> connections_;
  std::jthread accepter_;
};

// A device that the hostile server claims to have: the host opens it by location alone.
DeviceInfo Served() {
  return {.location = 0xF1234500,
          .settings = {{.endpoints = {{kIn, PipeType::kBulk, 512}, {kOut, PipeType::kBulk, 512}}}}};
}

struct Case {
  const char* what;
  Fault fault;
  int goodAnswers;                    // the open and the claim, for those that transfer
  std::chrono::milliseconds allowed;  // the caller's own bound, on the platform clock
  std::function<Status()> run;
  Status expected;
};

Status OpenAnd(const std::function<Transfer(Interface&)>& transfer) {
  Interface interface;
  const Status opened = interface.Open(Served(), Served().settings[0]);
  return opened == Status::kOk ? transfer(interface).status : opened;
}

class SharedDevicesTest : public testing::Test {
 protected:
  void SetUp() override { SetClockSpeed(kClockSpeed); }
  void TearDown() override { SetClockSpeed(1); }

  // Runs the case against its server, and gives the real time that it took. Once the caller's bound has passed, by
  // far more than a loaded machine needs, the server lets go, so that a host that would wait for ever fails here
  // instead of hanging.
  static std::chrono::steady_clock::duration Check(const Case& test, bool accepts = true) {
    HostileServer server(test.fault, test.goodAnswers, accepts);
    // A server that never accepts has a queue of one, which this fills.
    const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(server.Name(), length);
    if (!accepts) {
      EXPECT_EQ(connect(filler, reinterpret_cast<const sockaddr*>(&address), length), 0);
    }

    const auto started = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, test.run);
    const auto watch = RealDuration(test.allowed) + 2s;
    if (result.wait_for(watch) != std::future_status::ready) {
      ADD_FAILURE() << test.what << ": still waiting after " << std::chrono::duration<double>(watch).count() << " s";
      server.Stop();
    }
    EXPECT_EQ(result.get(), test.expected) << test.what;
    close(filler);
    return std::chrono::steady_clock::now() - started;
  }
};

Status List() {
  ListDevices();
  return Status::kOk;
}

TEST_F(SharedDevicesTest, EveryWaitForAServerEndsInTheCallersTime) {
  const std::vector<Case> cases{
      {"listing from a silent server", Fault::kSilent, 0, 5s, List, Status::kOk},
      {"opening on a silent server", Fault::kSilent, 0, 5s,
       [] { return Interface().Open(Served(), Served().settings[0]); }, Status::kNoDevice},
      {"claiming on a silent server", Fault::kSilent, 1, 5s,
       [] { return Interface().Open(Served(), Served().settings[0]); }, Status::kTimeout},
      {"a read that gets no answer", Fault::kSilent, 2, 30s,
       [] {
         return OpenAnd([](Interface& usb) {
           Bytes buffer(64);
           return usb.Read(kIn, buffer, 30s);
         });
       },
       Status::kTimeout},
      {"a read answered in a trickle", Fault::kTrickle, 2, 30s,
       [] {
         return OpenAnd([](Interface& usb) {
           Bytes buffer(64);
           return usb.Read(kIn, buffer, 30s);
         });
       },
       Status::kTimeout},
      {"a write that the server does not take", Fault::kSilent, 2, 30s,
       [] { return OpenAnd([](Interface& usb) { return usb.Write(kOut, Bytes(1 << 20), 30s); }); }, Status::kTimeout},
      {"a control request answered in part", Fault::kPartFrame, 2, 5s,
       [] {
         return OpenAnd([](Interface& usb) {
           Bytes data(18);
           return usb.Control({.requestType = 0x80, .request = 6, .value = 0x0100}, data, 5s);
         });
       },
       Status::kTimeout},
      {"a control request without a claim, answered in part", Fault::kPartFrame, 1, 5s,
       [] {
         Bytes data(18);
         return ControlEmulatedDevice(Served(), {.requestType = 0x80, .request = 6, .value = 0x0100}, data, 5s).status;
       },
       Status::kTimeout},
  };
  for (const Case& test : cases) Check(test);
}

// A list longer than any list is refused before anything more is read, or made room for.
TEST_F(SharedDevicesTest, AListTooLongIsRefusedAtOnce) {
  const auto took = Check({"a list too long", Fault::kLongList, 0, 5s, List, Status::kOk});
  EXPECT_LT(took, RealDuration(5s) / 2);
}

// A server that never accepts holds a connect back once its queue is full.
TEST_F(SharedDevicesTest, AConnectHeldBackEndsInTime) {
  Check({"a connect held back", Fault::kSilent, 0, 5s, List, Status::kOk}, false);
}

}  // namespace
}  // namespace platform::usb
