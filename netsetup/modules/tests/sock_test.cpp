// The shipped definitions over real UDP sockets, in a private network: a device on 127.0.0.1 and 127.0.0.2, port
// 3289, played by the test's own responder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/api/sock_module.h"
#include "tests/support/api/network.h"

namespace sock_test {

using Bytes = std::vector<std::uint8_t>;

int Bound(const char* address, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address, &at.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) throw std::runtime_error("bind");
  return fd;
}

Bytes Reply(const Bytes& request, std::uint16_t result, const Bytes& data) {
  Bytes reply(request.begin(), request.begin() + 14);
  reply[5] = static_cast<std::uint8_t>(reply[5] + 0x20);
  reply[10] = static_cast<std::uint8_t>(result >> 8);
  reply[11] = static_cast<std::uint8_t>(result);
  reply[12] = 0;
  reply[13] = static_cast<std::uint8_t>(data.size());
  reply.insert(reply.end(), data.begin(), data.end());
  return reply;
}

// The device, with its two addresses, on a thread of the test's own until it ends. It answers each request from the
// socket it came to, from another port of that address, or from its other address.
enum class AnswerFrom { kSame, kOtherPort, kOtherAddress, kNever };

class Responder {
 public:
  explicit Responder(AnswerFrom from)
      : sockets_{Bound("127.0.0.1", 3289), Bound("127.0.0.2", 3289)}, otherPort_(Bound("127.0.0.1", 3290)) {
    thread_ = std::thread([this, from] {
      while (!end_) {
        pollfd watched[2] = {{.fd = sockets_[0], .events = POLLIN, .revents = 0},
                             {.fd = sockets_[1], .events = POLLIN, .revents = 0}};
        if (poll(watched, 2, 20) <= 0) continue;
        const int at = (watched[0].revents & POLLIN) ? 0 : 1;
        Bytes request(512);
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const ssize_t n =
            recvfrom(sockets_[at], request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&peer), &length);
        if (n < 14) continue;
        request.resize(static_cast<std::size_t>(n));
        ++requests;
        ++toAddress[at];
        if (from == AnswerFrom::kNever) continue;
        const int function = request[8] << 8 | request[9];
        const Bytes reply = function == 0x0010
                                ? Reply(request, 0, {0x80, 0, 192, 0, 2, 9, 255, 255, 255, 0, 192, 0, 2, 1})
                            : function == 0x0008 ? Reply(request, 0, {0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0})
                            : function == 0x0020 ? Reply(request, 0, {3, 'o', 'n', 'e', 2, 'u', 'p'})
                                                 : Reply(request, 0xFF01, {});
        const int by = from == AnswerFrom::kSame        ? sockets_[at]
                       : from == AnswerFrom::kOtherPort ? otherPort_
                                                        : sockets_[1 - at];
        sendto(by, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), length);
      }
    });
  }
  ~Responder() {
    end_ = true;
    thread_.join();
    for (const int socket : {sockets_[0], sockets_[1], otherPort_}) close(socket);
  }
  std::atomic<int> requests = 0;
  std::atomic<int> toAddress[2] = {0, 0};

 private:
  int sockets_[2];
  int otherPort_;
  std::atomic<bool> end_ = false;
  std::thread thread_;
};

class Sockets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }
  void SetUp() override {
    config_.SetDefineFilePath(OVRES_PACKAGE);
    api_.Initialize(&config_, nullptr);
    api_.SetConst("timeout", "300", "OVMDOVPC", nullptr);
    target_ = api_.CreateTarget();
    target_->GetRootProperty()->PathToProperty("IPAddress", true)->Set("127.0.0.1");
  }
  void TearDown() override {
    target_->Destroy(false);
    api_.Terminate();
  }
  std::string Run(const char* list) {
    try {
      target_->ExecFunction("SingleSocketFunction_Unicast", list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    } catch (EOVException* error) {
      const std::string what(static_cast<const char*>(error->GetClassName()));
      error->Destroy();
      return what;
    }
    return "";
  }
  std::string Text(const char* path) {
    COVProperty* p = target_->GetRootProperty()->PathToProperty(path, false);
    return p ? std::string(p->ToString().View()) : "<none>";
  }

  COVCMApiConfig config_;
  COVCMApi api_;
  COVTarget* target_ = nullptr;
};

