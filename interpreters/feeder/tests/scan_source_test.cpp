// The installed data source Sim Feeder, through the driver and the feeder interpreter, as a user runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "companions/picture/api/picture.h"
#include "sim/common/api/page.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

// Scans the pages, saved as PNG files at 300 dpi, in duplex from an area of one by two inches. Gives the command's
// exit status; the pages scanned are page1.png, page2.png... in `folder`.
int ScanInDuplex(const fs::path& folder, const std::vector<picture::Picture>& pages, std::uint32_t dpi) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path bin = test::StageFolder() / "bin";
  std::string command = (bin / "olvex-sim").string() + " --model feeder --page-dpi 300";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const fs::path file = folder / ("in" + std::to_string(i + 1) + ".png");
    picture::Save(pages[i], file);
    command += " --page " + file.string();
  }
  command += " -- " + (bin / "olvex-scan").string() + " --source 'Sim Feeder' --duplex --dpi " + std::to_string(dpi) +
             " --area 0,0,1,2 --output " + (folder / "page%d.png").string() + " 2>" + (folder / "errors").string();
  return std::system(command.c_str());
}

TEST(SimFeederSource, ReturnsBothSidesOfEverySheetInOrder) {
  const fs::path folder = test::Home() / "feeder_source";
  std::vector<picture::Picture> pages;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) pages.push_back(sim::NoisePage(300, 600, 300, seed).Image());
  ASSERT_EQ(ScanInDuplex(folder, pages, 300), 0);
  for (int page = 1; page <= 4; ++page) {
    const fs::path file = folder / ("page" + std::to_string(page) + ".png");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(picture::Load(file) == pages[page - 1]) << "page " << page;
  }
  EXPECT_FALSE(fs::exists(folder / "page5.png"));
}

using Colour = std::array<std::uint8_t, 3>;

// A page whose upper half has one colour and whose lower half another.
picture::Picture TwoColours(const Colour& upper, const Colour& lower) {
  picture::Picture image(300, 600, 3, 8);
  for (std::uint32_t y = 0; y < 600; ++y) {
    for (std::uint32_t x = 0; x < 300; ++x) {
      for (int c = 0; c < 3; ++c) image.Set(x, y, c, (y < 300 ? upper : lower)[c]);
    }
  }
  return image;
}

// How many pixels of the rows [top, bottom) lie further than a few levels from `colour`, leaving out the columns
// at the edges, where a scaler may reach outside the page.
std::size_t Strays(const picture::Picture& image, std::uint32_t top, std::uint32_t bottom, const Colour& colour) {
  std::size_t strays = 0;
  for (std::uint32_t y = top; y < bottom; ++y) {
    for (std::uint32_t x = 2; x + 2 < image.Width(); ++x) {
      for (int c = 0; c < 3; ++c) strays += std::abs(image.At(x, y, c) - colour[c]) > 3 ? 1 : 0;
    }
  }
  return strays;
}

// The device scans at 100, 200, 300, 400 and 600 dpi only; the others are scanned at the next of these up and
// scaled down.
class SimFeederResolution : public testing::TestWithParam<std::uint32_t> {};

TEST_P(SimFeederResolution, ScansBothSidesOfBothSheetsInOrder) {
  const std::uint32_t dpi = GetParam();
  const fs::path folder = test::Home() / ("feeder_at_" + std::to_string(dpi));
  const std::array<std::array<Colour, 2>, 4> colours{{{{{200, 30, 30}, {30, 30, 200}}},
                                                      {{{30, 160, 30}, {220, 220, 40}}},
                                                      {{{40, 40, 40}, {120, 20, 160}}},
                                                      {{{20, 180, 180}, {250, 120, 10}}}}};
  std::vector<picture::Picture> pages;
  for (const auto& [upper, lower] : colours) pages.push_back(TwoColours(upper, lower));
  ASSERT_EQ(ScanInDuplex(folder, pages, dpi), 0) << "at " << dpi << " dpi";
  for (std::size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const fs::path file = folder / ("page" + std::to_string(page + 1) + ".png");
    ASSERT_TRUE(fs::exists(file));
    const picture::Picture image = picture::Load(file);
    ASSERT_EQ(image.Width(), dpi);
    ASSERT_EQ(image.Height(), 2 * dpi);
    // Each half whole, and of its own colour; a few rows at the seam may blend.
    const std::uint32_t seam = dpi, margin = 3;
    EXPECT_EQ(Strays(image, 0, seam - margin, colours[page][0]), 0u);
    EXPECT_EQ(Strays(image, seam + margin, 2 * dpi, colours[page][1]), 0u);
  }
  EXPECT_FALSE(fs::exists(folder / "page5.png"));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, SimFeederResolution, testing::Values(100, 150, 200, 250, 400, 500, 600),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

}  // namespace
