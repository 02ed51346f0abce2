// The feeder interpreter against the simulated feeder scanner, through the plug-in's exports as a host sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/feeder/api/feeder_scanner.h"
#include "tests/support/api/folders.h"

namespace feeder {
namespace {

using platform::Bytes;
using testing::Contains;
using testing::Not;
using Host = test::InterpreterHost;

constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kCan = 0x18, kEsc = 0x1B, kFs = 0x1C;

Bytes Pixels(const sim::Page& page) { return {page.Image().Bytes().begin(), page.Image().Bytes().end()}; }

// A colour area of the whole page at 300 dpi, in blocks of 16 lines.
test::ScanRequest Request(std::uint32_t width, std::uint32_t height, std::uint8_t option) {
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 300;
  request.width = width;
  request.height = height;
  request.source = option;
  return request;
}

// Sets the area, starts its scan and reads the first block with the status byte behind it, into a buffer filled with
// `fill` beforehand; nothing when a step is refused.
std::optional<Bytes> FirstBlock(Host& host, const test::ScanRequest& request, std::uint8_t fill = 0) {
  if (host.Set(request) != kAck) return std::nullopt;
  const auto info = host.StartScan();
  if (!info) return std::nullopt;
  Bytes block(info->blockBytes + 1, fill);
  if (!host.ReadInto(block)) return std::nullopt;
  return block;
}

class FeederEngine : public testing::Test {
 protected:
  FeederEngine() : host(test::Component("InterpreterFeeder.bundle"), test::PipesTo(scanner.Pipes())) {
    platform::SetClockSpeed(1000);
  }
  ~FeederEngine() override { platform::SetClockSpeed(1); }

