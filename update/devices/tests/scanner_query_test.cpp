// Reading a scanner's firmware version over USB and over IS, from the simulated scanners, with every way the
// inquiry can go wrong. The IS cases run in a private network, where the scanner listens on 127.0.0.1:1865.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/usb/api/emulation.h"
#include "sim/network/api/server.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/devices/api/scanner_transport.h"
#include "update/devices/api/wxci2.h"

namespace update {
namespace {

using namespace std::chrono_literals;

struct FaultCase {
  const char* what;
  std::optional<sim::InquiryFault> fault;
  int replies;
  std::string factor;
  std::int16_t status;
  std::optional<std::string> version;
};

// What every road must give; the silent scanner differs by road and is added by each.
std::vector<FaultCase> CommonCases() {
  using enum sim::InquiryFault;
  return {
      {"current", std::nullopt, 0, "", kWxciOk, "3.10"},
      {"busy for three replies", kBusy, 3, "LOCK", kWxciOk, "3.10"},
      {"warming up for five replies", kWarmingUp, 5, "LOCK", kWxciOk, "3.10"},
      {"locked", kError, sim::Scanner::kForever, "LOCK", kWxciLocked, std::nullopt},
      {"an unlisted factor", kError, sim::Scanner::kForever, "ZZZZ", kWxciScannerError, std::nullopt},
      {"the wrong reply code", kWrongCode, sim::Scanner::kForever, "LOCK", kWxciWrongReply, std::nullopt},
      {"no version", kNoVersion, sim::Scanner::kForever, "LOCK", kWxciOk, std::nullopt},
      {"an oversized data block", kOversized, sim::Scanner::kForever, "LOCK", kWxciReadFailed, std::nullopt},
  };
}

void Prepare(sim::Scanner& scanner, const FaultCase& c) {
  scanner.SetInformation({.product = "Sim Office", .serial = "SIM0000042", .version = "3.10"});
  if (c.fault) scanner.FailInquiry(*c.fault, c.replies, c.factor);
}

// Runs `query` with a cancel flag that another thread raises soon after it began (or before, on a slow machine: it
// must end either way), and expects it to give up well before the wait that it was in would have run out.
void ExpectCancelEnds(const char* what, platform::Duration wait,
                      const std::function<bool(const std::atomic<bool>*)>& query) {
  std::atomic<bool> cancel{false};
  std::thread raiser([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  const platform::Duration start = platform::Now();
  EXPECT_FALSE(query(&cancel)) << what;
  EXPECT_LT(platform::Now() - start, wait) << what << ": ended by the cancel, not by its time-out";
  raiser.join();
}

TEST(UsbScannerQuery, EveryFaultHasItsStatusAndTheInterfaceIsLetGo) {
  std::vector<FaultCase> cases = CommonCases();
  // Over USB the half block is a short read.
  cases.push_back(
      {"silent mid-reply", sim::InquiryFault::kSilence, sim::Scanner::kForever, "", kWxciReadFailed, std::nullopt});
  sim::PluggedScanner scanner;
  for (const FaultCase& c : cases) {
    Prepare(scanner, c);
    std::int16_t status = -1;
    EXPECT_EQ(UsbScannerFirmwareVersion(scanner.Info().location, &status), c.version) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    scanner.FailInquiry(sim::InquiryFault::kBusy, 0);
    // The interface was released: the next reader can claim it.
    USBInterface next;
    EXPECT_EQ(next.OpenWithLocationID(scanner.Info().location), kTransportOk) << c.what;
    next.Close();
  }
}

// The quit of the programs that ask scanners waits for them only so long: a cancel ends a scanner that stays busy, and
// a transfer to one that says nothing, at once.
TEST(UsbScannerQuery, ACancelEndsTheInquiryOfAStalledScanner) {
  sim::PluggedScanner scanner;
  Prepare(scanner, {"busy for ever", sim::InquiryFault::kBusy, sim::Scanner::kForever, "", kWxciOk, std::nullopt});
  const std::uint32_t location = scanner.Info().location;
  ExpectCancelEnds("busy for ever", WXCI2Scanner::kMostRetrying, [&](const std::atomic<bool>* cancel) {
    std::int16_t status = kWxciOk;
    const bool read = UsbScannerFirmwareVersion(location, &status, cancel).has_value();
    EXPECT_NE(status, kWxciOk);
    return read;
  });
  ExpectCancelEnds("a read of a scanner that has nothing to say", 300s, [&](const std::atomic<bool>* cancel) {
    USBInterface transport;
    transport.SetCancel(cancel);
    EXPECT_EQ(transport.OpenWithLocationID(location), kTransportOk);
    std::uint8_t reply[64];
    return transport.Read(reply) == kTransportOk;
  });
  // The interface was let go, and a query without a cancel reads the scanner as before.
  scanner.FailInquiry(sim::InquiryFault::kBusy, 0);
  EXPECT_EQ(UsbScannerFirmwareVersion(location), "3.10");
}

// A cancel or a quit can come between a request and the read of its reply. The next inquiry is not given that reply
// for its own: the scanner forgets it when its host lets go.
TEST(UsbScannerQuery, AReplyThatItsHostLeftUnreadIsNotTheNextInquirys) {
  sim::PluggedScanner scanner;
  Prepare(scanner, CommonCases().front());
  const std::uint32_t location = scanner.Info().location;
  {
    USBInterface transport;
    ASSERT_EQ(transport.OpenWithLocationID(location), kTransportOk);
    const std::uint8_t inquiry[] = {0x1C, 'Y'};
    std::uint8_t ack[1];
    ASSERT_EQ(transport.Write(inquiry), kTransportOk);
    ASSERT_EQ(transport.Read(ack), kTransportOk);
    WXCI2DataConstructor request;
    request.AppendFourCharString("INFO");
    request.AppendHex(0);
    ASSERT_EQ(transport.Write(request.Data()), kTransportOk);
  }
  std::int16_t status = -1;
  EXPECT_EQ(UsbScannerFirmwareVersion(location, &status), "3.10");
  EXPECT_EQ(status, kWxciOk);
}

TEST(UsbScannerQuery, DevicesAreFoundAndOpenedByTheirRegistryProperties) {
  sim::PluggedScanner scanner;
  const platform::usb::DeviceInfo info = scanner.Info();
  platform::PropertyList byProduct{platform::PropertyList::Dictionary{}};
  byProduct.Set("idProduct", platform::PropertyList{std::int64_t{info.product}});
  byProduct.Set("idVendor", platform::PropertyList{std::int64_t{info.vendor}});
  const auto found = USBInterface::DevicesMatchProperty(byProduct);
  ASSERT_EQ(found.size(), 1u);
  const auto* location = found[0].Find<std::int64_t>("locationID");
  ASSERT_TRUE(location);
  EXPECT_EQ(*location, info.location);
  USBInterface transport;
  ASSERT_EQ(transport.OpenWithProperty(byProduct), kTransportOk);
  EXPECT_EQ(transport.LocationID(), info.location);
  transport.Close();

  // A property that no device has matches none; an empty set matches every device.
  platform::PropertyList other = byProduct;
  other.Set("idProduct", platform::PropertyList{std::int64_t{info.product} + 1});
  EXPECT_TRUE(USBInterface::DevicesMatchProperty(other).empty());
  EXPECT_EQ(transport.OpenWithProperty(other), kUsbNoDevice);
  EXPECT_FALSE(
      USBInterface::DevicesMatchProperty(platform::PropertyList{platform::PropertyList::Dictionary{}}).empty());
}

TEST(UsbScannerQuery, AGoneScannerCannotBeOpened) {
  std::uint32_t location = 0;
  {
    sim::PluggedScanner scanner;
    location = scanner.Info().location;
    scanner.Unplug();
    std::int16_t status = 0;
    EXPECT_FALSE(UsbScannerFirmwareVersion(location, &status));
    EXPECT_NE(status, kWxciOk);
  }
  std::int16_t status = 0;
  EXPECT_FALSE(UsbScannerFirmwareVersion(location, &status));
  EXPECT_EQ(status, kUsbNoDevice);
}

// Gone between the open and the inquiry: the transfers fail, no version is made up, and once it is back it is read.
TEST(UsbScannerQuery, AScannerUnpluggedInTheInquiryGivesNoVersion) {
  sim::PluggedScanner scanner;
  Prepare(scanner, CommonCases().front());
  USBInterface transport;
  ASSERT_EQ(transport.OpenWithLocationID(scanner.Info().location), kTransportOk);
  WXCI2Scanner client(transport);
  scanner.Unplug();
  EXPECT_EQ(client.Open(), kWxciNoSequence) << "FS Y found no one, so no inquiry was begun";
  EXPECT_FALSE(client.Version());
  EXPECT_EQ(client.Close(), kWxciOk);
  transport.Close();
  scanner.Replug();
  std::int16_t status = -1;
  EXPECT_EQ(UsbScannerFirmwareVersion(scanner.Info().location, &status), "3.10");
  EXPECT_EQ(status, kWxciOk);
}

// Reads the version of the one maker's scanner that is listed in no configuration: the transport sets its first.
void ReadAScannerInNoConfiguration() {
  const auto unconfigured = platform::usb::FindDevice([](const platform::usb::DeviceInfo& device) {
    return device.vendor == platform::usb::MakerVendorId() && device.settings.empty();
  });
  ASSERT_TRUE(unconfigured) << "the scanner is listed in no configuration";
  std::int16_t status = -1;
  EXPECT_EQ(UsbScannerFirmwareVersion(unconfigured->location, &status), "3.10");
  EXPECT_EQ(status, kWxciOk);
  const auto configured = platform::usb::FindDevice(
      [&](const platform::usb::DeviceInfo& device) { return device.location == unconfigured->location; });
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->settings.size(), 1u);
  // A configured device is opened at once, without a second setting.
  USBInterface again;
  EXPECT_EQ(again.OpenWithLocationID(unconfigured->location), kTransportOk);
}

TEST(UsbScannerQuery, AScannerInNoConfigurationIsConfiguredOnceAndRead) {
  if (std::getenv("SCANNER_QUERY_PEER")) return ReadAScannerInNoConfiguration();
  const FaultCase current = CommonCases().front();
  {
    sim::PluggedScanner scanner({.startsUnconfigured = true});
    Prepare(scanner, current);
    ReadAScannerInNoConfiguration();
  }
  // The same through another process, where the device is shared.
  const platform::usb::SharedDevices shared;
  sim::PluggedScanner scanner({.startsUnconfigured = true});
  Prepare(scanner, current);
  const std::string command = "SCANNER_QUERY_PEER=1 exec /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=UsbScannerQuery.AScannerInNoConfigurationIsConfiguredOnceAndRead";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

class IsScannerQuery : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    // The scanner that falls silent is given up after the transport's 300 s, which this makes 3 s.
    platform::SetClockSpeed(100);
  }
};

TEST_F(IsScannerQuery, EveryFaultHasItsStatusAndTheJobIsEnded) {
  std::vector<FaultCase> cases = CommonCases();
  cases.push_back(
      {"silent mid-reply", sim::InquiryFault::kSilence, sim::Scanner::kForever, "", kWxciReadFailed, std::nullopt});
  // The server gives the scanner to one connection at a time: a read behind the silent one gets it only when the
  // silent connection was closed.
  cases.push_back(CommonCases().front());
  sim::Scanner scanner;
  sim::ScanServer server(scanner, {.protocol = sim::NetProtocol::kIs, .address = "127.0.0.1", .port = kIsPort});
  int jobs = 0;
  for (const FaultCase& c : cases) {
    Prepare(scanner, c);
    std::int16_t status = -1;
    const platform::Duration start = platform::Now();
    EXPECT_EQ(IsScannerFirmwareVersion("127.0.0.1", &status), c.version) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
    if (c.fault == sim::InquiryFault::kSilence) {
      EXPECT_GE(platform::Now() - start, 300s) << "after the time-out";
    }
    scanner.FailInquiry(sim::InquiryFault::kBusy, 0);
    ++jobs;
    // The connection ends with the job unless the reply was cut off, when there is no one left to end it with.
    ASSERT_TRUE(test::WaitFor([&] { return server.Recorded().jobsStarted == jobs; })) << c.what;
    if (c.fault != sim::InquiryFault::kSilence) {
      EXPECT_TRUE(test::WaitFor([&] { return server.Recorded().jobsEnded == jobs; })) << c.what;
    }
  }
  EXPECT_TRUE(server.Recorded().complaints.empty());
  // Each run was given the scanner in turn, which the server grants only to one connection at a time.
  EXPECT_EQ(server.Recorded().connections, jobs);
  EXPECT_EQ(server.Recorded().clientTimeout, 300u);
}

TEST_F(IsScannerQuery, ACancelEndsTheInquiryOfAStalledScanner) {
  sim::Scanner scanner;
  sim::ScanServer server(scanner, {.protocol = sim::NetProtocol::kIs, .address = "127.0.0.1", .port = kIsPort});
  // At the real pace, so that a wait that ignored the cancel would plainly outlast it.
  platform::SetClockSpeed(1);
  const FaultCase cases[] = {
      {"busy for ever", sim::InquiryFault::kBusy, sim::Scanner::kForever, "", kWxciOk, std::nullopt},
      {"silent mid-reply", sim::InquiryFault::kSilence, sim::Scanner::kForever, "", kWxciOk, std::nullopt},
  };
  int jobs = 0;
  for (const FaultCase& c : cases) {
    Prepare(scanner, c);
    ExpectCancelEnds(c.what, c.fault == sim::InquiryFault::kBusy ? WXCI2Scanner::kMostRetrying : 300s,
                     [&](const std::atomic<bool>* cancel) {
                       std::int16_t status = kWxciOk;
                       const bool read = IsScannerFirmwareVersion("127.0.0.1", &status, cancel).has_value();
                       EXPECT_NE(status, kWxciOk);
                       return read;
                     });
    ++jobs;
    ASSERT_TRUE(test::WaitFor([&] { return server.Recorded().jobsStarted == jobs; })) << c.what;
  }
  platform::SetClockSpeed(100);
  // The connection was let go: the next reader is given the scanner.
  scanner.FailInquiry(sim::InquiryFault::kBusy, 0);
  EXPECT_EQ(IsScannerFirmwareVersion("127.0.0.1"), "3.10");
}

// Where the tests' own peers wait for the client: the IS port of the loopback address.
class IsListener {
 public:
  IsListener() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(kIsPort), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(socket_, 1) != 0) {
      close(socket_);
      throw std::runtime_error("cannot listen on 1865");
    }
  }
  IsListener(const IsListener&) = delete;
  IsListener& operator=(const IsListener&) = delete;
  ~IsListener() { close(socket_); }
  // The client, or -1 once Stop was called.
  int Accept() { return accept(socket_, nullptr, nullptr); }
  // Ends a wait in Accept.
  void Stop() { shutdown(socket_, SHUT_RDWR); }

