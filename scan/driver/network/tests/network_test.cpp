// Network scans through the built bundle and its network byte pipe, against the simulated scan server on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/core/api/clock.h"
#include "scan/driver/api/is_driver.h"
#include "scan/driver/network/tests/hostile_relay.h"
#include "scan/driver/network/tests/net_bench.h"
#include "scan/driver/protocol/protocol.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/temp_connection.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/waiting.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using enum OptionType;

// Command type 1 gets the threaded extended set; 0 the standard one.
class NetworkScan : public testing::TestWithParam<Variant> {};
INSTANTIATE_TEST_SUITE_P(Over, NetworkScan,
                         testing::Values(Variant{1}, Variant{0}, Variant{1, sim::NetProtocol::kIs},
                                         Variant{1, sim::NetProtocol::kIs, false}, Variant{0, sim::NetProtocol::kIs}),
                         NameOf);

TEST_P(NetworkScan, DeliversExactPixelsInEveryFormat) {
  NetBench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  EXPECT_EQ(bench.driver.interfaceType, kHwInterfaceNetwork);
  EXPECT_EQ(bench.driver.info.dwInterfaceType, kHwInterfaceNetwork);
  EXPECT_EQ(HardwareInfo::Text(bench.driver.info.szProductName), "Sim Network");
  bench.ExpectWholePageScans();

  for (const auto& [channels, depth] : {std::pair{3, 8}, {3, 16}, {1, 8}, {1, 16}, {1, 1}}) {
    const sim::Page page = sim::NoisePage(400, 300, kDpi, 7, channels, depth);
    bench.scanner.PlaceOnGlass(page);
    for (const std::int32_t width : {1, 13, 333}) {
      SCOPED_TRACE(testing::Message() << channels << " x " << depth << " bits, " << width << " wide");
      const PMScanParameter request = InFormat(ScanOf(21, 5, width, 271, kDpi), channels, depth);
      EXPECT_TRUE(bench.driver.Scan(request).image == page.Image().Crop(21, 5, width, 271));
    }
  }
  EXPECT_THAT(bench.scanner.Recorded().complaints, testing::IsEmpty());
  EXPECT_THAT(bench.server.Recorded().complaints, testing::IsEmpty());
}

TEST_P(NetworkScan, RepliesCutIntoSingleBytesStillScan) {
  NetBench bench(GetParam());
  bench.server.SetTrickle(true);
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  const PMScanParameter request = ScanOf(100, 50, 120, 90, kDpi);
  EXPECT_TRUE(bench.driver.Scan(request).image == bench.page.Image().Crop(100, 50, 120, 90));
}

// The machine-wide file steers every user's scans: one that another user could have written names no scanner, while the
// user's own settings go on reaching theirs.
TEST(NtScan, AMachineWideAddressIsFollowedOnlyFromAFileNobodyElseCouldWrite) {
  NetBench bench({0});
  const FSSpec machine = *MachineSettingsFile(*bench.driver.source.Reg()->pDataSourceSpec);
  ScannerAddress shared{};
  shared.addresses[0].Assign(AddressOf(bench.server));
  ASSERT_TRUE(OlSetResSettingAddress(&machine, &shared));
  const std::string path = *platform::PosixPath(machine);
  std::filesystem::permissions(path, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
  bench.driver->IPMCloseScanner();

  PointAt(bench.driver, "");
  EXPECT_FALSE(bench.driver.Open());
  std::filesystem::permissions(path, std::filesystem::perms::others_write, std::filesystem::perm_options::remove);
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
}

TEST(NtScan, SettingsGoOutInOneParameterBlock) {
  NetBench bench({0});
  ASSERT_TRUE(bench.driver.Open());
  bench.ExpectWholePageScans();
  bench.ExpectWholePageScans();
  EXPECT_EQ(bench.server.Recorded().parameterBlocks, 2);
}

TEST_P(NetworkScan, TheFeederRunsToTheEndOfThePaper) {
  NetBench bench(GetParam());
  std::vector<sim::Page> pages;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) pages.push_back(sim::NoisePage(501, 400, kDpi, seed));
  bench.scanner.LoadFeeder(pages);
  ASSERT_TRUE(bench.driver.Open());
  ASSERT_TRUE(bench.driver->IPMSelectOption(kFeeder));
  PMScanParameter request = ScanOf(0, 0, 501, 400, kDpi);
  request.eOptionType = kFeeder;
  request.dwADFType = 1;
  for (const sim::Page& page : pages) {
    ASSERT_EQ(bench.Status(kFeeder), kPMStatusReady);
    EXPECT_TRUE(bench.driver.Scan(request).image == page.Image());
  }
  EXPECT_EQ(bench.Status(kFeeder), kPMStatusPaperEmpty);
  EXPECT_EQ(bench.scanner.PagesInFeeder(), 0u);
}

class NetworkFailure : public testing::TestWithParam<sim::NetProtocol> {};
INSTANTIATE_TEST_SUITE_P(Over, NetworkFailure, testing::Values(sim::NetProtocol::kNt, sim::NetProtocol::kIs),
                         [](const auto& info) { return info.param == sim::NetProtocol::kNt ? "Nt" : "Is"; });

TEST_P(NetworkFailure, ReachesAServerOnIpv6) {
  NetBench bench({.protocol = GetParam()}, {.address = "::1"});
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
}

// Moves this thread, and all that it starts, into a network of its own: loopback, and a link between two interfaces
// with fixed link-local addresses, fe80::1 and fe80::2, on which nothing but the test can be found.
bool InOwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  // Each end keeps the one address given here, as a scanner does: addresses of the kernel's own would answer too.
  return std::system(
             "ip link set lo up && ip link add olvex0 type veth peer name olvex1 &&"
             " ip link set olvex0 addrgenmode none && ip link set olvex1 addrgenmode none &&"
             " ip addr add fe80::1/64 dev olvex0 nodad && ip addr add fe80::2/64 dev olvex1 nodad &&"
             " ip link set olvex0 up && ip link set olvex1 up") == 0;
}

