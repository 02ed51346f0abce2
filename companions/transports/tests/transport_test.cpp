#include "scan/devpipe/api/transport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "companions/datasource/models/api/usb_products.h"
#include "platform/core/api/clock.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "tests/support/api/folders.h"

namespace transport {
namespace {

using platform::usb::Bus;
using sim::Bytes;

class Transport {
 public:
  explicit Transport(const std::filesystem::path& name) {
    const auto code = test::Component(name.native()) / "Contents/Linux" / name.stem().concat(".so");
    library_ = dlopen(code.c_str(), RTLD_NOW);
    if (!library_) throw std::runtime_error(dlerror());
    entry_ = reinterpret_cast<decltype(entry_)>(dlsym(library_, "GetDDFunc"));
  }
  ~Transport() { dlclose(library_); }

  bool Open(std::intptr_t product, std::uint8_t flag = 0) { return entry_(kOpen, &flag, product) == 0; }
  bool OpenByName(const char* name) { return entry_(kOpen, nullptr, reinterpret_cast<std::intptr_t>(name)) == 0; }
  bool Close() { return entry_(kClose, nullptr, 0) == 0; }
  bool Write(Bytes bytes) { return entry_(kWrite, bytes.data(), bytes.size()) == 0; }
  // Empty when the read fails.
  Bytes Read(std::size_t count) {
    Bytes bytes(count);
    return entry_(kRead, bytes.data(), count) == 0 ? bytes : Bytes();
  }
  bool Resets() { return Write({0x1B, '@'}) && Read(1) == Bytes{0x06}; }

 private:
  void* library_;
  decltype(&GetDDFunc) entry_;
};

TEST(TransportTest, UsbOpensTheProductThatItIsAskedFor) {
  sim::PluggedScanner other({.usbProduct = 0x0777});
  sim::PluggedScanner office;
  sim::PluggedScanner onFireWire({.usbProduct = 0x0888}, Bus::kFireWire);
  Transport usb(kUsbBundleName);
  EXPECT_TRUE(usb.Close());
  EXPECT_FALSE(usb.Resets());
  EXPECT_FALSE(usb.Open(0x0888));

  ASSERT_TRUE(usb.Open(models::kOfficeUsbProduct, 1));
  EXPECT_TRUE(usb.Resets());
  EXPECT_EQ(office.Recorded().commands.size(), 1);
  EXPECT_TRUE(other.Recorded().commands.empty());
  EXPECT_TRUE(usb.Open(0));
}

// A scanner fresh from being plugged in may be in configuration 0, with no interface to claim until the host sets one;
// it is set once, and the scanner is then open like any other.
TEST(TransportTest, UsbConfiguresAScannerThatIsInNone) {
  sim::PluggedScanner office({.startsUnconfigured = true});
  const auto listed = [] {
    return platform::usb::FindDevice([](const platform::usb::DeviceInfo& device) {
      return device.vendor == platform::usb::MakerVendorId() && device.product == models::kOfficeUsbProduct;
    });
  };
  ASSERT_TRUE(listed());
  ASSERT_TRUE(listed()->settings.empty());

  Transport usb(kUsbBundleName);
  ASSERT_TRUE(usb.Open(models::kOfficeUsbProduct));
  EXPECT_TRUE(usb.Resets());
  EXPECT_FALSE(listed()->settings.empty());
  EXPECT_TRUE(usb.Close());
  ASSERT_TRUE(usb.Open(models::kOfficeUsbProduct));
  EXPECT_TRUE(usb.Resets());
}

TEST(TransportTest, FireWireOpensByPaddedName) {
  sim::PluggedScanner scanner({}, Bus::kFireWire);
  Transport fireWire(kFireWireBundleName);
  EXPECT_FALSE(fireWire.OpenByName("Sim             "));
  EXPECT_FALSE(fireWire.OpenByName("                "));
  ASSERT_TRUE(fireWire.OpenByName("Sim Office      "));
  EXPECT_TRUE(fireWire.Resets());
}

TEST(TransportTest, AReadIsWholeOrAFailure) {
  sim::PluggedScanner scanner;
  Transport usb(kUsbBundleName);
  ASSERT_TRUE(usb.Open(models::kOfficeUsbProduct));
  ASSERT_TRUE(usb.Write({0x1C, 'F'}));
  EXPECT_EQ(usb.Read(4).size(), 4);
  // Only the read that must wait out the scanner's silence runs on a fast clock: the simulator answers from a thread
  // of its own, which a loaded machine may keep waiting longer than the silence's 30 ms at a thousand times.
  platform::SetClockSpeed(1000);
  EXPECT_TRUE(usb.Read(13).empty());

  scanner.Unplug();
  EXPECT_FALSE(usb.Resets());
  EXPECT_FALSE(usb.Open(models::kOfficeUsbProduct));
  scanner.Replug();
  platform::SetClockSpeed(1);
  EXPECT_TRUE(usb.Open(models::kOfficeUsbProduct) && usb.Resets());
}

TEST(TransportTest, UnloadingLetsGoOfTheScanner) {
  sim::PluggedScanner scanner;
  {
    Transport usb(kUsbBundleName);
    ASSERT_TRUE(usb.Open(models::kOfficeUsbProduct) && usb.Write({0x1B, '('}));
    EXPECT_TRUE(scanner.Captured());
  }
  EXPECT_FALSE(scanner.Captured());
}

}  // namespace
}  // namespace transport
