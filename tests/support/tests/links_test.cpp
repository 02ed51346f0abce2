// The wait for a link that was just set up. The kernel drops, without an error, what is sent over a link before its
// link watcher has taken it for running, and a loaded machine stretches that moment: tests that sent at once lost
// their first datagram now and then.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/core/api/descriptor.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kPort = 40123;
constexpr int kRounds = 5;

class Links : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    far_ = std::make_unique<test::SecondNetwork>();
  }
  static void TearDownTestSuite() { far_.reset(); }

  // A pair made anew: la here (198.51.100.1/24), lb over in the second namespace (198.51.100.2/24), both set up.
  static void MakePair(bool farEndUp = true) {
    const std::string there = "nsenter -t " + std::to_string(far_->Holder()) + " -n ";
    ASSERT_EQ(test::Run("ip link add la type veth peer name lb netns " + std::to_string(far_->Holder()) +
                        " && ip addr add 198.51.100.1/24 brd + dev la && " + there +
                        "ip addr add 198.51.100.2/24 brd + dev lb && ip link set la up" +
                        (farEndUp ? " && " + there + "ip link set lb up" : "")),
              0);
  }
  void TearDown() override { test::Run("ip link del la 2>/dev/null"); }

  static inline std::unique_ptr<test::SecondNetwork> far_;
};

// Each round a fresh pair, and one datagram to the subnet's broadcast address (no neighbour to resolve first) as soon
// as the wait returns; every one must arrive.
TEST_F(Links, ADatagramSentOverAFreshPairOnceBothEndsRunArrives) {
  platform::Descriptor receiver;
  far_->Inside([&] {
    receiver = platform::Descriptor(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in any{.sin_family = AF_INET, .sin_port = htons(kPort), .sin_addr = {htonl(INADDR_ANY)}};
    ASSERT_EQ(bind(receiver.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
  });
  ASSERT_TRUE(receiver);
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    MakePair();
    ASSERT_NO_THROW(test::AwaitLinks({"la"}));
    far_->Inside([] { test::AwaitLinks({"lb"}); });

    const platform::Descriptor sender(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int yes = 1;
    ASSERT_EQ(setsockopt(sender.Get(), SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes), 0);
    const sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(kPort), .sin_addr = {htonl(0xC6336400 | 255)}};
    const char byte = static_cast<char>(round);
    ASSERT_EQ(sendto(sender.Get(), &byte, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 1);

    // Long enough for a datagram on its way; one that was dropped never comes.
    pollfd ready{.fd = receiver.Get(), .events = POLLIN};
    char got = 0;
    const bool arrived = poll(&ready, 1, 2000) == 1 && recv(receiver.Get(), &got, 1, 0) == 1 && got == byte;
    if (!arrived) ++lost;
    ASSERT_EQ(test::Run("ip link del la"), 0);
  }
  EXPECT_EQ(lost, 0) << "of " << kRounds << " datagrams sent once the wait returned";
}

// A link that never runs makes the wait fail within its limit, naming it: one whose far end stays down, and one that
// is not there at all.
TEST_F(Links, TheWaitFailsForALinkThatDoesNotRun) {
  MakePair(/*farEndUp=*/false);
  for (const char* name : {"la", "nosuchlink"}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    try {
      test::AwaitLinks({"lo", name}, 300ms);
      ADD_FAILURE() << "the wait returned";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find(name), std::string::npos) << failure.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
}

}  // namespace
