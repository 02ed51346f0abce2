/*
 * Drives the scanner as a host would, over its pipes, and compares what arrives with the pages
 * that were loaded. The fixture builds command blocks, decodes the status that answers each one
 * and sorts the lines of a sheet by side. Every status must be read before data moves in either
 * direction, or the following reads fall out of step.
 */
#include "sim/feeder/api/feeder_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "sim/wire/api/device_core.h"

namespace sim {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Duplex is simplex with bit 0x08 added, and the continuous bit is combined with either.
constexpr std::uint32_t kSimplex = 0x07, kDuplex = 0x0F, kContinuous = 0x10;

struct Status {
  std::uint32_t code;
  std::uint8_t flags, busy, sides, lines;
  std::uint32_t pageLines;
};

Bytes Pixels(const Page& page) { return {page.Image().Bytes().begin(), page.Image().Bytes().end()}; }

class FeederScannerTest : public testing::Test {
 protected:
  Bytes Read(std::size_t length) {
    Bytes bytes(length);
    EXPECT_TRUE(scanner.Read(bytes));
    return bytes;
  }

  // The code fills bytes 0 to 3 and the page lines bytes 12 to 15, with the single-byte fields
  // between them.
  Status ReadStatus() {
    const Bytes b = Read(16);
    return {WireReader(b).U32(), b[4], b[6], b[8], b[9], WireReader(ByteSpan(b).last(4)).U32()};
  }

  // Builds a block of 16 bytes (4 + 2 + 2 + 4 + 4) and takes its status at once; any data the
  // block announces is left to the caller.
  Status Send(std::uint8_t opcode, std::uint8_t sub, std::uint16_t parameter = 0, std::size_t length = 0) {
    scanner.Write(WireWriter().U32(0x400).U16(opcode).U16(sub).U32(parameter).Unsigned(length, 4).Take());
    return ReadStatus();
  }

  void Write(std::uint8_t sub, std::uint16_t parameter, const Bytes& data) {
    EXPECT_EQ(Send(42, sub, parameter, data.size()).code, 0);
    scanner.Write(data);
  }

  // At 300 dpi with threshold 100. Gives the status code of the start.
  std::uint32_t Start(std::uint32_t mode, std::uint32_t width, std::uint32_t lines, std::uint32_t bits = 24) {
    // Whole bytes only: 32 pixels of 1 bit make 4 bytes, and 20 pixels of 24 bits make 60.
    lineBytes = width * bits / 8;
    auto out = WireWriter();
    out.U32(mode).Fill(15 * 4).U32(lineBytes).Fill(2 * 4).U32(bits).Fill(2 * 4).U32(300).U32(300).Fill(2 * 4);
    Write(9, 1, out.U32(width).U32(lines).Fill(15 * 4).U32(100).U32(0).Take());
    Send(20, 5);
    // The length is that of one side, in duplex too.
    return Send(40, 4, 2, lines * lineBytes).code;
  }

  // Reads packets until the sheet is complete or an error comes, and gives the last status.
  Status ReadSheet(bool duplex) {
    // Only the lines start afresh; `sideCodes` keeps collecting from sheet to sheet.
    sides = {};
    for (;;) {
      const Status status = ReadStatus();
      if (status.code != 0 || status.lines == 0) return status;
      EXPECT_LE(status.lines, 32);
      sideCodes.insert(status.sides);
      for (int i = 0; i < status.lines; ++i) {
        // Code 0 is all front and 3 all back. With code 1 the even lines are front, with code 2
        // they are back: for i = 0, (0 + 2) % 2 is 0.
        const bool back = status.sides == 3 || (status.sides != 0 && (i + status.sides) % 2 == 0);
        const Bytes line = Read(lineBytes);
        sides[back].insert(sides[back].end(), line.begin(), line.end());
      }
      // Stops by the byte count, because after a single sheet no further status comes to mark the
      // end.
      if (sides[0].size() + sides[1].size() >= status.pageLines * lineBytes * (duplex ? 2 : 1)) return status;
    }
  }

