// The interpreter against the simulated sheet scanner, through its exports as a host sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/sheet/api/sheet_scanner.h"
#include "tests/support/api/folders.h"

namespace sheet {
namespace {

using platform::Bytes;
using Host = test::InterpreterHost;

constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kEsc = 0x1B, kFs = 0x1C;

class SheetInterpreter : public testing::Test {
 protected:
  explicit SheetInterpreter(sim::SheetScannerConfig config = {})
      : scanner(config), host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes())) {
    platform::SetClockSpeed(1000);
  }
  ~SheetInterpreter() override { platform::SetClockSpeed(1); }

  static test::ScanRequest Grey300(std::uint32_t width, std::uint32_t height) {
    return {.mainDpi = 300,
            .subDpi = 300,
            .width = width,
            .height = height,
            .colour = 0x00,
            .depth = 8,
            .blockLines = 30,
            .gamma = 3};
  }

  sim::SheetScanner scanner;
  Host host;
};

TEST_F(SheetInterpreter, IdentifiesTheDevice) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  const auto identity = host.AskEsc('I');
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(*identity, (Bytes{'D', '2', 'R', 44, 1, 'R', 88, 2, 'A', 0xEC, 0x13, 0xD0, 0x20}));
  const auto block = host.AskFs('I', 80);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ((*block)[44], 0x41);
}

// The factory's shading gives the sheet back exactly, and grey is the mean of its three colours.
TEST_F(SheetInterpreter, ScansAGreySheetFromTheFlashThenFromTheCache) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  for (int sheet = 0; sheet < 2; ++sheet) {
    scanner.InsertSheet(sim::CalibrationSheet());
    scanner.ClearRecord();
    const auto image = host.Scan(Grey300(600, 100));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), 600U * 100U);
    EXPECT_EQ(std::count(image->begin(), image->end(), 221), 600 * 100) << "sheet " << sheet;
    // The first scan reads the flash and fills the cache; the second reads the cache.
    EXPECT_EQ(scanner.Recorded().flashBytesRead > 0, sheet == 0) << "sheet " << sheet;
  }
}

}  // namespace
}  // namespace sheet
