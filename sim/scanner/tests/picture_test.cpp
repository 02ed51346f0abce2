// What the scanner sees.
#include "sim/scanner/tests/host.h"

namespace sim {
namespace {

// Makes a page one pixel high from RGB triples of 8 bits, so whatever lies below its first row or
// past its last triple is the scanner's surroundings.
Page RowOf(const Bytes& rgb, std::uint32_t dpi) {
  picture::Picture image(rgb.size() / 3, 1, 3, 8);
  std::ranges::copy(rgb, image.Bytes().begin());
  return {image, dpi};
}

TEST(ScannedPictureTest, AnAreaAtThePagesOwnResolutionIsExact) {
  // Colour and grey at both sample sizes, and one-bit line art. The width of 56 is a multiple of
  // eight, which line art and standard areas need, and 21 lines in blocks of 4 leave a last block
  // of a single line.
  for (const auto& [channels, depth] : {std::pair{3, 8}, {3, 16}, {1, 8}, {1, 16}, {1, 1}}) {
    Host host;
    const Page page = NoisePage(70, 30, 300, 1, channels, depth);
    host.PlaceOnGlass(page);
    const Request request{.left = 5,
                          .top = 3,
                          .width = 56,
                          .height = 21,
                          .mode = std::uint8_t(channels == 3 ? 0x13 : 0),
                          .depth = std::uint8_t(depth)};
    const Bytes expected = PixelsOf(page.Image().Crop(5, 3, 56, 21));
    EXPECT_EQ(host.ExtendedScan(request).pixels, expected) << channels << " x " << depth;
    EXPECT_EQ(host.StandardScan(request).pixels, expected) << channels << " x " << depth;
    EXPECT_TRUE(host.Recorded().complaints.empty());
  }
}

TEST(ScannedPictureTest, ModesResolutionsAndSurroundings) {
  // Mode 0x23 sends blue first. Mode 0x00 weighs the channels, so that (10, 20, 30) becomes 18 and
  // not the mean of 20, and modes 0x10, 0x20 and 0x30 pick red, green or blue. At depth 14 a
  // sample fills two bytes, 20 becoming 20, 20. At depth 1 the greys 18 and 119 give 0 while 128
  // and the white surroundings give 1. At 600 dpi pixels 1, 2 and 3 fall on page pixels 0, 1 and
  // 1, and the third line is already below the page.
  const struct {
    Request request;
    Bytes expected;
  } cases[] = {
      {{.width = 2, .height = 1, .mode = 0x23}, {30, 20, 10, 0, 100, 200}},
      {{.width = 3, .height = 1, .mode = 0x00}, {18, 119, 128}},
      {{.width = 3, .height = 1, .mode = 0x10}, {10, 200, 128}},
      {{.width = 3, .height = 1, .mode = 0x30}, {30, 0, 128}},
      {{.width = 2, .height = 1, .mode = 0x20, .depth = 14}, {20, 20, 100, 100}},
      {{.width = 8, .height = 1, .mode = 0x00, .depth = 1}, {0b00111111}},
      {{.width = 4, .height = 1, .mode = 0x10, .mirror = 1}, {255, 128, 200, 10}},
      {{.left = 2, .width = 2, .height = 2, .mode = 0x10}, {128, 255, 255, 255}},
      {{.dpi = 600, .left = 1, .width = 3, .height = 3, .mode = 0x10}, {10, 200, 200, 10, 200, 200, 255, 255, 255}},
  };
  Host host;
  host.PlaceOnGlass(RowOf({10, 20, 30, 200, 100, 0, 128, 128, 128}, 300));
  for (int i = 0; const auto& [request, expected] : cases)
    EXPECT_EQ(host.ExtendedScan(request).pixels, expected) << i++;
}

// Red reversed, green halved, blue raised by 100, and monochrome reversed.
void SendToneTables(Host& host) {
  // One ESC z carries one channel: its letter and then 256 entries, 257 bytes in all.
  for (const char channel : {'R', 'G', 'B', 'M'}) {
    Bytes table{std::uint8_t(channel)};
    for (int i = 0; i < 256; ++i) {
      table.push_back(channel == 'G' ? i / 2 : channel == 'B' ? std::min(i + 100, 255) : 255 - i);
    }
    // A failed ASSERT returns from this helper alone, and the calling test goes on.
    ASSERT_EQ(host.Esc('z', table), kAck) << channel;
  }
}

TEST(ScannedPictureTest, TheGammaModesThatAskForThemApplyTheTablesSent) {
  // The tables work on the finished sample: grey is mixed first and then sent through M, 18
  // becoming 237. The green-only mode also goes through M, since 20 becomes 235 and not the 10 of
  // the G table. Line art is cut to bits after the table, which is why 237 and 136 give 1. The
  // white around the page is changed too, to (0, 127, 255).
  const struct {
    Request request;
    Bytes expected;
  } cases[] = {
      {{.width = 4, .height = 1, .mode = 0x13}, {245, 10, 130, 55, 50, 100, 127, 64, 228, 0, 127, 255}},
      {{.width = 2, .height = 1, .mode = 0x23}, {130, 10, 245, 100, 50, 55}},
      {{.width = 8, .height = 1, .mode = 0x00}, {237, 136, 127, 0, 0, 0, 0, 0}},
      {{.width = 3, .height = 1, .mode = 0x10}, {245, 55, 127}},
      {{.width = 1, .height = 1, .mode = 0x13, .depth = 16}, {245, 245, 10, 10, 130, 130}},
      {{.width = 2, .height = 1, .mode = 0x20, .depth = 12}, {235, 235, 155, 155}},
      {{.width = 8, .height = 1, .mode = 0x00, .depth = 1}, {0b11000000}},
      {{.top = 1, .width = 2, .height = 1, .mode = 0x13}, {0, 127, 255, 0, 127, 255}},
  };
  const Page page = RowOf({10, 20, 30, 200, 100, 0, 128, 128, 128}, 300);
  for (const std::uint8_t mode : {3, 4}) {
    Host host({.appliesToneTables = true});
    host.PlaceOnGlass(page);
    // Standard scans take the gamma mode from ESC Z, extended ones from their own parameter block,
    // so both are set to the same mode.
    ASSERT_EQ(host.Esc('Z', {mode}), kAck);
    SendToneTables(host);
    for (int i = 0; const auto& [request, expected] : cases) {
      // Standard areas come in whole bytes of pixels.
      if (request.width % 8 == 0) {
        EXPECT_EQ(host.StandardScan(request).pixels, expected) << int(mode) << ", standard " << i;
      }
      Request extended = request;
      extended.gamma = mode;
      EXPECT_EQ(host.ExtendedScan(extended).pixels, expected) << int(mode) << ", extended " << i++;
    }
  }
}

TEST(ScannedPictureTest, SixteenBitSamplesFollowTheTablesBetweenTheirEntries) {
  Host host({.appliesToneTables = true});
  const Page page = NoisePage(16, 4, 300, 3, 3, 16);
  host.PlaceOnGlass(page);
  Bytes reversed{'R'};
  for (int i = 0; i < 256; ++i) reversed.push_back(255 - i);
  ASSERT_EQ(host.Esc('z', reversed), kAck);
  Bytes steps{'G'};
  // The entries run 0, 0, 2, 2, 4, 4, so the line between two of them is either flat or rises
  // twice as fast as the sample.
  for (int i = 0; i < 256; ++i) steps.push_back(i & ~1);
  ASSERT_EQ(host.Esc('z', steps), kAck);

  // Red is reversed exactly, green takes the steps' straight lines, blue meets the identity.
  picture::Picture expected = page.Image();
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      // Entry n stands for the sample n * 257. A green of 1000 is entry 3 and 229 past it: low is
      // 514, high is 1028, and the result is 514 + 2 * 229 = 972. The highest sample, 65535, is
      // exactly entry 255, so no entry beyond the table is needed.
      const std::uint32_t green = page.Image().At(x, y, 1), entry = green / 257, past = green % 257;
      const std::uint32_t low = (entry & ~1u) * 257, high = ((entry + 1) & ~1u) * 257;
      const std::uint32_t expectedGreen = past == 0 ? low : low + (high - low) / 257 * past;
      expected.Set(x, y, 0, 65535 - page.Image().At(x, y, 0));
      expected.Set(x, y, 1, expectedGreen);
    }
  }
  EXPECT_EQ(host.ExtendedScan({.width = 16, .height = 4, .depth = 16, .gamma = 4}).pixels, PixelsOf(expected));
}

