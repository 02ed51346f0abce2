// The downloader's banner window, offscreen: the box opens as the preference file says, relabels the second button
// with its right edge kept and writes the choice at once; a banner that loads is told once, one that fails is told,
// and an unusable address loads nothing; the window answers while its page is on the way, and one that goes then
// cancels the page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QWidget>
#include <chrono>
#include <filesystem>

#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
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

// The banner's controls by their names; a window without one of them fails the case, naming it, rather than
// handing a null control on to a click.
struct Controls {
  QCheckBox* remind = nullptr;
  QPushButton* install = nullptr;
  QPushButton* later = nullptr;
  QTextBrowser* page = nullptr;
};

template <class Widget>
void Find(const QWidget& window, const char* name, Widget*& found, testing::AssertionResult& result) {
  found = window.findChild<Widget*>(name);
  if (!found && result) result = testing::AssertionFailure() << "the banner window has no " << name;
}

testing::AssertionResult FindControls(RlxWindowController& controller, Controls& controls) {
  const QWidget* window = BannerWindowWidget(controller);
  if (!window) return testing::AssertionFailure() << "the controller made no window";
  testing::AssertionResult result = testing::AssertionSuccess();
  Find(*window, "doNotDisplayAgain", controls.remind, result);
  Find(*window, "install", controls.install, result);
  Find(*window, "later", controls.later, result);
  Find(*window, "bannerPage", controls.page, result);
  return result;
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
  Controls controls;
  ASSERT_TRUE(FindControls(*window, controls));
  QCheckBox* box = controls.remind;
  QPushButton* later = controls.later;
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(later->text(), "Close");
  EXPECT_EQ(controls.install->text(), "Install now");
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

bool Turn(const std::function<bool()>& done) {
  return platform::RunLoop::Current()->RunUntil(done, std::chrono::seconds(20));
}

TEST_F(BannerWindow, ABannerLoadIsToldOnceAndAFailureEachTime) {
  test::EnterPrivateNetwork();
  update::testing::FakeServer server;
  server.Set("/banner.html", {.body = "<p>Get the portal</p>"});
  server.Set("/again.html", {.body = "<p>Get it again</p>"});
  auto window = MakeBannerWindow({});
  ASSERT_TRUE(window->LoadNib());
  Controls controls;
  ASSERT_TRUE(FindControls(*window, controls));
  const auto shown = [&] { return controls.page->toPlainText(); };
  Recorder recorder;
  window->SetDelegate(&recorder);
  window->SetWebViewToURL("");
  window->SetWebViewToURL("not an address");
  window->SetWebViewToURL("ftp://files.test/banner.html");
  window->SetWebViewToURL(server.Base() + "/banner.html");
  ASSERT_TRUE(Turn([&] { return !recorder.heard.empty(); }));
  EXPECT_EQ(shown(), "Get the portal");
  window->SetWebViewToURL(server.Base() + "/again.html");
  ASSERT_TRUE(Turn([&] { return shown() == "Get it again"; }));
  window->SetWebViewToURL(server.Base() + "/gone.html");
  ASSERT_TRUE(Turn([&] { return recorder.heard.size() == 2; }));
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"loaded", "failed"}));
  EXPECT_EQ(server.Requests().size(), 3u) << "the unusable addresses were not asked for";
}

TEST_F(BannerWindow, AnswersWhileItsPageComesAndCancelsItWhenItGoes) {
  test::EnterPrivateNetwork();
  update::testing::FakeServer server;
  const auto release = server.Hold([](const std::string& path) { return path.starts_with("/held"); });
  server.Set("/held.html", {.body = "<p>At last</p>"});
  auto window = MakeBannerWindow({});
  ASSERT_TRUE(window->LoadNib());
  Controls controls;
  ASSERT_TRUE(FindControls(*window, controls));
  Recorder recorder;
  window->SetDelegate(&recorder);
  window->BegineMainwindowSheet();
  window->SetWebViewToURL(server.Base() + "/held.html");
  ASSERT_TRUE(test::WaitFor([&] { return server.Requests().size() == 1; }, std::chrono::seconds(20)));
  EXPECT_TRUE(BannerWindowWidget(*window)->isVisible());
  controls.install->click();
  EXPECT_EQ(recorder.heard, std::vector<std::string>{"install"}) << "the window answers while the server holds";
  *release = true;
  ASSERT_TRUE(Turn([&] { return recorder.heard.size() == 2; }));
  EXPECT_EQ(recorder.heard.back(), "loaded");
  EXPECT_EQ(controls.page->toPlainText(), "At last");

  // A window that goes while its page is held takes the exchange with it, and hears nothing after.
  *release = false;
  Recorder gone;
  auto other = MakeBannerWindow({});
  ASSERT_TRUE(other->LoadNib());
  other->SetDelegate(&gone);
  other->SetWebViewToURL(server.Base() + "/held.html");
  ASSERT_TRUE(test::WaitFor([&] { return server.Requests().size() == 2; }, std::chrono::seconds(20)));
  other.reset();
  *release = true;
  platform::RunLoop::Current()->RunFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(gone.heard.empty());
}

}  // namespace
}  // namespace downloader
