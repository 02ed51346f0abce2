// Living beside a host: one without Qt, and one with windows of its own.
#include <qtestkeyboard.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>
#include <QVBoxLayout>
#include <clocale>
#include <thread>

#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/api/menu.h"
#include "platform/ui/tests/samples.h"
#include "tests/support/api/alone.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Host = Samples;

// The application object is one a process and lives to its end, so the cases that look at how it comes (or does
// not) each run in a process of their own.
TEST_F(Host, WithoutWindowsNeverStartsQt) {
  if (!test::RunsAlone()) return;
  ASSERT_EQ(ListenForEvents('Self'), kNoErr);
  ASSERT_EQ(SendAppleEvent('Self', {'aevt', 'quit'}), kNoErr);
  EXPECT_EQ(NextEvent(kKeyEvents, 5ms), std::nullopt);
  EXPECT_EQ(NextEvent(0x0400, 30s).value().what, kHighLevelEvent);
  ProcessAppleEvent();
  EXPECT_EQ(NextEvent(kEveryEvent, 0s), std::nullopt);

  Beep();
  EXPECT_EQ(BeepCount(), 1);
  EXPECT_TRUE(IsUnattended());
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST_F(Host, KeepsItsLocaleAndSurvivesADisplayThatIsNotThere) {
  if (!test::RunsAlone()) return;
  setenv("DISPLAY", ":-1", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  ASSERT_TRUE(Dialog::Load(kAlert));
  EXPECT_TRUE(IsUnattended());
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
  std::thread([] { EXPECT_FALSE(StartWindowSystem()); }).join();
}

// A host's own Qt loop can only be the first application object of its process.
TEST_F(Host, WithAQtLoopRunsTimersButWithoutWidgetsGetsNoDialog) {
  if (!test::RunsAlone()) return;
  int count = 0;
  QCoreApplication application(count, nullptr);
  const Timer timer(1ms, 0s, [] { QCoreApplication::exit(7); });
  EXPECT_EQ(application.exec(), 7);
  EXPECT_EQ(Dialog::Load(kAlert), nullptr);
}

TEST_F(Host, ItsWindowsGetTheMenusAndReportWhetherAFieldUsedAKey) {
  EXPECT_EQ(SetMenuBar(std::vector<std::int16_t>{999}), kResourceNotFound);
  ASSERT_EQ(SetMenuBar(std::vector<std::int16_t>{130}), kNoErr);
  ASSERT_TRUE(StartWindowSystem());
  QWidget window;
  auto* field = new QLineEdit;
  (new QVBoxLayout(&window))->addWidget(field);
  window.show();
  field->setFocus();

  const auto press = [&](char key, Qt::KeyboardModifiers modifiers) {
    RunLoop::Current()->Post([&] { QTest::keyPress(window.windowHandle(), key, modifiers); });
    return ReceiveEvent(30s).value();
  };
  EXPECT_TRUE(press('a', {}).consumed);
  EXPECT_EQ(field->text(), "a");
  const ReceivedEvent quit = press('q', Qt::ControlModifier);
  EXPECT_FALSE(quit.consumed);
  EXPECT_EQ(quit.record.Character(), 'q');
  EXPECT_EQ(quit.record.modifiers, kCommandKey);

  auto* bar = window.findChild<QMenuBar*>();
  ASSERT_TRUE(bar && bar->isVisible());
  ASSERT_FALSE(bar->actions().isEmpty()) << "the menu bar has no menus";
  const QMenu* first = bar->actions().at(0)->menu();
  ASSERT_TRUE(first && first->actions().size() >= 3) << "the first menu lacks its third item";
  first->actions().at(2)->trigger();
  EXPECT_EQ(MenuChoice(ReceiveEvent(0s).value().record), 130u << 16 | 3);
}

TEST_F(Host, WindowsArePlacedAndFoundByClass) {
  auto palette = Dialog::Load(kSettings, WindowClass::kFloating);
  const auto alert = Dialog::Load(kAlert);
  palette->MoveTo({100, 50});
  palette->Show();
  alert->CenterOn(palette.get());
  alert->Show();
  palette->Poll(0s);
  EXPECT_EQ(palette->Bounds(), (Rect{100, 50, 400, 470}));
  EXPECT_EQ(alert->Bounds(), (Rect{185, 60, 315, 460}));

  const WindowRef window = palette->Window();
  EXPECT_EQ(VisibleWindows(WindowClass::kFloating), std::vector{window});
  SetWindowVisible(window, false);
  EXPECT_FALSE(palette->IsVisible());
  palette.reset();
  EXPECT_FALSE(IsValidWindow(window));

  // The clipboard is the process's: an earlier run of this case in it left its text there.
  QApplication::clipboard()->clear();
  EXPECT_EQ(ClipboardText(), std::nullopt);
  ASSERT_TRUE(SetClipboardText("größer"));
  EXPECT_EQ(ClipboardText(), "größer");
}

}  // namespace
}  // namespace platform
