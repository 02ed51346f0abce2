#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"
#include "platform/ui/api/sheet.h"
#include "platform/ui/tests/samples.h"

namespace platform {
namespace {

using Windows = Samples;

QWidget* WindowTitled(const std::string& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == QString::fromStdString(title)) return widget;
  }
  return nullptr;
}

TEST_F(Windows, ACollapsedWindowIsToldFromAShownOne) {
  const auto dialog = Dialog::Load(kSettings);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowCollapsed(dialog->Window())) << "not yet shown";
  dialog->SetTitle("Collapsing");
  dialog->Show();
  QWidget* window = WindowTitled("Collapsing");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowCollapsed(dialog->Window()));

  window->showMinimized();
  QTest::qWait(20);
  EXPECT_TRUE(IsWindowCollapsed(dialog->Window()));
  window->showNormal();
  QTest::qWait(20);
  EXPECT_FALSE(IsWindowCollapsed(dialog->Window()));

  const WindowRef gone = dialog->Window();
  dialog->Hide();
  EXPECT_FALSE(IsWindowCollapsed(gone)) << "a hidden window is not collapsed";
  EXPECT_FALSE(IsWindowCollapsed(WindowRef::kNone));
}

TEST_F(Windows, ASheetAnswersEscapeAndItsCloseButtonWithItsCancelOrStays) {
  ASSERT_TRUE(StartWindowSystem());
  QWidget parent;
  parent.show();
  struct Case {
    const char* what;
    bool named;
    bool enabled;
    int presses;
  };
  for (const Case c : {Case{"an enabled Cancel", true, true, 1}, Case{"a Cancel that is off", true, false, 0},
                       Case{"no Cancel", false, true, 0}}) {
    Sheet sheet(&parent);
    sheet.setWindowModality(Qt::WindowModal);
    QPushButton cancel("Cancel", &sheet);
    int presses = 0;
    // As the sheet's owner ends it when Cancel is pressed.
    QObject::connect(&cancel, &QPushButton::clicked, [&] {
      ++presses;
      sheet.hide();
    });
    cancel.setEnabled(c.enabled);
    if (c.named) sheet.SetCancelButton(&cancel);
    sheet.open();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(presses, c.presses) << c.what;
    EXPECT_EQ(sheet.isVisible(), c.presses == 0) << c.what << ": a sheet goes only as its owner ends it";
    // The close button that a window manager gives the sheet asks the same.
    sheet.show();
    EXPECT_EQ(sheet.close(), c.presses > 0) << c.what;
    EXPECT_EQ(presses, 2 * c.presses) << c.what;
    EXPECT_EQ(sheet.isVisible(), c.presses == 0) << c.what;
  }
}

}  // namespace
}  // namespace platform
