// Runs under umockdev, which plays the device of scanner.umockdev and the exchange of scanner.ioctl.
#include <gtest/gtest.h>

#include "platform/core/api/bytes.h"
#include "platform/usb/api/usb.h"

namespace platform::usb {
namespace {

using namespace std::chrono_literals;

TEST(LibusbTest, FindsOpensAndTalksToADeviceOnEveryKindOfPipe) {
  const std::vector<DeviceInfo> devices = ListDevices();
  ASSERT_EQ(devices.size(), 1);
  const DeviceInfo& scanner = devices[0];
  EXPECT_EQ(scanner.vendor, MakerVendorId());
  EXPECT_EQ(scanner.product, 0x0101);
  EXPECT_EQ(scanner.location, 0x03200000);
  ASSERT_EQ(scanner.settings.size(), 1);
  const InterfaceSetting& setting = scanner.settings[0];
  EXPECT_EQ(setting.protocol, kVendorSpecific);
  EXPECT_EQ(setting.Find(PipeType::kInterrupt, Direction::kIn).value().packetSize, 8);

  Interface interface;
  ASSERT_EQ(interface.Open(scanner, setting), Status::kOk);
  const Bytes askForButtons{0x1B, 0x21};
  EXPECT_EQ(interface.Write(setting.Find(PipeType::kBulk, Direction::kOut).value().address, askForButtons, 60s).length,
            2);
  Bytes reply(64);
  const Transfer read = interface.Read(setting.Find(PipeType::kBulk, Direction::kIn).value().address, reply, 60s);
  EXPECT_EQ(read.status, Status::kOk);
  reply.resize(read.length);
  EXPECT_EQ(reply, (Bytes{0x02, 0x00, 0x01, 0x00, 0x04}));

  Bytes report(8);
  const Transfer pressed =
      interface.Read(setting.Find(PipeType::kInterrupt, Direction::kIn).value().address, report, 60s);
  EXPECT_EQ(pressed.status, Status::kOk);
  EXPECT_EQ(pressed.length, 1);
  EXPECT_EQ(report[0], 0x05);

  // umockdev matches a request on the default pipe by all of its bytes, so only one that sends can be played.
  Bytes settings{0x10, 0x20};
  const Transfer told = interface.Control({0x40, 0x02, 0x0001, 0x0000}, settings, 60s);
  EXPECT_EQ(told.status, Status::kOk);
  EXPECT_EQ(told.length, 2);
}

}  // namespace
}  // namespace platform::usb
