// What the scanner sees.
#include "sim/scanner/tests/host.h"

namespace sim {
namespace {

Page RowOf(const Bytes& rgb, std::uint32_t dpi) {
  picture::Picture image(rgb.size() / 3, 1, 3, 8);
  std::ranges::copy(rgb, image.Bytes().begin());
  return {image, dpi};
}

TEST(ScannedPictureTest, AnAreaAtThePagesOwnResolutionIsExact) {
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

TEST(ScannedPictureTest, ALowerResolutionTakesTheMiddleOfEachPixel) {
  Host host;
  const Page page = NoisePage(9, 9, 300, 1, 1);
  host.PlaceOnGlass(page);
  const auto at = [&](int x, int y) { return std::uint8_t(page.Image().At(x, y)); };
  EXPECT_EQ(host.ExtendedScan({.dpi = 100, .left = 1, .width = 2, .height = 2, .mode = 0}).pixels,
            (Bytes{at(4, 1), at(7, 1), at(4, 4), at(7, 4)}));
}

TEST(ScannedPictureTest, TheColourRowsOfAD1SensorTrailEachOther) {
  Host host({.level = Level::kD1, .lineGap = 4, .rowOrder = 3});
  const Page page = NoisePage(8, 20, 300);
  host.PlaceOnGlass(page);
  EXPECT_EQ(host.Esc('i'), (Bytes{0x02, 0, 5, 0, 0x58, 0x02, 0, 3, 4}));

  // At half the base resolution the gap is two lines. In order 3 the rows are green, blue and red.
  const Bytes pixels = host.StandardScan({.top = 1, .width = 8}).pixels;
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
  EXPECT_EQ(host.ExtendedScan({.unit = 1}).pixels, PixelsOf(film.Image()));
  EXPECT_EQ(host.ExtendedScan({.unit = 4}).pixels, PixelsOf(film.Image()));
  EXPECT_EQ(host.ExtendedScan({.mode = 0, .unit = 3}).pixels, PixelsOf(dust.Image()));
  EXPECT_EQ(host.Set({.unit = 5}), kNak);
}

}  // namespace
}  // namespace sim