TEST_F(Sockets, AUnicastExchangeHearsTheDeviceFromWhereverItAnswers) {
  // Each reply is handed to the reader with its sender, which the record then holds: a device that answers from its
  // second address is asked there next.
  const struct {
    AnswerFrom from;
    const char* address;
    const char* port;
    bool followed;  // Some requests went to the second address.
  } cases[] = {{AnswerFrom::kSame, "127.0.0.1", "3289", false},
               {AnswerFrom::kOtherPort, "127.0.0.1", "3290", false},
               {AnswerFrom::kOtherAddress, "127.0.0.2", "3289", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + std::string(":") + c.port);
    target_->GetRootProperty()->PathToProperty("IPAddress", true)->Set("127.0.0.1");
    Responder responder(c.from);
    EXPECT_EQ(Run("GetListInfo_Unicast"), "");
    EXPECT_EQ(Text("OVPC.00_0010.IPAddress"), "192.0.2.9");
    EXPECT_EQ(Text("OVPC.00_0010.Gateway"), "192.0.2.1");
    EXPECT_EQ(Text("OVPC.00_0020.DeviceName"), "one");
    EXPECT_EQ(Text("IPAddress"), c.address);
    EXPECT_EQ(Text("Port"), c.port);
    EXPECT_EQ(responder.requests, 8);
    EXPECT_EQ(responder.toAddress[1] > 0, c.followed);
  }
}

TEST_F(Sockets, ASilentDeviceEndsTheListAfterItsTries) {
  Responder responder(AnswerFrom::kNever);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("GetListInfo_Unicast"), "EOVTimeoutException");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(responder.requests, 2);  // Two tries of the first function, which ends the list.
  EXPECT_GE(took, std::chrono::milliseconds(550));
  EXPECT_LT(took, std::chrono::seconds(5));

  // The module's own parameters reach it through the function's call.
  COVModuleParamCollection params;
  params.GetParam("OVMDOVPC.retry", true)->Set(std::int32_t{3});
  params.GetParam("OVMDOVPC.timeout", true)->Set(std::int32_t{100});
  try {
    target_->ExecFunction("SingleSocketFunction_Unicast", "GetListInfo_Unicast", nullptr, nullptr, nullptr, &params,
                          nullptr, nullptr);
    ADD_FAILURE() << "a silent device answered";
  } catch (EOVException* error) {
    EXPECT_EQ(error->GetClassName(), "EOVTimeoutException");
    error->Destroy();
  }
  EXPECT_EQ(responder.requests, 5);
}

std::size_t ThreadCount() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// A write and a read that hand the sockets of every interface to receive threads, while another thread closes the
// stream as a stop does: no thread may be left with a socket that the close deleted, and none may outlive the close.
TEST_F(Sockets, AReadAndACloseOnOtherThreadsShareNoDeletedSocket) {
  ASSERT_EQ(test::Run("ip addr add 127.0.0.7/8 dev lo && ip addr add 127.0.0.8/8 dev lo"), 0);
  api_.SetConst("timeout", "1", "OVMDSock", nullptr);
  std::thread([] {}).join();  // A sanitizer starts a thread of its own with the first one.
  const std::size_t threadsBefore = ThreadCount();
  COVModuleInstance* root = api_.getModuleController()->CreateModuleInstance(target_, "Probe", nullptr);
  ASSERT_NE(root, nullptr);
  COVModuleInstance* udp = root->GetAt("Probe.OVPC")->GetAt("Probe.OVPC.UDP");
  auto* sock = dynamic_cast<COVSock*>(udp->GetInstanceIF());
  ASSERT_NE(sock, nullptr);
  std::atomic<bool> reading{true};
  std::atomic<int> reads{0};
  std::atomic<int> writes{0};
  std::thread reader([&] {
    // Bounded in rounds and time; a fault shows within a small share of either.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int round = 0; round < 5000 && std::chrono::steady_clock::now() < until; ++round) {
      try {
        sock->Open(OPEN_MODE_READ);
        std::uint8_t buffer[64] = {'O', 'L', 'V', 'E', 'X', 'Q'};
        sock->Write(buffer, 14);
        ++writes;
        sock->Read(buffer, sizeof buffer);
        ++reads;
      } catch (EOVException* error) {
        error->Destroy();  // Closed under it, or nothing came: the next round opens again.
      }
    }
    reading = false;
  });
  int closes = 0;
  while (reading) {
    sock->Close();
    ++closes;
  }
  reader.join();
  EXPECT_GT(closes, 0);
  EXPECT_GT(writes, 0);
  sock->Close();
  EXPECT_EQ(ThreadCount(), threadsBefore);
  root->Destroy();
  EXPECT_EQ(test::Run("ip addr del 127.0.0.7/8 dev lo && ip addr del 127.0.0.8/8 dev lo"), 0);
}

}  // namespace sock_test

