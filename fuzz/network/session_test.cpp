// The second protocol's packets framed by the client itself and carried by the NT byte pipe, against the simulated
// server: the same session as the driver bundle's, with and without extended images.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "fuzz/network/session.h"
#include "platform/core/api/descriptor.h"
#include "scan/driver/network/is_pipe.h"
#include "sim/network/api/server.h"

namespace {

// Runs a whole scan session over a real loopback TCP socket, with the client doing its own
// framing. Each case sets up a simulated scanner and server, connects a socket, and wraps it in
// pipe entries for the NetDevice that the IS client talks through. The entries are lambdas without
// captures, so they reach the socket through this variable, which must be set before the session
// starts. What the server recorded is then compared with the case.
int g_socket = -1;

PMDD::PipeEntries SocketPipe() {
  return {.init = [](RegInfo*) {},
          .abort = [] {},
          .open = [] { return true; },
          .close = [] {},
          .read =
              [](std::uint8_t* bytes, std::int32_t length) {
                // MSG_WAITALL blocks until the full length has arrived, so a split TCP segment
                // doesn't look like a failure; a connection closed early gives a short count and
                // false.
                return recv(g_socket, bytes, static_cast<std::size_t>(length), MSG_WAITALL) == length;
              },
          .write =
              [](const std::uint8_t* bytes, std::int32_t length) {
                // MSG_NOSIGNAL turns a write to a closed connection into false, where SIGPIPE
                // would end the test process.
                return send(g_socket, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL) == length;
              },
          .readStatus =
              [] {
                pollfd waiting{g_socket, POLLIN, 0};
                // A timeout of 0 makes this a peek that never waits: 1 if the socket has something
                // to report, 0 if it is idle or poll fails.
                return static_cast<std::uint8_t>(poll(&waiting, 1, 0) == 1);
              },
          .portDescription =
              [](PortDescription* port) {
                *port = {.interfaceType = 4};
                return true;
              },
          .lastError = [] { return std::int16_t{9}; }};
}

struct Case {
  std::uint8_t plan;
  bool extendedImages;
};

class IsOverThePipe : public testing::TestWithParam<Case> {};
INSTANTIATE_TEST_SUITE_P(Session, IsOverThePipe,
                         testing::Values(Case{8 | 1, true}, Case{8 | 1, false}, Case{8 | 1 | 2, true}, Case{8, true},
                                         Case{8 | 4, false}));

TEST_P(IsOverThePipe, ScansEveryPage) {
  sim::ScannerConfig config = sim::NetworkScannerConfig();
  const fuzz::NetPlan plan(GetParam().plan);
  config.level = plan.extended ? sim::Level::kFs : sim::Level::kEsc;
  sim::Scanner scanner(config);
  scanner.LoadFeeder(std::vector(4, sim::NoisePage(85, 300, 10)));
  scanner.PlaceOnGlass(sim::NoisePage(85, 300, 10));
  sim::ScanServer server(
      scanner,
      {.protocol = sim::NetProtocol::kIs, .address = "127.0.0.1", .extendedImages = GetParam().extendedImages});
  const platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{AF_INET, htons(server.Port()), {htonl(INADDR_LOOPBACK)}, {}};
  ASSERT_EQ(connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  g_socket = socket.Get();

  OwnedRegInfo reg;
  PMDD::NetDevice pipe(*reg.Get(), SocketPipe());
  EXPECT_EQ(fuzz::RunNetworkSession(plan, std::make_unique<PMDD::NetClientIS>(&pipe)), 2);
  const sim::ServerRecord record = server.Recorded();
  // The streamed front() is evaluated only when the check fails, so an empty list is never
  // dereferenced.
  EXPECT_TRUE(record.complaints.empty()) << record.complaints.front();
  EXPECT_EQ(record.jobsStarted, 1);
  EXPECT_EQ(record.clientTimeout, 300u);  // the session sets none, and gets the longest
  // Extended images need both sides: with the server's support off, even an extended plan must
  // record none.
  EXPECT_EQ(record.extendedImages > 0, GetParam().extendedImages && plan.extended);
}

}  // namespace
