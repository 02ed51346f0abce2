// Operators against peers on loopback and on a veth pair, every one inside namespaces the test made.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "net/packets/ports/port.h"
#include "net/packets/tests/library.h"
#include "net/packets/tests/network.h"
#include "sim/netdevice/api/net_device.h"
#include "tests/support/api/network.h"

namespace {

using namespace packets_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a callback was handed, collected for the test's thread.
struct Replies {
  struct Reply {
    std::string source;
    std::unique_ptr<const kvg::IKVPacket> packet;
    kvg::KVERR error;
  };

  static void Callback(std::string source, const kvg::IKVPacket* reply, kvg::KVERR error, void* user) {
    // The last notification of a cancelled exchange may come after its receiver is gone.
    if (error == kvg::KVERR_OPERATION_CANCELLED) return;
    auto* self = static_cast<Replies*>(user);
    const std::lock_guard guard(self->lock);
    self->list.push_back({std::move(source), std::unique_ptr<const kvg::IKVPacket>(reply), error});
  }

  std::size_t Count() {
    const std::lock_guard guard(lock);
    return list.size();
  }
  // How many senders answered.
  std::size_t Sources() {
    const std::lock_guard guard(lock);
    std::set<std::string> sources;
    for (const Reply& reply : list) sources.insert(reply.source);
    return sources.size();
  }

  std::mutex lock;
  std::vector<Reply> list;
};

class Exchange : public testing::Test {
 protected:
  void SetUp() override {
    test::EnterPrivateNetwork();
    StartLibrary();
    kvg::SetOption("RETRY", 0);
    kvg::SetOption("UDP:TIMEOUT", 2000);
  }

  void TearDown() override { kvg::Terminate(); }

  static std::unique_ptr<kvg::IKVPacketOperator, kvg::KVERR (*)(kvg::IKVPacketOperator*)> Open(
      const std::string& address, bool unicast = true) {
    kvg::IKVPacketOperator* op = nullptr;
    EXPECT_EQ(kvg::CreatePacketOperator(address, op, unicast), kvg::KVERR_SUCCESS) << address;
    return {op, kvg::DeletePacketOperator};
  }
};

TEST_F(Exchange, AskTheDeviceAndGetItsAnswer) {
  const sim::NetDeviceHost device;
  const auto op = Open("UDP:127.0.0.1:3289");
  ASSERT_EQ(op->SendPacket(*Make("OVPC.04-0000Q")), kvg::KVERR_SUCCESS);
  EXPECT_EQ(op->SendPacket(*Make("OVPC.04-0000Q")), kvg::KVERR_OPERATION_IN_OPERATION);
  const kvg::IKVPacket* reply = nullptr;
  ASSERT_EQ(op->RecvPacket(reply, 5000), kvg::KVERR_SUCCESS);
  const std::unique_ptr<const kvg::IKVPacket> owned(reply);
  ASSERT_TRUE(reply);
  EXPECT_EQ(Field(*reply, "MACAddress"), "\x02\x00\x4F\x4C\x56\x01"s);
  EXPECT_NE(Field(*reply, "DeviceID").find("MDL:Sim Scanner;"), std::string::npos);
  EXPECT_EQ(op->RecvPacket(reply, 0), kvg::KVERR_OPERATION_NO_OPERATION);
}

TEST_F(Exchange, ASilentDeviceTimesOutAfterEverySend) {
  sim::NetDeviceHost device;
  device.SetFaults({.silent = true});
  kvg::SetOption("RETRY", 2);
  kvg::SetOption("UDP:TIMEOUT", 200);
  const auto op = Open("UDP:127.0.0.1:3289");
  const auto start = Clock::now();
  ASSERT_EQ(op->SendPacket(*Make("OVPC.00-0010Q")), kvg::KVERR_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return device.Requests().size() == 3; }, 5s));
  // The last time-out is the entry's own result, not a success with nothing in it. The read waits for the entry, which
  // a loaded machine may queue late; an entry that never came would leave the operator busy below.
  const kvg::IKVPacket* reply = nullptr;
  EXPECT_EQ(op->RecvPacket(reply, static_cast<std::int32_t>(std::chrono::milliseconds(test::kPatience).count())),
            kvg::KVERR_TIMEOUT);
  EXPECT_EQ(reply, nullptr);
  EXPECT_GE(Clock::now() - start, 550ms);
  EXPECT_EQ(device.Requests().size(), 3u);
  EXPECT_EQ(op->SendPacket(*Make("OVPC.00-0010Q")), kvg::KVERR_SUCCESS);  // Idle again.
}

