// The maintenance thread against the simulated sheet scanner, while the host keeps polling.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/sheet/api/sheet_scanner.h"
#include "tests/support/api/folders.h"

namespace sheet {
namespace {

using platform::Bytes;
using Host = test::InterpreterHost;

constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kBusy = 0x07, kEsc = 0x1B;

std::uint8_t Request(Host& host, std::uint16_t parameter) {
  return host.Set(kEsc, '1', {static_cast<std::uint8_t>(parameter), static_cast<std::uint8_t>(parameter >> 8)});
}

// Queries until the operation is no longer running.
std::uint8_t Outcome(Host& host) {
  for (int poll = 0; poll < 20000; ++poll) {
    const std::uint8_t answer = Request(host, 0xFFFF);
    if (answer != kBusy) return answer;
  }
  return kBusy;
}

class Maintenance : public testing::Test {
 protected:
  Maintenance() { platform::SetClockSpeed(1000); }
  ~Maintenance() override { platform::SetClockSpeed(1); }

  // Starts a cleaning run in a host of its own, which goes while the interpreter's thread still cleans: reading the
  // answer to the request starts the thread.
  void LeaveWhileCleaning(bool keepLoaded) {
    scanner.InsertSheet(sim::CalibrationSheet());
    Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
    if (keepLoaded) host.KeepLoaded();
    ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
    scanner.ClearRecord();
    ASSERT_EQ(host.Command(kEsc, '1'), kAck);
    ASSERT_TRUE(host.Write({1, 0}));
    ASSERT_EQ(host.ReadByte(), kAck);
  }

  sim::SheetScanner scanner;
};

TEST_F(Maintenance, CleansTheSensorWhileTheHostPolls) {
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.ClearRecord();
  EXPECT_EQ(Request(host, 1), kAck);
  EXPECT_EQ(Outcome(host), kAck);
  const sim::SheetRecord record = scanner.Recorded();
  // Six passes back and forth, then the eject and its final feed.
  ASSERT_GE(record.moves.size(), 7U);
  for (int pass = 0; pass < 6; ++pass) EXPECT_EQ(record.moves[pass] > 0, pass % 2 == 0) << pass;
  EXPECT_EQ(record.sheetsEjected, 1);
}

TEST_F(Maintenance, FailsWithoutASheet) {
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  EXPECT_EQ(Request(host, 1), kNak);
  EXPECT_EQ(Outcome(host), kNak);
  EXPECT_EQ(Request(host, 3), kNak);
}

// Unloading the interpreter while its thread still cleans waits for the thread, which then finds its host in place.
TEST_F(Maintenance, UnloadingWaitsForTheThread) {
  LeaveWhileCleaning(false);
  EXPECT_EQ(scanner.Recorded().sheetsEjected, 1);
}

// A host that closes the interpreter but leaves the bundle loaded (another host still holds it) drops its callbacks
// at once: closing waits for the cleaning, which may not call them afterwards.
TEST_F(Maintenance, ClosingWaitsForTheThreadWhileTheBundleStaysLoaded) {
  LeaveWhileCleaning(true);
  EXPECT_EQ(scanner.Recorded().sheetsEjected, 1);
}

// An uncalibrated device, whose sensor elements differ by up to 12 %, measures all four modes with the white sheet;
// afterwards an even sheet comes back even, also when the device sees dark beside the sheet.
class Calibration : public testing::TestWithParam<bool> {};

TEST_P(Calibration, MeasuresAnUnevenSensor) {
  platform::SetClockSpeed(1000);
  sim::SheetScanner scanner({.calibrated = false, .darkBacking = GetParam()});
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  EXPECT_EQ(Request(host, 2), kAck);
  EXPECT_EQ(Outcome(host), kAck);
  const Bytes memory = scanner.Memory();
  for (int mode = 0; mode < 4; ++mode) {
    EXPECT_EQ(memory[96 + 4 * mode], 1) << "mode " << mode;
    EXPECT_EQ(memory[98 + 4 * mode], 1) << "mode " << mode;
  }
  // Colour 300 and 600 dpi, then grey: each mode's sector is erased and its blocks written in whole 1 KiB pages, three
  // blocks of colour (32 and 64 pages) and one of grey (11 and 22).
  EXPECT_EQ(scanner.Recorded().flashSectorsErased, (std::vector<std::uint32_t>{0x10000, 0, 0x30000, 0x20000}));
  EXPECT_EQ(scanner.Recorded().flashBytesWritten, (32U + 64U + 11U + 22U) * 1024U);

  scanner.InsertSheet(sim::CalibrationSheet());
  const test::ScanRequest grey{.mainDpi = 300,
                               .subDpi = 300,
                               .width = 2400,
                               .height = 60,
                               .colour = 0x00,
                               .depth = 8,
                               .blockLines = 30,
                               .gamma = 3};
  const auto image = host.Scan(grey);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->size(), 2400U * 60U);
  // The first few elements of the sheet share the mean that fills the uncovered edge beside it.
  int least = 255, most = 0;
  for (std::size_t line = 0; line < 60; ++line) {
    for (std::size_t x = 8; x < 2400; ++x) {
      least = std::min<int>(least, (*image)[line * 2400 + x]);
      most = std::max<int>(most, (*image)[line * 2400 + x]);
    }
  }
  EXPECT_LE(most - least, 4);
  // The front end runs all three channels on the codes of the one with the least gain.
  for (const std::uint8_t first : {0x20, 0x28}) {
    EXPECT_EQ(scanner.FrontEndRegister(first + 1), scanner.FrontEndRegister(first)) << int{first};
    EXPECT_EQ(scanner.FrontEndRegister(first + 2), scanner.FrontEndRegister(first)) << int{first};
  }

