// The installed data source Sim Feeder, through the driver and the feeder interpreter, as a user runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "companions/picture/api/picture.h"
#include "sim/common/api/page.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

TEST(SimFeederSource, ReturnsBothSidesOfEverySheetInOrder) {
  const fs::path folder = test::Home() / "feeder_source";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path bin = test::StageFolder() / "bin";
  std::string command = (bin / "olvex-sim").string() + " --model feeder --page-dpi 300";
  std::vector<picture::Picture> pages;
  for (int seed = 1; seed <= 4; ++seed) {
    pages.push_back(sim::NoisePage(300, 600, 300, static_cast<std::uint32_t>(seed)).Image());
    const fs::path file = folder / ("in" + std::to_string(seed) + ".png");
    picture::Save(pages.back(), file);
    command += " --page " + file.string();
  }
  command += " -- " + (bin / "olvex-scan").string() + " --source 'Sim Feeder' --duplex --dpi 300 --area 0,0,1,2" +
             " --output " + (folder / "page%d.png").string() + " 2>" + (folder / "errors").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (int page = 1; page <= 4; ++page) {
    const fs::path file = folder / ("page" + std::to_string(page) + ".png");
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(picture::Load(file) == pages[page - 1]) << "page " << page;
  }
  EXPECT_FALSE(fs::exists(folder / "page5.png"));
}

}  // namespace
