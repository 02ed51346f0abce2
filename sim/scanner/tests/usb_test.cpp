// The scanner on USB: the standard requests that a host sends before it claims the interface, and a scanner that
// waits in no configuration for the host to set one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/api/bytes.h"
#include "sim/scanner/api/plugged_scanner.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
namespace usb = platform::usb;

constexpr std::uint16_t kProduct = 0x7A21;
constexpr usb::ControlRequest kGetConfiguration{0x80, 8};
constexpr usb::ControlRequest kSetConfigurationOne{0x00, 9, 1};

std::optional<usb::DeviceInfo> FindScanner() {
  return usb::FindDevice([](const usb::DeviceInfo& device) { return device.product == kProduct; });
}

usb::Transfer Ask(const usb::DeviceInfo& device, const usb::ControlRequest& request, platform::Bytes& data) {
  return usb::ControlEmulatedDevice(device, request, data, 1s);
}

// What a host does with a scanner fresh from a reset: find no interface, read the configuration descriptor,
// set the configuration that its byte 5 names, and talk to the scanner over the bulk pipes.
void ConfigureAndAskForStatus() {
  const auto device = FindScanner();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->settings.empty());
  platform::Bytes configuration(1, 0xEE);
  ASSERT_EQ(Ask(*device, kGetConfiguration, configuration).length, 1);
  EXPECT_EQ(configuration, platform::Bytes{0});

  // The interface of class, subclass and protocol 255 with the data pipes and the buttons' interrupt pipe.
  platform::Bytes descriptor(64);
  ASSERT_EQ(Ask(*device, {0x80, 6, 0x0200}, descriptor).length, 39);
  descriptor.resize(39);
  EXPECT_EQ(descriptor, (platform::Bytes{9, 2, 39,   0, 1,    1,    0,    0xC0, 50,  // configuration
                                         9, 4, 0,    0, 3,    0xFF, 0xFF, 0xFF, 0,   // interface
                                         7, 5, 0x81, 2, 0x00, 0x02, 0,               // bulk in
                                         7, 5, 0x02, 2, 0x00, 0x02, 0,               // bulk out
                                         7, 5, 0x83, 3, 8,    0,    10}));           // interrupt in
  platform::Bytes head(9);
  ASSERT_EQ(Ask(*device, {0x80, 6, 0x0200}, head).length, 9);
  EXPECT_EQ(head[2], 39);

  platform::Bytes none;
  EXPECT_EQ(Ask(*device, {0x00, 9, 2}, none).status, usb::Status::kStall);
  ASSERT_TRUE(Ask(*device, {0x00, 9, descriptor[5]}, none));
  ASSERT_EQ(Ask(*device, kGetConfiguration, configuration).length, 1);
  EXPECT_EQ(configuration, platform::Bytes{1});

  const auto configured = FindScanner();
  ASSERT_TRUE(configured);
  ASSERT_EQ(configured->settings.size(), 1);
  usb::Interface interface;
  ASSERT_EQ(interface.Open(*configured, configured->settings[0]), usb::Status::kOk);
  ASSERT_TRUE(interface.Write(0x02, platform::Bytes{0x1B, '@'}, 1s));
  platform::Bytes reply(1);
  ASSERT_EQ(interface.Read(0x81, reply, 1s).length, 1);
  EXPECT_EQ(reply, platform::Bytes{0x06});
}

int RunPeer() {
  const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string command = "SIM_USB_PEER=1 exec /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=*." + test;
  return std::system(command.c_str());
}

TEST(PluggedScannerUsb, StartsUnconfiguredUntilTheHostSetsTheConfiguration) {
  if (std::getenv("SIM_USB_PEER")) return ConfigureAndAskForStatus();
  {
    const PluggedScanner scanner({.usbProduct = kProduct, .startsUnconfigured = true});
    usb::Interface interface;
    EXPECT_EQ(interface.Open(scanner.Info(), scanner.Info().settings.at(0)), usb::Status::kBadArgument);
    ConfigureAndAskForStatus();
  }
  const usb::SharedDevices shared;
  const PluggedScanner scanner({.usbProduct = kProduct, .startsUnconfigured = true});
  EXPECT_EQ(RunPeer(), 0);
}

TEST(PluggedScannerUsb, AnswersTheStandardRequestsAndStallsOthers) {
  const PluggedScanner scanner({.usbProduct = kProduct, .buttons = false});
  const auto device = FindScanner();
  ASSERT_TRUE(device);
  ASSERT_EQ(device->settings.size(), 1);
  platform::Bytes data(18);
  ASSERT_EQ(Ask(*device, {0x80, 6, 0x0100}, data).length, 18);
  EXPECT_EQ(data, (platform::Bytes{18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x58, 0x4F, 0x21, 0x7A, 0x00, 0x01, 0, 0, 0, 1}));
  data.assign(64, 0);
  ASSERT_EQ(Ask(*device, {0x80, 6, 0x0200}, data).length, 32);
  EXPECT_EQ(data[9 + 4], 2) << "the interface's endpoints: no interrupt pipe without buttons";
  data.resize(1);
  ASSERT_EQ(Ask(*device, kGetConfiguration, data).length, 1);
  EXPECT_EQ(data, platform::Bytes{1});
  for (const usb::ControlRequest& request :
       {usb::ControlRequest{0x80, 6, 0x0300}, usb::ControlRequest{0x80, 6, 0x0201}, usb::ControlRequest{0xC0, 1},
        usb::ControlRequest{0x00, 9, 5}, usb::ControlRequest{0x00, 3, 1}}) {
    EXPECT_EQ(Ask(*device, request, data).status, usb::Status::kStall) << int{request.request};
  }
  platform::Bytes none;
  EXPECT_TRUE(Ask(*device, kSetConfigurationOne, none));
}

}  // namespace
}  // namespace sim
