// The interpreter against the simulated sheet scanner, through its exports as a host sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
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
    // Each test finds the shading cache empty, also when the tests share a process.
    std::filesystem::remove_all(std::filesystem::path(platform::FolderPath(platform::Folder::kPreferences)) / "OLVEX");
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

  // A sheet in one colour, `inches` long, with a black first inch of columns and of rows when `marked`.
  static sim::Page Sheet(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint32_t inches = 11,
                         bool marked = false) {
    picture::Picture image(9, inches, 3, 8);
    for (std::uint32_t y = 0; y < inches; ++y) {
      for (std::uint32_t x = 0; x < 9; ++x) {
        const bool black = marked && (x == 0 || y == 0);
        image.Set(x, y, 0, black ? 0 : r);
        image.Set(x, y, 1, black ? 0 : g);
        image.Set(x, y, 2, black ? 0 : b);
      }
    }
    return {std::move(image), 1};
  }

  sim::SheetScanner scanner;
  Host host;
};

class OddSerialSheet : public SheetInterpreter {
 protected:
  OddSerialSheet() : SheetInterpreter({.serialNumber = "#../a/b c"}) {}
};

// The device's serial number names the cache files, but only its plain characters reach the path.
TEST_F(OddSerialSheet, KeepsTheCacheInItsFolder) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  ASSERT_TRUE(host.Scan(Grey300(600, 30)).has_value());
  const std::filesystem::path folder =
      std::filesystem::path(platform::FolderPath(platform::Folder::kPreferences)) / "OLVEX" / "OLVEX Scan" / "OVS105";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_THAT(names, testing::ElementsAre("___a_b_c300_L_Channel.bin"));
}

class UncalibratedSheet : public SheetInterpreter {
 protected:
  UncalibratedSheet() : SheetInterpreter({.calibrated = false}) {}
};

TEST_F(UncalibratedSheet, RefusesToScan) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  ASSERT_EQ(host.Set(Grey300(600, 100)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->Failed());
  EXPECT_TRUE(scanner.Recorded().scans.empty());
}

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

TEST_F(SheetInterpreter, RefusesAScanWithoutASheet) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  ASSERT_EQ(host.Set(Grey300(600, 100)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->Failed());
}

// Colour comes back through the sensor's correction matrix: (218, 220, 225) becomes (221, 220, 226).
TEST_F(SheetInterpreter, ScansColour) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  for (const std::uint32_t dpi : {300, 600}) {
    scanner.InsertSheet(sim::CalibrationSheet());
    test::ScanRequest request = Grey300(400, 60);
    request.mainDpi = request.subDpi = dpi;
    request.colour = 0x13;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), 3U * 400U * 60U);
    for (std::size_t i = 0; i < image->size(); i += 3) {
      ASSERT_EQ((Bytes{(*image)[i], (*image)[i + 1], (*image)[i + 2]}), (Bytes{221, 220, 226})) << dpi << " " << i;
    }
  }
}

// The sheet's first inch of columns and of rows is black; the window starts half an inch into both.
TEST_F(SheetInterpreter, ScansSingleBitsWithOffsets) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(Sheet(255, 255, 255, 11, true));
  test::ScanRequest request = Grey300(1704, 300);
  request.depth = 1;
  request.left = 150;
  request.top = 150;
  const auto image = host.Scan(request);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->size(), 213U * 300U);
  const auto bit = [&](int x, int y) { return ((*image)[y * 213 + x / 8] >> (7 - x % 8)) & 1; };
  for (const int y : {0, 100, 140}) EXPECT_EQ(bit(1000, y), 0) << "line " << y;  // still in the black first inch
  for (const int y : {160, 299}) {
    EXPECT_EQ(bit(140, y), 0) << "line " << y;
    EXPECT_EQ(bit(160, y), 1) << "line " << y;
    EXPECT_EQ(bit(1703, y), 1) << "line " << y;
  }
}