TEST(ScannedPictureTest, OtherGammaModesAndAResetLeaveTheTablesUnused) {
  const Bytes row{10, 20, 30, 200, 100, 0, 128, 128, 128};
  Bytes expected = row;
  // The row has three pixels and the scan eight, so the other five are white.
  expected.resize(8 * 3, 255);
  Host host({.appliesToneTables = true});
  host.PlaceOnGlass(RowOf(row, 300));
  SendToneTables(host);
  // The tables stay loaded throughout this loop; only the mode changes, and none of these modes
  // may use them.
  for (const std::uint8_t mode : {0, 1, 2, 16, 32}) {
    ASSERT_EQ(host.Esc('Z', {mode}), kAck);
    EXPECT_EQ(host.StandardScan({.width = 8, .height = 1}).pixels, expected) << int(mode);
  }
  // A reset brings back the scanner's own tables, which change nothing.
  EXPECT_EQ(host.Esc('@'), kAck);
  // Gamma mode 3 would apply the sent tables, so an unchanged picture proves that the reset
  // dropped them.
  EXPECT_EQ(host.ExtendedScan({.width = 8, .height = 1, .gamma = 3}).pixels, expected);

  // A scanner that does not apply them only records them.
  Host recorder;
  recorder.PlaceOnGlass(RowOf(row, 300));
  SendToneTables(recorder);
  EXPECT_EQ(recorder.ExtendedScan({.width = 8, .height = 1, .gamma = 3}).pixels, expected);
}

