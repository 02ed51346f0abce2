// The invitation window, offscreen: its buttons tell the delegate, the box relabels the cancel button with its right
// edge kept and stores the choice at once, a page that does not load is told, and the window answers while a
// server's page is on the way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>
#include <chrono>

#include "platform/events/api/run_loop.h"
#include "plugins/care/research/api/research_page.h"
#include "plugins/care/research/api/research_window.h"
#include "tests/support/api/network.h"
#include "update/engine/tests/fixture.h"

namespace care {
namespace {

struct Recorder : APLIMainWindowDelegate {
  std::vector<std::string> heard;
  void InstallButtonPushed(APLIMainWindowController&) override { heard.push_back("install"); }
  void CloseButtonPushed(APLIMainWindowController&) override { heard.push_back("close"); }
  void DownloadCancelButtonPushed(APLIMainWindowController&) override { heard.push_back("download cancel"); }
  void MainWindowWillClose(APLIMainWindowController&) override { heard.push_back("will close"); }
  void DidFailLoadWithError(APLIMainWindowController&, const std::string&) override { heard.push_back("failed"); }
};

// The window's controls by their names; a window without one of them fails the case, naming it, rather than
// handing a null control on to a click.
struct Controls {
  QCheckBox* remind = nullptr;
  QPushButton* agree = nullptr;
  QPushButton* cancel = nullptr;
  QTextBrowser* page = nullptr;
};

template <class Widget>
bool Find(const QWidget& window, const char* name, Widget*& found, testing::AssertionResult& result) {
  found = window.findChild<Widget*>(name);
  if (!found && result) result = testing::AssertionFailure() << "the window has no " << name;
  return found != nullptr;
}

testing::AssertionResult FindControls(APLIMainWindowController& controller, Controls& controls) {
  if (!controller.Window()) return testing::AssertionFailure() << "the controller made no window";
  testing::AssertionResult result = testing::AssertionSuccess();
  const QWidget& window = *controller.Window();
  Find(window, "doNotDisplayAgain", controls.remind, result);
  Find(window, "agree", controls.agree, result);
  Find(window, "cancel", controls.cancel, result);
  Find(window, "bannerPage", controls.page, result);
  return result;
}

TEST(InvitationWindow, HidesTheBoxUnlessAskedAndKeepsCancellation) {
  APLIMainWindowController controller;
  ASSERT_TRUE(controller.LoadNib());
  Controls controls;
  ASSERT_TRUE(FindControls(controller, controls));
  EXPECT_TRUE(controls.remind->isHidden());
  EXPECT_EQ(controls.cancel->text(), "Cancellation");
  EXPECT_EQ(controls.agree->text(), "Agree");
}

TEST(InvitationWindow, RelabelsTheCancelButtonByTheBoxAndStoresTheChoice) {
  bool stored = false;
  std::vector<bool> saved;
  APLIMainWindowController controller([](std::string_view key) { return key == "Agree" ? "I agree" : ""; });
  controller.SetShowDisplayRemindCheckBox(true);
  controller.SetRemindChoice({[&] { return stored; }, [&](bool value) { saved.push_back(stored = value); }});
  ASSERT_TRUE(controller.LoadNib());
  Controls controls;
  ASSERT_TRUE(FindControls(controller, controls));
  QCheckBox* box = controls.remind;
  QPushButton* cancel = controls.cancel;
  EXPECT_FALSE(box->isHidden());
  EXPECT_EQ(controls.agree->text(), "I agree");
  EXPECT_EQ(cancel->text(), "Remind Me Later") << "an untranslated key shows as itself";
  const int right = cancel->geometry().right();
  const int width = cancel->width();
  box->setChecked(true);
  EXPECT_EQ(cancel->text(), "Cancellation");
  EXPECT_EQ(cancel->geometry().right(), right);
  EXPECT_NE(cancel->width(), width);
  EXPECT_EQ(cancel->width(), cancel->sizeHint().width() + 20);
  box->setChecked(false);
  EXPECT_EQ(cancel->text(), "Remind Me Later");
  EXPECT_EQ(cancel->geometry().right(), right);
  EXPECT_EQ(saved, (std::vector<bool>{true, false}));
}

TEST(InvitationWindow, StartsCheckedFromTheStoredChoice) {
  APLIMainWindowController controller;
  controller.SetShowDisplayRemindCheckBox(true);
  controller.SetRemindChoice({[] { return true; }, [](bool) { ADD_FAILURE() << "nothing changed"; }});
  ASSERT_TRUE(controller.LoadNib());
  Controls controls;
  ASSERT_TRUE(FindControls(controller, controls));
  EXPECT_TRUE(controls.remind->isChecked());
  EXPECT_EQ(controls.cancel->text(), "Cancellation");
}

TEST(InvitationWindow, TellsTheDelegateOfEachControl) {
  Recorder delegate;
  APLIMainWindowController controller;
  ASSERT_TRUE(controller.LoadNib());
  Controls controls;
  ASSERT_TRUE(FindControls(controller, controls));
  controller.SetDelegate(&delegate);
  controller.SetDelegate(nullptr);  // ignored
  controller.BeginSheetMainWindow();
  EXPECT_TRUE(controller.Window()->isVisible());
  QTest::mouseClick(controls.agree, Qt::LeftButton);
  controller.StartPanelSheet();
  ASSERT_TRUE(controller.Panel()) << "the download sheet was not made";
  EXPECT_TRUE(controller.Panel()->isVisible());
  EXPECT_EQ(controller.Panel()->windowModality(), Qt::WindowModal);
  auto* downloadCancel = controller.Panel()->findChild<QPushButton*>("downloadCancel");
  ASSERT_TRUE(downloadCancel) << "the download sheet has no cancel button";
  QTest::mouseClick(downloadCancel, Qt::LeftButton);
  controller.EndPanelSheet();
  EXPECT_FALSE(controller.Panel()->isVisible());
  QTest::mouseClick(controls.cancel, Qt::LeftButton);
  EXPECT_FALSE(controller.Window()->isVisible()) << "cancel orders the window out";
  controller.OrderFrontWindow();
  controller.LoadHTMLToView("file://" + APLIHtmlUtility::CreateHTML({"x"}).value());
  EXPECT_TRUE(controller.IsSendNotification());
  controller.Window()->close();
  EXPECT_FALSE(controller.IsSendNotification());
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"install", "download cancel", "close", "will close"}));
}

