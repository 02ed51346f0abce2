#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/base/api/thread.h"
#include "net/base/tests/helpers.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/base/api/socket.h"
#include "tests/support/api/waiting.h"

namespace {

using namespace std::chrono_literals;
using net::test::Thrown;

// Receives datagrams as the socket module's receive thread does: it goes on after a time-out and stops on anything
// else.
class Receiver : public COVThread {
 public:
  explicit Receiver(COVSocket& socket) : socket_(socket) {}

  std::vector<std::string> Received() {
    const std::scoped_lock lock(mutex_);
    return received_;
  }
  std::atomic<std::int32_t> stoppedBy = 0;  // the error code that ended it

 protected:
  void OnThread(void*) override {
    std::uint8_t buffer[1500];
    while (!IsRequestEnd()) {
      try {
        socket_.WaitRecv(20, "receiver");
        COVSocketAddress from;
        const std::int32_t count = socket_.RecvFrom(buffer, sizeof buffer, &from);
        const std::scoped_lock lock(mutex_);
        received_.emplace_back(reinterpret_cast<char*>(buffer), count);
      } catch (EOVTimeoutException* timeout) {
        timeout->Destroy();
      } catch (EOVCommunicationException* error) {
        stoppedBy = error->GetSystemErrorCode();
        error->Destroy();
        return;
      }
    }
  }

