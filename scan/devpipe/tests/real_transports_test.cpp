// The built DevPipe with the real transport bundles, which find a simulated scanner on either bus.
#include <gtest/gtest.h>

#include "scan/devpipe/api/byte_pipe.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "sim/scanner/api/plugged_scanner.h"

// Looks the entry up by name at run time; decltype borrows only the declared type, so the test
// never links against the entry itself.
#define PIPE(name) reinterpret_cast<decltype(&name)>(pipe_->Symbol(#name))

namespace {

using platform::usb::Bus;

constexpr std::uint8_t kReset[] = {0x1B, '@'};
constexpr std::uint8_t kAck = 0x06;

class RealTransports : public testing::Test {
 protected:
  // Runs before pipe_ is destroyed, so the entry is still loaded. After a test that has already
  // called DDExit this is a second call in a row.
  ~RealTransports() override { PIPE(DDExit)(); }

  // A write that fails skips the read, so DDGetLastError still tells of the write.
  bool Resets() {
    std::uint8_t reply = 0;
    return PIPE(DDWrite)(kReset, sizeof kReset) && PIPE(DDRead)(&reply, 1) && reply == kAck;
  }

  std::int16_t PortType() {
    PortDescription port{-1};
    PIPE(DDGetPortDescription)(&port);
    return port.interfaceType;
  }

  std::uint8_t SavedType() {
    OlSettingPrefs settings{};
    OlGetResSettingInfo(source_.Reg()->pSettingsSpec, &settings, false);
    return settings.interfaceType;
  }

  test::DataSourceCopy source_{"Sim Office"};
  platform::BundlePtr pipe_ = source_.PlugIn(devpipe::kBundleName);
};

// USB is tried first; a scanner on FireWire is found by the description's driver name.
TEST_F(RealTransports, EachBusIsFoundAndRemembered) {
  // Both passes share source_, so the FireWire scanner has to be found although the first pass
  // saved USB.
  for (const auto& [bus, type] : {std::pair(Bus::kUsb, kInterfaceUsb), {Bus::kFireWire, kInterfaceFireWire}}) {
    SCOPED_TRACE(type);
    sim::PluggedScanner scanner({}, bus);
    PIPE(DDInit)(source_.Reg());
    ASSERT_TRUE(PIPE(DDOpen)());
    EXPECT_EQ(PortType(), type);
    EXPECT_EQ(SavedType(), type);
    EXPECT_TRUE(Resets());
    EXPECT_EQ(scanner.Recorded().commands.size(), 1U);
    PIPE(DDClose)();
    PIPE(DDExit)();
  }
}

TEST_F(RealTransports, UnpluggedScannerFailsTheOpenAndStopsThePipe) {
  sim::PluggedScanner scanner({}, Bus::kFireWire);
  scanner.Unplug();
  PIPE(DDInit)(source_.Reg());
  EXPECT_FALSE(PIPE(DDOpen)());
  EXPECT_EQ(PIPE(DDGetLastError)(), devpipe::kOpenFailed);

  scanner.Replug();
  ASSERT_TRUE(PIPE(DDOpen)());
  EXPECT_TRUE(Resets());
  scanner.Unplug();
  // The retry fails to reopen the port, yet the error reported must be the write's.
  EXPECT_FALSE(Resets());
  EXPECT_EQ(PIPE(DDGetLastError)(), devpipe::kWriteFailed);
  scanner.Replug();
  // Plugging in again does not help: after a failed transfer the pipe stays stopped until DDExit
  // and DDInit.
  EXPECT_FALSE(Resets());

  // A fresh start finds it where it was last.
  PIPE(DDExit)();
  PIPE(DDInit)(source_.Reg());
  // Asked before DDOpen, so the type comes from what the earlier open saved.
  EXPECT_EQ(PortType(), kInterfaceFireWire);
  ASSERT_TRUE(PIPE(DDOpen)());
  EXPECT_TRUE(Resets());
}

}  // namespace