TEST_F(Exchange, ALateAnswerPairsWithTheRepeatedRequest) {
  // The first request's answer comes after its time-out, and must land within the repeat's: a busy machine delivers
  // it later still, so the repeat's wait leaves it most of a second, where 100 ms were seen to be too few.
  sim::NetDeviceHost device;
  device.SetFaults({.delay = 1200ms});
  kvg::SetOption("RETRY", 1);
  kvg::SetOption("UDP:TIMEOUT", 1000);
  const auto op = Open("UDP:127.0.0.1:3289");
  ASSERT_EQ(op->SendPacket(*Make("OVPC.00-0010Q")), kvg::KVERR_SUCCESS);
  const kvg::IKVPacket* reply = nullptr;
  EXPECT_EQ(op->RecvPacket(reply, 5000), kvg::KVERR_SUCCESS);
  delete reply;
}

TEST_F(Exchange, GarbageFromTheDeviceEndsADirectRequestWithItsCode) {
  sim::NetDeviceHost device;
  device.SetFaults({.garbage = true});
  const auto op = Open("UDP:127.0.0.1:3289");
  ASSERT_EQ(op->SendPacket(*Make("OVPC.00-0010Q")), kvg::KVERR_SUCCESS);
  const kvg::IKVPacket* reply = nullptr;
  EXPECT_EQ(op->RecvPacket(reply, 5000), kvg::KVERR_ERROR);
  EXPECT_EQ(reply, nullptr);
}

// A direct exchange is with one device: an answer from another host, though it would pair, is not taken.
TEST_F(Exchange, ADirectExchangeHearsOnlyItsDevice) {
  const auto bound = [](const char* address) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local{AF_INET, htons(3289), {inet_addr(address)}, {}};
    EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0) << address;
    const timeval wait{2, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return socket;
  };
  const int device = bound("127.0.0.1"), stranger = bound("127.0.0.2");
  const auto op = Open("UDP:127.0.0.1:3289");
  ASSERT_EQ(op->SendPacket(*Make("OVPC.04-0000Q")), kvg::KVERR_SUCCESS);

  char request[64];
  sockaddr_in client{};
  socklen_t size = sizeof client;
  const ssize_t length = recvfrom(device, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&client), &size);
  ASSERT_GT(length, 0);
  const platform::ByteSpan asked(reinterpret_cast<const std::uint8_t*>(request), static_cast<std::size_t>(length));
  sim::NetDevice other;
  other.mac[5] = 0x99;
  const auto send = [&](int from, const sim::NetDevice& who) {
    const platform::Bytes answer = sim::AnswerOvpc(who, asked).value();
    sendto(from, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&client), size);
  };
  send(stranger, other);
  std::this_thread::sleep_for(100ms);
  send(device, sim::NetDevice{});

  const kvg::IKVPacket* reply = nullptr;
  ASSERT_EQ(op->RecvPacket(reply, 3000), kvg::KVERR_SUCCESS);
  const std::unique_ptr<const kvg::IKVPacket> owned(reply);
  EXPECT_EQ(Field(*reply, "MACAddress"), "\x02\x00\x4F\x4C\x56\x01"s);
  close(device);
  close(stranger);
}

// Sends an unpaired but readable reply to whoever asked, every 40 ms, for two seconds.
class Chatterer {
 public:
  Chatterer() : socket_(socket(AF_INET, SOCK_DGRAM, 0)) {
    const sockaddr_in local{AF_INET, htons(3289), {htonl(INADDR_LOOPBACK)}, {}};
    bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Chatterer() {
    stop_ = true;
    thread_.join();
    close(socket_);
  }

 private:
  void Serve() {
    char buffer[64];
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    timeval wait{0, 100000};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (!stop_ && recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &size) < 0) {
    }
    const std::string unpaired = "OLVEXq\0\0\0\0\0\0\0\x36"s + std::string(54, '\0');  // Function 0, not 0x10.
    // Longer than any wait of the tests: a wait that each datagram prolonged would last its whole limit.
    for (int i = 0; i < 250 && !stop_; ++i) {
      sendto(socket_, unpaired.data(), unpaired.size(), 0, reinterpret_cast<const sockaddr*>(&peer), size);
      std::this_thread::sleep_for(40ms);
    }
  }

