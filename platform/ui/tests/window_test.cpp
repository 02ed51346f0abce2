#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"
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

}  // namespace
}  // namespace platform
