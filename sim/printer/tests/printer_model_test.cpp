// olvex-sim --model printer-d4 with --listen, seen from another program over TCP.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;
using platform::Bytes;

// One framed exchange on a new connection; empty when the printer is not there yet or says nothing.
Bytes Exchange(std::uint16_t port, const Bytes& request) {
  const platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in to{AF_INET, htons(port), {inet_addr("127.0.0.7")}};
  if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return {};
  const Bytes framed = platform::ByteWriter().U32(static_cast<std::uint32_t>(request.size())).Put(request).Take();
  send(socket.Get(), framed.data(), framed.size(), MSG_NOSIGNAL);
  Bytes reply;
  pollfd wait{socket.Get(), POLLIN, 0};
  while (poll(&wait, 1, 300) == 1) {
    std::uint8_t buffer[4096];
    const ssize_t got = recv(socket.Get(), buffer, sizeof buffer, 0);
    if (got <= 0) break;
    reply.insert(reply.end(), buffer, buffer + got);
  }
  return reply;
}

TEST(PrinterModel, AnswersOnTcpWithItsFaultForAnotherProgram) {
  test::EnterPrivateNetwork();
  const test::Peer simulator({(test::StageFolder() / "bin/olvex-sim").string(), "--model", "printer-d4", "--listen",
                              "127.0.0.7:9101", "--fault", "refuse-busy", "--", "sleep", "60"});
  Bytes reply;
  // Until the simulator listens, which under the thread checker on a busy machine took more than ten seconds.
  ASSERT_TRUE(test::WaitFor([&] { return !(reply = Exchange(9101, {'d', 'i', 0, 0})).empty(); }));
  EXPECT_THAT(std::string(platform::AsText(reply)), testing::HasSubstr("MDL:Sim Printer D4;"));
  const std::string refusal(
      "\x00\x00\x00\x0B"
      "cd:\x00:BUSY;\f",
      15);
  EXPECT_EQ(platform::AsText(Exchange(9101, {'c', 'd', 1, 0, 0})), refusal);
}

}  // namespace
