#include <gtest/gtest.h>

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

void UseEveryKindOfTransfer() {
  const auto device = FindLoopback();
  ASSERT_TRUE(device);
  Interface interface;
  Bytes buffer(8);
  EXPECT_EQ(interface.Read(kIn, buffer, 1s).status, Status::kNotOpen);
  ASSERT_EQ(interface.Open(*device, device->settings.at(0)), Status::kOk);
  EXPECT_EQ(Interface().Open(*device, device->settings.at(0)), Status::kBusy);
  EXPECT_EQ(interface.Read(kIn, buffer, 1s).status, Status::kBadArgument);
  EXPECT_EQ(interface.SelectAlternate(2), Status::kBadArgument);
  ASSERT_EQ(interface.SelectAlternate(1), Status::kOk);
  EXPECT_EQ(interface.Setting().Find(PipeType::kInterrupt, Direction::kIn).value().address, kInterruptIn);
  EXPECT_EQ(interface.Read(kOut, buffer, 1s).status, Status::kBadArgument);
  EXPECT_EQ(interface.Read(kIn, buffer, 10ms).status, Status::kTimeout);

  // More than fits into one message between processes.
  Bytes sent(1'100'000);
  std::iota(sent.begin(), sent.begin() + 255, 1);
  sent.back() = 7;
  EXPECT_EQ(interface.Write(kOut, sent, 1s).length, sent.size());
  Bytes received(sent.size() + 1);
  std::size_t count = 0;
  while (const Transfer part = interface.Read(kIn, std::span(received).subspan(count), 0ms)) count += part.length;
  received.resize(count);
  EXPECT_TRUE(received == sent);

  EXPECT_EQ(interface.Control({0xC0, 1, 0x0200, 0x0300}, buffer, 1s).length, 3);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(interface.Control({0x40}, buffer, 1s).length, 8);
  EXPECT_EQ(interface.Read(kIn, buffer, 1s).status, Status::kStall);
  EXPECT_EQ(interface.ClearStall(kIn), Status::kOk);
  EXPECT_EQ(interface.Read(kIn, buffer, 0ms).status, Status::kTimeout);

  for (int again = 0; again < 20; ++again) ASSERT_EQ(interface.Open(*device, device->settings[1]), Status::kOk);
}

// Runs the current test again in a new process, where USB_TEST_PEER names its part.
int RunPeer(const std::string& part) {
  const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string command =
      "USB_TEST_PEER=" + part + " exec /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=*." + test;
  return std::system(command.c_str());
}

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
  EXPECT_EQ(std::ranges::count(ListDevices(), kLoopbackProduct, &DeviceInfo::product), 1);
}

TEST(EmulationTest, TwinsAreToldApartByLocationAndCanBePulled) {
  const Plug first(LoopbackInfo(), std::make_unique<Loopback>());
  std::optional<Plug> second(std::in_place, LoopbackInfo(), std::make_unique<Loopback>());
  const DeviceInfo pulled = second->Info();
  Interface one, two;
  ASSERT_EQ(one.Open(first.Info(), first.Info().settings[1]), Status::kOk);
  ASSERT_EQ(two.Open(pulled, pulled.settings[1]), Status::kOk);

  second.reset();
  EXPECT_TRUE(one.Write(kOut, Bytes{1}, 1s));
  EXPECT_EQ(two.Write(kOut, Bytes{1}, 1s).status, Status::kNoDevice);
  EXPECT_EQ(two.Open(pulled, pulled.settings[1]), Status::kNoDevice);
}

TEST(EmulationTest, TheVendorIdIsASetting) {
  setenv("OLVEX_USB_VENDOR", "0x12aB", true);
  EXPECT_EQ(MakerVendorId(), 0x12AB);
  unsetenv("OLVEX_USB_VENDOR");
}

}  // namespace
}  // namespace platform::usb
