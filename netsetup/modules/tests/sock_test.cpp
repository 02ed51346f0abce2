// The shipped definitions over real UDP sockets, in a private network: a device on 127.0.0.1 port 3289 played by
// the test's own responder, and a stranger on 127.0.0.2 that answers first with other values.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"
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

// The device and the stranger, on a thread of the test's own until it ends.
class Responder {
 public:
  explicit Responder(bool silent) : device_(Bound("127.0.0.1", 3289)), stranger_(Bound("127.0.0.2", 0)) {
    thread_ = std::thread([this, silent] {
      while (!end_) {
        pollfd watched{.fd = device_, .events = POLLIN, .revents = 0};
        if (poll(&watched, 1, 20) <= 0) continue;
        Bytes request(512);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(device_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 14) continue;
        request.resize(static_cast<std::size_t>(n));
        ++requests;
        if (silent) continue;
        const bool tcpip = request[8] == 0 && request[9] == 0x10;
        if (tcpip) {
          const Bytes forged = Reply(request, 0, {0x80, 0, 10, 9, 9, 9, 255, 0, 0, 0, 10, 9, 9, 1});
          sendto(stranger_, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
        const int function = request[8] << 8 | request[9];
        const Bytes reply = tcpip ? Reply(request, 0, {0x80, 0, 192, 0, 2, 9, 255, 255, 255, 0, 192, 0, 2, 1})
                            : function == 0x0008 ? Reply(request, 0, {0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0})
                            : function == 0x0020 ? Reply(request, 0, {3, 'o', 'n', 'e', 2, 'u', 'p'})
                                                 : Reply(request, 0xFF01, {});
        sendto(device_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    });
  }
  ~Responder() {
    end_ = true;
    thread_.join();
    close(device_);
    close(stranger_);
  }
  std::atomic<int> requests = 0;

 private:
  int device_;
  int stranger_;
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

TEST_F(Sockets, AUnicastExchangeTakesOnlyTheAnswerOfTheHostWrittenTo) {
  Responder responder(false);
  EXPECT_EQ(Run("GetListInfo_Unicast"), "");
  EXPECT_EQ(Text("OVPC.00_0010.IPAddress"), "192.0.2.9");
  EXPECT_EQ(Text("OVPC.00_0010.Gateway"), "192.0.2.1");
  EXPECT_EQ(Text("IPAddress"), "127.0.0.1");  // The stranger's address is never published.
  EXPECT_EQ(Text("Port"), "3289");
  EXPECT_EQ(responder.requests, 8);
}

TEST_F(Sockets, ASilentDeviceEndsTheListAfterItsTries) {
  Responder responder(true);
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

}  // namespace sock_test