 private:
  int socket_ = -1;
};

// A peer that greets with the header given and then reads until the client goes.
class FakeIsPeer {
 public:
  explicit FakeIsPeer(platform::Bytes greeting) {
    thread_ = std::thread([this, greeting = std::move(greeting)] {
      const int client = listener_.Accept();
      if (client < 0) return;
      (void)!write(client, greeting.data(), greeting.size());
      char sink[256];
      while (read(client, sink, sizeof sink) > 0) {
      }
      closed_ = true;
      close(client);
    });
  }
  ~FakeIsPeer() {
    listener_.Stop();
    thread_.join();
  }
  bool Closed() const { return closed_; }

 private:
  IsListener listener_;
  std::atomic<bool> closed_{false};
  std::thread thread_;
};

TEST_F(IsScannerQuery, AnOversizedOrForeignPacketEndsTheConnectionAtOnce) {
  struct Case {
    const char* what;
    platform::Bytes greeting;
  };
  const Case cases[] = {
      {"a greeting of 2 MB", {'I', 'S', 0x80, 0, 0x10, 12, 0x00, 0x20, 0x00, 0x00, 0, 0}},
      {"a greeting of 4 GB", {'I', 'S', 0x80, 0, 0x10, 12, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
      {"a foreign header", {'N', 'T', 0x80, 0, 0x10, 12, 0, 0, 0, 0, 0, 0}},
      {"no greeting", {'I', 'S', 0xA1, 0, 0x10, 12, 0, 0, 0, 0, 0, 0}},
  };
  // A tenth of the test speed: a transport that waited for the 300 s of its time-out would take 30 real seconds,
  // and the bound below leaves ten for the refusal.
  platform::SetClockSpeed(10);
  for (const Case& c : cases) {
    const FakeIsPeer peer(c.greeting);
    ISInterface transport;
    const platform::Duration start = platform::Now();
    EXPECT_EQ(transport.OpenWithAddress("127.0.0.1"), kNetworkFailure) << c.what;
    EXPECT_LT(platform::Now() - start, 100s) << c.what << ": refused without waiting";
    EXPECT_TRUE(test::WaitFor([&] { return peer.Closed(); })) << c.what;
  }
  platform::SetClockSpeed(100);
}

// A scanner that greets and starts the job as it should, and then answers a read with an event of no meaning every
// 100 s, each well inside the time-out of a packet's read, until it has sent forty or the client has gone.
class TricklingIsPeer {
 public:
  TricklingIsPeer() {
    thread_ = std::thread([this] { Serve(); });
  }
  ~TricklingIsPeer() {
    listener_.Stop();
    thread_.join();
  }
  int Sent() const { return sent_; }

 private:
  static platform::Bytes Packet(std::uint8_t type, platform::Bytes payload) {
    platform::Bytes packet{'I', 'S', type, 0, 0, 12, 0, 0, 0, static_cast<std::uint8_t>(payload.size()), 0, 0};
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
  }
  static bool Take(int client, std::size_t count) {
    std::uint8_t sink[64];
    for (std::size_t got = 0; got < count;) {
      const ssize_t n = read(client, sink, std::min(sizeof sink, count - got));
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  static bool Give(int client, const platform::Bytes& bytes) {
    return send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  void Serve() {
    const int client = listener_.Accept();
    if (client < 0) return;
    // The greeting asks for no user information, so the start of the job is a bare header; a read asks with 8 bytes.
    if (Give(client, Packet(0x80, {})) && Take(client, 12) && Give(client, Packet(0xA1, {})) && Take(client, 20)) {
      for (; sent_ < 40; ++sent_) {
        platform::SleepFor(std::chrono::seconds(100));
        if (!Give(client, Packet(0x90, {0x00}))) break;
      }
    }
    close(client);
  }

  IsListener listener_;
  std::atomic<int> sent_{0};
  std::thread thread_;
};

TEST_F(IsScannerQuery, AReadEndsAtTheTimeOutHoweverThePacketsAreSpaced) {
  const TricklingIsPeer peer;
  ISInterface transport;
  ASSERT_EQ(transport.OpenWithAddress("127.0.0.1"), kTransportOk);
  std::uint8_t byte = 0;
  const platform::Duration start = platform::Now();
  EXPECT_EQ(transport.Read({&byte, 1}), kNetworkFailure);
  const platform::Duration spent = platform::Now() - start;
  EXPECT_GE(spent, std::chrono::seconds(transport.Timeout()));
  EXPECT_LT(spent, std::chrono::seconds(transport.Timeout()) + 100s);
  EXPECT_GE(peer.Sent(), 2) << "the events came, and each in time for its own read";
  transport.Close();
}

TEST_F(IsScannerQuery, TheSimulatorProgramAnswersTooAndNobodyListeningIsAFailure) {
  std::int16_t status = 0;
  EXPECT_FALSE(IsScannerFirmwareVersion("127.0.0.1", &status));
  EXPECT_EQ(status, kNetworkFailure);
  const test::Peer scanner({(test::StageFolder() / "bin/olvex-sim").native(), "--model", "network-is", "--listen",
                            "127.0.0.1:1865", "--firmware", "2.05", "--", "sleep", "60"},
                           {}, test::Home() / "sim.txt");
  std::optional<std::string> version;
  // Until the simulator listens, which under the thread checker on a busy machine took more than ten seconds.
  ASSERT_TRUE(test::WaitFor([&] { return (version = IsScannerFirmwareVersion("127.0.0.1", &status)).has_value(); }))
      << status;
  EXPECT_EQ(version, "2.05");

  // Through a resolved network service: its host by name; a service without a host or port has no streams.
  ISInterface transport;
  EXPECT_EQ(transport.OpenWithNetService({.name = "Sim Nexthop IS", .host = "localhost", .port = kIsPort}),
            kTransportOk);
  transport.Close();
  EXPECT_EQ(transport.OpenWithNetService({.name = "Sim Nexthop IS"}), kNetworkFailure);
  EXPECT_EQ(transport.OpenWithNetService({.name = "nowhere", .host = "no-such-host.invalid", .port = kIsPort}),
            kNetworkFailure);
}

}  // namespace
}  // namespace update
