/*
 * Drives the simulated scanner as a USB host would, with control requests for its registers and
 * with Write and Read for memory, flash and image data. The fixture builds up in layers, from
 * Request through Set, Get, Store and Fetch to LoadShading, Start and Feed. A scan works from the
 * registers as they stand when it starts, so shading and other settings have to be in place before
 * Start.
 */
#include "sim/sheet/api/sheet_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/wire/api/device_core.h"

namespace sim {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr std::uint32_t kFlash = 0x03000000, kImage = 0x10000000;
constexpr std::size_t kBlockBytes = 10804;

Bytes Words(std::initializer_list<std::uint32_t> words) {
  auto out = WireWriter();
  for (const std::uint32_t word : words) out.Unsigned(word, 2);
  return out.Take();
}

class SheetScannerTest : public testing::Test {
 protected:
  bool Request(std::uint8_t type, std::uint16_t value, std::uint16_t index, Bytes& data) {
    return scanner.Control({type, static_cast<std::uint8_t>(data.size() > 1 ? 4 : 12), value, index}, data);
  }
  bool Tell(std::uint16_t value, std::uint16_t index, Bytes data) { return Request(0x41, value, index, data); }
  Bytes Ask(std::uint16_t value, std::uint16_t index, std::size_t length) {
    Bytes data(length);
    EXPECT_TRUE(Request(0xC1, value, index, data));
    return data;
  }

  void Set(std::uint8_t first, std::uint32_t value, int count = 1) {
    // Counts down so that the lowest byte lands in the highest register: Set(44, 600, 2) writes
    // 0x58 to 45 and then 0x02 to 44.
    for (int i = count; i-- > 0; value >>= 8) {
      EXPECT_TRUE(Tell(0x83, 0, {static_cast<std::uint8_t>(first + i), static_cast<std::uint8_t>(value)}));
    }
  }
  std::uint64_t Get(std::uint8_t first, std::size_t count = 1) {
    // One byte more than asked for is read, because the reply ends in 0x55 behind the values.
    const Bytes reply = Ask(0x8E, first << 8 | 0x22, count + 1);
    EXPECT_EQ(reply.back(), 0x55);
    return platform::ByteReader(reply).Unsigned(count);
  }

  void Store(std::uint32_t address, const Bytes& bytes) {
    EXPECT_TRUE(Tell(0x82, 1, WireWriter().U32(address).Unsigned(bytes.size(), 4).Take()) && scanner.Write(bytes));
  }
  Bytes Fetch(std::uint32_t address, std::size_t length) {
    Bytes bytes(length);
    EXPECT_TRUE(Tell(0x82, 0, WireWriter().U32(address).Unsigned(length, 4).Take()) && scanner.Read(bytes));
    return bytes;
  }

  // Programs the factory's 300 dpi shading for colour, or for grey from all three lights.
  void LoadShading(bool color) {
    const Bytes flash = scanner.Flash();
    for (std::uint8_t channel = 0; channel < 3; ++channel) {
      // Colour has a block per channel, one behind the other from 0x10000, while grey reads the
      // one block at 0x30000 three times.
      auto block = WireReader(ByteSpan(flash).subspan(color ? 0x10000 + channel * kBlockBytes : 0x30000, kBlockBytes));
      for (const std::uint8_t first : {0x20, 0x28}) {
        const auto code = static_cast<std::uint8_t>(block.U16());
        Tell(0x83, 0, {0x51, static_cast<std::uint8_t>(first + channel), 0x3A, 0, 0x3B, code});
      }
      // The register counts in steps of 0x2000 bytes: channel 1 gets 13, and its data go to kImage
      // + 0x1A000. The 10808 bytes of a channel end before the next one begins, 0x6000 further on.
      Set(208 + channel, 10 + 3 * channel);
      Store(kImage + (10 + 3 * channel) * 0x2000, WireWriter().Fill(8).Put(block.Rest()).Take());
      block.Seek(4 + 2 * channel);
      Set(16 + 2 * channel, block.U16(), 2);
    }
    Set(135, color ? 0 : 4);
  }