// A scanner on a link-local address, where real ones listen. Without its zone the address is completed by the probe;
// without any address the scanner is found by its MAC address; a probe that nobody answers can be cancelled.
TEST(IsLinkLocal, FoundByTheProbeAndByItsMacAddress) {
  if (!InOwnNetwork()) GTEST_SKIP() << "no network namespace of our own can be made here";
  ASSERT_NO_THROW(test::AwaitLinks({"olvex0", "olvex1"}));
  NetBench bench({.protocol = sim::NetProtocol::kIs}, {.address = "fe80::2%olvex1", .port = 1865});
  PointAt(bench.driver, "[fe80::2]:1865");
  ASSERT_TRUE(Promptly([&] { return bench.driver.Open(); })) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
  bench.driver->IPMCloseScanner();

  PointAt(bench.driver, "");
  const auto machine = MachineSettingsFile(*bench.driver.source.Reg()->pDataSourceSpec);
  ASSERT_TRUE(machine.error == platform::kNoErr || machine.error == platform::kFileNotFound);
  MacIPAddress entry{};
  OlGetResLMAddress(&*machine, &entry, 0);  // makes the file
  entry = {};
  entry.macAddress.Assign("02004f4c5601");
  entry.automatic = 1;
  ASSERT_TRUE(OlSetResLMAddress(&*machine, &entry, 0));
  ASSERT_TRUE(Promptly([&] { return bench.driver.Open(); })) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
  bench.driver->IPMCloseScanner();

  entry.macAddress.Assign("02004f4c5602");  // nobody's
  ASSERT_TRUE(OlSetResLMAddress(&*machine, &entry, 0));
  EXPECT_FALSE(Promptly([&] { return bench.driver.Open(); }));
  EXPECT_EQ(bench.driver.Error(), kPMErrNetTimeOut) << std::hex << bench.driver.Error();

  // Nobody answers for fe80::9: the probe would wait for the whole disconnect timer, unless it is cancelled.
  OlRemoveResLMAddress(&*machine, 0);
  PointAt(bench.driver, "[fe80::9]:1865");
  std::thread canceller([&] {
    platform::SleepFor(std::chrono::milliseconds(300));
    bench.driver->IPMCancelNetworkInit();
  });
  EXPECT_FALSE(Promptly([&] { return bench.driver.Init(); }));
  canceller.join();
  EXPECT_EQ(bench.driver.Error(), kPMErrNetTimeOut) << std::hex << bench.driver.Error();
  PointAt(bench.driver, "[fe80::2]:1865");
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
}

// Events come from the server, keep-alives go to it only after silence, and capture, release and the counters reach the
// scanner. The second protocol has no sequence for the counters.
TEST_P(NetworkFailure, EventsKeepAlivesCaptureAndCounters) {
  NetBench bench({.protocol = GetParam()});
  ASSERT_TRUE(bench.driver.Open());
  ASSERT_TRUE(bench.server.SendTrigger({1}));
  std::uint32_t event = kPMEventNone;
  for (int poll = 0; poll < 200 && event == kPMEventNone; ++poll) {
    ASSERT_TRUE(bench.driver->IPMGetEventStatus(4, &event)) << std::hex << bench.driver.Error();
    if (event == kPMEventNone) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(event, kPMEventStartButton);
  EXPECT_FALSE(bench.driver->IPMGetEventStatus(1, &event));
  EXPECT_EQ(bench.driver.Error(), kPMErrRefused);

  EXPECT_TRUE(bench.driver->IPMSetEventStatus(1, nullptr));
  EXPECT_TRUE(bench.driver->IPMSetEventStatus(2, nullptr));
  EXPECT_TRUE(bench.driver->IPMSetEventStatus(2, nullptr));  // not armed again
  EXPECT_TRUE(bench.driver->IPMCaptureScanner(true)) << std::hex << bench.driver.Error();
  EXPECT_TRUE(bench.scanner.Captured());
  EXPECT_TRUE(bench.driver->IPMCaptureScanner(false));
  EXPECT_FALSE(bench.scanner.Captured());

  bench.scanner.SetCounter(12, 345);
  std::uint32_t count = 0;
  if (GetParam() == sim::NetProtocol::kNt) {
    EXPECT_TRUE(bench.driver->IPMGetMaintenanceCount(EMaintenanceCount::kPickRoller, &count));
    EXPECT_EQ(count, 345u);
  } else {
    EXPECT_FALSE(bench.driver->IPMGetMaintenanceCount(EMaintenanceCount::kPickRoller, &count));
    EXPECT_EQ(bench.driver.Error(), kPMErrBadCommand);
  }
  bench.ExpectWholePageScans();
  EXPECT_EQ(bench.server.Recorded().keepAlives, 1);
}

// The feeder's sheet counters add up to the total, and only the pick roller's can be set back.
TEST(NtScan, MaintenanceCountersSumAndReset) {
  NetBench bench({.protocol = sim::NetProtocol::kNt});
  ASSERT_TRUE(bench.driver.Open());
  bench.scanner.SetCounter(7, 1000);
  bench.scanner.SetCounter(8, 234);
  bench.scanner.SetCounter(12, 345);
  std::uint32_t count = 0;
  EXPECT_TRUE(bench.driver->IPMGetMaintenanceCount(EMaintenanceCount::kTotal, &count))
      << std::hex << bench.driver.Error();
  EXPECT_EQ(count, 1234u);
  EXPECT_FALSE(bench.driver->IPMGetMaintenanceCount(EMaintenanceCount::kSeparationPad, &count));
  EXPECT_FALSE(bench.driver->IPMResetMaintenanceCount(EMaintenanceCount::kTotal));
  EXPECT_TRUE(bench.driver->IPMResetMaintenanceCount(EMaintenanceCount::kPickRoller))
      << std::hex << bench.driver.Error();
  EXPECT_TRUE(bench.driver->IPMGetMaintenanceCount(EMaintenanceCount::kPickRoller, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(bench.driver->IPMGetMaintenanceCount(EMaintenanceCount::kTotal, &count));
  EXPECT_EQ(count, 1234u);
  bench.ExpectWholePageScans();
}

// The settings utility's temporary address wins once, and is gone after it.
TEST_P(NetworkFailure, TheTemporaryAddressServesOneStart) {
  NetBench bench({.protocol = GetParam()});
  PointAt(bench.driver, "127.0.0.1:1");
  char address[kTempAddressSize] = {};
  const std::string temporary = AddressOf(bench.server);
  temporary.copy(address, sizeof address - 1);
  ASSERT_TRUE(OlSetTempIPAddress("Sim Network", address, sizeof address));
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
  bench.driver->IPMCloseScanner();
  EXPECT_FALSE(bench.driver.Init());
}

TEST(IsFailure, NoAddressAnywhere) {
  NetBench bench({.protocol = sim::NetProtocol::kIs});
  PointAt(bench.driver, "");
  EXPECT_FALSE(Promptly([&] { return bench.driver.Init(); }));
  EXPECT_EQ(bench.driver.Error(), kPMErrNetTimeOut) << std::hex << bench.driver.Error();
}

// IPMAbort, from another thread, breaks off an exchange that waits on a silent scanner.
TEST_P(NetworkFailure, AnAbortWakesAWaitingRead) {
  NetBench bench({.protocol = GetParam()});
  ASSERT_TRUE(bench.driver.Open());
  bench.scanner.Inject(sim::Fault::kStall, {.line = 300});
  std::thread aborter([&] {
    std::this_thread::sleep_for(300ms);
    bench.driver->IPMAbort();
  });
  const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage()); });
  aborter.join();
  EXPECT_NE(page.lines, 700u);
  EXPECT_TRUE(IsUnreachable(page.error)) << std::hex << page.error;
  Promptly([&] { return bench.driver->IPMAbortScan(); });
  bench.ExpectAFreshOpenScans();
}