  sim::FeederScanner scanner;
  Host host;
};

TEST_F(FeederEngine, ScansBothSidesOfEachSheetInOrder) {
  const std::vector pages{sim::NoisePage(40, 60, 300, 1), sim::NoisePage(40, 60, 300, 2),
                          sim::NoisePage(40, 60, 300, 3), sim::NoisePage(40, 60, 300, 4)};
  scanner.LoadFeeder(pages);
  ASSERT_TRUE(host.Init());
  for (const sim::Page& page : pages) {
    const auto image = host.Scan(Request(40, 60, 2));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, Pixels(page));
  }
  EXPECT_EQ(scanner.Recorded().sheetsFed, 2);
  EXPECT_FALSE(scanner.Scanning());
}

// The first `lines` lines of a page.
Bytes Top(const sim::Page& page, std::uint32_t lines) {
  const Bytes pixels = Pixels(page);
  return {pixels.begin(), pixels.begin() + std::ptrdiff_t{lines} * page.Image().RowBytes()};
}

// An area shorter than the sheet: what the device sends below it is read and thrown away, in duplex from packets of
// one side and of both in turn, and the next sheet comes out whole.
TEST_F(FeederEngine, DrainsTheSheetBelowAShortArea) {
  for (const std::uint8_t option : {1, 2}) {
    SCOPED_TRACE(option == 1 ? "one-sided" : "duplex");
    scanner.ClearRecord();
    const std::vector pages{sim::NoisePage(40, 60, 300, 11), sim::NoisePage(40, 60, 300, 12),
                            sim::NoisePage(40, 60, 300, 13), sim::NoisePage(40, 60, 300, 14)};
    scanner.LoadFeeder(pages);
    if (option == 1) {
      ASSERT_TRUE(host.Init());
    }
    for (const sim::Page& page : pages) {
      const auto image = host.Scan(Request(40, 20, option));
      ASSERT_TRUE(image);
      EXPECT_EQ(*image, Top(page, 20));
    }
    EXPECT_EQ(scanner.Recorded().sheetsFed, option == 1 ? 4 : 2);
    EXPECT_FALSE(scanner.Scanning());
    EXPECT_EQ(scanner.PagesInFeeder(), 0u);
  }
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

// A device that counts fewer lines than it sends: the drain ends once both sides have at least that many, and does not
// wait for packets that never come.
TEST_F(FeederEngine, EndsTheDuplexDrainOnceBothSidesHaveTheLinesProduced) {
  scanner.FilterReplies([](std::string_view command, Bytes& reply) {
    if (command == "packet" && reply.size() == 16 && reply[0] == 0) reply[12] = 41;
  });
  const std::vector pages{sim::NoisePage(40, 60, 300, 21), sim::NoisePage(40, 60, 300, 22)};
  scanner.LoadFeeder(pages);
  ASSERT_TRUE(host.Init());
  for (const sim::Page& page : pages) {
    const auto image = host.Scan(Request(40, 20, 2));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, Top(page, 20));
  }
  EXPECT_FALSE(scanner.Scanning());
}

// After a duplex scan of short lines, a one-sided scan of long lines from a device that sends back-side packets: the
// back buffers of the earlier scan are not written with the longer lines.
TEST_F(FeederEngine, KeepsBackSideLinesOfAOneSidedScanOutOfTheEarlierBuffers) {
  scanner.LoadFeeder(
      {sim::NoisePage(40, 60, 300, 1), sim::NoisePage(40, 60, 300, 2), sim::NoisePage(320, 600, 300, 3)});
  ASSERT_TRUE(host.Init());
  ASSERT_TRUE(host.Scan(Request(40, 60, 2)));
  ASSERT_TRUE(host.Scan(Request(40, 60, 2)));
  scanner.FilterReplies([](std::string_view command, Bytes& reply) {
    if (command == "packet" && reply.size() == 16 && reply[9] != 0) reply[8] = 3;
  });
  // No front line ever comes.
  EXPECT_FALSE(host.Scan(Request(320, 600, 1)));
}

// The page length decides the feed mode, the longest page and the lines that a side may hold: 15 inches is the edge.
TEST_F(FeederEngine, SetsUpTheFeedByThePageLength) {
  struct Row {
    std::uint32_t lines;
    std::uint8_t byte40;
    std::uint32_t mode, longest, pageLines;
  };
  const Row rows[] = {{4500, 0, 0x07 | 0x40, 15'000, 4500}, {4501, 0, 0x07, 36'000, 10'800},
                      {4500, 0xFF, 0x57, 15'000, 4500},     {4501, 0xFF, 0x07, 36'000, 4501},
                      {1650, 0, 0x07 | 0x40, 15'000, 4500}, {600, 0xFF, 0x17, 15'000, 600}};
  ASSERT_TRUE(host.Init());
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lines << " lines, byte 40 " << int{row.byte40});
    scanner.LoadFeeder({sim::NoisePage(40, 60, 300, 1)});
    Bytes block = Request(40, row.lines, 1).Block();
    block[40] = row.byte40;
    ASSERT_EQ(host.Set(kFs, 'W', block), kAck);
    const auto info = host.StartScan();
    ASSERT_TRUE(info);
    Bytes first(info->blockBytes + 1);
    ASSERT_TRUE(host.ReadInto(first));
    ASSERT_TRUE(host.Write({kCan}));
    ASSERT_EQ(host.ReadByte(), kAck);
    const sim::FeederScan scan = scanner.Recorded().scans.back();
    EXPECT_EQ(scan.values[0], row.mode);
    EXPECT_EQ(scan.values[6], row.longest);
    EXPECT_EQ(scan.values[17], row.pageLines);
    EXPECT_EQ(scan.pageLines, row.pageLines);
  }
}

// Identity user tables through the straight base curve give entry x close to x / 4; a table that maps 235 to 255 keeps
// the fill byte of a short sheet at 255.
TEST_F(FeederEngine, BuildsGammaTablesAndTheFillByteFromTheUserTables) {
  scanner.LoadFeeder({sim::NoisePage(40, 30, 300, 1), sim::NoisePage(40, 30, 300, 2)});
  ASSERT_TRUE(host.Init());
  const auto image = host.Scan(Request(40, 60, 1));
  ASSERT_TRUE(image);
  const Bytes gamma = scanner.Recorded().gammaTables;
  ASSERT_EQ(gamma.size(), 3u * 1024);
  for (std::size_t i = 0; i < gamma.size(); ++i) {
    EXPECT_NEAR(gamma[i], i % 1024 / 4, 1) << "entry " << i;
  }
  EXPECT_EQ(image->back(), 240);

  Bytes table(257);
  table[0] = 'M';
  for (int i = 0; i < 256; ++i) table[1 + i] = static_cast<std::uint8_t>(std::min(255, i + 20));
  ASSERT_EQ(host.Set(kEsc, 'z', table), kAck);
  const auto brighter = host.Scan(Request(40, 60, 1));
  ASSERT_TRUE(brighter);
  EXPECT_EQ(brighter->back(), 255);
  EXPECT_TRUE(
      std::equal(brighter->begin(), brighter->begin() + 40 * 3 * 30, Pixels(sim::NoisePage(40, 30, 300, 2)).begin()));
}