// A sheet of one inch asked for two: the blocks still come, white past the sheet's end.
TEST_F(SheetInterpreter, FillsAShortSheetWithWhite) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(Sheet(100, 100, 100, 1));
  const auto image = host.Scan(Grey300(300, 600));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->size(), 300U * 600U);
  const auto line = [&](int y) { return std::count(image->begin() + y * 300, image->begin() + (y + 1) * 300, 100); };
  EXPECT_EQ(line(0), 300);
  EXPECT_EQ(line(299), 300);
  EXPECT_EQ(std::count(image->begin() + 300 * 300, image->end(), 0xFF), 300 * 300);
  EXPECT_EQ(scanner.Recorded().sheetsEjected, 1);
  // Nothing past the sheet's end was read, and what the device still held went with the stop: the next sheet scans.
  scanner.InsertSheet(Sheet(50, 50, 50, 2));
  const auto next = host.Scan(Grey300(300, 300));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(std::count(next->begin(), next->end(), 50), 300 * 300);
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

TEST_F(SheetInterpreter, CancelStopsAndEjects) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  ASSERT_EQ(host.Set(Grey300(600, 300)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info.has_value() && !info->Failed());
  Bytes block(info->blockBytes + 1);
  ASSERT_TRUE(host.ReadInto(block));
  ASSERT_TRUE(host.Write({0x18}));
  EXPECT_FALSE(scanner.Scanning());
  EXPECT_EQ(scanner.Recorded().sheetsEjected, 1);
  const auto answer = host.Read(info->blockBytes + 1);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ((*answer)[0], kAck);
  // The host's next command starts a new scan; it is not taken for the acknowledgement of a block.
  scanner.InsertSheet(Sheet(100, 100, 100, 11));
  const auto image = host.Scan(Grey300(300, 60));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->begin(), image->end(), 100), 300 * 60);
}

// A read that fails leaves a white block whose trailer carries the fatal bit.
TEST_F(SheetInterpreter, FailedReadMarksTheBlockFatal) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  ASSERT_EQ(host.Set(Grey300(600, 100)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info.has_value() && !info->Failed());
  scanner.FailTransfer({.kind = sim::TransferFault::kImageRead});
  Bytes block(info->blockBytes + 1);
  ASSERT_TRUE(host.ReadInto(block));
  EXPECT_NE(block.back() & 0x80, 0);
  EXPECT_EQ(std::count(block.begin(), block.end() - 1, 0xFF), static_cast<long>(info->blockBytes));
}

// Widths of nothing, or reaching past 8.5 inches, are refused.
TEST_F(SheetInterpreter, ChecksTheWindow) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  struct Case {
    std::uint32_t left, width, height;
    std::uint8_t depth, answer;
  };
  for (const Case c : {Case{0, 0, 100, 8, kNak}, Case{0, 2550, 100, 8, kAck}, Case{1, 2549, 100, 8, kAck},
                       Case{1, 2550, 100, 8, kNak}, Case{0xFFFFFFF0, 100, 100, 8, kNak}, Case{0, 1704, 100, 1, kAck},
                       Case{0, 1700, 100, 1, kNak}, Case{0, 600, 9000, 8, kNak}, Case{0, 600, 8999, 8, kAck}}) {
    test::ScanRequest request = Grey300(c.width, c.height);
    request.left = c.left;
    request.depth = c.depth;
    EXPECT_EQ(host.Set(request), c.answer) << c.left << " " << c.width << " " << c.height;
  }
}

TEST_F(SheetInterpreter, ReportsKeysAndNoKeyOnAFailedRead) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  const auto button = [&] {
    const auto reply = host.AskEsc('!');
    return reply.has_value() && reply->size() == 1 ? (*reply)[0] : 0xFF;
  };
  scanner.PressKeys(2);
  EXPECT_EQ(button(), 2);
  EXPECT_EQ(button(), 0);
  scanner.PressKeys(1);
  scanner.FilterReplies([](std::string_view name, sim::Bytes& reply) {
    if (name == "keys") reply.clear();
  });
  EXPECT_EQ(button(), 0);
}

