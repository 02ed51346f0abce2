/*
 * Drives the simulated scanner through its byte protocol and checks replies, samples, carriage
 * positions and the list of complaints. The fixture's helpers build on each other: Ask makes one
 * exchange, Set sends a command and its block, Download and Light send whole settings, and Scan
 * sets up the motion and window, starts, and decodes the picture. Settings stay in the scanner
 * between calls, so Light has to come before the first Scan. The fixture gives each of its tests a
 * new scanner, while the last test reaches one through USB pipes instead.
 */
#include "sim/film/api/film_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/wire/api/device_core.h"

namespace sim {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::uint8_t kEsc = 0x1B, kRs = 0x1E, kAck = 0x06, kNak = 0x15;

struct Window {
  std::uint16_t first, pixels;
  std::uint32_t lines = 1;
  std::uint8_t stepsPerLine = 1, format = 0, shading = 0, shifts = 0, motion = 0x80;
};

// Black from (left, top) on, at 400 dpi.
Page Corner(std::uint32_t left, std::uint32_t top) {
  picture::Picture image(400, 400, 1, 8);
  // Rows above `top` are white throughout, later ones only in their first `left` pixels. Corner(0,
  // 0) is therefore all black, over one inch square.
  for (std::uint32_t y = 0; y < 400; ++y) std::fill_n(image.Row(y).begin(), y < top ? 400 : left, 255);
  return {std::move(image), 400};
}

Page Flat(std::uint8_t level) {
  picture::Picture image(100, 100, 1, 8);
  std::ranges::fill(image.Bytes(), level);
  return {std::move(image), 10};
}

class FilmScannerTest : public testing::Test {
 protected:
  explicit FilmScannerTest(const FilmScannerConfig& config = {}) : scanner(config) {}

  Bytes Ask(const Bytes& bytes, std::size_t replySize) {
    Bytes reply(replySize);
    // A failed write skips the read. The reply size must match what the scanner has ready, or the
    // read fails as well.
    EXPECT_TRUE(scanner.Write(bytes) && scanner.Read(reply));
    return reply;
  }

  void Set(std::uint8_t code, const Bytes& block) {
    // The command and its block are acknowledged separately, so a refusal shows which of the two
    // was turned down.
    EXPECT_THAT(Ask({kRs, code}, 1), ElementsAre(kAck));
    EXPECT_THAT(Ask(block, 1), ElementsAre(kAck)) << Hex(code);
  }

  void Download(std::uint8_t space, std::uint32_t address, const Bytes& table) {
    Set(0x84, WireWriter().U8(space).U32(address).Unsigned(table.size(), 3).Put(table).Take());
  }

  void Light(std::uint8_t mode, std::uint8_t lamps, std::uint32_t time) {
    Set(0x11, {mode});
    Set(0xA2, {lamps});
    // The line time comes first in this block. The lamps below get the same time, so they stay lit
    // for the whole line.
    Set(0x21, WireWriter().U24(time).Fill(23).Take());
    Set(0x22, WireWriter().U24(time).U24(time).U24(time).Fill(3).Take());
  }

  // Lines of 16-bit samples, `skip` steps from the carriage.
  std::vector<std::vector<int>> Scan(const Window& window, std::uint16_t skip) {
    // The zeros are the ramp lengths and 0x08 switches ramps off, so the travel is exact: 40 lines
    // of 4 steps after a skip of 1052 make 1212 steps.
    Set(0x01, WireWriter().U32(skip + window.lines * window.stepsPerLine).U16(skip).U32(0).U16(0x08).Take());
    auto block = WireWriter();
    block.U16(window.first).U16(window.first + window.pixels).U32(window.lines).U8(window.format);
    block.U8(1).U8(window.stepsPerLine).U8(window.shading).Fill(3).U8(window.shifts).U8(128).U8(window.motion);
    Set(0x41, block.Unsigned(window.lines, 2).Fill(2).Take());
    // Three 16-bit samples make 6 bytes a pixel. The 8 bytes after the picture must be read too,
    // but are not decoded.
    const Bytes image = Ask({kRs, 0x47}, window.lines * window.pixels * 6 + 8);
    EXPECT_FALSE(scanner.Scanning());
    auto in = WireReader(image);
    std::vector lines(window.lines, std::vector<int>(window.pixels * 3));
    for (auto& line : lines) std::ranges::generate(line, [&] { return in.U16(); });
    return lines;
  }