// A scanner's port that listens and never accepts, its one place in the queue taken: the system drops the first packet
// of every further connection and retries it for minutes.
class FullListener {
 public:
  FullListener() {
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    auto* at = reinterpret_cast<sockaddr*>(&address);
    ready_ = bind(listener_, at, size) == 0 && listen(listener_, 0) == 0 && getsockname(listener_, at, &size) == 0 &&
             connect(queued_, at, size) == 0;
    port = ntohs(address.sin_port);
  }
  ~FullListener() {
    close(queued_);
    close(listener_);
  }
  bool Ready() const { return ready_; }
  std::uint16_t port = 0;

 private:
  int listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int queued_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ready_ = false;
};

// IPMAbort, from another thread, ends a connect that waits for the scanner's first answer at once, and the start fails
// as an exchange broken off does, not as a scanner that cannot be reached or does not answer.
TEST_P(NetworkFailure, AnAbortEndsAConnectThatWaits) {
  NetBench bench({.protocol = GetParam()});
  const FullListener stalled;
  ASSERT_TRUE(stalled.Ready());
  PointAt(bench.driver, "127.0.0.1:" + std::to_string(stalled.port));
  std::atomic<std::chrono::steady_clock::time_point> aborted{};
  std::thread aborter([&] {
    if (!WaitFor([&] { return ConnectWaits("127.0.0.1", stalled.port); }, 10s)) return;
    aborted = std::chrono::steady_clock::now();
    bench.driver->IPMAbort();
  });
  EXPECT_FALSE(bench.driver.Init());
  const auto ended = std::chrono::steady_clock::now();
  aborter.join();
  ASSERT_NE(aborted.load(), std::chrono::steady_clock::time_point{}) << "the connect never waited";
  // A connect that missed the abort would sit out its whole 30 s time-out; a third of that tells the two apart.
  EXPECT_LT(ended - aborted.load(), 10s);
  EXPECT_EQ(bench.driver.Error(), kPMErrNetTimeOut) << std::hex << bench.driver.Error();
  PointAt(bench.driver, AddressOf(bench.server));
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
}

int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// An abort that meets an open at any point, before its connect, as it ends or in the greeting after it, ends it as
// broken off, never as a scanner that failed; and it leaves no socket behind, nor costs the next open anything. Aborts
// with no open under way cost nothing either.
TEST_P(NetworkFailure, AnAbortThatMeetsAnOpenIsToldAsBrokenOff) {
  NetBench bench({.protocol = GetParam()});
  ASSERT_TRUE(bench.driver.Init()) << std::hex << bench.driver.Error();
  bench.driver->IPMCloseScanner();
  // The first open's connection check may stay until the next open: what is counted is what an open leaves.
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.driver->IPMCloseScanner();
  const int descriptors = OpenDescriptors();
  std::minstd_rand delays(7);
  for (int i = 0; i < 200; ++i) {
    const auto delay = std::chrono::microseconds(delays() % 1500);
    std::thread aborter([&] {
      std::this_thread::sleep_for(delay);
      bench.driver->IPMAbort();
    });
    const bool opened = bench.driver.Open();
    aborter.join();
    EXPECT_TRUE(opened || bench.driver.Error() == kPMErrNetTimeOut) << std::hex << bench.driver.Error() << " " << i;
    bench.driver->IPMCloseScanner();
  }
  // The simulated scanner, in this process too, lets go of its ends in its own time.
  EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() <= descriptors; })) << OpenDescriptors() << " > " << descriptors;
  for (int i = 0; i < 3; ++i) bench.driver->IPMAbort();
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
}