// A register set that the device reports back with no memory size cannot lay out the scan, and one whose clock code
// names no clock cannot time its lines: either fails, fatally, before the sensor starts.
TEST_F(SheetInterpreter, FailsAScanOnAnUnusableMemorySizeOrClock) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  for (const std::uint8_t clear : {0x07, 0x00}) {
    const std::uint8_t set = clear == 0 ? 0xA0 : 0x00;
    scanner.InsertSheet(sim::CalibrationSheet());
    ASSERT_EQ(host.Set(Grey300(600, 100)), kAck);
    scanner.FilterReplies([=](std::string_view name, sim::Bytes& reply) {
      if (name == "registers 01" && reply.size() > 10)
        reply[10] = static_cast<std::uint8_t>((reply[10] & ~clear) | set);
    });
    scanner.ClearRecord();
    const auto info = host.StartScan();
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->Failed()) << int{set};
    EXPECT_TRUE(scanner.Recorded().scans.empty()) << int{set};
    scanner.FilterReplies({});
  }
}

// Gamma 1.8 over the identity tables lifts the sheet's 221 to 236; a downloaded table replaces them.
TEST_F(SheetInterpreter, AppliesGamma) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  test::ScanRequest request = Grey300(300, 30);
  request.gamma = 4;
  scanner.InsertSheet(sim::CalibrationSheet());
  auto image = host.Scan(request);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->begin(), image->end(), 236), 300 * 30);

  Bytes table(257);
  table[0] = 'M';
  for (int i = 0; i < 256; ++i) table[1 + i] = static_cast<std::uint8_t>(255 - i);
  ASSERT_EQ(host.Set(kEsc, 'z', table), kAck);
  request.gamma = 3;
  scanner.InsertSheet(sim::CalibrationSheet());
  image = host.Scan(request);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->begin(), image->end(), 255 - 221), 300 * 30);
}

// A scan started before any window was set has no line to deliver: the host sees the fatal bit.
TEST_F(SheetInterpreter, RefusesAScanWithoutAWindow) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  const auto info = host.StartScan();
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->Failed());
  EXPECT_TRUE(scanner.Recorded().scans.empty());
}

// The button listener polls once a second; the eighth poll that finds a sheet feeds it in, once.
TEST_F(SheetInterpreter, PreFeedsAWaitingSheetOnTheEighthPoll) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.ClearRecord();
  for (int poll = 1; poll <= 12; ++poll) {
    ASSERT_TRUE(host.AskEsc('!').has_value());
    EXPECT_EQ(scanner.Recorded().moves.size(), poll < 8 ? 0U : 1U) << "poll " << poll;
  }
  ASSERT_EQ(scanner.Recorded().moves.size(), 1U);
  EXPECT_EQ(scanner.Recorded().moves[0], 90);
}

// A motor that never reports the end of its move is given up on.
TEST_F(SheetInterpreter, GivesUpOnAStalledMotor) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.StallMotor();
  EXPECT_TRUE(host.Write({0x0C}));
  EXPECT_EQ(host.ReadByte(), kAck);
}

