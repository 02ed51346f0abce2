/*
 * Exercises emulated devices through the host's interface, both inside one process and from a
 * second one that reaches them through the server. The second process is this same program,
 * started by RunPeer for the current test alone, with USB_TEST_PEER set. A test that uses it must
 * look at that variable before anything else, or the child would start children of its own. The
 * parent learns the outcome only from the child's exit status, while its own server answers the
 * child's questions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <numeric>

#include "platform/core/api/bytes.h"
#include "platform/usb/tests/loopback.h"

namespace platform::usb {
namespace {

using namespace std::literals;

std::optional<DeviceInfo> FindLoopback() {
  return FindDevice([](const DeviceInfo& device) { return device.product == kLoopbackProduct; });
}

// Needs a freshly plugged loopback that holds no bytes. The steps build on each other: each relies
// on the claim, the alternate setting and the halt that earlier ones left.
void UseEveryKindOfTransfer() {
  const auto device = FindLoopback();
  ASSERT_TRUE(device);
  Interface interface;
  Bytes buffer(8);
  EXPECT_EQ(interface.Read(kIn, buffer, 1s).status, Status::kNotOpen);
  ASSERT_EQ(interface.Open(*device, device->settings.at(0)), Status::kOk);
  EXPECT_EQ(Interface().Open(*device, device->settings.at(0)), Status::kBusy);
  // Setting 0 lists no endpoints, so the pipe is unknown until alternate 1 is selected.
  EXPECT_EQ(interface.Read(kIn, buffer, 1s).status, Status::kBadArgument);
  EXPECT_EQ(interface.SelectAlternate(2), Status::kBadArgument);
  ASSERT_EQ(interface.SelectAlternate(1), Status::kOk);
  EXPECT_EQ(interface.Setting().Find(PipeType::kInterrupt, Direction::kIn).value().address, kInterruptIn);
  EXPECT_EQ(interface.Read(kOut, buffer, 1s).status, Status::kBadArgument);
  // An empty loopback answers with length 0, which the host has to report as a timeout.
  EXPECT_EQ(interface.Read(kIn, buffer, 10ms).status, Status::kTimeout);

  // More than fits into one message between processes.
  Bytes sent(1'100'000);
  // Bytes 1 to 255 come first, then zeros and a final 7, so that a lost beginning or end shows in
  // the comparison.
  std::iota(sent.begin(), sent.begin() + 255, 1);
  sent.back() = 7;
  EXPECT_EQ(interface.Write(kOut, sent, 1s).length, sent.size());
  // The spare byte keeps the span from being empty once all 1,100,000 bytes are in; the read after
  // that times out and ends the loop.
  Bytes received(sent.size() + 1);
  std::size_t count = 0;
  while (const Transfer part = interface.Read(kIn, std::span(received).subspan(count), 0ms)) count += part.length;
  received.resize(count);
  EXPECT_TRUE(received == sent);

  // The top bit of 0xC0 makes this a read: the loopback gives the request 1, then 0x0200 >> 8 = 2
  // and 0x0300 >> 8 = 3.
  EXPECT_EQ(interface.Control({0xC0, 1, 0x0200, 0x0300}, buffer, 1s).length, 3);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3, 0, 0, 0, 0, 0}));
  // Without the top bit the request writes, which halts the loopback, so the next read stalls
  // until the halt is cleared.
  EXPECT_EQ(interface.Control({0x40}, buffer, 1s).length, 8);
  EXPECT_EQ(interface.Read(kIn, buffer, 1s).status, Status::kStall);
  EXPECT_EQ(interface.ClearStall(kIn), Status::kOk);
  EXPECT_EQ(interface.Read(kIn, buffer, 0ms).status, Status::kTimeout);

  // The interface still holds its claim at each Open; one that was not let go in time would show
  // as kBusy.
  for (int again = 0; again < 20; ++again) ASSERT_EQ(interface.Open(*device, device->settings[1]), Status::kOk);
}

// Runs the current test again in a new process, where USB_TEST_PEER names its part.
int RunPeer(const std::string& part) {
  const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string command =
      "USB_TEST_PEER=" + part + " exec /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=*." + test;
  // This is the raw wait status: 0 if the child passed, the signal's number if one killed it.
  // Thanks to exec no shell stands between, which would turn the signal into an exit code of its
  // own.
  return std::system(command.c_str());
}

// SIGKILL runs no destructors, so only the closing of the connection can free the claim. If Open
// fails, the child exits normally and the parent's comparison with SIGKILL fails.
void DieHoldingTheDevice() {
  const DeviceInfo device = FindLoopback().value();
  Interface interface;
  if (interface.Open(device, device.settings[0]) == Status::kOk) raise(SIGKILL);
}

TEST(EmulationTest, InTheSameProcess) {
  const Plug plug(LoopbackInfo(), std::make_unique<Loopback>());
  UseEveryKindOfTransfer();
}

TEST(EmulationTest, InAnotherProcessAlsoAfterAHostHasDied) {
  if (const char* part = std::getenv("USB_TEST_PEER")) {
    return part == "die"sv ? DieHoldingTheDevice() : UseEveryKindOfTransfer();
  }
  const SharedDevices shared;
  const Plug plug(LoopbackInfo(), std::make_unique<Loopback>());
  EXPECT_EQ(RunPeer("die"), SIGKILL);
  EXPECT_EQ(RunPeer("use"), 0);
  // The listing skips this process's own server, or the device would appear a second time through
  // it.
  EXPECT_EQ(std::ranges::count(ListDevices(), kLoopbackProduct, &DeviceInfo::product), 1);
}

TEST(EmulationTest, TwinsAreToldApartByLocationAndCanBePulled) {
  const Plug first(LoopbackInfo(), std::make_unique<Loopback>());
  std::optional<Plug> second(std::in_place, LoopbackInfo(), std::make_unique<Loopback>());
  // Copied while the plug exists, because the location is still needed after the device has been
  // pulled.
  const DeviceInfo pulled = second->Info();
  Interface one, two;
  ASSERT_EQ(one.Open(first.Info(), first.Info().settings[1]), Status::kOk);
  ASSERT_EQ(two.Open(pulled, pulled.settings[1]), Status::kOk);

  second.reset();
  EXPECT_TRUE(one.Write(kOut, Bytes{1}, 1s));
  EXPECT_EQ(two.Write(kOut, Bytes{1}, 1s).status, Status::kNoDevice);
  EXPECT_EQ(two.Open(pulled, pulled.settings[1]), Status::kNoDevice);
}

// A loopback that starts in no configuration and takes configuration 1 from SET_CONFIGURATION.
class Unconfigured : public Loopback {
 public:
  // Accepts only values 0 and 1; a stalled request leaves the configuration as it was.
  Transfer Control(const ControlRequest& request, std::span<std::uint8_t>) override {
    if (request.requestType != 0x00 || request.request != 9 || request.value > 1) return {Status::kStall};
    configuration_ = static_cast<std::uint8_t>(request.value);
    return {};
  }
  std::uint8_t Configuration() override { return configuration_; }

 private:
  std::atomic<std::uint8_t> configuration_ = 0;
};

// Until the host sets a configuration the device lists no interfaces and none can be claimed.
void ConfigureAndUse() {
  const auto unconfigured = FindLoopback();
  ASSERT_TRUE(unconfigured);
  EXPECT_TRUE(unconfigured->settings.empty());
  Interface interface;
  // The device lists no settings yet, so a valid one is borrowed from the loopback's description.
  EXPECT_EQ(interface.Open(*unconfigured, LoopbackInfo().settings[1]), Status::kBadArgument);
  EXPECT_EQ(ControlEmulatedDevice(*unconfigured, {0x00, 9, 2}, {}, 1s).status, Status::kStall);
  ASSERT_TRUE(ControlEmulatedDevice(*unconfigured, {0x00, 9, 1}, {}, 1s));
  // Looked up again because the earlier copy still has its empty list of settings.
  const auto configured = FindLoopback();
  ASSERT_TRUE(configured);
  ASSERT_EQ(configured->settings.size(), 2);
  ASSERT_EQ(interface.Open(*configured, configured->settings[1]), Status::kOk);
  EXPECT_TRUE(interface.Write(kOut, Bytes{5}, 1s));
}

TEST(EmulationTest, AHostSetsTheConfigurationOfADeviceInNone) {
  if (std::getenv("USB_TEST_PEER")) return ConfigureAndUse();
  {
    // The inner scope pulls this device, which is configured by the end, so that the peer below
    // finds only an unconfigured one.
    const Plug plug(LoopbackInfo(), std::make_unique<Unconfigured>());
    ConfigureAndUse();
  }
  const SharedDevices shared;
  const Plug plug(LoopbackInfo(), std::make_unique<Unconfigured>());
  EXPECT_EQ(RunPeer("configure"), 0);
  EXPECT_EQ(ControlEmulatedDevice({.location = 1}, {0x00, 9, 1}, {}, 1s).status, Status::kNoDevice);
}

TEST(EmulationTest, TheVendorIdIsASetting) {
  setenv("OLVEX_USB_VENDOR", "0x12aB", true);
  EXPECT_EQ(MakerVendorId(), 0x12AB);
  // LoopbackInfo takes its vendor from this setting too, so it must not leak into later tests.
  unsetenv("OLVEX_USB_VENDOR");
}

}  // namespace
}  // namespace platform::usb