 private:
  COVSocket& socket_;
  std::mutex mutex_;
  std::vector<std::string> received_;
};

// A plain socket of the test's own, on loopback.
int PeerSocket(int type) { return socket(AF_INET, type | SOCK_CLOEXEC, 0); }

sockaddr_in Loopback(std::uint16_t port) {
  return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

std::uint16_t PortOf(const COVSocket& socket) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(socket.GetDescriptor(), reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.sin_port);
}

TEST(SocketTest, EmptyDatagramsDoNotEndTheReceiver) {
  COVSocket socket;
  socket.Open(OV_PROTOCOL_UDP, 65536, 0);
  COVSocketAddress local(OV_PROTOCOL_UDP, "127.0.0.1", 0);
  socket.Bind(&local);
  socket.Bind(nullptr);  // once only
  Receiver receiver(socket);
  receiver.Start(nullptr);

  const int peer = PeerSocket(SOCK_DGRAM);
  const sockaddr_in to = Loopback(PortOf(socket));
  for (const char* datagram : {"", "one", "", "", "two"}) {
    sendto(peer, datagram, std::strlen(datagram), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  EXPECT_TRUE(test::WaitFor([&] { return receiver.Received().size() >= 2; }));
  EXPECT_EQ(receiver.Received(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(receiver.IsStarted());

  // Closing the socket under a waiting receiver ends it with the closed socket's code.
  socket.Close();
  EXPECT_TRUE(test::WaitFor([&] { return !receiver.IsStarted(); }));
  EXPECT_EQ(receiver.stoppedBy, 9);
  receiver.End();
  close(peer);
}

TEST(SocketTest, AStopDuringAWaitEndsTheThread) {
  COVSocket socket;
  socket.Open(OV_PROTOCOL_UDP, 0, 0);
  socket.Bind(nullptr);
  Receiver receiver(socket);
  receiver.Start(nullptr);
  std::this_thread::sleep_for(30ms);
  const auto start = std::chrono::steady_clock::now();
  receiver.End();
  // A thread that missed the stop would wait on for as long as nothing comes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  socket.Close();
}

// Without a wait first, a receive blocks until data comes; a Close() from another thread wakes one that is still
// blocked, and it fails as a closed socket does.
TEST(SocketTest, ReceivesBlockUntilDataComesAndACloseWakesThem) {
  COVSocket socket;
  socket.Open(OV_PROTOCOL_UDP, 0, 0);
  socket.Bind(nullptr);
  const int peer = PeerSocket(SOCK_DGRAM);
  std::thread sender([&, to = Loopback(PortOf(socket))] {
    std::this_thread::sleep_for(100ms);
    sendto(peer, "late", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  });
  std::uint8_t buffer[16];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.RecvFrom(buffer, sizeof buffer, nullptr), 4);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
  sender.join();

  std::atomic<std::int32_t> code = 0;
  std::thread receiver([&] {
    if (const auto failure =
            Thrown<EOVCommunicationException>([&] { socket.RecvFrom(buffer, sizeof buffer, nullptr); }))
      code = failure->GetSystemErrorCode();
  });
  std::this_thread::sleep_for(50ms);
  socket.Close();  // returns only after the receive has let go of the descriptor
  receiver.join();
  EXPECT_EQ(code, 9);
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_EQ(
      Thrown<EOVCommunicationException>([&] { socket.RecvFrom(buffer, sizeof buffer, nullptr); })->GetSystemErrorCode(),
      9);

  // The wrapper can be opened again, and a stale wake-up does not end the next receive.
  socket.Open(OV_PROTOCOL_UDP, 0, 0);
  socket.Bind(nullptr);
  const sockaddr_in to = Loopback(PortOf(socket));
  sendto(peer, "again", 5, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  EXPECT_EQ(socket.RecvFrom(buffer, sizeof buffer, nullptr), 5);
  socket.Close();
  close(peer);
}

// Copies share the socket. A Close() of any of them ends the reads of all, waiting or blocked, with the closed
// socket's code, and lets the descriptor go only once none of them uses it: the next socket may get its number at
// once, and what arrives there is its own. Many rounds, so that the close falls before, into and after the waits.
TEST(SocketTest, ACloseEndsTheReadsOfEveryCopyAndNoneReadsTheNextSocket) {
  const int peer = PeerSocket(SOCK_DGRAM);
  const COVSocketAddress loopback(OV_PROTOCOL_UDP, "127.0.0.1", 0);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    COVSocket socket;
    socket.Open(OV_PROTOCOL_UDP, 0, 0);
    COVSocketAddress local = loopback;
    socket.Bind(&local);
    std::vector<COVSocket> copies(2, socket);

    std::atomic<int> strayReads = 0;
    std::atomic<std::size_t> ended = 0;
    std::vector<std::int32_t> endedBy(copies.size() + 1, 0);
    const auto read = [&](COVSocket& reader, bool waitFirst, std::int32_t& code) {
      const auto giveUp = std::chrono::steady_clock::now() + 5s;
      std::uint8_t buffer[64];
      while (std::chrono::steady_clock::now() < giveUp) {
        try {
          if (waitFirst) reader.WaitRecv(20, "copy");
          reader.RecvFrom(buffer, sizeof buffer, nullptr);
          ++strayReads;  // nobody sends to this socket
        } catch (EOVTimeoutException* timeout) {
          timeout->Destroy();
        } catch (EOVCommunicationException* failure) {
          code = failure->GetSystemErrorCode();
          failure->Destroy();
          break;
        }
      }
      ++ended;
    };
    std::vector<std::thread> readers;
    readers.emplace_back(read, std::ref(socket), false, std::ref(endedBy[0]));
    for (std::size_t i = 0; i < copies.size(); ++i) {
      readers.emplace_back(read, std::ref(copies[i]), i == 0, std::ref(endedBy[i + 1]));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(round % 4 * 500));
    (round % 2 ? copies[1] : socket).Close();

    COVSocket next;
    next.Open(OV_PROTOCOL_UDP, 0, 0);
    local = loopback;
    next.Bind(&local);
    const sockaddr_in to = Loopback(PortOf(next));
    sendto(peer, "next", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A read that nothing wakes would block for good, and its thread could be neither joined nor left behind.
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (ended < readers.size() && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    if (ended < readers.size()) {
      ADD_FAILURE() << "a read on the closed socket is still blocked";
      std::_Exit(1);
    }
    for (std::thread& reader : readers) reader.join();

    EXPECT_EQ(strayReads, 0);
    EXPECT_EQ(endedBy, std::vector<std::int32_t>(copies.size() + 1, 9));
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_FALSE(copies[0].IsOpen());
    ASSERT_TRUE(next.WaitRecv(1000, "next"));
    std::uint8_t buffer[8];
    EXPECT_EQ(next.RecvFrom(buffer, sizeof buffer, nullptr), 4);
    next.Close();
  }
  close(peer);
}

void Ignore(int) {}

TEST(SocketTest, WaitsGoOnAfterASignalAndRefuseWhatIsWrong) {
  COVSocket socket;
  EXPECT_EQ(Thrown<EOVCommunicationException>([&] { socket.WaitRecv(10, "closed"); })->GetSystemErrorCode(), 9);
  socket.Open(OV_PROTOCOL_UDP, 0, 0);
  socket.Bind(nullptr);
  EXPECT_EQ(Thrown<EOVCommunicationException>([&] { socket.WaitRecv(-1, "x"); })->GetSystemErrorCode(), EINVAL);
  EXPECT_TRUE(Thrown<EOVTimeoutException>([&] { socket.WaitRecv(0, "x"); }));

  struct sigaction action {};
  action.sa_handler = Ignore;  // without SA_RESTART, so that poll() is interrupted
  struct sigaction previous {};
  sigaction(SIGUSR1, &action, &previous);
  const pthread_t self = pthread_self();
  std::thread interrupter([self] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(20ms);
      pthread_kill(self, SIGUSR1);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Thrown<EOVTimeoutException>([&] { socket.WaitRecv(300, "x"); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 280ms);
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);

  COVSocket unknown;
  unknown.Open(static_cast<_OV_PROTOCOLS>(5), 0, 0);
  EXPECT_FALSE(unknown.IsOpen());
  EXPECT_TRUE(Thrown<EOVCommunicationException>([&] { unknown.Open(OV_PROTOCOL_IPX, 0, 0); }));
  socket.Close();
}

// The peer reads slowly from a small buffer: every byte must still go, and then it closes early.
TEST(SocketTest, SendsEverythingToASlowReaderAndFailsWhenItLeaves) {
  COVSocket listener;
  listener.Open(OV_PROTOCOL_TCP, 0, 0);
  COVSocketAddress local(OV_PROTOCOL_TCP, "127.0.0.1", 0);
  listener.Bind(&local);
  listener.Listen(1);

  constexpr std::size_t kBytes = 2 << 20;
  std::atomic<std::size_t> read = 0;
  std::thread peer([&, port = PortOf(listener)] {
    const int client = PeerSocket(SOCK_STREAM);
    const int small = 4096;
    setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const sockaddr_in to = Loopback(port);
    connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    char chunk[8192];
    while (read < kBytes) {
      const ssize_t count = recv(client, chunk, sizeof chunk, 0);
      if (count <= 0) break;
      read += static_cast<std::size_t>(count);
      if (read < 64 * 1024) std::this_thread::sleep_for(1ms);
    }
    send(client, "bye", 3, MSG_NOSIGNAL);
    close(client);  // before the other side is done
  });

  COVSocket connection = listener.Accept();
  const std::vector<std::uint8_t> data(kBytes, 0x5A);
  connection.Send(data.data(), static_cast<std::int32_t>(data.size()));
  peer.join();
  EXPECT_EQ(read, kBytes);

  std::uint8_t buffer[16];
  EXPECT_EQ(connection.Recv(buffer, sizeof buffer), 3);
  EXPECT_TRUE(Thrown<EOVOpenException>([&] { connection.Recv(buffer, sizeof buffer); }));
  // No signal ends the process: the send fails as an exception.
  std::unique_ptr<EOVException, net::Destroyer> failure;
  for (int i = 0; i < 100 && !failure; ++i) {
    failure = Thrown<EOVCommunicationException>([&] { connection.Send(data.data(), 65536); });
  }
  EXPECT_TRUE(failure);
  connection.Close();
  listener.Close();
}

TEST(SocketTest, OptionsAndAddresses) {
  COVSocket socket;
  socket.Open(OV_PROTOCOL_UDP, 1 << 16, 0);
  socket.SetBroadcast(4, true);
  socket.SetMulticast(2, "127.0.0.1");
  int value = 0;
  socklen_t length = sizeof value;
  getsockopt(socket.GetDescriptor(), SOL_SOCKET, SO_BROADCAST, &value, &length);
  EXPECT_EQ(value, 1);
  getsockopt(socket.GetDescriptor(), IPPROTO_IP, IP_MULTICAST_TTL, &value, &length);
  EXPECT_EQ(value, 2);
  getsockopt(socket.GetDescriptor(), SOL_SOCKET, SO_RCVBUF, &value, &length);
  EXPECT_GE(value, 1 << 16);
  const auto bad = Thrown<EOVCommunicationException>([&] { socket.SetMulticast(2, "10.255.255.254"); });
  ASSERT_TRUE(bad);  // no interface has that address
  EXPECT_STREQ(bad->GetAddress(), "10.255.255.254");

  COVSocket copy(socket);  // shares the descriptor, and closes nothing when it goes
  { const COVSocket gone(socket); }
  EXPECT_TRUE(socket.IsOpen());
  socket.Bind(nullptr);
  EXPECT_STREQ(socket.GetBindAddress().GetAddress(), "0.0.0.0");
  COVSocketAddress self(OV_PROTOCOL_UDP, "127.0.0.1", PortOf(socket));
  copy.SendTo(reinterpret_cast<const std::uint8_t*>("hi"), 2, &self);
  ASSERT_TRUE(socket.WaitRecv(1000, "self"));
  std::uint8_t buffer[4];
  COVSocketAddress from;
  EXPECT_EQ(socket.RecvFrom(buffer, sizeof buffer, &from), 2);
  EXPECT_STREQ(from.GetAddress(), "127.0.0.1");
  EXPECT_EQ(from.GetPort(), PortOf(socket));
  socket.Close();
}

TEST(SocketTest, ErrorNumbersAreThoseThatScriptsKnow) {
  EXPECT_EQ(COVSocket::ScriptErrorNumber(EHOSTUNREACH), 65);
  EXPECT_EQ(COVSocket::ScriptErrorNumber(ECONNREFUSED), 61);
  EXPECT_EQ(COVSocket::ScriptErrorNumber(EBADF), 9);

  COVSocket client;
  client.Open(OV_PROTOCOL_TCP, 0, 0);
  COVSocket listener;
  listener.Open(OV_PROTOCOL_TCP, 0, 0);
  listener.Bind(nullptr);
  const std::uint16_t port = PortOf(listener);
  listener.Close();  // nobody listens there now
  COVSocketAddress nobody(OV_PROTOCOL_TCP, "127.0.0.1", port);
  const auto refused = Thrown<EOVCommunicationException>([&] { client.Connect(&nobody); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->GetSystemErrorCode(), 61);
  EXPECT_STREQ(refused->GetAddress(), "127.0.0.1");
  client.Close();
}

// A listener that never accepts, with its one place in the queue taken: the system drops every further connection's
// first packet and retries it for minutes.
class FullListener {
 public:
  FullListener() {
    const sockaddr_in any = Loopback(0);
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 || listen(listener_, 0) != 0) return;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.sin_port);
    connect(queued_, reinterpret_cast<const sockaddr*>(&bound), sizeof bound);
  }
  ~FullListener() {
    close(queued_);
    close(listener_);
  }
  std::uint16_t port = 0;

 private:
  int listener_ = PeerSocket(SOCK_STREAM);
  int queued_ = PeerSocket(SOCK_STREAM);
};

TEST(SocketTest, AConnectEndsWithinItsTimeOrAtAClose) {
  FullListener peer;
  ASSERT_NE(peer.port, 0);
  COVSocketAddress stalled(OV_PROTOCOL_TCP, "127.0.0.1", peer.port);

  COVSocket client;
  client.Open(OV_PROTOCOL_TCP, 0, 0);
  auto began = std::chrono::steady_clock::now();
  const auto late = Thrown<EOVCommunicationException>([&] { client.Connect(&stalled, 300); });
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(late);
  EXPECT_EQ(late->GetSystemErrorCode(), 60);
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(Thrown<EOVCommunicationException>([&] { client.Connect(&stalled, -1); }));
  client.Close();

  // A close from another thread ends the wait at once, as it ends a receive.
  COVSocket waiting;
  waiting.Open(OV_PROTOCOL_TCP, 0, 0);
  COVSocket copy = waiting;
  std::thread closer([&] {
    std::this_thread::sleep_for(200ms);
    copy.Close();
  });
  began = std::chrono::steady_clock::now();
  const auto closed = Thrown<EOVCommunicationException>([&] { waiting.Connect(&stalled, 60000); });
  closer.join();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->GetSystemErrorCode(), 9);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);

  // A bound changes nothing for a listener that takes the connection, nor for one that refuses it.
  COVSocket listener;
  listener.Open(OV_PROTOCOL_TCP, 0, 0);
  listener.Bind(nullptr);
  listener.Listen(4);
  COVSocketAddress open(OV_PROTOCOL_TCP, "127.0.0.1", PortOf(listener));
  COVSocket accepted;
  accepted.Open(OV_PROTOCOL_TCP, 0, 0);
  accepted.Connect(&open, 5000);
  const std::uint8_t hello[] = {'h', 'i'};
  accepted.Send(hello, sizeof hello);
  COVSocket server = listener.Accept();
  std::uint8_t buffer[2] = {};
  EXPECT_EQ(server.Recv(buffer, sizeof buffer), 2);
  server.Close();
  accepted.Close();
  listener.Close();
  COVSocket refused;
  refused.Open(OV_PROTOCOL_TCP, 0, 0);
  const auto answer = Thrown<EOVCommunicationException>([&] { refused.Connect(&open, 5000); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->GetSystemErrorCode(), 61);
  refused.Close();
}

}  // namespace
