// The help pages that the engine opens lie where its lists say, in every help bundle of an installed data source.

#include "scan/core/help/help.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/api/bundle.h"
#include "platform/core/api/files.h"
#include "scan/imageproc/api/resource_switch.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/opener.h"
#include "tests/support/api/waiting.h"

namespace test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

class Help : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine = platform::OpenBundle(PlugIns() / "ScanCore.bundle");
    g_MyBundle = engine.Get();
    g_MyRefNum = engine->OpenResourceMap();
  }

  static std::filesystem::path PlugIns() {
    return StageFolder() / "Library/Image Capture/TWAIN Data Sources/Sim Office.ds/Contents/PlugIns";
  }

  // What the browser was asked to open since the last look, once it has been and no call of it still runs: one
  // address, or all that came when the browser was started more than once.
  std::string Opened() {
    EXPECT_TRUE(WaitFor([&] { return opener_.Settled(seen_.size() + 1); }))
        << "the browser was not started again, or is still running";
    const std::vector<std::string> now = opener_.Opened();
    std::vector<std::string> added;
    std::ranges::set_difference(now, seen_, std::back_inserter(added));
    seen_ = now;
    std::string urls;
    for (const std::string& url : added) urls += (urls.empty() ? "" : " and ") + url;
    return urls;
  }

  static std::filesystem::path FileOf(std::string url) {
    url.erase(0, std::strlen("file://"));
    for (std::size_t at; (at = url.find("%20")) != std::string::npos;) url.replace(at, 3, " ");
    return url;
  }

  inline static platform::BundlePtr engine;
  const OwnHome home_;  // The folders and copies that a case lays, and the browser's notes.
  // The browser writes down what it was asked to open.
  const FakeOpener opener_;
  std::vector<std::string> seen_;
};

TEST_F(Help, EveryListedPageIsInstalled) {
  for (const auto& [show, bundle] :
       {std::pair(&ShowHelpWindow, "Help/Help"), {&ShowTWHelpWindow, "Help/Trouble Assistant"}}) {
    for (std::int16_t page = 2; page <= 4; ++page) {
      ASSERT_EQ(show(page), platform::kNoErr) << bundle << page;
      const std::string url = Opened();
      EXPECT_TRUE(std::filesystem::is_regular_file(FileOf(url))) << url;
      EXPECT_THAT(url, HasSubstr("/Contents/Resources/en.lproj/pages/"));
      std::ifstream html(FileOf(url));
      EXPECT_THAT(std::string((std::istreambuf_iterator<char>(html)), {}), HasSubstr("<h1>"));
    }
  }
}

TEST_F(Help, KeepsTheSpaceOfAnAddressEscaped) {
  EXPECT_THAT(GetHelpBundleURL("Help/Trouble Assistant"), EndsWith("/PlugIns/Help/Trouble%20Assistant"));
  ASSERT_EQ(ShowTWHelpWindow(3), platform::kNoErr);
  EXPECT_THAT(Opened(), EndsWith("/Help/Trouble%20Assistant/Contents/Resources/en.lproj/pages/connection.html"));
  ASSERT_EQ(OpenURLByDefaultBrowser("file:///a%5Fb%20c.html"), platform::kNoErr);
  EXPECT_EQ(Opened(), "file:///a_b%20c.html");
  EXPECT_EQ(OpenURLByDefaultBrowser(""), platform::kBadParameter);
  EXPECT_EQ(IsTwHelpFile(), 1);
}

TEST_F(Help, ShowsNothingForAPageThatIsNotListed) {
  EXPECT_EQ(GetHtmlFileURL(GetHelpBundleURL("Help/Help"), "com.olvex.scan.help", "Help", kHelpPages, 1, 40), "");
  // A bundle without a language folder has no pages.
  const std::filesystem::path bare = Home() / "Bare";
  std::filesystem::create_directories(bare / "Contents");
  std::filesystem::copy_file(PlugIns() / "Help/Help/Contents/Info.plist", bare / "Contents/Info.plist");
  EXPECT_EQ(GetCurrentLocalizationStr("file://" + bare.string(), "com.olvex.nothing"), "");
}

// A folder may be named with what looks like an escape.
TEST_F(Help, FindsABundleInAFolderWhoseNameHoldsAPercentSign) {
  const std::filesystem::path folder = Home() / "a%20b";
  std::filesystem::create_directories(folder);
  std::filesystem::copy(PlugIns() / "Help/Help", folder / "Help", std::filesystem::copy_options::recursive);
  std::string url = "file://" + folder.string() + "/Help";
  url.replace(url.find("a%20b"), 5, "a%2520b");
  EXPECT_EQ(GetCurrentLocalizationStr(url, "com.olvex.nothing"), "en");
  EXPECT_THAT(GetHtmlFileURL(url, "com.olvex.nothing", "Help", kHelpPages, 1, 2),
              EndsWith("/a%2520b/Help/Contents/Resources/en.lproj/pages/index.html"));
}

}  // namespace
}  // namespace test
