// The installed data source Sim Film, through the driver and the film interpreter, as a user runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "companions/picture/api/picture.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

// The chart is 200 by 200 pixels, one inch square, so at this resolution a scan pixel corresponds
// to one chart pixel.
constexpr std::uint32_t kDpi = 200;

// White, with a red and a dark blue patch whose edges lie at tenths of an inch.
std::array<std::uint8_t, 3> ChartAt(std::uint32_t x, std::uint32_t y) {
  if (x >= 40 && x < 100 && y >= 40 && y < 80) return {200, 40, 40};
  if (x >= 120 && x < 180 && y >= 100 && y < 160) return {30, 30, 120};
  return {255, 255, 255};
}

bool NearEdge(std::uint32_t x, std::uint32_t y) {
  for (const std::uint32_t edge : {40u, 80u, 100u, 120u, 160u, 180u}) {
    // Leaves out three pixels on either side of an edge, for 40 those from 37 to 43, across the
    // whole chart. Adding 4 to x rather than subtracting it from the edge keeps to unsigned
    // arithmetic that can't go below zero.
    if (x + 4 > edge && x < edge + 4) return true;
    if (y + 4 > edge && y < edge + 4) return true;
  }
  return x < 4 || y < 4 || x + 4 > kDpi || y + 4 > kDpi;
}

TEST(SimFilmSource, ReturnsTheChart) {
  const fs::path folder = test::Home() / "film_source";
  // Emptied first, so that a scan.png left by an earlier run can't be taken for this one's result.
  fs::remove_all(folder);
  fs::create_directories(folder);
  picture::Picture chart(kDpi, kDpi, 3, 8);
  for (std::uint32_t y = 0; y < kDpi; ++y) {
    for (std::uint32_t x = 0; x < kDpi; ++x) {
      const auto colour = ChartAt(x, y);
      std::copy(colour.begin(), colour.end(), chart.Row(y).begin() + 3 * x);
    }
  }
  picture::Save(chart, folder / "chart.png");
  const fs::path bin = test::StageFolder() / "bin";
  // The simulator receives the scan program and its arguments after the double dash. Error output
  // goes to a file in the test folder.
  const std::string command = (bin / "olvex-sim").string() + " --model film --page-dpi 200 --page " +
                              (folder / "chart.png").string() + " -- " + (bin / "olvex-scan").string() +
                              " --source 'Sim Film' --dpi 200 --area 0,0,1,1 --output " +
                              (folder / "scan.png").string() + " 2>" + (folder / "errors").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const picture::Picture scan = picture::Load(folder / "scan.png");
  ASSERT_EQ(scan.Width(), kDpi);
  ASSERT_EQ(scan.Height(), kDpi);
  ASSERT_EQ(scan.Channels(), 3);
  int wrong = 0;
  for (std::uint32_t y = 0; y < kDpi; ++y) {
    for (std::uint32_t x = 0; x < kDpi; ++x) {
      if (NearEdge(x, y)) continue;
      const auto want = ChartAt(x, y);
      for (int c = 0; c < 3; ++c) {
        // The count rises only for samples beyond the tolerance, and just the first three are
        // reported one by one.
        if (std::abs(scan.Row(y)[3 * x + c] - want[c]) > 24 && ++wrong <= 3) {
          ADD_FAILURE() << x << ", " << y << " channel " << c << ": " << int(scan.Row(y)[3 * x + c]);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