TEST_F(SheetInterpreter, CountsScansInTheDeviceInformation) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  const auto count = [&] {
    // The value follows the selector without an answer byte.
    if (host.Command(kEsc, 0xE2) != kAck || !host.Write({7, 0})) return Bytes{};
    return host.Read(4).value_or(Bytes{});
  };
  ASSERT_EQ(host.Set(kEsc, 0xE1, {0xFF, 0xFF, 0, 0, 0, 0}), kAck);
  for (int sheet = 0; sheet < 2; ++sheet) {
    scanner.InsertSheet(sim::CalibrationSheet());
    ASSERT_TRUE(host.Scan(Grey300(300, 30)).has_value());
  }
  EXPECT_EQ(count(), (Bytes{2, 0, 0, 0}));
  ASSERT_EQ(host.Command(kEsc, 0xE2), kAck);
  EXPECT_FALSE(host.Write({12, 0}));  // no such counter
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// The line-block scan: a header before every block, answered by the host until the end-of-data bit. A block scan
// cancelled before it leaves nothing behind.
TEST_F(SheetInterpreter, ScansInLineBlocks) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(Sheet(100, 100, 100, 11));
  ASSERT_EQ(host.Set(Grey300(300, 300)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info.has_value() && !info->Failed());
  Bytes first(info->blockBytes + 1);
  ASSERT_TRUE(host.ReadInto(first));
  ASSERT_TRUE(host.Write({0x18}));
  ASSERT_EQ(host.Read(info->blockBytes + 1).value_or(Bytes{0}).at(0), kAck);
  scanner.InsertSheet(Sheet(100, 100, 100, 11));
  scanner.ClearRecord();
  ASSERT_EQ(host.Set(Grey300(300, 100)), kAck);
  ASSERT_TRUE(host.Write({kEsc, 'G'}));
  Bytes image;
  for (int block = 0; block < 20; ++block) {
    const auto header = host.Read(6);
    ASSERT_TRUE(header.has_value());
    const Bytes& h = *header;
    const std::size_t bytes = static_cast<std::size_t>(h[2] | h[3] << 8) * (h[4] | h[5] << 8);
    ASSERT_EQ(h[0], 0x02);
    ASSERT_EQ(h[1] & 0x80, 0);
    ASSERT_GT(bytes, 0U);
    const auto data = host.Read(bytes);
    ASSERT_TRUE(data.has_value());
    image.insert(image.end(), data->begin(), data->end());
    if ((h[1] & 0x20) != 0) break;
    ASSERT_TRUE(host.Write({kAck}));
  }
  ASSERT_EQ(image.size(), 300U * 100U);
  EXPECT_EQ(std::count(image.begin(), image.end(), 100), 300 * 100);
  EXPECT_FALSE(scanner.Scanning());
  EXPECT_EQ(scanner.Recorded().sheetsEjected, 1);
}

// A sheet that sticks during the scan is counted once as a jam in the device's memory, and the scan still ends.
TEST_F(SheetInterpreter, CountsAJam) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(Sheet(100, 100, 100, 11));
  scanner.JamAt(60);
  ASSERT_TRUE(host.Scan(Grey300(300, 300)).has_value());
  EXPECT_EQ(scanner.Memory()[52], 1);
  EXPECT_EQ(scanner.Memory()[53], 0);
  // The next sheet that sticks is another jam.
  scanner.InsertSheet(Sheet(100, 100, 100, 11));
  scanner.JamAt(60);
  ASSERT_TRUE(host.Scan(Grey300(300, 300)).has_value());
  EXPECT_EQ(scanner.Memory()[52], 2);
}

// The status replies, with and without a sheet, and what a second read of them gives.
TEST_F(SheetInterpreter, ReportsTheStatus) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  const auto status = [&] {
    const auto header = host.Write({kEsc, 'F'}) ? host.Read(4) : std::nullopt;
    return header.value_or(Bytes{});
  };
  EXPECT_EQ(status(), (Bytes{0x02, 0x12, 0x00, 0x00}));
  Bytes empty(16, 0);
  empty[0] = 0x01, empty[1] = 0xC8, empty[3] = 0xC8;
  EXPECT_EQ(host.AskFs('F', 16), empty);
  EXPECT_EQ(host.Read(1), Bytes{0x01});
  scanner.InsertSheet(sim::CalibrationSheet());
  Bytes loaded(16, 0);
  loaded[0] = 0x01, loaded[1] = 0xC0, loaded[3] = 0xC0;
  EXPECT_EQ(host.AskFs('F', 16), loaded);
  EXPECT_EQ(status(), (Bytes{0x02, 0x12, 0x00, 0x00}));
}

// Requests out of step: an acknowledge with nothing to acknowledge, and a second ESC 1 before the first's parameter.
TEST_F(SheetInterpreter, RefusesRequestsOutOfStep) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  EXPECT_FALSE(host.Write({kAck}));
  EXPECT_EQ(host.Command(kEsc, '1'), kAck);
  EXPECT_EQ(host.Command(kEsc, '1'), kNak);
}