  int socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(Exchange, UnpairedDatagramsDoNotProlongTheWait) {
  const Chatterer peer;
  kvg::SetOption("UDP:TIMEOUT", 300);
  const auto op = Open("UDP:127.0.0.1:3289");
  const auto start = Clock::now();
  ASSERT_EQ(op->SendPacket(*Make("OVPC.00-0010Q")), kvg::KVERR_SUCCESS);
  const kvg::IKVPacket* reply = nullptr;
  EXPECT_EQ(op->RecvPacket(reply, 9000), kvg::KVERR_TIMEOUT);
  // The 300 ms of the time-out, which a loaded machine stretched to almost 2 s, and well under the 9 s that a
  // prolonged wait would take.
  EXPECT_LT(Clock::now() - start, 9000ms / 2);
}

// Takes queued entries until the operator has none, and gives their codes.
std::vector<kvg::KVERR> TakeAll(kvg::IKVPacketOperator& op) {
  std::vector<kvg::KVERR> codes;
  for (;;) {
    const kvg::IKVPacket* reply = nullptr;
    const kvg::KVERR code = op.RecvPacket(reply, 0);
    delete reply;
    if (code == kvg::KVERR_OPERATION_NO_OPERATION || code == kvg::KVERR_TIMEOUT || codes.size() > 100) return codes;
    codes.push_back(code);
  }
}

TEST_F(Exchange, CancelWakesAWaitingReceiver) {
  sim::NetDeviceHost device;
  device.SetFaults({.silent = true});
  const auto op = Open("UDP:127.0.0.1:3289");
  ASSERT_EQ(op->SendPacket(*Make("OVPC.00-0010Q")), kvg::KVERR_SUCCESS);
  const kvg::IKVPacket* early = nullptr;
  EXPECT_EQ(op->RecvPacket(early, 100), kvg::KVERR_TIMEOUT);  // Nothing yet, and the request goes on.
  EXPECT_EQ(op->SendPacket(*Make("OVPC.00-0010Q")), kvg::KVERR_OPERATION_IN_OPERATION);
  std::atomic<kvg::KVERR> result{kvg::KVERR_SUCCESS};
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    const kvg::IKVPacket* reply = nullptr;
    waiting = true;
    result = op->RecvPacket(reply, -1);
  });
  // A loaded machine may start the thread late: cancel only once it is about to wait.
  ASSERT_TRUE(WaitFor([&] { return waiting.load(); }, 5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(op->Cancel(), kvg::KVERR_SUCCESS);
  waiter.join();
  EXPECT_EQ(result, kvg::KVERR_OPERATION_CANCELLED);
  // The worker's end comes after the cancel, as one entry with nothing in it, within a polling step of the port.
  // The woken waiter may already have taken it; until it is taken, every read says cancelled; then the operator is
  // idle. Give the worker many polling steps before looking, so that its end cannot come after the last look.
  std::this_thread::sleep_for(500ms);
  std::vector<kvg::KVERR> codes;
  ASSERT_TRUE(WaitFor(
      [&] {
        const kvg::IKVPacket* reply = nullptr;
        const kvg::KVERR code = op->RecvPacket(reply, 0);
        EXPECT_EQ(reply, nullptr);
        if (code != kvg::KVERR_OPERATION_NO_OPERATION) codes.push_back(code);
        return code == kvg::KVERR_OPERATION_NO_OPERATION;
      },
      2s));
  EXPECT_LE(codes.size(), 1U);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kvg::KVERR_OPERATION_CANCELLED), std::ssize(codes));
  EXPECT_EQ(op->Cancel(), kvg::KVERR_OPERATION_NO_OPERATION);
}