// The driver's first command stamps the device's first use once per power-up and announces it; the button listener's
// sends the default-string notice instead.
TEST_F(FeederEngine, StampsTheFirstUseOnceAndTellsTheHostsApart) {
  ASSERT_TRUE(host.Init());
  ASSERT_TRUE(host.AskEsc('I'));
  Bytes memory = scanner.Memory();
  const std::uint32_t hours = memory[28] | memory[29] << 8 | memory[30] << 16 | std::uint32_t{memory[31]} << 24;
  EXPECT_LT(hours, 1461u * 24);
  EXPECT_EQ(scanner.WorkingMemory()[0], 1);
  auto commands = scanner.Recorded().commands;
  EXPECT_THAT(commands, Contains("20/45"));
  EXPECT_THAT(commands, Contains("42/16"));
  EXPECT_THAT(commands, Not(Contains("42/44")));

  // Stamped already: the next load only reads the marker.
  host.Close();
  scanner.ClearRecord();
  ASSERT_TRUE(host.Init());
  ASSERT_TRUE(host.AskEsc('I'));
  commands = scanner.Recorded().commands;
  EXPECT_THAT(commands, Not(Contains("42/16")));
  EXPECT_THAT(commands, Contains("20/45"));

  host.Close();
  scanner.ClearRecord();
  ASSERT_TRUE(host.Init(Host::Role::kButtonListener));
  ASSERT_TRUE(host.AskEsc('I'));
  commands = scanner.Recorded().commands;
  EXPECT_THAT(commands, Contains("42/44"));
  EXPECT_THAT(commands, Not(Contains("20/45")));
  EXPECT_THAT(commands, Not(Contains("42/16")));
}

// An area inside the sheet, whose width the device pads to whole words: both sides come out cut to it.
TEST_F(FeederEngine, CutsTheAreaOutOfBothSides) {
  const std::vector pages{sim::NoisePage(40, 60, 300, 31), sim::NoisePage(40, 60, 300, 32)};
  scanner.LoadFeeder(pages);
  ASSERT_TRUE(host.Init());
  test::ScanRequest request = Request(22, 30, 2);
  request.left = 8;
  request.top = 20;
  for (const sim::Page& page : pages) {
    const auto image = host.Scan(request);
    ASSERT_TRUE(image);
    const picture::Picture area = page.Image().Crop(8, 20, 22, 30);
    EXPECT_EQ(*image, Bytes(area.Bytes().begin(), area.Bytes().end()));
  }
  EXPECT_EQ(scanner.Recorded().scans.at(0).width, 32u);
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

// Grey from all three channels by the weights 25, 78 and 25, grey from one channel, and line art at the threshold.
TEST_F(FeederEngine, ScansGreyAndLineArt) {
  struct Row {
    std::uint8_t colour, depth;
    std::array<int, 3> weights;
    int shift;
  };
  const Row rows[] = {{0x00, 8, {25, 78, 25}, 7},
                      {0x10, 8, {1, 0, 0}, 0},
                      {0x20, 8, {0, 1, 0}, 0},
                      {0x30, 8, {0, 0, 1}, 0},
                      {0x00, 1, {25, 78, 25}, 7}};
  ASSERT_TRUE(host.Init());
  std::uint32_t seed = 40;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "colour " << int{row.colour} << ", " << int{row.depth} << " bits");
    const sim::Page page = sim::NoisePage(40, 20, 300, ++seed);
    scanner.LoadFeeder({page});
    test::ScanRequest request = Request(40, 20, 1);
    request.colour = row.colour;
    request.depth = row.depth;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image);
    Bytes expected(row.depth == 8 ? 40 * 20 : 5 * 20);
    for (std::uint32_t y = 0; y < 20; ++y) {
      for (std::uint32_t x = 0; x < 40; ++x) {
        int grey = 0;
        for (int c = 0; c < 3; ++c) grey += page.Image().At(x, y, c) * row.weights[c];
        grey = std::min(grey >> row.shift, 255);
        if (row.depth == 8) expected[y * 40 + x] = static_cast<std::uint8_t>(grey);
        if (row.depth == 1 && grey >= 0x80) expected[y * 5 + x / 8] |= static_cast<std::uint8_t>(0x80 >> x % 8);
      }
    }
    EXPECT_EQ(*image, expected);
  }
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