namespace sock_test {

// A target that tells which threads have reached its properties from inside a function.
class WatchedTarget : public COVTarget {
 public:
  using COVTarget::COVTarget;
  COVProperty* GetRootProperty() override {
    {
      std::lock_guard lock(mutex_);
      if (watching_) reached_.insert(std::this_thread::get_id());
    }
    return COVTarget::GetRootProperty();
  }
  void Watch() {
    std::lock_guard lock(mutex_);
    watching_ = true;
  }
  bool Reached(std::thread::id id) {
    std::lock_guard lock(mutex_);
    return reached_.contains(id);
  }
  // The calling thread counts as not yet inside until its next function reaches the properties.
  void Forget() {
    std::lock_guard lock(mutex_);
    reached_.erase(std::this_thread::get_id());
  }

 private:
  std::mutex mutex_;
  bool watching_ = false;
  std::set<std::thread::id> reached_;
};

// Real exchanges with the device on two threads, while a third stops their target over and over, and the target is
// then deleted while both are inside their function: every socket, instance and target that one thread lets go must
// be unused by the others.
TEST_F(Sockets, StopsAndADeletionMeetExchangesOnOtherThreads) {
  Responder responder(AnswerFrom::kSame);
  api_.SetConst("timeout", "50", "OVMDOVPC", nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  std::atomic<int> stopped{0};
  for (; rounds < 60 && std::chrono::steady_clock::now() < until; ++rounds) {
    auto* target = new WatchedTarget(&api_);
    target->GetRootProperty()->PathToProperty("IPAddress", true)->Set("127.0.0.1");
    target->Watch();
    std::atomic<bool> ended[2] = {false, false};
    // Set once a thread has begun its last function: only that one may meet the deletion, as a thread that called
    // again after it would call on a target that is gone.
    std::atomic<bool> last[2] = {false, false};
    auto exchange = [&](int which) {
      try {
        // Lists enough that the stops and the deletion come while they run.
        constexpr int kLists = 4;
        for (int list = 0; list < kLists; ++list) {
          if (list == kLists - 1) {
            target->Forget();
            last[which] = true;
          }
          target->ExecFunction("SingleSocketFunction_Unicast", "GetListInfo_Unicast", nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
        }
      } catch (EOVException* error) {
        ++stopped;
        error->Destroy();
      }
      ended[which] = true;
    };
    std::thread first(exchange, 0);
    std::thread second(exchange, 1);
    std::thread stopper([&] {
      for (int stop = 0; stop < rounds % 8; ++stop) {
        target->Stop();
        std::this_thread::yield();
      }
    });
    stopper.join();
    // Each thread is inside its last function, or has ended, before the target goes.
    const auto reached = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto inside = [&] {
      return (ended[0] || (last[0] && target->Reached(first.get_id()))) &&
             (ended[1] || (last[1] && target->Reached(second.get_id())));
    };
    while (!inside() && std::chrono::steady_clock::now() < reached) std::this_thread::yield();
    ASSERT_TRUE(inside());
    target->Destroy(false);
    first.join();
    second.join();
  }
  EXPECT_GT(rounds, 0);
  EXPECT_GT(stopped, 0);
  EXPECT_GT(responder.requests, 0);
}

}  // namespace sock_test
