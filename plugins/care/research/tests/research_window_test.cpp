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

template <class Widget>
Widget* Find(APLIMainWindowController& controller, const char* name) {
  return controller.Window()->findChild<Widget*>(name);
}

TEST(InvitationWindow, HidesTheBoxUnlessAskedAndKeepsCancellation) {
  APLIMainWindowController controller;
  ASSERT_TRUE(controller.LoadNib());
  EXPECT_TRUE(Find<QCheckBox>(controller, "doNotDisplayAgain")->isHidden());
  EXPECT_EQ(Find<QPushButton>(controller, "cancel")->text(), "Cancellation");
  EXPECT_EQ(Find<QPushButton>(controller, "agree")->text(), "Agree");
}

TEST(InvitationWindow, RelabelsTheCancelButtonByTheBoxAndStoresTheChoice) {
  bool stored = false;
  std::vector<bool> saved;
  APLIMainWindowController controller([](std::string_view key) { return key == "Agree" ? "I agree" : ""; });
  controller.SetShowDisplayRemindCheckBox(true);
  controller.SetRemindChoice({[&] { return stored; }, [&](bool value) { saved.push_back(stored = value); }});
  ASSERT_TRUE(controller.LoadNib());
  auto* box = Find<QCheckBox>(controller, "doNotDisplayAgain");
  auto* cancel = Find<QPushButton>(controller, "cancel");
  EXPECT_FALSE(box->isHidden());
  EXPECT_EQ(Find<QPushButton>(controller, "agree")->text(), "I agree");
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
  EXPECT_TRUE(Find<QCheckBox>(controller, "doNotDisplayAgain")->isChecked());
  EXPECT_EQ(Find<QPushButton>(controller, "cancel")->text(), "Cancellation");
}

TEST(InvitationWindow, TellsTheDelegateOfEachControl) {
  Recorder delegate;
  APLIMainWindowController controller;
  ASSERT_TRUE(controller.LoadNib());
  controller.SetDelegate(&delegate);
  controller.SetDelegate(nullptr);  // ignored
  controller.BeginSheetMainWindow();
  EXPECT_TRUE(controller.Window()->isVisible());
  QTest::mouseClick(Find<QPushButton>(controller, "agree"), Qt::LeftButton);
  controller.StartPanelSheet();
  EXPECT_TRUE(controller.Panel()->isVisible());
  EXPECT_EQ(controller.Panel()->windowModality(), Qt::WindowModal);
  QTest::mouseClick(controller.Panel()->findChild<QPushButton*>("downloadCancel"), Qt::LeftButton);
  controller.EndPanelSheet();
  EXPECT_FALSE(controller.Panel()->isVisible());
  QTest::mouseClick(Find<QPushButton>(controller, "cancel"), Qt::LeftButton);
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
  const QString shown = Find<QTextBrowser>(controller, "bannerPage")->toPlainText();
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
  controller.SetDelegate(&delegate);
  controller.BeginSheetMainWindow();
  controller.LoadHTMLToView(server.Base() + "/held.html");
  ASSERT_TRUE(test::WaitFor([&] { return server.Requests().size() == 1; }, std::chrono::seconds(20)));
  Find<QPushButton>(controller, "agree")->click();
  EXPECT_EQ(delegate.heard, std::vector<std::string>{"install"}) << "the window answers while the server holds";
  *release = true;
  const auto shown = [&] { return Find<QTextBrowser>(controller, "bannerPage")->toPlainText() == "Join the panel"; };
  EXPECT_TRUE(platform::RunLoop::Current()->RunUntil(shown, std::chrono::seconds(20)));

  controller.LoadHTMLToView(server.Base() + "/gone.html");
  EXPECT_TRUE(
      platform::RunLoop::Current()->RunUntil([&] { return delegate.heard.size() == 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(delegate.heard.back(), "failed");
}

}  // namespace
}  // namespace care