// The window's height stops below 30 inches, only resolutions the sensor has are taken, and blocks hold lines.
TEST_F(SheetInterpreter, ChecksTheHeightAndResolution) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  EXPECT_EQ(host.Set(Grey300(600, 8999)), kAck);
  EXPECT_EQ(host.Set(Grey300(600, 9000)), kNak);
  test::ScanRequest odd = Grey300(600, 100);
  odd.mainDpi = odd.subDpi = 400;
  EXPECT_EQ(host.Set(odd), kNak);
  test::ScanRequest noBlocks = Grey300(600, 100);
  noBlocks.blockLines = 0;
  EXPECT_EQ(host.Set(noBlocks), kNak);
}

// CAN after a line block stops the scan and ejects the sheet.
TEST_F(SheetInterpreter, CancelsALineBlockScan) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(Sheet(100, 100, 100, 11));
  ASSERT_EQ(host.Set(Grey300(300, 300)), kAck);
  ASSERT_TRUE(host.Write({kEsc, 'G'}));
  const auto header = host.Read(6);
  ASSERT_TRUE(header.has_value());
  const std::size_t bytes =
      static_cast<std::size_t>(((*header)[2] | (*header)[3] << 8) * ((*header)[4] | (*header)[5] << 8));
  ASSERT_TRUE(host.Read(bytes).has_value());
  ASSERT_TRUE(host.Write({0x18}));
  EXPECT_FALSE(scanner.Scanning());
  EXPECT_EQ(scanner.Recorded().sheetsEjected, 1);
}