  void Start(std::uint8_t format, std::uint32_t pixels, std::uint32_t lines, bool shaded = true) {
    Tell(0x83, 0, {2, 0x10, 3, 0x10, 4, format, 46, 100, 52, 4, 63, 1});
    Set(37, lines, 3);
    Set(44, 600, 2);
    Set(48, 130, 2);
    Set(50, 130 + pixels, 2);
    Set(56, 3000, 2);
    Set(149, 300 * 60, 3);
    // Register 15 comes last, since it starts the scan with what the others hold by then. Bit 0x20
    // of register 1 turns the shading on.
    Tell(0x83, 0, {1, static_cast<std::uint8_t>(shaded ? 0x21 : 0x01), 15, 0xFF});
  }

  void Feed(std::uint32_t steps) {
    Set(1, 0);
    Set(61, steps, 3);
    Set(15, 1);
  }

  SheetScanner scanner;
};

TEST_F(SheetScannerTest, FactoryShadingReturnsTheSheetExactly) {
  const Page sheet = NoisePage(2550, 4, 300);
  scanner.InsertSheet(sheet);
  LoadShading(true);
  // Colour takes one line per light, so four rows are twelve lines. Fetches from the same address
  // carry on where the last one ended.
  Start(0x00, 2550, 4 * 3);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (int channel = 0; channel < 3; ++channel) {
      Bytes expected;
      for (std::uint32_t x = 0; x < 2550; ++x) expected.push_back(sheet.Image().At(x, y, channel));
      ASSERT_EQ(Fetch(kImage, 2550), expected);
    }
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(SheetScannerTest, GreyIsTheMeanOfTheLightsAndUnevenWithoutShading) {
  picture::Picture image(8, 1, 3, 8);
  std::ranges::copy(Bytes{255, 0, 0, 0, 150, 150, 0, 0, 30, 255, 255, 255}, image.Bytes().begin());
  LoadShading(false);
  const auto scan = [&](std::uint8_t format, std::uint32_t pixels, std::size_t bytes, bool shaded = true) {
    scanner.InsertSheet(Page(image, 300));
    Start(format, pixels, 1, shaded);
    return Fetch(kImage, bytes);
  };
  EXPECT_THAT(scan(0x04, 4, 4), ElementsAre(85, 100, 10, 255));
  // One bit per pixel, the first highest: 85, 100, 10 and 255 give 0101, the sheet's other four
  // pixels 0000, and what lies beside the sheet reads as ones.
  EXPECT_THAT(scan(0x84, 16, 2), ElementsAre(0x50, 0xFF));
  const Bytes raw = scan(0x04, 2000, 2000, false);
  const auto [dimmest, brightest] = std::ranges::minmax(std::span(raw).subspan(8));
  EXPECT_GT(brightest, dimmest + 20);
}

TEST_F(SheetScannerTest, TrailingEdgeIsFeltEarlyAndAddsUpToTheLength) {
  scanner.InsertSheet(NoisePage(8, 400, 300));
  LoadShading(true);
  Set(146, 569, 2);
  Start(0x00, 8, 500 * 3);
  Fetch(kImage, 200 * 24);
  EXPECT_EQ(Get(64), 0x00);
  Fetch(kImage, 20 * 24);
  EXPECT_EQ(Get(64), 0x40);
  // 400 rows are 1200 lines, so the counter must stand at 631, within row 210 and between the two
  // looks at register 64.
  EXPECT_EQ(Get(75, 3) + 569, 400 * 3);
  Fetch(kImage, 180 * 24);
  EXPECT_EQ(Fetch(kImage, 24), Bytes(24, 0xFF));

  Feed(600);
  // The feed shows as ended at the third look; the braces guarantee that the three reads happen in
  // this order.
  EXPECT_THAT((std::array{Get(65), Get(65), Get(65)}), ElementsAre(1, 1, 0));
  EXPECT_FALSE(scanner.HasSheet());
}

TEST_F(SheetScannerTest, AJammedSheetCannotBeEjected) {
  scanner.InsertSheet(NoisePage(8, 400, 300));
  scanner.JamAt(10);
  Start(0x04, 8, 400);
  Fetch(kImage, 10 * 8);
  EXPECT_EQ(Get(64), 0x00);
  Fetch(kImage, 8);
  Feed(9000);
  EXPECT_EQ(Get(64), 0x08);
  scanner.RemoveSheet();
  EXPECT_EQ(Get(64), 0x40);
}

TEST_F(SheetScannerTest, FlashNeedsPowerAndWriteEnableAndOnlyClearsBits) {
  const auto command = [&](std::uint16_t descriptor, std::uint16_t code, const Bytes& data) {
    // The word at offset 4 sets the operation off, so it is stored last. In program it gets there
    // as the third word of a store at offset 0.
    Store(kFlash + 8, Words({descriptor, code, code}));
    Store(kFlash + 0xE, data);
    Store(kFlash + 4, Words({0x0020}));
  };
  const auto program = [&](std::uint16_t word) {
    Store(kFlash + 0xE, WireWriter().U16(word).Fill(14).Take());
    Store(kFlash + 8, Words({0x2000, 0x0002, 0x0201}));
    Store(kFlash, Words({4, 1, 0x0820}));
  };
  const auto read = [&] {
    Store(kFlash + 6, Words({3, 0x2001, 0x0000, 0x0301}));
    Store(kFlash + 4, Words({0x0810}));
    EXPECT_THAT(Fetch(kFlash + 6, 2), ElementsAre(1, 0));
    const Bytes slots = Fetch(kFlash + 0xE, 32);
    return Bytes{slots[0], slots[1], slots[16], slots[17]};
  };
  const Bytes enable = Words({0x0606});

  Store(kFlash + 4, Words({0x0010}));
  Tell(0x83, 0, {166, 1, 167, 1});
  // The store before the power came on earns the first complaint, and this program without an
  // enable the second, changing nothing.
  program(0);
  EXPECT_THAT(scanner.Complaints(), ElementsAre("the flash has no power", "the flash is not enabled for writing"));
  EXPECT_THAT(read(), ElementsAre(250, 0, 238, 0));

  command(0, 0, enable);
  command(0x0802, 0xD8D8, Words({0x0101, 0, 0}));
  for (const std::uint16_t word : {0x3C0F, 0x0F3C}) {
    command(0, 0, enable);
    program(word);
  }
  // Programming clears bits and sets none, so two words leave the bits they share: 0x3C0F & 0x0F3C
  // is 0x0C0C.
  EXPECT_THAT(read(), ElementsAre(0xFF, 0xFF, 0x0C, 0x0C));
}

TEST_F(SheetScannerTest, MemoryOutlastsThePowerAndRegistersDoNot) {
  EXPECT_THAT(Ask(0x84, 0xE200 + 134, 2), ElementsAre(0x06, 0xA6));
  EXPECT_FALSE(Tell(0x83, 0xE100 + 48, {7}));
  Tell(0x83, 0xE060, {7});
  // Two bytes at once are refused even where one is taken, so byte 47 must still be 0 at the end.
  EXPECT_FALSE(Tell(0x83, 0xE100 + 47, {7, 7}));
  EXPECT_TRUE(Tell(0x83, 0xE100 + 48, {7}));
  Set(6, 0x50);
  EXPECT_EQ(Get(65), 0x80);

  scanner.Replug();
  EXPECT_EQ(Get(65), 0x00);
  EXPECT_THAT(Ask(0x84, 0xE200 + 47, 2), ElementsAre(0, 7));
}

TEST_F(SheetScannerTest, KeysAreLatchedOnceAndActiveLow) {
  scanner.PressKeys(1);
  // The first round reports the press as a 0 in bit 1 (0xFD) and uses it up; the second reads
  // 0xFF.
  for (const std::uint8_t expected : {0xFD, 0xFF}) {
    Tell(0x89, 0, {0});
    EXPECT_THAT(Ask(0x8A, 0, 1), ElementsAre(expected));
  }
}

}  // namespace
}  // namespace sim