TEST_P(NetworkFailure, ABusyScannerNamesItsHolder) {
  NetBench bench({.protocol = GetParam()});
  bench.server.SetInUse(true);
  char holder[256] = {};
  std::uint32_t type = 0;
  EXPECT_FALSE(Promptly([&] { return bench.driver->IPMInit(bench.driver.source.Reg(), &type, holder); }));
  EXPECT_EQ(bench.driver.Error(), kPMErrInUseByHost);
  EXPECT_STREQ(holder, "192.0.2.7");
  bench.server.SetInUse(false);
  ASSERT_TRUE(bench.driver.Open());
  bench.ExpectWholePageScans();
}

TEST_P(NetworkFailure, AnotherModelAtTheAddressIsRefused) {
  NetBench bench({.protocol = GetParam()}, {}, {.product = "Sim Office"});
  EXPECT_FALSE(bench.driver.Open());
  EXPECT_EQ(bench.driver.Error(), kPMErrGeneral);
}

TEST_P(NetworkFailure, ARefusedConnection) {
  NetBench bench({.protocol = GetParam()});
  std::string address;
  {
    sim::Scanner other(sim::NetworkScannerConfig());
    const sim::ScanServer gone(other, {.protocol = sim::NetProtocol::kNt});
    address = AddressOf(gone);
  }
  PointAt(bench.driver, address);
  EXPECT_FALSE(Promptly([&] { return bench.driver.Open(); }));
  EXPECT_EQ(bench.driver.Error(), kPMErrNetUnavailable) << std::hex << bench.driver.Error();
  PointAt(bench.driver, AddressOf(bench.server));
  ASSERT_TRUE(bench.driver.Open());
  bench.ExpectWholePageScans();
}

TEST_P(NetworkScan, ADisconnectInMidPage) {
  NetBench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  bench.scanner.Inject(sim::Fault::kUnplug, {.line = 300});
  const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage()); });
  EXPECT_NE(page.lines, 700u);
  EXPECT_EQ(page.error, kPMErrNetClosed) << std::hex << page.error;
  Promptly([&] { return bench.driver->IPMAbortScan(); });
  bench.scanner.Replug();
  bench.ExpectAFreshOpenScans();
}

TEST_P(NetworkScan, ASilentPeer) {
  NetBench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  bench.scanner.Inject(sim::Fault::kStall, {.line = 300});
  // The NT pipe waits 30 seconds, the driver bundle of the second protocol 300.
  const bool nt = GetParam().protocol == sim::NetProtocol::kNt;
  platform::SetClockSpeed(nt ? 100 : 1000);
  const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage()); });
  EXPECT_EQ(page.error, nt ? kPMErrNetFailure : kPMErrNetSilent) << std::hex << page.error;
  Promptly([&] { return bench.driver->IPMAbortScan(); });
  platform::SetClockSpeed(1);
  bench.ExpectAFreshOpenScans();
}

TEST_P(NetworkFailure, ASilentServerAtConnect) {
  NetBench bench({.protocol = GetParam()});
  bench.server.SetSilent(true);
  platform::SetClockSpeed(100);
  EXPECT_FALSE(Promptly([&] { return bench.driver.Init(); }));
  // The NT pipe times out; the driver bundle of the second protocol gives up on the connection.
  EXPECT_EQ(bench.driver.Error(), GetParam() == sim::NetProtocol::kNt ? kPMErrNetFailure : kPMErrNetTimeOut)
      << std::hex << bench.driver.Error();
  platform::SetClockSpeed(1);
  bench.server.SetSilent(false);
  ASSERT_TRUE(bench.driver.Open());
  bench.ExpectWholePageScans();
}

// An identity that is too short to hold an area, or that gives a base resolution of 0, is refused before anything
// indexes or divides by it, and a sound one afterwards opens the scanner.
TEST_P(NetworkScan, AnUnusableIdentityIsRefused) {
  NetBench bench(GetParam());
  const bool extended = GetParam().commandType == 1;
  const std::function<void(sim::Bytes&)> edits[] = {
      [](sim::Bytes& reply) { reply = {PMDD::kStx, 0, 6, 0, 'S', '1', 'R', 50, 0, 'R'}; },
      [extended](sim::Bytes& reply) {
        // The base resolution: the last 'R' entry behind the 4-byte header, or bytes 4-7 of the extended identity.
        const std::size_t at = extended ? 4 : 4 + 6;
        ASSERT_GT(reply.size(), at + 4);
        std::fill_n(reply.begin() + static_cast<std::ptrdiff_t>(at), extended ? 4 : 2, 0);
      },
  };
  for (std::size_t i = extended ? 1 : 0; i < std::size(edits); ++i) {
    SCOPED_TRACE(i);
    bench.scanner.FilterReplies([&, i](std::string_view command, sim::Bytes& reply) {
      if (command == (extended ? "FS I" : "ESC I")) edits[i](reply);
    });
    EXPECT_FALSE(Promptly([&] { return bench.driver.Open(); }));
    EXPECT_EQ(bench.driver.Error(), extended ? kPMErrGeneral : kPMErrBadLength) << std::hex << bench.driver.Error();
    bench.scanner.FilterReplies(nullptr);
    bench.driver->IPMCloseScanner();
  }
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  bench.ExpectWholePageScans();
}