// Shading that cannot be read from the flash (and is not cached yet) fails the scan before it starts.
TEST_F(SheetInterpreter, FailsAScanWithoutItsShading) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  scanner.SetFlashFault(sim::FlashFault::kSilent);
  scanner.ClearRecord();
  ASSERT_EQ(host.Set(Grey300(600, 30)), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->Failed());
  EXPECT_TRUE(scanner.Recorded().scans.empty());
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// Grey from one light, and samples of 16 bits, at both resolutions: the channel's own shading and light time give the
// sheet's colour back. Sixteen bits go through the host's 8-bit tables, whose entries the chip takes times 256.
TEST_F(SheetInterpreter, ScansEachChannelAndSixteenBits) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  struct Case {
    std::uint8_t colour, depth;
    std::vector<int> expected;  // per sample, 8 or 16 bits
  };
  const std::vector<Case> cases = {
      {0x10, 8, {218}},
      {0x20, 8, {220}},
      {0x30, 8, {225}},
      {0x20, 16, {220 * 256}},
      {0x13, 16, {221 * 256, 220 * 256, 226 * 256}},
  };
  for (const std::uint32_t dpi : {300, 600}) {
    for (const Case& c : cases) {
      scanner.InsertSheet(sim::CalibrationSheet());
      test::ScanRequest request = Grey300(400, 30);
      request.mainDpi = request.subDpi = dpi;
      request.colour = c.colour;
      request.depth = c.depth;
      const auto image = host.Scan(request);
      ASSERT_TRUE(image.has_value()) << dpi << " " << int{c.colour};
      const std::size_t bytes = c.depth / 8, samples = c.expected.size();
      ASSERT_EQ(image->size(), bytes * samples * 400U * 30U);
      int worst = 0;
      for (std::size_t i = 0; i < image->size() / bytes; ++i) {
        const int value = bytes == 1 ? (*image)[i] : (*image)[2 * i] | (*image)[2 * i + 1] << 8;
        worst = std::max(worst, std::abs(value - c.expected[i % samples]));
      }
      EXPECT_LE(worst, bytes == 1 ? 0 : 256) << dpi << " dpi, colour " << int{c.colour} << ", " << int{c.depth};
    }
  }
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// The cache is kept file by file: a missing file alone comes from the flash and is written again, and files older than
// the calibration status are all replaced from the flash.
TEST_F(SheetInterpreter, RefreshesTheCacheFileByFile) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  test::ScanRequest colour = Grey300(400, 30);
  colour.colour = 0x13;
  const auto scan = [&] {
    scanner.InsertSheet(sim::CalibrationSheet());
    scanner.ClearRecord();
    const auto image = host.Scan(colour);
    return image.has_value() && std::count(image->begin(), image->end(), 220) == 400 * 30;
  };
  const std::filesystem::path folder =
      std::filesystem::path(platform::FolderPath(platform::Folder::kPreferences)) / "OLVEX" / "OLVEX Scan" / "OVS105";
  const auto file = [&](char channel) { return folder / (std::string("SIM0000042300_") + channel + "_Channel.bin"); };
  // Whole 1 KiB pages: the red block of the 300 dpi area takes 11, green 12 and blue 11.
  constexpr std::size_t kPage = 1024;
  ASSERT_TRUE(scan());
  EXPECT_EQ(scanner.Recorded().flashBytesRead, 34 * kPage);

  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(file('G'), old);
  std::filesystem::remove(file('R'));
  std::filesystem::remove(file('B'));
  ASSERT_TRUE(scan());
  EXPECT_EQ(scanner.Recorded().flashBytesRead, 22 * kPage);
  EXPECT_TRUE(std::filesystem::exists(file('R')) && std::filesystem::exists(file('B')));
  EXPECT_EQ(std::filesystem::last_write_time(file('G')), old);

  ASSERT_TRUE(scan());
  EXPECT_EQ(scanner.Recorded().flashBytesRead, 0U);

  // A folder where a cache file belongs is a cache that cannot be read, as a stale one: the blocks come from the flash
  // again, and the scan goes on.
  std::filesystem::remove(file('R'));
  std::filesystem::create_directory(file('R'));
  ASSERT_TRUE(scan());
  EXPECT_EQ(scanner.Recorded().flashBytesRead, 34 * kPage);
  std::filesystem::remove(file('R'));
  ASSERT_TRUE(scan());
  EXPECT_EQ(scanner.Recorded().flashBytesRead, 11 * kPage);

  // The colour 300 dpi mode counts a second calibration: every file of it is stale.
  scanner.SetMemory(98, {2, 0});
  ASSERT_TRUE(scan());
  EXPECT_EQ(scanner.Recorded().flashBytesRead, 34 * kPage);
  EXPECT_NE(std::filesystem::last_write_time(file('G')), old);
  ASSERT_TRUE(scan());
  EXPECT_EQ(scanner.Recorded().flashBytesRead, 0U);
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// A feed resolution below the sensor's takes that many lines per motor step, and no more: in 1-bit mode, which the
// built-in settings choose, a longer line period stands in for the link's extra lines.
TEST_F(SheetInterpreter, StepsAsManyLinesAsTheFeedResolutionAsks) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  struct Case {
    std::uint32_t dpi;
    std::uint8_t colour;
    int lines;
  };
  for (const Case c : {Case{300, 0x00, 2}, Case{300, 0x13, 2}, Case{600, 0x00, 4}}) {
    scanner.InsertSheet(Sheet(100, 100, 100, 11));
    test::ScanRequest request = Grey300(300, 30);
    request.mainDpi = c.dpi;
    request.subDpi = 150;
    request.colour = c.colour;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image.has_value()) << c.dpi << " " << int{c.colour};
    // Colour goes through the matrix, which lifts red by one.
    const long reds = c.colour == 0x13 ? static_cast<long>(image->size()) / 3 : 0;
    EXPECT_EQ(std::count(image->begin(), image->end(), 100), static_cast<long>(image->size()) - reds);
    EXPECT_EQ(std::count(image->begin(), image->end(), 101), reds);
    EXPECT_EQ(scanner.Register(30) & 0x0F, c.lines) << c.dpi << " " << int{c.colour};
  }
}

