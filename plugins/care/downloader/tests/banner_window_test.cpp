// The downloader's banner window, offscreen: the box opens as the preference file says, relabels the second button
// with its right edge kept and writes the choice at once; a banner that loads is told once, one that fails is told,
// and an unusable address loads nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>
#include <filesystem>

#include "platform/core/api/folders.h"
#include "plugins/care/downloader/banner_window_qt.h"
#include "plugins/care/install/api/plugin_preferences.h"
#include "plugins/care/shared/api/preference_keys.h"
#include "tests/support/api/network.h"
#include "update/engine/tests/fixture.h"

namespace downloader {
namespace {

struct Recorder : RlxWindowDelegate {
  std::vector<std::string> heard;
  void InstallButtonPushed(RlxWindowController&) override { heard.push_back("install"); }
  void CloseButtonPushed(RlxWindowController&) override { heard.push_back("close"); }
  void DidLoadEnd(RlxWindowController&) override { heard.push_back("loaded"); }
  void DidLoadFaild(RlxWindowController&, const std::string&) override { heard.push_back("failed"); }
};

template <class Widget>
Widget* Find(RlxWindowController& window, const char* name) {
  return BannerWindowWidget(window)->findChild<Widget*>(name);
}

class BannerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(std::filesystem::path(platform::SystemPath(care::kHostPreferencePath)).parent_path());
  }
};

TEST_F(BannerWindow, TheBoxFollowsTheFileAndRelabelsTheSecondButton) {
  ASSERT_TRUE(care::RlxPreferenceDataModel::SetDonotDisplayThisMessageInFile(true));
  auto window = MakeBannerWindow([](std::string_view key) { return key == "Install" ? "Install now" : ""; });
  ASSERT_TRUE(window->LoadNib());
  Recorder recorder;
  window->SetDelegate(&recorder);
  auto* box = Find<QCheckBox>(*window, "doNotDisplayAgain");
  auto* later = Find<QPushButton>(*window, "later");
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(later->text(), "Close");
  EXPECT_EQ(Find<QPushButton>(*window, "install")->text(), "Install now");
  const int right = later->geometry().right();
  box->setChecked(false);
  EXPECT_EQ(later->text(), "Remind Me Later");
  EXPECT_EQ(later->geometry().right(), right);
  EXPECT_EQ(later->width(), later->sizeHint().width() + 20);
  EXPECT_FALSE(care::RlxPreferenceDataModel::IsDoNotDisplayThisMessageInFile()) << "written at once";
  window->BegineMainwindowSheet();
  later->click();
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"close"}));
  EXPECT_TRUE(BannerWindowWidget(*window)->isHidden()) << "the second button orders the window out";
}

TEST_F(BannerWindow, ABannerLoadIsToldOnceAndAFailureEachTime) {
  test::EnterPrivateNetwork();
  update::testing::FakeServer server;
  server.Set("/banner.html", {.body = "<p>Get the portal</p>"});
  auto window = MakeBannerWindow({});
  ASSERT_TRUE(window->LoadNib());
  Recorder recorder;
  window->SetDelegate(&recorder);
  window->SetWebViewToURL("");
  window->SetWebViewToURL("not an address");
  EXPECT_TRUE(recorder.heard.empty());
  window->SetWebViewToURL(server.Base() + "/banner.html");
  window->SetWebViewToURL(server.Base() + "/banner.html");
  window->SetWebViewToURL(server.Base() + "/gone.html");
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"loaded", "failed"}));
}

}  // namespace
}  // namespace downloader