TEST(ScannedPictureTest, ALowerResolutionTakesTheMiddleOfEachPixel) {
  Host host;
  const Page page = NoisePage(9, 9, 300, 1, 1);
  host.PlaceOnGlass(page);
  const auto at = [&](int x, int y) { return std::uint8_t(page.Image().At(x, y)); };
  EXPECT_EQ(host.ExtendedScan({.dpi = 100, .left = 1, .width = 2, .height = 2, .mode = 0}).pixels,
            (Bytes{at(4, 1), at(7, 1), at(4, 4), at(7, 4)}));
}

TEST(ScannedPictureTest, TheColourRowsOfAD1SensorTrailEachOther) {
  // The gap of 4 is counted in lines of the base resolution, 600 dpi, which ESC i reports as 0x58,
  // 0x02 ahead of the order and the gap.
  Host host({.level = Level::kD1, .lineGap = 4, .rowOrder = 3});
  const Page page = NoisePage(8, 20, 300);
  host.PlaceOnGlass(page);
  EXPECT_EQ(host.Esc('i'), (Bytes{0x02, 0, 5, 0, 0x58, 0x02, 0, 3, 4}));

  // At half the base resolution the gap is two lines. In order 3 the rows are green, blue and red.
  const Bytes pixels = host.StandardScan({.top = 1, .width = 8}).pixels;
  // A line is 8 pixels of 3 bytes, so 24 bytes.
  const auto firstPixel = [&](int line) { return Bytes(&pixels[line * 24], &pixels[line * 24 + 3]); };
  const auto at = [&](int y, int channel) { return std::uint8_t(page.Image().At(0, y, channel)); };
  EXPECT_EQ(firstPixel(0), (Bytes{at(1, 1), 255, 255}));
  EXPECT_EQ(firstPixel(6), (Bytes{at(7, 1), at(5, 2), at(3, 0)}));
}

TEST(ScannedPictureTest, TheInfraredPassSeesTheDustAndNotTheFilm) {
  Host host({.feeder = std::nullopt, .filmUnit = FilmUnitConfig{}});
  const Page film = NoisePage(16, 10, 300, 1);
  const Page dust = NoisePage(16, 10, 300, 2, 1);
  host.PlaceFilm(film, dust);
  // Film and dust are as large as the default request, 16 x 10, so whole pictures are compared.
  // The dust has a single channel and is therefore scanned in mode 0.
  EXPECT_EQ(host.ExtendedScan({.unit = 1}).pixels, PixelsOf(film.Image()));
  EXPECT_EQ(host.ExtendedScan({.unit = 4}).pixels, PixelsOf(film.Image()));
  EXPECT_EQ(host.ExtendedScan({.mode = 0, .unit = 3}).pixels, PixelsOf(dust.Image()));
  EXPECT_EQ(host.Set({.unit = 5}), kNak);
}

}  // namespace
}  // namespace sim