// The peer's block sizes are held to what a network block can be, and a fatal block or a header without STX ends the
// page at once, with the lines before it.
TEST_P(NetworkScan, UnusableBlocksEndThePage) {
  NetBench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  const std::pair<sim::Fault, std::uint32_t> faults[] = {{sim::Fault::kOversizedHeader, kPMErrBadLength},
                                                         {sim::Fault::kBadHeader, kPMErrBadLength},
                                                         {sim::Fault::kFatalBlock, kPMErrFatal}};
  for (const auto& [fault, error] : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    bench.scanner.Inject(fault, {.line = 300});
    const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage()); });
    EXPECT_NE(page.lines, 700u);
    EXPECT_EQ(page.error, error) << std::hex << page.error;
    EXPECT_TRUE(page.image.Crop(0, 0, 1001, page.lines) == bench.page.Image().Crop(0, 0, 1001, page.lines));
    Promptly([&] { return bench.driver->IPMAbortScan(); });
    bench.ExpectAFreshOpenScans();
  }
}

// A setting that the scanner refuses fails the start of the page, which is never begun.
TEST(NtScan, ARefusedParameterBlockFailsTheStart) {
  NetBench bench({0});
  ASSERT_TRUE(bench.driver.Open());
  bench.scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command == "ESC C") reply = {PMDD::kNak};
  });
  const ScannedPage page = Promptly([&] { return bench.driver.Scan(NetBench::WholePage()); });
  EXPECT_EQ(page.lines, 0u);
  EXPECT_EQ(page.error, kPMErrBlockRejected) << std::hex << page.error;
  bench.scanner.FilterReplies(nullptr);
  bench.ExpectAFreshOpenScans();
}

// Starts a page, takes one band of it and cancels: the cancel returns within the user's wait, and the next page scans
// whole.
void CancelAfterABand(NetBench& bench) {
  PMScanParameter request = NetBench::WholePage();
  ASSERT_TRUE(bench.driver->IPMInitAcquire(&request, nullptr));
  std::vector<std::uint8_t> band(1001 * 3 * 40);
  PMImageInfo info;
  ASSERT_TRUE(bench.driver->IPMAcquireImage(band.data(), static_cast<std::uint32_t>(band.size()), &info));
  EXPECT_TRUE(Promptly([&] { return bench.driver->IPMAbortScan(); }));
  bench.ExpectWholePageScans();
}

TEST_P(NetworkScan, ACancelEndsThePage) {
  NetBench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  CancelAfterABand(bench);
}

// A cancel that the scanner does not answer in time is broken off, as when the scanner is stalled or the machine too
// busy to end the page within the moment that the user waits. The driver then connects to the scanner again and resets
// it by itself: the next page scans without the scanner being set up anew.
TEST_P(NetworkScan, ACancelBrokenOffLeavesTheScannerReady) {
  NetBench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  bench.scanner.Inject(sim::Fault::kStall, {.line = 300});
  CancelAfterABand(bench);
}

// A peer that turns hostile in the middle of a page: each way that its connection can end reaches the user as what it
// is, within the wait that the transport allows, and without holding more of the peer's bytes than a block.
class HostilePeer : public testing::TestWithParam<Variant> {};
INSTANTIATE_TEST_SUITE_P(Over, HostilePeer,
                         testing::Values(Variant{1}, Variant{0}, Variant{1, sim::NetProtocol::kIs},
                                         Variant{1, sim::NetProtocol::kIs, false}, Variant{0, sim::NetProtocol::kIs}),
                         NameOf);

// The simulated server strikes its block faults at the first bytes that a pass-through with nothing to send reads back;
// over the second protocol the standard command set reads its identity so, before any page.
bool ServerFaultsReachAPage(const Variant& variant) {
  return variant.protocol == sim::NetProtocol::kNt || variant.commandType != 0;
}

TEST_P(HostilePeer, EachEndIsToldAsWhatItIs) {
  const bool nt = GetParam().protocol == sim::NetProtocol::kNt;
  struct Case {
    const char* what;
    sim::ServerConfig server;  // the server's own fault
    Trouble trouble;           // or the relay's, in front of a sound server
    std::uint32_t error;
    double speed = 1;
    platform::Duration within = 2s;
    std::uint32_t otherwise = 0;  // the word when the trouble is met elsewhere, as a race decides
  };
  using enum sim::BlockFault;
  // The NT pipe gives up on a silent peer after 30 seconds, the driver bundle's read after 300.
  const Case cases[] = {
      {"closed", {.blockFault = kCloseMidBlock}, Trouble::kNone, kPMErrNetClosed},
      {"reset", {}, Trouble::kResetMidBlock, kPMErrNetClosed},
      // A byte now and then keeps no read going for longer than the whole of a transfer. The clock runs slowly
      // enough that the relay's 50 ms between bytes stay far within the silence that a transfer allows.
      {"trickling", {}, Trouble::kTrickleMidBlock, nt ? kPMErrNetFailure : kPMErrNetSilent, 100, 600s},
      {"4 GB", {.blockFault = kHugeLength}, Trouble::kNone, kPMErrBadLength},
      {"1 MiB + 1", {.blockFault = kOverLength}, Trouble::kNone, kPMErrBadLength},
      {"event flood", {.eventFlood = true}, Trouble::kNone, kPMErrBadLength},
      {"silent",
       {.blockFault = kStallMidBlock},
       Trouble::kNone,
       nt ? kPMErrNetFailure : kPMErrNetSilent,
       nt ? 30.0 : 300.0,
       nt ? 60s : 600s},
      // Events that the host passes over, and nothing else: it waits no longer than for a silent peer's reply. Met
      // where the host checks that no event is pending, as before an acknowledgement, they are an unexpected reply.
      {"events only", {}, Trouble::kEventStream, kPMErrNetSilent, 300, 600s, kPMErrUnexpectedReply},
  };
  for (const Case& c : cases) {
    if (nt && c.server.eventFlood) continue;  // a flood of the second protocol
    if (c.trouble == Trouble::kNone && !ServerFaultsReachAPage(GetParam())) continue;
    SCOPED_TRACE(c.what);
    NetBench bench(GetParam(), c.server);
    std::optional<HostileRelay> relay;
    if (c.trouble != Trouble::kNone) {
      relay.emplace(bench.server.Address(), bench.server.Port());
      PointAt(bench.driver, relay->Address());
    }
    ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
    if (relay) relay->Arm(c.trouble);
    platform::SetClockSpeed(c.speed);
    const platform::Duration started = platform::Now();
    const ScannedPage page = bench.driver.Scan(NetBench::WholePage());
    // The relay's trouble counts from when it began: the page's start before it is real work, which at these speeds
    // took a busy machine under the thread checker several hundred seconds of the clock.
    const platform::Duration struck = relay ? relay->Struck() : started;
    EXPECT_NE(struck, platform::Duration{}) << "the relay's trouble never came";
    EXPECT_LT(platform::Now() - struck, c.within);
    EXPECT_NE(page.lines, 700u);
    EXPECT_TRUE(page.error == c.error || (c.otherwise != 0 && page.error == c.otherwise)) << std::hex << page.error;
    const platform::Duration aborting = platform::Now();
    bench.driver->IPMAbortScan();
    EXPECT_LT(platform::Now() - aborting, c.within);
    platform::SetClockSpeed(1);
    // The server's own fault comes on every connection; behind the relay the next one is sound.
    if (relay) bench.ExpectAFreshOpenScans();
  }
}