TEST_F(Exchange, ACancelledRequestReportsOnlyItsEnd) {
  // The device answers late: what it sends after the cancel must not be handed out.
  sim::NetDeviceHost device;
  device.SetFaults({.delay = 150ms});
  const auto op = Open("UDP:127.0.0.1:3289");
  ASSERT_EQ(op->SendPacket(*Make("OVPC.00-0010Q")), kvg::KVERR_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return device.Requests().size() == 1; }));
  EXPECT_EQ(op->Cancel(), kvg::KVERR_SUCCESS);
  // The worker's end comes once it sees the cancel, which a loaded machine may delay; until then the operator is idle.
  std::vector<kvg::KVERR> codes;
  EXPECT_TRUE(WaitFor([&] { return !(codes = TakeAll(*op)).empty(); }));
  // Past the late answer, which must not follow the end.
  std::this_thread::sleep_for(400ms);
  for (const kvg::KVERR code : TakeAll(*op)) codes.push_back(code);
  EXPECT_EQ(codes, std::vector<kvg::KVERR>{kvg::KVERR_OPERATION_CANCELLED});
}

TEST_F(Exchange, ACallbackThatThrowsHoldsUpNothing) {
  const sim::NetDeviceHost device;
  const auto op = Open("UDP:127.0.0.1:3289");
  std::atomic<int> calls{0};
  const kvg::KV_REPLY_CALLBACK throwing = [](std::string, const kvg::IKVPacket* reply, kvg::KVERR error, void* user) {
    delete reply;
    if (error == kvg::KVERR_OPERATION_CANCELLED) return;
    ++*static_cast<std::atomic<int>*>(user);
    throw std::runtime_error("the caller's own failure");
  };
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(op->SendRecvPacketAsync(*Make("OVPC.00-0010Q"), throwing, -1, &calls), kvg::KVERR_SUCCESS) << round;
    EXPECT_TRUE(WaitFor([&] { return calls == round; }, 3s)) << round;
  }
}

TEST_F(Exchange, APortCutsLongDatagramsAndStopsForGood) {
  const int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
  socklen_t size = sizeof local;
  ASSERT_EQ(bind(peer, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
  ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr*>(&local), &size), 0);
  kvg::PortList ports;
  ASSERT_EQ(kvg::CKVPortCreator::Get().Create("UDP:127.0.0.1:" + std::to_string(ntohs(local.sin_port)), ports, true),
            kvg::KVERR_SUCCESS);
  ASSERT_EQ(ports.size(), 1u);
  kvg::IKVPort& port = *ports.front();
  std::uint32_t sent = 0;
  ASSERT_EQ(port.Send("hello", sent), kvg::KVERR_SUCCESS);
  EXPECT_EQ(sent, 5u);
  char buffer[16];
  sockaddr_in from{};
  size = sizeof from;
  ASSERT_EQ(recvfrom(peer, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size), 5);

  const std::string longer(2000, 'x');
  ASSERT_EQ(sendto(peer, longer.data(), longer.size(), 0, reinterpret_cast<const sockaddr*>(&from), size), 2000);
  std::string bytes, source;
  ASSERT_EQ(port.Receive(bytes, &source), kvg::KVERR_SUCCESS);
  EXPECT_EQ(bytes, std::string(1280, 'x'));
  EXPECT_EQ(source, "127.0.0.1:" + std::to_string(ntohs(local.sin_port)));

  port.SetTimeout(100);
  const auto start = Clock::now();
  EXPECT_EQ(port.Receive(bytes, nullptr), kvg::KVERR_TIMEOUT);
  EXPECT_GE(Clock::now() - start, 100ms);

  // A stopped port gives nothing more, even with a datagram waiting.
  ASSERT_EQ(sendto(peer, "late", 4, 0, reinterpret_cast<const sockaddr*>(&from), size), 4);
  std::this_thread::sleep_for(20ms);
  port.Stop();
  EXPECT_TRUE(port.IsStop());
  port.SetTimeout(1000);
  EXPECT_EQ(port.Receive(bytes, nullptr), kvg::KVERR_PORT_NODATA);
  close(peer);
}