TEST_F(FeederEngine, AnswersIdentityAndRefusesWhatItCannotDo) {
  ASSERT_TRUE(host.Init());
  const auto identity = host.AskEsc('?');
  ASSERT_TRUE(identity);
  EXPECT_EQ(std::string(identity->begin(), identity->end()), "OLVEX   SIMFDR          1.23");
  const auto fsIdentity = host.AskFs('I', 80);
  ASSERT_TRUE(fsIdentity);
  EXPECT_EQ(std::string(fsIdentity->begin() + 62, fsIdentity->begin() + 66), "1.23");
  EXPECT_EQ(host.Set(kEsc, 'e', {0}), kNak);
  EXPECT_EQ(host.Set(kEsc, 'C', {19}), kAck);
  EXPECT_EQ(host.Set(kEsc, 'D', {1}), kNak);
  EXPECT_EQ(host.Set(kEsc, 'R', {150, 0, 150, 0}), kNak);
  EXPECT_FALSE(host.Write({kEsc, 'm'}));
}

TEST_F(FeederEngine, FillsTheRestOfAShortSheet) {
  const sim::Page page = sim::NoisePage(40, 30, 300, 5);
  scanner.LoadFeeder({page});
  ASSERT_TRUE(host.Init());
  const auto image = host.Scan(Request(40, 60, 1));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), 40u * 3 * 60);
  const Bytes sheet = Pixels(page);
  EXPECT_TRUE(std::equal(sheet.begin(), sheet.end(), image->begin()));
  // The identity gamma tables make the fill byte 240.
  EXPECT_TRUE(std::all_of(image->begin() + sheet.size(), image->end(), [](std::uint8_t b) { return b == 240; }));
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

// A fault that the device reports in place of a packet ends the page; the block, the next block and the status say
// which, and once the fault is cleared the next sheet scans.
TEST_F(FeederEngine, EndsAPageOnADeviceFaultAndReportsIt) {
  struct Row {
    const char* name;
    sim::FeederFault fault;
    std::uint8_t blockStatus;
    std::size_t statusByte;  // of FS F, with the bits that name the fault
    std::uint8_t bits;
  };
  const Row rows[] = {{"jam", sim::FeederFault::kJam, 0x80, 1, 0x64},
                      {"double feed", sim::FeederFault::kDoubleFeed, 0x80, 10, 0x70},
                      {"stop key", sim::FeederFault::kStopKey, 0x10, 1, 0x00}};
  ASSERT_TRUE(host.Init());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    scanner.LoadFeeder({sim::NoisePage(40, 60, 300, 1), sim::NoisePage(40, 60, 300, 2)});
    scanner.Inject(row.fault, 0, 20);
    auto first = FirstBlock(host, Request(40, 60, 1));  // lines 0-15
    ASSERT_TRUE(first);
    Bytes& block = *first;
    EXPECT_EQ(block.back(), 0);
    ASSERT_TRUE(host.Write({kAck}));
    ASSERT_TRUE(host.ReadInto(block));
    EXPECT_EQ(block.back(), row.blockStatus);
    EXPECT_FALSE(scanner.Scanning());
    // Whatever the host reads of the page after that is empty.
    ASSERT_TRUE(host.Write({kAck}));
    ASSERT_TRUE(host.ReadInto(block));
    EXPECT_EQ(block.back(), row.blockStatus);
    EXPECT_TRUE(std::all_of(block.begin(), block.end() - 1, [](std::uint8_t b) { return b == 0; }));
    ASSERT_TRUE(host.Write({kCan}));
    EXPECT_EQ(host.ReadByte(), kAck);

    const auto status = host.AskFs('F', 16);
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)[row.statusByte] & row.bits, row.bits);
    EXPECT_EQ((*status)[0] & 0x80, row.bits != 0 ? 0x80 : 0);
    scanner.ClearFault();
    const auto cleared = host.AskFs('F', 16);
    ASSERT_TRUE(cleared);
    EXPECT_EQ((*cleared)[0] & 0x80, 0);
    const auto image = host.Scan(Request(40, 60, 1));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, Pixels(sim::NoisePage(40, 60, 300, 2)));
  }
}