  FeederScanner scanner{{.linesPendingAtAbort = 3}};
  std::uint32_t lineBytes = 0;
  std::array<Bytes, 2> sides;
  std::set<int> sideCodes;
};

// The 302 lines of the first sheet run through the packet rhythm of 154 lines almost twice, so all
// four side codes occur. The third page has no partner: its back comes as nine white lines, and
// flag 0x80 tells that the feeder is now empty.
TEST_F(FeederScannerTest, DuplexUsesEveryKindOfPacketAndEndsWithTheSheet) {
  const std::vector pages{NoisePage(20, 151, 300, 1), NoisePage(20, 151, 300, 2), NoisePage(20, 9, 300, 3)};
  scanner.LoadFeeder(pages);
  ASSERT_EQ(Start(kDuplex, 20, 4500), 0);
  const Status status = ReadSheet(true);
  EXPECT_EQ(status.pageLines, 151);
  EXPECT_EQ(status.flags, 0);
  EXPECT_THAT(sides, ElementsAre(Pixels(pages[0]), Pixels(pages[1])));
  EXPECT_THAT(sideCodes, ElementsAre(0, 1, 2, 3));
  Bytes more(16);
  // Asks the pipe directly, since the Read helper would count missing data as a failure.
  EXPECT_EQ(scanner.Pipes().In(0x81, more).length, 0);

  Send(20, 6);
  ASSERT_EQ(Start(kDuplex, 20, 4500), 0);
  EXPECT_EQ(ReadSheet(true).flags, 0x80);
  EXPECT_THAT(sides, ElementsAre(Pixels(pages[2]), Bytes(20 * 9 * 3, 0xFF)));
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

// The 30 lines cut from the first page are dropped, not delivered as another sheet. Code 264
// reports the empty feeder.
TEST_F(FeederScannerTest, AContinuousBatchCutsLongSheetsAndRunsUntilEmpty) {
  scanner.LoadFeeder({NoisePage(4, 80, 300), NoisePage(4, 30, 300)});
  ASSERT_EQ(Start(kSimplex | kContinuous, 4, 50), 0);
  EXPECT_EQ(ReadSheet(false).pageLines, 50);
  EXPECT_EQ(ReadSheet(false).pageLines, 30);
  EXPECT_EQ(ReadSheet(false).code, 264);
  EXPECT_EQ(scanner.Memory()[12], 2);
}

TEST_F(FeederScannerTest, GreyFollowsTheWeightsAndBitsTheThreshold) {
  picture::Picture image(2, 1, 3, 8);
  std::ranges::copy(Bytes{200, 0, 66, 0, 255, 200}, image.Bytes().begin());
  scanner.LoadFeeder({Page(image, 300), Page(image, 300)});
  // Weights 1, 0, 1 with shift 1 average red and blue: (200 + 66) / 2 = 133 and (0 + 200) / 2 =
  // 100. Beyond the page it is white.
  Write(40, 1, WireWriter().Fill(36).U32(1).U32(0).U32(1).Fill(20).U32(1).Take());
  Start(kSimplex, 4, 1, 8);
  ReadSheet(false);
  EXPECT_THAT(sides[0], ElementsAre(133, 100, 255, 255));

  Send(20, 6);
  // Now grey is red alone, 200 and then 0. Against threshold 100 that gives the bits 1 and 0,
  // followed by white ones: 0xBF.
  Write(40, 1, WireWriter().Fill(36).U32(1).Fill(32).Take());
  Start(kSimplex, 32, 1, 1);
  ReadSheet(false);
  EXPECT_THAT(sides[0], ElementsAre(0xBF, 0xFF, 0xFF, 0xFF));
}

// Six pages make three duplex sheets. The fault is injected once, yet the next start fails as
// well, until ClearFault().
TEST_F(FeederScannerTest, AJamStrikesAtItsLineAndLasts) {
  scanner.LoadFeeder(std::vector(6, NoisePage(4, 100, 300)));
  scanner.Inject(FeederFault::kJam, 1, 40);
  Start(kDuplex | kContinuous, 4, 100);
  EXPECT_EQ(ReadSheet(true).code, 0);
  EXPECT_EQ(ReadSheet(true).code, 54);
  EXPECT_EQ(sides[0].size(), 40 * lineBytes);
  EXPECT_EQ(Send(20, 7).code, 289);
  const Status status = Send(18, 2);
  EXPECT_THAT((std::array{status.flags, status.sides, status.lines}), ElementsAre(0x06, 4, 4));

  Start(kDuplex, 4, 100);
  EXPECT_EQ(ReadSheet(true).code, 54);
  scanner.ClearFault();
  Start(kDuplex, 4, 100);
  EXPECT_EQ(ReadSheet(true).code, 0);
}

TEST_F(FeederScannerTest, AnAbortHasItsPendingLinesDrained) {
  scanner.LoadFeeder({NoisePage(4, 100, 300)});
  Start(kSimplex, 4, 100);
  Read(ReadStatus().lines * lineBytes);
  // The status of the abort announces the three pending lines; code 289 comes only after they have
  // been read.
  EXPECT_EQ(Send(20, 7).lines, 3);
  Read(3 * lineBytes);
  EXPECT_EQ(ReadStatus().code, 289);
  EXPECT_FALSE(scanner.Scanning());
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(FeederScannerTest, BusyAndRefusedBlocksHaveNoData) {
  scanner.StayBusy(1);
  // The busy status ends the exchange, so the two announced bytes must not be sent.
  EXPECT_EQ(Send(42, 41, 16, 2).busy, 1);
  Write(41, 16, {7, 8});
  // Reads from one address further on: the 8 just written, then a zero from memory nobody has
  // written.
  EXPECT_EQ(Send(40, 41, 17, 2).code, 0);
  EXPECT_THAT(Read(2), ElementsAre(8, 0));
  EXPECT_THAT(scanner.Complaints(), IsEmpty());

  EXPECT_EQ(Send(40, 16, 190, 4).code, 0x22);
  EXPECT_EQ(Send(42, 12, 22, 3071).code, 0x22);
  EXPECT_EQ(Start(kSimplex, 6, 10), 0x22);
  EXPECT_EQ(Start(kSimplex, 2600, 10), 0x22);
  // A plain status after the four refusals shows that blocks and replies are still in step.
  EXPECT_EQ(Send(18, 2).code, 0);
}

}  // namespace
}  // namespace sim