TEST_F(Exchange, OperatorsRefuseWhatTheyCannotOpen) {
  kvg::IKVPacketOperator* op = nullptr;
  EXPECT_EQ(kvg::CreatePacketOperator("UDP:10.0.0.1", op, true), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(kvg::CreatePacketOperator("TCP:10.0.0.1:80", op, true), kvg::KVERR_INVALID_PARAM);
  // Only loopback here: a broadcast has no interface to leave on.
  EXPECT_EQ(kvg::CreatePacketOperator("UDP:255.255.255.255:3289", op, false), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(kvg::StartDiscovery("OVPC.00-0000P", nullptr, op, "UDP:255.255.255.255:3289", nullptr, nullptr),
            kvg::KVERR_PORT_OPEN);
  EXPECT_EQ(op, nullptr);
  EXPECT_EQ(kvg::DeletePacketOperator(nullptr), kvg::KVERR_INVALID_PARAM);
  // An operator of someone else's making is refused and left alone.
  struct Foreign final : kvg::IKVPacketOperator {
    kvg::KVERR SendPacket(const kvg::IKVPacket&) override { return kvg::KVERR_SUCCESS; }
    kvg::KVERR RecvPacket(const kvg::IKVPacket*&, std::int32_t) override { return kvg::KVERR_SUCCESS; }
    kvg::KVERR SendRecvPacketAsync(const kvg::IKVPacket&, kvg::KV_REPLY_CALLBACK, std::int32_t, void*) override {
      return kvg::KVERR_SUCCESS;
    }
    kvg::KVERR Cancel() override { return ++cancels, kvg::KVERR_SUCCESS; }
    int cancels = 0;
  } foreign;
  EXPECT_EQ(kvg::DeletePacketOperator(&foreign), kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(foreign.cancels, 0);
}

TEST_F(Exchange, TerminateEndsRunningExchangesFirst) {
  sim::NetDeviceHost device;
  device.SetFaults({.silent = true});
  kvg::SetOption("UDP:TIMEOUT", 9000);
  Replies replies;
  kvg::IKVPacketOperator* op = nullptr;
  ASSERT_EQ(kvg::CreatePacketOperator("UDP:127.0.0.1:3289", op, true), kvg::KVERR_SUCCESS);
  ASSERT_EQ(op->SendRecvPacketAsync(*Make("OVPC.00-0010Q"), Replies::Callback, -1, &replies), kvg::KVERR_SUCCESS);
  std::this_thread::sleep_for(100ms);
  const auto start = Clock::now();
  kvg::Terminate();
  // The worker was cancelled and waited for, not left to its nine-second time-out.
  EXPECT_LT(Clock::now() - start, 3000ms);
  EXPECT_EQ(replies.Count(), 0u);
  EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_UNINITIALIZED);
  StartLibrary();
  EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
}

// The callback may still hear of an exchange after its operator is gone; it must never hear of a deleted one's
// replies, and nothing may be touched after it is freed.
TEST_F(Exchange, OperatorsDeletedWhileLateRepliesArrive) {
  sim::NetDeviceHost device;
  device.SetFaults({.delay = 30ms, .garbage = true});
  kvg::SetOption("UDP:TIMEOUT", 300);
  for (int round = 0; round < 20; ++round) {
    auto replies = std::make_unique<Replies>();
    kvg::IKVPacketOperator* op = nullptr;
    ASSERT_EQ(kvg::CreatePacketOperator("UDP:127.0.0.1:3289", op, true), kvg::KVERR_SUCCESS);
    ASSERT_EQ(op->SendRecvPacketAsync(*Make("OVPC.04-0000Q"), Replies::Callback, -1, replies.get()),
              kvg::KVERR_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
    EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
    replies.reset();  // The callback must not reach it from here on.
  }
  // The same without a callback, cancelled first: the ends of the workers meet a queue that is being taken from
  // and then freed.
  for (int round = 0; round < 20; ++round) {
    kvg::IKVPacketOperator* op = nullptr;
    ASSERT_EQ(kvg::CreatePacketOperator("UDP:127.0.0.1:3289", op, true), kvg::KVERR_SUCCESS);
    ASSERT_EQ(op->SendPacket(*Make("OVPC.04-0000Q")), kvg::KVERR_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
    op->Cancel();
    const kvg::IKVPacket* reply = nullptr;
    op->RecvPacket(reply, round % 3 == 0 ? 60 : 0);
    delete reply;
    EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
  }
}

class Discovery : public Exchange {
 protected:
  void SetUp() override {
    Exchange::SetUp();
    network_ = std::make_unique<SecondNetwork>();
    kvg::SetOption("DISCOVER_RETRY_INTERVAL", 200);
    kvg::SetOption("DISCOVER_RETRY", 1);
  }

  void TearDown() override {
    Exchange::TearDown();
    host_.reset();
    network_.reset();
  }

  sim::NetDeviceHost& Device(std::vector<sim::NetDevice> devices = {sim::NetDevice{}}) {
    network_->Inside([&] { host_ = std::make_unique<sim::NetDeviceHost>(std::move(devices)); });
    return *host_;
  }

  // Runs a discovery for a while and gives what came back.
  // Listens for `length`, and then on until `enough` holds, for as long as a loaded machine may take to answer.
  static void Discover(const std::string& name, const std::string& address, Replies& replies,
                       std::chrono::milliseconds length = 800ms, const std::function<bool()>& enough = {}) {
    kvg::IKVPacketOperator* op = nullptr;
    ASSERT_EQ(kvg::StartDiscovery(name, Replies::Callback, op, address, &replies, nullptr), kvg::KVERR_SUCCESS);
    std::this_thread::sleep_for(length);
    if (enough) {
      EXPECT_TRUE(WaitFor(enough));
    }
    EXPECT_EQ(op->Cancel(), kvg::KVERR_SUCCESS);
    EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
  }

  std::unique_ptr<SecondNetwork> network_;
  std::unique_ptr<sim::NetDeviceHost> host_;
};

TEST_F(Discovery, TheBroadcastFindsTheDeviceOnTheOtherNetwork) {
  Device();
  Replies replies;
  Discover("OVPC.00-0000P", "UDP:255.255.255.255:3289", replies, 800ms, [&] { return replies.Count() >= 1; });
  ASSERT_GE(replies.Count(), 1u);
  for (const auto& reply : replies.list) {
    EXPECT_EQ(reply.error, kvg::KVERR_SUCCESS);
    EXPECT_EQ(reply.source, "192.0.2.2:3289");
  }
}

TEST_F(Discovery, EveryOneOfTwoHundredDevicesAnswers) {
  constexpr int kDevices = 200;
  std::string batch;
  for (int i = 0; i < kDevices; ++i) batch += "addr add 192.0.2." + std::to_string(10 + i) + "/24 dev vb\n";
  const std::string file = "/tmp/packets-batch-" + std::to_string(getpid());
  std::ofstream(file) << batch;
  ASSERT_EQ(packets_test::Run("nsenter -t " + std::to_string(network_->Holder()) + " -n ip -batch " + file), 0);
  std::remove(file.c_str());
  Device(sim::NumberedDevices(kDevices, "192.0.2.10"));
  Replies replies;
  Discover("OVPC.00-0000P", "UDP:255.255.255.255:3289", replies, 1500ms,
           [&] { return replies.Sources() >= static_cast<std::size_t>(kDevices); });
  std::set<std::string> sources;
  for (const auto& reply : replies.list) {
    EXPECT_EQ(reply.error, kvg::KVERR_SUCCESS);
    sources.insert(reply.source);
  }
  EXPECT_EQ(sources.size(), static_cast<std::size_t>(kDevices));
}

TEST_F(Discovery, GarbageOnTheNetworkDoesNotEndIt) {
  Device().SetFaults({.garbage = true});
  Replies replies;
  Discover("OVPC.00-0000P", "UDP:255.255.255.255:3289", replies, 800ms, [&] { return replies.Count() >= 1; });
  ASSERT_GE(replies.Count(), 1u);
  for (const auto& reply : replies.list) EXPECT_EQ(reply.error, kvg::KVERR_SUCCESS);
}

TEST_F(Discovery, SlpRepliesKeepTheirDeviceWithListsAndKeywords) {
  Device();
  for (const char* address : {"UDP:224.0.2.3:427", "UDP:[FF02::140]:427"}) {
    Replies replies;
    Discover("OlvexSLP.Probe", address, replies, 800ms, [&] { return replies.Count() >= 1; });
    ASSERT_GE(replies.Count(), 1u) << address;
    const auto& reply = replies.list.front();
    ASSERT_EQ(reply.error, kvg::KVERR_SUCCESS) << address;
    const std::string tag = "x-" + std::to_string(kvg::EnterpriseNumber()) + "-p-";
    EXPECT_EQ(Field(*reply.packet, tag + "nd:mac"), "02004F4C5601") << address;
    EXPECT_EQ(Field(*reply.packet, tag + "dev:1:pn"), "Sim Scanner") << address;
  }
}

TEST_F(Discovery, StoppedWhileALateNoisyDeviceAnswers) {
  Device().SetFaults({.delay = 40ms, .garbage = true});
  for (int round = 0; round < 10; ++round) {
    Replies replies;
    Discover("OVPC.00-0000P", "UDP:255.255.255.255:3289", replies, std::chrono::milliseconds(round * 15));
    for (const auto& reply : replies.list) EXPECT_EQ(reply.error, kvg::KVERR_SUCCESS);
  }
}

TEST_F(Discovery, WithoutACallbackEachPortQueuesItsEnd) {
  Device();
  kvg::IKVPacketOperator* op = nullptr;
  ASSERT_EQ(kvg::CreatePacketOperator("UDP:255.255.255.255:3289", op, false), kvg::KVERR_SUCCESS);
  ASSERT_EQ(op->SendRecvPacketAsync(*Make("OVPC.00-0000P"), nullptr, 200, nullptr), kvg::KVERR_SUCCESS);
  const kvg::IKVPacket* reply = nullptr;
  ASSERT_EQ(op->RecvPacket(reply, 2000), kvg::KVERR_SUCCESS);
  delete reply;
  EXPECT_EQ(op->Cancel(), kvg::KVERR_SUCCESS);
  // The port's end is queued with nothing in it, and nothing found before the cancel is handed out; the
  // cancelled exchange then has nothing more to give. Until the port has seen the cancel, which a loaded machine may
  // delay, the operator is idle.
  kvg::KVERR first = kvg::KVERR_OPERATION_NO_OPERATION;
  EXPECT_TRUE(WaitFor([&] {
    reply = nullptr;
    first = op->RecvPacket(reply, 0);
    return first != kvg::KVERR_OPERATION_NO_OPERATION;
  }));
  EXPECT_EQ(first, kvg::KVERR_OPERATION_CANCELLED);
  EXPECT_EQ(reply, nullptr);
  for (int i = 1; i < 3; ++i) {
    reply = nullptr;
    EXPECT_EQ(op->RecvPacket(reply, 0), kvg::KVERR_OPERATION_CANCELLED) << i;
    EXPECT_EQ(reply, nullptr);
  }
  EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
}

TEST_F(Discovery, SendsKeepTheirIntervalWhateverArrivesBetween) {
  // Each reply comes 500 ms after its request, inside the 600 ms between sends: the sends still go out at about 0,
  // 600 and 1200 ms, not 500 ms later each time (1100 and 2200 ms), and then only replies are awaited.
  sim::NetDeviceHost& device = Device();
  device.SetFaults({.delay = 500ms});
  kvg::SetOption("DISCOVER_RETRY_INTERVAL", 600);
  kvg::SetOption("DISCOVER_RETRY", 2);
  Replies replies;
  kvg::IKVPacketOperator* op = nullptr;
  const auto start = Clock::now();
  ASSERT_EQ(kvg::StartDiscovery("OVPC.00-0000P", Replies::Callback, op, "UDP:255.255.255.255:3289", &replies, nullptr),
            kvg::KVERR_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return device.Requests().size() == 3; }, 5s));
  const auto third = Clock::now() - start;
  EXPECT_GE(third, 1100ms);
  EXPECT_LT(third, 1700ms);  // halfway to the third send of a timer that each reply restarts
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(device.Requests().size(), 3u);
  // The third reply comes half a second after the third send; a loaded machine may take longer than the pause above.
  EXPECT_TRUE(WaitFor([&] { return replies.Count() >= 3; })) << replies.Count();
  EXPECT_EQ(op->Cancel(), kvg::KVERR_SUCCESS);
  EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
}

TEST_F(Discovery, APrefixGoesBeforeTheTagsOfAnSlpRequestOnly) {
  sim::NetDeviceHost& device = Device();
  const std::string prefix = "x-" + std::to_string(kvg::EnterpriseNumber()) + "-p-nd:ip:v4:addr,";
  const std::string tags = Field(*Make("OlvexSLP.Probe"), "tag-list");
  const std::string header = Bytes(*Make("OVPC.00-0000P"));
  const std::pair<const char*, const char*> starts[] = {{"OlvexSLP.Probe", "UDP:224.0.2.3:427"},
                                                        {"OVPC.00-0000P", "UDP:255.255.255.255:3289"}};
  for (const auto& [name, address] : starts) {
    const std::size_t before = device.Requests().size();
    Replies replies;
    kvg::IKVPacketOperator* op = nullptr;
    ASSERT_EQ(kvg::StartDiscovery(name, Replies::Callback, op, address, &replies, &prefix), kvg::KVERR_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return device.Requests().size() > before; })) << name;
    EXPECT_EQ(op->Cancel(), kvg::KVERR_SUCCESS);
    EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
    const platform::Bytes sent = device.Requests()[before];
    const Decoded request = Decode(std::string(sent.begin(), sent.end()));
    ASSERT_EQ(request.code, kvg::KVERR_SUCCESS) << name;
    if (name == "OlvexSLP.Probe"s) {
      EXPECT_EQ(Field(*request.packet, "tag-list"), prefix + tags);
    } else {
      EXPECT_EQ(Hex(std::string(sent.begin(), sent.end())), Hex(header));
    }
  }
  // What cannot start hands out nothing.
  kvg::IKVPacketOperator* op = nullptr;
  EXPECT_EQ(kvg::StartDiscovery("OVPC.NoSuch", Replies::Callback, op, "UDP:255.255.255.255:3289", nullptr, nullptr),
            kvg::KVERR_INVALID_PARAM);
  kvg::SetOption("DISCOVER_RETRY_INTERVAL", 0);
  EXPECT_EQ(kvg::StartDiscovery("OVPC.00-0000P", Replies::Callback, op, "UDP:255.255.255.255:3289", nullptr, nullptr),
            kvg::KVERR_INVALID_PARAM);
  EXPECT_EQ(op, nullptr);
}