TEST(InvitationWindow, ShowsTheWrittenPageAndTellsAPageThatDoesNotLoad) {
  Recorder delegate;
  APLIMainWindowController controller;
  ASSERT_TRUE(controller.LoadNib());
  Controls controls;
  ASSERT_TRUE(FindControls(controller, controls));
  controller.SetDelegate(&delegate);
  controller.SetWindowTitle("Research for PX-740");
  controller.SetWindowTitle("");
  controller.Window()->winId();
  EXPECT_EQ(controller.Window()->windowHandle()->title().toStdString(), "Research for PX-740");
  // The server's words, which Qt would take "[*]" of for the place of a mark of change.
  controller.SetWindowTitle("Research [*] for [*][*] PX-740");
  EXPECT_EQ(controller.Window()->windowHandle()->title().toStdString(), "Research [*] for [*][*] PX-740");
  controller.LoadHTMLToView(std::nullopt);
  EXPECT_FALSE(controller.IsSendNotification()) << "nothing to load does nothing";
  const auto page = APLIHtmlUtility::CreateHTML({"Take <b>part</b>", "Second line"});
  ASSERT_TRUE(page);
  controller.LoadHTMLToView("file://" + *page);
  const QString shown = controls.page->toPlainText();
  EXPECT_TRUE(shown.contains("Take part")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Second line"));
  EXPECT_TRUE(delegate.heard.empty());
  controller.LoadHTMLToView("file://" + *page + ".missing");
  controller.LoadHTMLToView("ftp://example/page");
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"failed", "failed"}));
}

TEST(InvitationWindow, AnswersWhileTheServersPageComes) {
  test::EnterPrivateNetwork();
  update::testing::FakeServer server;
  const auto release = server.Hold([](const std::string& path) { return path.starts_with("/held"); });
  server.Set("/held.html", {.body = "<p>Join the panel</p>"});
  Recorder delegate;
  APLIMainWindowController controller;
  ASSERT_TRUE(controller.LoadNib());
  Controls controls;
  ASSERT_TRUE(FindControls(controller, controls));
  controller.SetDelegate(&delegate);
  controller.BeginSheetMainWindow();
  controller.LoadHTMLToView(server.Base() + "/held.html");
  ASSERT_TRUE(test::WaitFor([&] { return server.Requests().size() == 1; }, std::chrono::seconds(20)));
  controls.agree->click();
  EXPECT_EQ(delegate.heard, std::vector<std::string>{"install"}) << "the window answers while the server holds";
  *release = true;
  const auto shown = [&] { return controls.page->toPlainText() == "Join the panel"; };
  EXPECT_TRUE(platform::RunLoop::Current()->RunUntil(shown, std::chrono::seconds(20)));

  controller.LoadHTMLToView(server.Base() + "/gone.html");
  EXPECT_TRUE(
      platform::RunLoop::Current()->RunUntil([&] { return delegate.heard.size() == 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(delegate.heard.back(), "failed");
}

}  // namespace
}  // namespace care