TEST_F(FeederEngine, CancelAbortsTheDeviceAndTheNextScanStartsAfresh) {
  scanner.LoadFeeder({sim::NoisePage(40, 60, 300, 1), sim::NoisePage(40, 60, 300, 2)});
  ASSERT_TRUE(host.Init());
  auto block = FirstBlock(host, Request(40, 60, 1));
  ASSERT_TRUE(block);
  ASSERT_TRUE(host.Write({kCan}));
  EXPECT_EQ(host.ReadByte(), kAck);
  EXPECT_FALSE(scanner.Scanning());
  EXPECT_THAT(scanner.Recorded().commands, Contains("20/7"));
  const auto image = host.Scan(Request(40, 60, 1));
  ASSERT_TRUE(image);
  EXPECT_EQ(*image, Pixels(sim::NoisePage(40, 60, 300, 2)));
  EXPECT_EQ(scanner.Recorded().scans.size(), 2u);
}

// The driver always sends 0 in FS W byte 40, so continuous feeding is tested here directly: one start for the batch,
// in duplex too, and a stop after the last sheet.
TEST_F(FeederEngine, ScansAContinuousBatchWithOneStart) {
  ASSERT_TRUE(host.Init());
  for (const std::uint8_t option : {1, 2}) {
    SCOPED_TRACE(option == 1 ? "one-sided" : "duplex");
    scanner.ClearRecord();
    std::vector<sim::Page> pages;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) pages.push_back(sim::NoisePage(40, 60, 300, 10 * option + seed));
    scanner.LoadFeeder(pages);
    Bytes block = Request(40, 60, option).Block();
    block[40] = 0xFF;
    for (const sim::Page& page : pages) {
      ASSERT_EQ(host.Set(kFs, 'W', block), kAck);
      const auto info = host.StartScan();
      ASSERT_TRUE(info);
      const auto image = host.ReadImage(*info);
      ASSERT_TRUE(image);
      EXPECT_EQ(*image, Pixels(page));
    }
    const sim::FeederRecord record = scanner.Recorded();
    ASSERT_EQ(record.scans.size(), 1u);
    EXPECT_TRUE(record.scans[0].continuous);
    EXPECT_EQ(record.scans[0].duplex, option == 2);
    EXPECT_EQ(record.sheetsFed, option == 1 ? 6 : 3);
    EXPECT_EQ(std::count(record.commands.begin(), record.commands.end(), "20/6"), 1);
    EXPECT_FALSE(scanner.Scanning());
  }
  EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
}

TEST_F(FeederEngine, AHostThatAsksToStopFailsTheBlockAndAbortsOnce) {
  scanner.LoadFeeder({sim::NoisePage(40, 60, 300, 1)});
  ASSERT_TRUE(host.Init());
  int calls = 0;
  host.SetPreBufferRead([&](std::int32_t) { return ++calls < 2; });
  auto block = FirstBlock(host, Request(40, 60, 1));
  ASSERT_TRUE(block);
  ASSERT_TRUE(host.Write({kAck}));
  EXPECT_FALSE(host.ReadInto(*block));
  EXPECT_EQ(host.InterpreterError(), 2);
  const auto commands = scanner.Recorded().commands;
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "20/7"), 1);
}