// The scan memory is laid out from the sensor's length and the memory size: shading pages, then twelve boundaries.
// Register 248 is set whole, whatever the device reported in it.
TEST_F(SheetInterpreter, LaysOutTheScanMemory) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.FilterReplies([](std::string_view name, sim::Bytes& reply) {
    if (name == "registers BE" && reply.size() > 58) reply[58] |= 0xF0;
  });
  struct Case {
    std::uint32_t dpi;
    std::uint8_t green, blue;
    std::array<int, 4> bounds;
  };
  // At 600 dpi 5400 elements take 3 pages of 4 KiB, at 300 dpi 2700 take 2; the memory holds 8192 words.
  for (const Case c : {Case{300, 13, 16, {76, 4133, 4134, 8191}}, Case{600, 14, 18, {88, 4139, 4140, 8191}}}) {
    scanner.InsertSheet(sim::CalibrationSheet());
    test::ScanRequest request = Grey300(300, 30);
    request.mainDpi = request.subDpi = c.dpi;
    ASSERT_TRUE(host.Scan(request).has_value());
    EXPECT_EQ(scanner.Register(208), 10);
    EXPECT_EQ(scanner.Register(209), c.green);
    EXPECT_EQ(scanner.Register(210), c.blue);
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(scanner.Register(224 + 2 * i) << 8 | scanner.Register(225 + 2 * i), c.bounds[i % 4])
          << c.dpi << " " << i;
    }
    EXPECT_EQ(scanner.Register(248), 0x01);
  }
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// The test chart in colour: four inches across the sheet's width at 300 dpi, and a window an inch into it at 600 dpi.
// Every pixel is the chart's under it, through the sensor's colour correction.
TEST_F(SheetInterpreter, ScansTheTestChart) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  const sim::Page chart = sim::TestChart();
  constexpr float kMatrix[3][3] = {
      {1.0037f, 0.0023f, 0.006f}, {0.006f, 1.0364f, -0.0424f}, {0.0107f, -0.1399f, 1.1292f}};
  struct Case {
    std::uint32_t dpi, left, top, width, height;
  };
  for (const Case c : {Case{300, 0, 0, 2480, 1200}, Case{600, 600, 600, 2000, 600}}) {
    scanner.InsertSheet(chart);
    test::ScanRequest request = Grey300(c.width, c.height);
    request.mainDpi = request.subDpi = c.dpi;
    request.left = c.left;
    request.top = c.top;
    request.colour = 0x13;
    request.blockLines = 64;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image.has_value()) << c.dpi;
    ASSERT_EQ(image->size(), 3U * c.width * c.height);
    std::size_t strays = 0;
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        float in[3];
        for (int k = 0; k < 3; ++k) {
          in[k] =
              static_cast<float>(chart.Sample(chart.Under(c.left + x, c.dpi), chart.Under(c.top + y, c.dpi), k) >> 8);
        }
        for (int k = 0; k < 3; ++k) {
          const float out = kMatrix[k][0] * in[0] + kMatrix[k][1] * in[1] + kMatrix[k][2] * in[2] + 0.5f;
          const int expected = std::clamp(static_cast<int>(out), 0, 255);
          if (std::abs((*image)[(y * c.width + x) * 3 + k] - expected) > 1) ++strays;
        }
      }
    }
    EXPECT_EQ(strays, 0U) << c.dpi;
  }
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// Unloading the interpreter after a colour scan, whose pixel work runs on the host's thread, lets it go: loaded again
// it starts afresh, without the tables that the host gave it before.
TEST(SheetReload, StartsAfreshAfterAColourScan) {
  platform::SetClockSpeed(1000);
  sim::SheetScanner scanner;
  const auto grey = [] {
    return test::ScanRequest{.mainDpi = 300,
                             .subDpi = 300,
                             .width = 300,
                             .height = 30,
                             .colour = 0x00,
                             .depth = 8,
                             .blockLines = 30,
                             .gamma = 3};
  };
  {
    Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
    ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
    Bytes table(257);
    table[0] = 'M';
    for (int i = 0; i < 256; ++i) table[1 + i] = static_cast<std::uint8_t>(255 - i);
    ASSERT_EQ(host.Set(kEsc, 'z', table), kAck);
    test::ScanRequest colour = grey();
    colour.colour = 0x13;
    scanner.InsertSheet(sim::CalibrationSheet());
    ASSERT_TRUE(host.Scan(colour).has_value());
  }
  Host host(test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner.Pipes()));
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  const auto image = host.Scan(grey());
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->begin(), image->end(), 221), 300 * 30);
  platform::SetClockSpeed(1);
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

