/*
 * Runs the simulated feeder through Host, from loading pages to the pixels, status bytes and
 * counters that come back. Each test builds its own Host, but the steps inside a test depend on
 * their order, because a scan uses up a side and a jam or an empty feeder carries over to the next
 * request.
 */
#include "sim/scanner/tests/host.h"

namespace sim {
namespace {

const Bytes kEject{0x0C};
const Bytes kFeed{0x19};
constexpr std::uint8_t kReady = 0xC0, kEmpty = 0xC8;

Page Side(int number) { return NoisePage(16, 10, 300, number); }
std::uint8_t FeederStatus(Host& host) { return host.Fs('F').at(1); }

TEST(FeederTest, EveryKindDeliversAllSidesAndIsEmptyOnlyAfterTheLast) {
  for (const bool pageFed : {false, true}) {
    for (const std::uint8_t unit : {1, 2}) {
      Host host({.feeder = FeederConfig{.pageFed = pageFed}});
      host.LoadFeeder({Side(1), Side(2), Side(3)});
      ASSERT_EQ(host.Esc('e', {unit}), kAck);
      // Three loaded sides fill two sheets in duplex, so a fourth side follows: the blank back of
      // the second sheet.
      for (int side = 1; side <= (unit == 2 ? 4 : 3); ++side) {
        ASSERT_EQ(FeederStatus(host), kReady);
        // The page-fed kind needs a feed before each scan, the other an eject after it.
        if (pageFed) host.Ask(kFeed);
        // The blank back is all white: 16 * 10 pixels * 3 bytes = 480.
        EXPECT_EQ(host.ExtendedScan({.unit = unit}).pixels, side < 4 ? PixelsOf(Side(side).Image()) : Bytes(480, 255));
        if (!pageFed) host.Ask(kEject);
      }
      EXPECT_EQ(FeederStatus(host), kEmpty);
      EXPECT_EQ(host.ExtendedScan({.unit = unit}).header[1], 0x80);
      // Duplex expects 2 in counter 8 for its four sides, the single-sided unit 3 in counter 7.
      EXPECT_EQ(host.Counter(unit == 2 ? 8 : 7), unit == 2 ? 2 : 3);
      EXPECT_TRUE(host.Recorded().complaints.empty());
    }
  }
}

TEST(FeederTest, APageFedFeederDoesNotDrawPaperInByItself) {
  Host host({.feeder = FeederConfig{.pageFed = true}});
  host.LoadFeeder({Side(1)});
  EXPECT_EQ(host.ExtendedScan({.unit = 1}).header[1], 0x80);
  EXPECT_EQ(FeederStatus(host), 0xE0);
}

TEST(FeederTest, AJamOutlastsAResetAndCostsItsSheet) {
  Host host;
  host.LoadFeeder({Side(1), Side(2), Side(3), Side(4)});
  host.Inject(Fault::kJam, {.line = 5});
  EXPECT_EQ(host.ExtendedScan({.unit = 2}).statuses, (Bytes{0, 0x80}));
  host.Esc('@');
  EXPECT_EQ(host.ExtendedScan({.unit = 2}).header[1], 0x80);
  EXPECT_EQ(FeederStatus(host), 0xE4);
  host.ClearJam();
  // Sides 1 and 2 were the two faces of the jammed sheet, so clearing it leaves side 3 next.
  EXPECT_EQ(host.ExtendedScan({.unit = 2}).pixels, PixelsOf(Side(3).Image()));
}

TEST(FeederTest, PaperRunsOutAtThePlannedScan) {
  Host host;
  host.LoadFeeder({Side(1), Side(2)});
  host.Inject(Fault::kPaperOut, {.afterScans = 1});
  EXPECT_EQ(host.ExtendedScan({.unit = 1}).header[1], 0);
  // Refused although a second page was loaded.
  EXPECT_EQ(host.ExtendedScan({.unit = 1}).header[1], 0x80);
  EXPECT_EQ(FeederStatus(host), kEmpty);
}

TEST(FeederTest, ALetterSheetIsTakenForLegalUntilItsEndIsSeen) {
  const Page letter = NoisePage(425, 550, 50);
  Host plain({.feeder = FeederConfig{.sizeSensors = true}});
  plain.LoadFeeder({letter});
  EXPECT_EQ(plain.Fs('F').at(5), 0x02);

  Host host({.feeder = FeederConfig{.sizeSensors = true, .detectsPageEnd = true}});
  host.LoadFeeder({letter});
  EXPECT_EQ(host.Fs('F').at(5), 0x10);
  const Request legal{.dpi = 50, .width = 8, .height = 700, .unit = 1, .blockLines = 200};
  EXPECT_EQ(host.ExtendedScan(legal, 0x20).statuses, (Bytes{0, 0, 0x20}));
  EXPECT_EQ(host.Ask({0x04}), kAck);
  const Bytes block = host.Fs('S');
  ASSERT_EQ(block.size(), 64);
  // The height is the sixth 32-bit number, so it starts at byte 20, low byte first; 550 arrives as
  // 26 02 in hex.
  EXPECT_EQ(block[20] | block[21] << 8, 550);
}

TEST(FeederTest, ACentredSheetLiesInTheMiddleOfThePath) {
  Host host({.feeder = FeederConfig{.centred = true}});
  host.LoadFeeder({Side(1)});
  // The sheet of 16 pixels starts at 1267 on a path of 2550.
  EXPECT_EQ(host.ExtendedScan({.left = (2550 - 16) / 2, .unit = 1}).pixels, PixelsOf(Side(1).Image()));
}

}  // namespace
}  // namespace sim