// The user's cancel ends a page whose peer went silent in mid-block at once, whichever wait it is in.
TEST_P(HostilePeer, ACancelEndsAStallInMidBlock) {
  if (!ServerFaultsReachAPage(GetParam())) GTEST_SKIP() << "the server's stall comes before the page";
  NetBench bench(GetParam(), {.blockFault = sim::BlockFault::kStallMidBlock});
  ASSERT_TRUE(bench.driver.Open()) << std::hex << bench.driver.Error();
  std::atomic<std::chrono::steady_clock::time_point> cancelled{};
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancelled = std::chrono::steady_clock::now();
    bench.driver->IPMAbort();
  });
  const ScannedPage page = bench.driver.Scan(NetBench::WholePage());
  const auto ended = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_LT(ended - cancelled.load(), 2s);
  EXPECT_NE(page.lines, 700u);
  EXPECT_NE(page.error, kPMNoError);
  Promptly([&] { return bench.driver->IPMAbortScan(); });
}

// A server that sends image blocks faster than the host reads them is held back by the connection: the driver bundle
// takes no more off the socket than its queue holds, and hands out what it took in order.
TEST(IsDriverBundle, HoldsBackAServerThatSendsFasterThanTheHostReads) {
  const platform::BundlePtr bundle = platform::OpenBundle(
      platform::FileRef((StageFolder() / "Library/Olvex/Components/Network/RUZAVO.bundle").string()));
  ASSERT_TRUE(bundle);
  decltype(&ISDCreateHandle) create = nullptr;
  decltype(&ISDOpenScanner) open = nullptr;
  decltype(&ISDRead) read = nullptr;
  decltype(&ISDCloseScanner) closeScanner = nullptr;
  ASSERT_TRUE(bundle->Bind("ISDCreateHandle", create) && bundle->Bind("ISDOpenScanner", open) &&
              bundle->Bind("ISDRead", read) && bundle->Bind("ISDCloseScanner", closeScanner));

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

  constexpr std::uint32_t kBlock = 65536;
  constexpr std::uint64_t kEnough = std::uint64_t{256} << 20;  // far beyond any bound; the old driver took it all
  std::atomic<std::uint64_t> sent = 0;
  std::thread server([&] {
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return;
    const std::uint8_t greeting[] = {'I', 'S', 0x80, 0, 0x20, 12, 0, 0, 0, 6, 0, 0, 0x01, 0x02, 0, 0, 0, 0};
    std::vector<std::uint8_t> block = {'I', 'S', 0xA2, 0, 0, 12, 0, 1, 0, 0, 0, 0};
    block.resize(12 + kBlock, 0x5A);
    bool going = send(peer, greeting, sizeof greeting, MSG_NOSIGNAL) == sizeof greeting;
    // Until the driver stops taking blocks for a good while.
    for (std::size_t at = 0; going && sent < kEnough;) {
      pollfd waiting{peer, POLLOUT, 0};
      if (poll(&waiting, 1, 1000) != 1) break;
      const ssize_t count = send(peer, block.data() + at, block.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
      going = count > 0 || errno == EAGAIN;
      if (count > 0) {
        sent += static_cast<std::uint64_t>(count);
        at = (at + static_cast<std::size_t>(count)) % block.size();
      }
    }
    shutdown(peer, SHUT_WR);
    std::array<std::uint8_t, 256> drain;
    while (recv(peer, drain.data(), drain.size(), 0) > 0) {
    }
    close(peer);
  });

  isd::AddressList addresses{.count = 1};
  std::snprintf(addresses.addresses[0], sizeof addresses.addresses[0], "127.0.0.1:%u", ntohs(address.sin_port));
  std::uint32_t handle = 0, flags = 0;
  isd::UserInfoList users{};
  ASSERT_EQ(create(&addresses, 0, &handle), isd::kOk);
  ASSERT_EQ(open(handle, 5, &flags, &users), isd::kOk);
  // The server stops once the driver's queue and the sockets' buffers are full.
  for (std::uint64_t last = ~0ull; sent != last;) {
    last = sent;
    std::this_thread::sleep_for(1500ms);
  }
  EXPECT_LT(sent.load(), std::uint64_t{32} << 20);

  std::vector<std::uint8_t> buffer(kBlock);
  for (int i = 0; i < 100; ++i) {
    isd::ReadData record{.bufferSize = kBlock, .buffer = buffer.data()};
    std::uint32_t rest = 0;
    ASSERT_EQ(read(handle, 5, &record, &rest), isd::kOk);
    EXPECT_EQ(record.type, isd::kImageData);
    EXPECT_EQ(record.dataLength, kBlock);
    EXPECT_EQ(rest, 0u);
  }
  closeScanner(handle, 5);
  server.join();
  close(listener);
}

// A host that closes a handle while another of its threads waits on the server, in the greeting or in a write that the
// server does not read, gets its answer at once, and the waiting call is told that the connection was closed here,
// not that the server closed it.
TEST(IsDriverBundle, ClosingAHandleEndsItsWaitsAsClosedHere) {
  const platform::BundlePtr bundle = platform::OpenBundle(
      platform::FileRef((StageFolder() / "Library/Olvex/Components/Network/RUZAVO.bundle").string()));
  ASSERT_TRUE(bundle);
  decltype(&ISDCreateHandle) create = nullptr;
  decltype(&ISDOpenScanner) open = nullptr;
  decltype(&ISDWrite) write = nullptr;
  decltype(&ISDCloseScanner) closeScanner = nullptr;
  ASSERT_TRUE(bundle->Bind("ISDCreateHandle", create) && bundle->Bind("ISDOpenScanner", open) &&
              bundle->Bind("ISDWrite", write) && bundle->Bind("ISDCloseScanner", closeScanner));

  for (const bool greets : {false, true}) {
    SCOPED_TRACE(greets ? "in a write" : "in the greeting");
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // The server greets or not, and then reads nothing until the host has gone.
    std::atomic<bool> gone = false;
    std::atomic<int> accepted = -1;
    std::thread server([&] {
      const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      accepted = peer;
      const std::uint8_t greeting[] = {'I', 'S', 0x80, 0, 0x20, 12, 0, 0, 0, 6, 0, 0, 0x01, 0x02, 0, 0, 0, 0};
      if (greets) send(peer, greeting, sizeof greeting, MSG_NOSIGNAL);
      while (!gone) std::this_thread::sleep_for(20ms);
      close(peer);
    });

    isd::AddressList addresses{.count = 1};
    std::snprintf(addresses.addresses[0], sizeof addresses.addresses[0], "127.0.0.1:%u", ntohs(address.sin_port));
    std::uint32_t handle = 0, flags = 0;
    isd::UserInfoList users{};
    ASSERT_EQ(create(&addresses, 0, &handle), isd::kOk);
    // Far more than the sockets' buffers hold, so that the write waits on the server.
    const std::vector<std::uint8_t> bytes(std::size_t{64} << 20, 0x5A);
    std::atomic<std::chrono::steady_clock::time_point> closing{};
    std::thread closer([&] {
      // The write first makes its packet, a copy of all its bytes, which took over a second on a loaded machine under
      // the thread checker: the close is meant for a write that waits on the server, so it comes once the server has
      // bytes of it.
      std::this_thread::sleep_for(500ms);
      if (greets) {
        EXPECT_TRUE(test::WaitFor([&] {
          int pending = 0;
          return accepted >= 0 && ioctl(accepted, FIONREAD, &pending) == 0 && pending > 0;
        }));
      }
      closing = std::chrono::steady_clock::now();
      closeScanner(handle, 5);
    });
    std::uint32_t error = 0;
    if (greets) {
      const std::uint32_t opened = open(handle, 5, &flags, &users);
      EXPECT_EQ(opened, isd::kOk);
      const isd::WriteData record{.type = isd::kPassThrough,
                                  .firstCount = static_cast<std::uint32_t>(bytes.size()),
                                  .dataLength = static_cast<std::uint32_t>(bytes.size()),
                                  .data = bytes.data(),
                                  .secondCount = 0};
      error = opened == isd::kOk ? write(handle, 20, &record) : opened;
    } else {
      error = open(handle, 20, &flags, &users);
    }
    const auto ended = std::chrono::steady_clock::now();
    closer.join();
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(error, isd::kConnectionLost);
    EXPECT_LT(ended - closing.load(), 2s);
    EXPECT_LT(closed - closing.load(), 2s);
    gone = true;
    server.join();
    close(listener);
  }
}

// A close from another thread that meets the end of a greeting, a little later in each round, leaves no reader
// running and no connection open: the open that it meets tells of it or hands it on, and the server sees the end.
TEST(IsDriverBundle, ACloseThatMeetsTheGreetingsEndEndsTheConnection) {
  const platform::BundlePtr bundle = platform::OpenBundle(
      platform::FileRef((StageFolder() / "Library/Olvex/Components/Network/RUZAVO.bundle").string()));
  ASSERT_TRUE(bundle);
  decltype(&ISDCreateHandle) create = nullptr;
  decltype(&ISDOpenScanner) open = nullptr;
  decltype(&ISDCloseScanner) closeScanner = nullptr;
  ASSERT_TRUE(bundle->Bind("ISDCreateHandle", create) && bundle->Bind("ISDOpenScanner", open) &&
              bundle->Bind("ISDCloseScanner", closeScanner));
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  isd::AddressList addresses{.count = 1};
  std::snprintf(addresses.addresses[0], sizeof addresses.addresses[0], "127.0.0.1:%u", ntohs(address.sin_port));

  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::uint32_t handle = 0, flags = 0;
    isd::UserInfoList users{};
    ASSERT_EQ(create(&addresses, 0, &handle), isd::kOk);
    std::atomic<bool> greeted = false, ended = false;
    std::thread server([&] {
      const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      // The open waits in the greeting by now.
      std::this_thread::sleep_for(30ms);
      const std::uint8_t greeting[] = {'I', 'S', 0x80, 0, 0x20, 12, 0, 0, 0, 6, 0, 0, 0x01, 0x02, 0, 0, 0, 0};
      greeted = true;
      send(peer, greeting, sizeof greeting, MSG_NOSIGNAL);
      pollfd waiting{peer, POLLIN, 0};
      std::array<std::uint8_t, 64> bytes{};
      ssize_t count = 1;
      while (count > 0 && poll(&waiting, 1, 20'000) == 1) count = recv(peer, bytes.data(), bytes.size(), 0);
      ended = count == 0;
      close(peer);
    });
    std::thread closer([&] {
      while (!greeted) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::microseconds(25 * round));
      closeScanner(handle, 5);
    });
    const std::uint32_t opened = open(handle, 5, &flags, &users);
    EXPECT_TRUE(opened == isd::kOk || opened == isd::kConnectionLost) << opened;
    closer.join();
    server.join();
    EXPECT_TRUE(ended);
  }
  close(listener);
}

// A close from another thread while the open still connects is not undone when the connection comes: the open tells
// that the handle was closed here, and greets nobody. The server's queue is full, so that the connect waits.
TEST(IsDriverBundle, ACloseWhileTheOpenConnectsStays) {
  const platform::BundlePtr bundle = platform::OpenBundle(
      platform::FileRef((StageFolder() / "Library/Olvex/Components/Network/RUZAVO.bundle").string()));
  ASSERT_TRUE(bundle);
  decltype(&ISDCreateHandle) create = nullptr;
  decltype(&ISDOpenScanner) open = nullptr;
  decltype(&ISDCloseScanner) closeScanner = nullptr;
  ASSERT_TRUE(bundle->Bind("ISDCreateHandle", create) && bundle->Bind("ISDOpenScanner", open) &&
              bundle->Bind("ISDCloseScanner", closeScanner));
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  isd::AddressList addresses{.count = 1};
  std::snprintf(addresses.addresses[0], sizeof addresses.addresses[0], "127.0.0.1:%u", ntohs(address.sin_port));
  std::uint32_t handle = 0, flags = 0;
  isd::UserInfoList users{};
  ASSERT_EQ(create(&addresses, 0, &handle), isd::kOk);
  // Once the host has closed the handle, the queue makes room, and every connection that comes is greeted.
  // The open may end before the close returns, so what is marked is that the close has begun.
  std::atomic<bool> closing = false, gone = false;
  std::thread server([&] {
    std::this_thread::sleep_for(300ms);
    closing = true;
    closeScanner(handle, 5);
    std::vector<int> peers;
    pollfd waiting{listener, POLLIN, 0};
    while (!gone) {
      if (poll(&waiting, 1, 50) != 1) continue;
      const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      const std::uint8_t greeting[] = {'I', 'S', 0x80, 0, 0x20, 12, 0, 0, 0, 6, 0, 0, 0x01, 0x02, 0, 0, 0, 0};
      send(peer, greeting, sizeof greeting, MSG_NOSIGNAL);
      peers.push_back(peer);
    }
    for (const int peer : peers) close(peer);
  });
  EXPECT_EQ(open(handle, 10, &flags, &users), isd::kConnectionLost);
  EXPECT_TRUE(closing) << "the open ended before the handle was closed";
  gone = true;
  server.join();
  close(filler);
  close(listener);
}

// A greeting header whose length no greeting can have is data of the wrong length, as an over-long block is, and the
// open says so at once, without waiting for the bytes it announces.
TEST(IsDriverBundle, AGreetingOfAnImpossibleLengthIsTheWrongLength) {
  const platform::BundlePtr bundle = platform::OpenBundle(
      platform::FileRef((StageFolder() / "Library/Olvex/Components/Network/RUZAVO.bundle").string()));
  ASSERT_TRUE(bundle);
  decltype(&ISDCreateHandle) create = nullptr;
  decltype(&ISDOpenScanner) open = nullptr;
  decltype(&ISDCloseScanner) closeScanner = nullptr;
  ASSERT_TRUE(bundle->Bind("ISDCreateHandle", create) && bundle->Bind("ISDOpenScanner", open) &&
              bundle->Bind("ISDCloseScanner", closeScanner));

  for (const std::uint32_t length : {0u, 5u, 136u, (1u << 20) + 1, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0};
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    // The header alone, and then the connection stays open and silent until the host has gone.
    std::atomic<bool> gone = false;
    std::atomic<int> accepted = -1;
    std::thread server([&] {
      const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      accepted = peer;
      const std::uint8_t header[] = {'I',
                                     'S',
                                     0x80,
                                     0,
                                     0x20,
                                     12,
                                     static_cast<std::uint8_t>(length >> 24),
                                     static_cast<std::uint8_t>(length >> 16),
                                     static_cast<std::uint8_t>(length >> 8),
                                     static_cast<std::uint8_t>(length),
                                     0,
                                     0};
      send(peer, header, sizeof header, MSG_NOSIGNAL);
      while (!gone) std::this_thread::sleep_for(20ms);
      close(peer);
    });

    isd::AddressList addresses{.count = 1};
    std::snprintf(addresses.addresses[0], sizeof addresses.addresses[0], "127.0.0.1:%u", ntohs(address.sin_port));
    std::uint32_t handle = 0, flags = 0;
    isd::UserInfoList users{};
    EXPECT_EQ(create(&addresses, 0, &handle), isd::kOk);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open(handle, 10, &flags, &users), isd::kBadLength);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    closeScanner(handle, 5);
    gone = true;
    server.join();
    close(listener);
  }
}

}  // namespace
}  // namespace test