class FullSpeedSheet : public SheetInterpreter {
 protected:
  FullSpeedSheet() : SheetInterpreter({.highSpeed = false}) {}
};

// On a full-speed link the grey modes that have settings of their own for it take the motor's higher scan current;
// colour at 300 dpi has none, and keeps the common one. Both still scan.
TEST_F(FullSpeedSheet, TakesTheGreySettingsForTheSlowerLink) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  for (const std::uint8_t colour : {0x00, 0x13}) {
    scanner.InsertSheet(Sheet(100, 100, 100, 11));
    test::ScanRequest request = Grey300(300, 30);
    request.colour = colour;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::count(image->begin(), image->end(), 100), static_cast<long>(image->size() * (colour ? 2 : 3) / 3));
    EXPECT_EQ(scanner.Register(128), colour == 0 ? 0x0F : 0x00) << int{colour};
  }
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// After the scan the sheet is ejected, and a last inch is fed in full steps: one ramp step of the table's length at
// each end, and 598 at speed.
TEST_F(SheetInterpreter, EndsTheEjectWithAnInchOfFeed) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(Sheet(100, 100, 100, 2));
  scanner.ClearRecord();
  ASSERT_TRUE(host.Scan(Grey300(300, 60)).has_value());
  const sim::SheetRecord record = scanner.Recorded();
  ASSERT_FALSE(record.moves.empty());
  EXPECT_EQ(record.moves.back(), 600);
  EXPECT_EQ(record.sheetsEjected, 1);
  EXPECT_EQ(scanner.Register(106), 1);
  EXPECT_EQ(scanner.Register(61) << 16 | scanner.Register(62) << 8 | scanner.Register(63), 598);
  EXPECT_EQ(scanner.Register(99) >> 5, 0);  // full steps
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

class SecondBankSheet : public SheetInterpreter {
 protected:
  SecondBankSheet() : SheetInterpreter({.flashBank = 1}) {}
};

// Shading that the factory put in the flash's second bank is read from there, and its cache files say so in their
// names.
TEST_F(SecondBankSheet, ReadsTheShadingFromItsBank) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  scanner.InsertSheet(sim::CalibrationSheet());
  const auto image = host.Scan(Grey300(600, 30));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->begin(), image->end(), 221), 600 * 30);
  const std::filesystem::path folder =
      std::filesystem::path(platform::FolderPath(platform::Folder::kPreferences)) / "OLVEX" / "OLVEX Scan" / "OVS105";
  EXPECT_TRUE(std::filesystem::exists(folder / "SIM00000420300_L_Channel.bin"));
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// Grey goes through the host's green table, whichever light it is taken from; colour keeps a table per channel.
TEST_F(SheetInterpreter, TakesTheGreenTableForGrey) {
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  Bytes table(257);
  table[0] = 'G';
  for (int i = 0; i < 256; ++i) table[1 + i] = static_cast<std::uint8_t>(255 - i);
  ASSERT_EQ(host.Set(kEsc, 'z', table), kAck);
  test::ScanRequest request = Grey300(300, 30);
  request.colour = 0x10;  // red
  scanner.InsertSheet(sim::CalibrationSheet());
  auto image = host.Scan(request);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->begin(), image->end(), 255 - 218), 300 * 30);
  request.colour = 0x13;
  scanner.InsertSheet(sim::CalibrationSheet());
  image = host.Scan(request);
  ASSERT_TRUE(image.has_value());
  // The inverted green goes through the colour matrix with the others: (218, 35, 225) becomes (220, 28, 252).
  ASSERT_EQ(image->size(), 3U * 300U * 30U);
  EXPECT_EQ((Bytes{(*image)[0], (*image)[1], (*image)[2]}), (Bytes{220, 28, 252}));
}

}  // namespace
}  // namespace sheet
