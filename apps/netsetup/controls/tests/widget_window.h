// A window offscreen for the controls' tests: the test lays its widgets into the window's column, shows it, and can
// save a picture of any part into the folder that NETSETUP_SHOTS names.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <memory>

namespace controls_test {

class WidgetWindow : public testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "netsetup_controls_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    window_ = std::make_unique<QWidget>();
    layout_ = new QVBoxLayout(window_.get());
  }

  void Show() {
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  void Shot(QWidget* widget, const char* name) {
    if (const char* folder = std::getenv("NETSETUP_SHOTS")) widget->grab().save(QString(folder) + "/" + name);
  }

  std::unique_ptr<QWidget> window_;
  QVBoxLayout* layout_ = nullptr;
};

}  // namespace controls_test