TEST_F(FeederEngine, RefusesAStartBeforeAnyAreaAndCallsOutOfStep) {
  ASSERT_TRUE(host.Init());
  EXPECT_FALSE(host.Write({kFs, 'G'}));
  EXPECT_EQ(host.Set(Request(40, 60, 1)), kAck);
  ASSERT_TRUE(host.Write({kFs, 'G'}));
  // The information block is 14 bytes: a shorter buffer is not overrun.
  Bytes info(4);
  EXPECT_FALSE(host.ReadInto(info));
}

TEST_F(FeederEngine, AJamInTheTopOffsetStillEndsTheBlockWithItsStatus) {
  scanner.LoadFeeder({sim::NoisePage(40, 60, 300, 1)});
  scanner.Inject(sim::FeederFault::kJam, 0, 5);
  ASSERT_TRUE(host.Init());
  test::ScanRequest request = Request(40, 40, 1);
  request.top = 20;
  const auto block = FirstBlock(host, request, 0x55);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->back(), 0x80);
}

TEST_F(FeederEngine, GivesUpOnAnAbortThatNeverFinishes) {
  scanner.LoadFeeder({sim::NoisePage(40, 60, 300, 1)});
  scanner.HangAtAbort();
  ASSERT_TRUE(host.Init());
  auto block = FirstBlock(host, Request(40, 60, 1));
  ASSERT_TRUE(block);
  EXPECT_FALSE(host.Write({kCan}));
}

// The lines that the device still holds at an abort are read and thrown away, more than a packet of them too.
TEST(FeederAbort, DrainsTheLinesPendingAndTheNextScanStartsClean) {
  platform::SetClockSpeed(1000);
  for (const int pending : {3, 40}) {
    SCOPED_TRACE(pending);
    sim::FeederScanner scanner({.linesPendingAtAbort = pending});
    Host host(test::Component("InterpreterFeeder.bundle"), test::PipesTo(scanner.Pipes()));
    scanner.LoadFeeder({sim::NoisePage(40, 60, 300, 1), sim::NoisePage(40, 60, 300, 2)});
    ASSERT_TRUE(host.Init());
    const test::ScanRequest request = Request(40, 60, 1);
    ASSERT_TRUE(FirstBlock(host, request));
    ASSERT_TRUE(host.Write({kCan}));
    EXPECT_EQ(host.ReadByte(), kAck);
    const auto image = host.Scan(request);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, Pixels(sim::NoisePage(40, 60, 300, 2)));
    EXPECT_THAT(scanner.Complaints(), testing::IsEmpty());
  }
  platform::SetClockSpeed(1);
}

// Blocks of 16 lines, the last one shorter and marked; and with ESC d 0 one line a block, whose header leaves bytes 4
// and 5 and the colour bits alone.
TEST_F(FeederEngine, ScansInEscGLineBlocks) {
  for (const std::uint8_t blockLines : {16, 0}) {
    SCOPED_TRACE(int{blockLines});
    const sim::Page page = sim::NoisePage(40, 60, 300, 6 + blockLines);
    scanner.LoadFeeder({page});
    if (blockLines == 16) {
      ASSERT_TRUE(host.Init());
    }
    ASSERT_EQ(host.Set(kEsc, 'R', {0x2C, 1, 0x2C, 1}), kAck);
    ASSERT_EQ(host.Set(kEsc, 'A', {0, 0, 0, 0, 40, 0, 60, 0}), kAck);
    ASSERT_EQ(host.Set(kEsc, 'C', {19}), kAck);
    ASSERT_EQ(host.Set(kEsc, 'e', {1}), kAck);
    ASSERT_EQ(host.Set(kEsc, 'd', {blockLines}), kAck);
    ASSERT_TRUE(host.Write({kEsc, 'G'}));
    const int blocks = blockLines == 0 ? 60 : 4;
    Bytes image;
    for (int block = 0; block < blocks; ++block) {
      Bytes header{0, 0, 0, 0, 0x55, 0x55};
      ASSERT_TRUE(host.ReadInto(header));
      const std::uint32_t lineBytes = header[2] | header[3] << 8;
      EXPECT_EQ(lineBytes, 120u);
      const bool last = block == blocks - 1;
      EXPECT_EQ((header[1] & 0x20) != 0, last);
      std::uint32_t lines = 1;
      if (blockLines == 0) {
        EXPECT_EQ(header[4], 0x55);
        EXPECT_EQ(header[1] & 0x0C, 0);
      } else {
        lines = header[4];
        EXPECT_EQ(lines, last ? 12u : 16u);
        EXPECT_EQ(header[1] & 0x0C, 0x08);
      }
      const auto data = host.Read(lineBytes * lines);
      ASSERT_TRUE(data);
      image.insert(image.end(), data->begin(), data->end());
      if (!last) {
        ASSERT_TRUE(host.Write({kAck}));
      }
    }
    EXPECT_EQ(image, Pixels(page));
    EXPECT_FALSE(scanner.Scanning());
  }
}

