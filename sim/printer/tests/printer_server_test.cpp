// The printer on TCP, in a network namespace of the test's own: length-framed requests and replies.
#include "sim/printer/api/printer_server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/core/api/descriptor.h"
#include "tests/support/api/network.h"

namespace {

using platform::Bytes;
using sim::PrinterFault;

class PrinterServerTest : public testing::Test {
 protected:
  // Runs before the first fixture object exists, so the server member binds its port inside the
  // private network.
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }

  platform::Descriptor Connect() const {
    platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to{AF_INET, htons(server.Port()), {inet_addr("127.0.0.1")}};
    EXPECT_EQ(connect(socket.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    return socket;
  }

  // The length counts the request alone: {'d', 'i', 0, 0} goes out as a length of 4 and then those
  // four bytes. MSG_NOSIGNAL makes a send to a closed connection fail here instead of ending the
  // test program with SIGPIPE.
  static void Send(const platform::Descriptor& socket, const Bytes& request) {
    const Bytes framed = platform::ByteWriter().U32(static_cast<std::uint32_t>(request.size())).Put(request).Take();
    ASSERT_EQ(send(socket.Get(), framed.data(), framed.size(), MSG_NOSIGNAL), ssize_t(framed.size()));
  }

  // All that arrives until the printer is quiet for 200 ms or hangs up; `closed` tells which.
  static Bytes Receive(const platform::Descriptor& socket, bool* closed = nullptr) {
    Bytes all;
    pollfd wait{socket.Get(), POLLIN, 0};
    // The 200 ms start again after each piece, so a reply that comes in several pieces is still
    // gathered whole.
    while (poll(&wait, 1, 200) == 1) {
      std::uint8_t buffer[8192];
      const ssize_t got = recv(socket.Get(), buffer, sizeof buffer, 0);
      if (got <= 0) {
        if (closed) *closed = true;
        return all;
      }
      all.insert(all.end(), buffer, buffer + got);
    }
    if (closed) *closed = false;
    return all;
  }

  // Accepts exactly one frame: bytes left over fail AtEnd, and a length greater than what follows
  // it fails Overran.
  static Bytes Unframed(const Bytes& bytes) {
    platform::ByteReader in(bytes);
    const platform::ByteSpan body = in.Take(in.U32());
    EXPECT_TRUE(in.AtEnd() && !in.Overran());
    return Bytes(body.begin(), body.end());
  }

  // The server is built on the printer, so the printer is declared first and destroyed last. Port
  // 0 lets the system pick a free port, which Connect asks the server for.
  sim::RemotePrinter printer;
  sim::PrinterServer server{printer, "127.0.0.1", 0};
};

TEST_F(PrinterServerTest, AnswersFramedRequestsOnOneConnection) {
  const platform::Descriptor socket = Connect();
  Send(socket, {'d', 'i', 0, 0});
  const Bytes id = Unframed(Receive(socket));
  EXPECT_EQ(platform::AsText(platform::ByteSpan(id).subspan(2)), printer.Record().deviceId);
  // Both requests go out before a reply is read, so the replies must come back in order and
  // separately framed.
  Send(socket, {'c', 'd', 1, 0, 0});
  Send(socket, {'s', 't', 1, 0, 1});
  const Bytes both = Receive(socket);
  const Bytes information = printer.Answer(Bytes{'c', 'd', 1, 0, 0}).reply;
  ASSERT_GT(both.size(), 4 + information.size());
  EXPECT_EQ(Unframed(Bytes(both.begin(), both.begin() + 4 + information.size())), information);
  EXPECT_EQ(platform::AsText(Unframed(Bytes(both.begin() + 4 + information.size(), both.end()))).substr(0, 10),
            "@BDC ST2\r\n");
}

TEST_F(PrinterServerTest, FaultsOnTheConnection) {
  bool closed = false;
  printer.SetFaults({.fault = PrinterFault::kSilent});
  platform::Descriptor socket = Connect();
  Send(socket, {'c', 'd', 1, 0, 0});
  EXPECT_TRUE(Receive(socket, &closed).empty());
  EXPECT_FALSE(closed);

  // Sent on the connection that kSilent left open; kUnplug closes it, which is why the next step
  // connects anew.
  printer.SetFaults({.fault = PrinterFault::kUnplug});
  Send(socket, {'c', 'd', 1, 0, 0});
  EXPECT_TRUE(Receive(socket, &closed).empty());
  EXPECT_TRUE(closed);

  // No request is sent here: a busy printer hangs up on the connection itself.
  printer.SetFaults({.fault = PrinterFault::kBusy});
  socket = Connect();
  EXPECT_TRUE(Receive(socket, &closed).empty());
  EXPECT_TRUE(closed);

  printer.SetFaults({});
  socket = Connect();
  Send(socket, {'v', 'i', 1, 0, 0});
  EXPECT_EQ(platform::AsText(Unframed(Receive(socket))), "vi:00:OVPF.1.05.A3;\f");
}

}  // namespace