TEST_F(Discovery, TheFamilySettingChoosesTheInterfaceAddresses) {
  // The veth end holds both an IPv4 and an IPv6 link-local address; "IPVER" keeps one family or both.
  const struct {
    std::int32_t families;
    kvg::KVERR broadcast, multicast6;
  } cases[] = {
      {0, kvg::KVERR_SUCCESS, kvg::KVERR_SUCCESS},
      {1, kvg::KVERR_SUCCESS, kvg::KVERR_INVALID_PARAM},
      {2, kvg::KVERR_INVALID_PARAM, kvg::KVERR_SUCCESS},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(kvg::SetOption("UDP:IPVER", c.families), kvg::KVERR_SUCCESS);
    std::int32_t read = -1;
    EXPECT_EQ(kvg::GetOption("UDP:IPVER", read), kvg::KVERR_SUCCESS);
    EXPECT_EQ(read, c.families);
    const std::pair<const char*, kvg::KVERR> addresses[] = {{"UDP:255.255.255.255:3289", c.broadcast},
                                                            {"UDP:[FF02::140]:427", c.multicast6}};
    for (const auto& [address, expected] : addresses) {
      kvg::IKVPacketOperator* op = nullptr;
      EXPECT_EQ(kvg::CreatePacketOperator(address, op, false), expected) << address << " IPVER " << c.families;
      if (op) {
        EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
      }
    }
  }
}

TEST_F(Discovery, AnInterfaceThatCannotOpenLeavesTheOthers) {
  // An address whose duplicate check failed (the peer holds it) cannot be bound; the working one still serves.
  ASSERT_EQ(
      packets_test::Run("nsenter -t " + std::to_string(network_->Holder()) + " -n ip addr add fe80::c/64 dev vb nodad"),
      0);
  ASSERT_EQ(packets_test::Run("ip addr add fe80::c/64 dev va"), 0);
  ASSERT_TRUE(WaitFor([] { return packets_test::Run("ip -6 addr show dev va | grep -q dadfailed") == 0; }, 5s));
  kvg::IKVPacketOperator* op = nullptr;
  ASSERT_EQ(kvg::CreatePacketOperator("UDP:[FF02::140]:427", op, false), kvg::KVERR_SUCCESS);
  EXPECT_EQ(kvg::DeletePacketOperator(op), kvg::KVERR_SUCCESS);
}

}  // namespace