  // Colour at 600 dpi, channel by channel.
  scanner.InsertSheet(sim::CalibrationSheet());
  test::ScanRequest colour = grey;
  colour.mainDpi = colour.subDpi = 600;
  colour.colour = 0x13;
  colour.width = 4800;
  const auto picture = host.Scan(colour);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->size(), 3U * 4800U * 60U);
  for (int c = 0; c < 3; ++c) {
    int low = 255, high = 0;
    for (std::size_t i = 3 * 16 + c; i < picture->size(); i += 3) {
      if (i % (3 * 4800) < 3 * 16) continue;
      low = std::min<int>(low, (*picture)[i]);
      high = std::max<int>(high, (*picture)[i]);
    }
    EXPECT_LE(high - low, 4) << "channel " << c << ": " << low << ".." << high;
  }
  platform::SetClockSpeed(1);
}

INSTANTIATE_TEST_SUITE_P(Backing, Calibration, testing::Values(false, true));

// A measurement that cannot be read stores nothing: the mode stays uncalibrated and the flash untouched.
TEST(CalibrationFailure, StoresNothingAfterAFailedRead) {
  platform::SetClockSpeed(1000);
  sim::SheetScanner scanner({.calibrated = false});
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.FailTransfer({.kind = sim::TransferFault::kRead, .after = 40});
  EXPECT_EQ(Request(host, 2), kAck);
  EXPECT_EQ(Outcome(host), kNak);
  const Bytes memory = scanner.Memory();
  for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(memory[96 + 4 * mode], 0) << "mode " << mode;
  EXPECT_EQ(scanner.Recorded().flashBytesWritten, 0U);
  platform::SetClockSpeed(1);
}

// A calibration that breaks off in its first mode leaves that mode marked as interrupted on a device calibrated
// before, with its count kept; the other modes keep their data, and the device refuses to scan until calibrated.
TEST(CalibrationFailure, MarksTheInterruptedModeOnly) {
  platform::SetClockSpeed(1000);
  sim::SheetScanner scanner;
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.FailTransfer({.kind = sim::TransferFault::kRead, .after = 40});
  EXPECT_EQ(Request(host, 2), kAck);
  EXPECT_EQ(Outcome(host), kNak);
  const Bytes memory = scanner.Memory();
  EXPECT_EQ(memory[96], 0);
  EXPECT_EQ(memory[98], 1);
  for (int mode = 1; mode < 4; ++mode) EXPECT_EQ(memory[96 + 4 * mode], 1) << "mode " << mode;

  test::ScanRequest scan{.mainDpi = 300,
                         .subDpi = 300,
                         .width = 600,
                         .height = 30,
                         .colour = 0x13,
                         .depth = 8,
                         .blockLines = 30,
                         .gamma = 3};
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.ClearRecord();
  ASSERT_EQ(host.Set(scan), kAck);
  const auto refused = host.StartScan();
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->Failed());
  EXPECT_TRUE(scanner.Recorded().scans.empty());
  platform::SetClockSpeed(1);
}

// A flash that cannot be identified, never ends its erase or never finishes a transfer fails the calibration: the
// host hears of it and no mode is marked calibrated over data that did not reach the flash.
class FlashFailure : public testing::TestWithParam<sim::FlashFault> {};

TEST_P(FlashFailure, FailsTheCalibrationAndMarksNothing) {
  platform::SetClockSpeed(1000);
  sim::SheetScanner scanner({.calibrated = false});
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.SetFlashFault(GetParam());
  EXPECT_EQ(Request(host, 2), kAck);
  EXPECT_EQ(Outcome(host), kNak);
  const Bytes memory = scanner.Memory();
  for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(memory[96 + 4 * mode], 0) << "mode " << mode;
  if (GetParam() == sim::FlashFault::kUnidentified) {
    EXPECT_EQ(scanner.Recorded().flashBytesWritten, 0U);
  }
  platform::SetClockSpeed(1);
}

INSTANTIATE_TEST_SUITE_P(Faults, FlashFailure,
                         testing::Values(sim::FlashFault::kUnidentified, sim::FlashFault::kAlwaysBusy,
                                         sim::FlashFault::kSilent));

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// A calibration sheet that runs out half way leaves the modes after it uncalibrated: a measurement needs the sheet at
// the paper sensor, and is not taken from what lies behind it.
TEST(CalibrationFailure, StopsWhereTheSheetRunsOut) {
  platform::SetClockSpeed(1000);
  sim::SheetScanner scanner({.calibrated = false});
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  picture::Picture inch(9, 1, 3, 8);
  for (std::size_t i = 0; i < inch.Bytes().size(); ++i)
    inch.Bytes()[i] = std::array<std::uint8_t, 3>{218, 220, 225}[i % 3];
  scanner.InsertSheet({std::move(inch), 1});
  EXPECT_EQ(Request(host, 2), kAck);
  EXPECT_EQ(Outcome(host), kNak);
  const Bytes memory = scanner.Memory();
  EXPECT_EQ(memory[96], 1);   // colour 300 dpi had its sheet
  EXPECT_EQ(memory[108], 0);  // grey 600 dpi, the last, had none
  platform::SetClockSpeed(1);
}

}  // namespace
}  // namespace sheet