TEST_F(FeederEngine, SendsABusyDeviceTheSameBlock41Times) {
  ASSERT_TRUE(host.Init());
  ASSERT_TRUE(host.AskEsc('I'));
  scanner.ClearRecord();
  scanner.StayBusy(1000);
  EXPECT_FALSE(host.AskFs('S', 40));
  const auto commands = scanner.Recorded().commands;
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "40/41"), 41);
}

TEST_F(FeederEngine, AFatalDeviceShowsInEveryStatus) {
  ASSERT_TRUE(host.Init());
  scanner.SetFault(sim::FeederFault::kFatal);
  const auto status = host.AskFs('F', 16);
  ASSERT_TRUE(status);
  EXPECT_NE((*status)[0] & 0x80, 0);
  ASSERT_TRUE(host.Write({kEsc, 'F'}));
  const auto reply = host.Read(4);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[1], 0x92);
}

TEST_F(FeederEngine, ReadsAndSetsTheDevicesCounters) {
  scanner.LoadFeeder({sim::NoisePage(40, 60, 300, 1)});
  ASSERT_TRUE(host.Init());
  ASSERT_TRUE(host.Scan(Request(40, 60, 1)));
  const auto counter = [&](std::uint8_t selector) -> std::optional<Bytes> {
    if (host.Command(kEsc, 0xE2) != kAck || !host.Write({selector, 0})) return std::nullopt;
    return host.Read(4);
  };
  EXPECT_EQ(counter(7), (Bytes{1, 0, 0, 0}));  // one-sided sheets
  EXPECT_EQ(counter(5), (Bytes{0, 0, 0, 0}));  // no such counter
  EXPECT_EQ(host.Set(kEsc, 0xE1, {5, 0, 9, 0, 0, 0}), kAck);
  EXPECT_EQ(host.Set(kEsc, 0xE1, {8, 0, 9, 0, 0, 0}), kAck);
  EXPECT_EQ(counter(8), (Bytes{9, 0, 0, 0}));
  const Bytes memory = scanner.Memory();
  EXPECT_EQ(memory[16], 9);
}

TEST_F(FeederEngine, GivesEscD2InThreeRoundsWithTheirStatusBits) {
  ASSERT_TRUE(host.Init());
  ASSERT_TRUE(host.Write({kEsc, 0xD2}));
  // Bits 2, 3 and 5 of each round's status, and what the host sends between rounds.
  const std::uint8_t expected[3] = {0x04, 0x08, 0x2C};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto header = host.Read(4);
    ASSERT_TRUE(header);
    EXPECT_EQ((*header)[0], 0x02);
    EXPECT_EQ((*header)[1] & 0x2C, expected[round]);
    EXPECT_EQ((*header)[2] | (*header)[3] << 8, 256);
    Bytes data(256, 0x5A);
    ASSERT_TRUE(host.ReadInto(data));
    // The interpreter leaves the data as the host's buffer held it.
    EXPECT_EQ(data, Bytes(256, 0x5A));
    if (round == 0) {
      ASSERT_TRUE(host.Write({kAck}));
    }
    if (round == 1) {
      ASSERT_TRUE(host.Read(1));
    }
  }
  // The command is over: the next one is answered as usual.
  const auto status = host.AskFs('F', 16);
  EXPECT_TRUE(status);
}

}  // namespace
}  // namespace feeder