  FilmScanner scanner;
};

// Black does not read as zero: the shading test below counts black from 848 up.
constexpr auto kDark = [](int level) { return level < 2000; };

class ColdFilmScannerTest : public FilmScannerTest {
 protected:
  ColdFilmScannerTest() : FilmScannerTest({.needsFirmware = true}) {}
};

TEST_F(ColdFilmScannerTest, RunsOnlyFirmwareWithAGoodChecksum) {
  EXPECT_THAT(Ask({kEsc, 0x03}, 2), ElementsAre(0x00, 0x01));
  EXPECT_THAT(Ask({kRs, 0x53}, 1), ElementsAre(kNak));
  // The size of 3 includes the checksum, which is the low byte of the sum: 0xF0 + 0x20 = 0x110, so
  // 0x10 is right and 0x11 is refused.
  EXPECT_THAT(Ask({kEsc, 0x06, 3, 0, 0, 0, 0xF0, 0x20, 0x11}, 2), ElementsAre(kAck, kNak));
  EXPECT_THAT(Ask({kEsc, 0x16, 0x80}, 2), ElementsAre(kAck, kNak));
  EXPECT_THAT(Ask({kEsc, 0x06, 3, 0, 0, 0, 0xF0, 0x20, 0x10}, 2), ElementsAre(kAck, kAck));
  EXPECT_THAT(Ask({kEsc, 0x16, 0x80}, 2), ElementsAre(kAck, kAck));
  scanner.WarmUp(1);
  EXPECT_THAT(Ask({kEsc, 0x03}, 2), ElementsAre(0x11, 0x01));
  // The low bit of the first byte shows once after the start and is gone at the second query.
  EXPECT_THAT(Ask({kEsc, 0x03}, 2), ElementsAre(0x10, 0x01));
  EXPECT_THAT(scanner.Complaints(), ElementsAre("refused RS 53", "refused ESC 06", "refused ESC 16"));
}

TEST_F(FilmScannerTest, ColorRowsMeetAnEdgeOneAfterTheOther) {
  scanner.PlaceOnGlass(Corner(5, 10));
  Light(5, 1, 2000);
  const auto lines = Scan({.first = 107, .pixels = 16, .lines = 40, .stepsPerLine = 4, .motion = 0xA0}, 1052);
  for (const auto& [channel, edge] : {std::pair(0, 30), {1, 20}, {2, 10}}) {
    EXPECT_FALSE(kDark(lines[edge - 1][5 * 3 + channel]));
    EXPECT_TRUE(kDark(lines[edge][5 * 3 + channel]));
    EXPECT_FALSE(kDark(lines[edge][4 * 3 + channel]));
  }
  EXPECT_EQ(scanner.CarriagePosition(), 0);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(FilmScannerTest, FullResolutionIsStaggeredAndCountsSkippedElements) {
  scanner.PlaceOnGlass(Corner(0, 0));
  Light(0, 10, 20000);
  // 240 fast clocks pass 1440 elements more than the counter sees.
  Download(7, 0, WireWriter().U32(0).U32(0x20000000 | 400).U32(0x10000000 | 880).Fill(244, 0xFF).Take());
  const auto lines = Scan({.first = 1684 - 1440, .pixels = 4, .lines = 30}, 1052);
  std::vector<long> edges;
  for (int pixel = 0; pixel < 4; ++pixel) {
    edges.push_back(std::ranges::count_if(lines, [&](const auto& line) { return !kDark(line[pixel * 3 + 2]); }));
  }
  // Counts the bright lines before the black in blue. Odd pixels meet the edge 20 lines after even
  // ones, and within each kind neighbors differ by 4.
  EXPECT_THAT(edges, ElementsAre(4, 24, 0, 20));
  EXPECT_EQ(scanner.CarriagePosition(), 1082);
}

TEST_F(FilmScannerTest, ShadingTableEvensOutTheSensor) {
  scanner.PlaceOnGlass(Flat(100));
  // Without motion both reference lines come from the same place, first with the lamps off, then
  // lit. Both must be taken before shading is switched on.
  Window window{.first = 107, .pixels = 3400, .motion = 0};
  Light(5, 11, 2000);
  const std::vector<int> black = Scan(window, 0)[0];
  Light(5, 1, 2000);
  const std::vector<int> white = Scan(window, 0)[0];
  const auto [dimmest, brightest] = std::ranges::minmax(white);
  // An even sensor would leave the table nothing to correct, and the final check would prove
  // little.
  ASSERT_GT(brightest, dimmest * 1.2);

  // Five bits of black above 848, and eleven of white in steps of 8.
  auto table = WireWriter();
  // A white 1000 above the dimmest and a black of 860 give 125 << 5 | 12 = 4012. The window's 0x83
  // and 0x30 below must match this layout: 5 black bits and a white shift of 3.
  for (std::size_t i = 0; i < white.size(); ++i) table.Unsigned((white[i] - dimmest) >> 3 << 5 | (black[i] - 848), 2);
  Download(6, 0x2011000, table.Take());
  auto offsets = WireWriter();
  for (int i = 0; i < 12; ++i) offsets.Unsigned(i < 3 ? dimmest : 848, 2);
  Set(0x42, offsets.Take());
  Set(0x43, WireWriter().U16(30729).U16(31212).U16(31474).Fill(12).Take());
  window = {.first = 107, .pixels = 3400, .shading = 0x83, .shifts = 0x30, .motion = 0xA0};
  const auto [lowest, highest] = std::ranges::minmax(Scan(window, 1200)[0]);
  EXPECT_NEAR(lowest, 100 * 257, 20);
  EXPECT_NEAR(highest, 100 * 257, 20);
}

TEST_F(FilmScannerTest, DualLightAlternatesTheLampsForOnePass) {
  scanner.PlaceOnGlass(Flat(0), Flat(255));
  Light(3, 10, 4000);
  Set(0x94, {1, 1});
  const Window window{.first = 215, .pixels = 16, .lines = 2, .motion = 0xA0};
  const auto lines = Scan(window, 1200);
  EXPECT_TRUE(kDark(lines[0][0]));
  EXPECT_FALSE(kDark(lines[1][0]));
  // The setting lasted one pass. Both lamps now light the first line, and the white page seen by
  // the front lamp shows.
  EXPECT_FALSE(kDark(Scan(window, 1200)[0][0]));
}

TEST_F(FilmScannerTest, InfraredSeesOnlyDustAndTheMatHidesEverything) {
  scanner.PlaceFilm({.picture = Flat(0), .dust = Corner(100, 0)});
  const Window window{.first = 1185, .pixels = 200, .motion = 0xA0};
  Light(5, 2, 1000);
  EXPECT_TRUE(std::ranges::all_of(Scan(window, 2000)[0], kDark));
  // At 1430 the light passes beside the film, which is why the mat must darken this same place
  // below.
  EXPECT_TRUE(std::ranges::none_of(Scan(window, 1430)[0], kDark));
  Light(5, 6, 1000);
  // Left of the middle, the larger infrared picture puts the dust's edge two pixels further left.
  EXPECT_EQ(std::ranges::count_if(Scan(window, 2000)[0], kDark), 3 * 102);
  scanner.SetHolder(FilmHolder::kMat);
  EXPECT_TRUE(std::ranges::all_of(Scan(window, 1430)[0], kDark));
}

TEST_F(FilmScannerTest, MovesIncludeTheirRampsAndStopAtHome) {
  // The ramps are 512 and 256 steps, so the first move covers 100 + 768 = 868, or 0x364. Without
  // ramps, 100 steps back leave 0x300. The reply holds one 16-bit position for each of two
  // carriages.
  const auto move = [&](std::uint8_t mode) {
    Set(0x01, {100, 0, 0, 0, 0, 0, 0xFF, 0x01, 0xFF, 0x00, mode, 0});
    Ask({kRs, 0x05}, 1);
    return Ask({kRs, 0x86}, 4);
  };
  EXPECT_THAT(move(0x10), ElementsAre(0x64, 0x03, 0, 0));
  EXPECT_THAT(move(0x38), ElementsAre(0x00, 0x03, 0, 0));
  Set(0x25, {2});
  EXPECT_THAT(move(0x18), ElementsAre(0x00, 0x03, 100, 0));
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
  // From 100, this carriage is sent back 868 steps, so it stops at 0 and complains.
  EXPECT_THAT(move(0x30), ElementsAre(0x00, 0x03, 0, 0));
  EXPECT_THAT(scanner.Complaints(), ElementsAre("a carriage ran against its stop"));
}

TEST_F(FilmScannerTest, AFailedTransferEndsTheExchange) {
  // Lets one write through and fails the next, which is the window's block. The query after it
  // must be taken as a new command, not as that block.
  scanner.FailTransfer({TransferFault::kWrite, 1});
  EXPECT_THAT(Ask({kRs, 0x41}, 1), ElementsAre(kAck));
  EXPECT_FALSE(scanner.Write(Bytes(22)));
  EXPECT_THAT(Ask({kEsc, 0x03}, 2), ElementsAre(0x10, 0x01));

  Bytes line(8);
  EXPECT_FALSE(scanner.Write(Bytes{kRs, 0x47}) && scanner.Read(line));
  EXPECT_THAT(scanner.Complaints(), ElementsAre("a start with no line time", "a read of 8 bytes found 0"));
}

TEST(PluggedFilmScannerTest, AnswersOnTheBusUntilItIsUnplugged) {
  namespace usb = platform::usb;
  Plugged<FilmScanner> scanner({.option = FilmScannerConfig::Option::kNone});
  usb::Interface pipes;
  ASSERT_EQ(pipes.Open(scanner.Info(), scanner.Info().settings.front()), usb::Status::kOk);
  const std::chrono::seconds patience(10);
  Bytes bytes{kEsc, 0x03};
  EXPECT_TRUE(pipes.Write(0x02, bytes, patience) && pipes.Read(0x81, bytes, patience));
  EXPECT_THAT(bytes, ElementsAre(0x10, 0x00));

  scanner.FailTransfer({.unplug = true});
  // The unplugging takes effect at this transfer, so what the buffer holds no longer matters.
  EXPECT_EQ(pipes.Write(0x02, bytes, patience).status, usb::Status::kNoDevice);
  EXPECT_FALSE(usb::FindDevice([&](const auto& device) { return device.location == scanner.Info().location; }));
}

}  // namespace
}  // namespace sim
