// A pick of a colour on the preview, which an adjustment dialog asks for, ends on a click on the glass, on Escape
// wherever the keyboard is, on the host's Quit key, which then goes on its way, and when the program ends it because
// Scan or Preview was pressed. And where the keyboard is when the window opens.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "companions/ui/scan_window.h"
#include "platform/ui/api/desktop.h"

namespace scanui {
namespace {

// What a pick that nothing ends is given before the test takes the window away: far more than any of these needs.
constexpr int kPickBoundMs = 10000;

QWidget* ScanWindowWidget(const std::string& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == QString::fromStdString(title)) return widget;
  }
  return nullptr;
}

QPushButton* ButtonOf(QWidget& window, const QString& text) {
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

picture::Picture Page() {
  picture::Picture page(40, 30, 3, 8);
  for (std::uint32_t y = 0; y < 30; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) page.Set(x, y, 0, static_cast<std::uint16_t>(x * 6));
  }
  return page;
}

// Each way a pick ends, from the scan window or from a dialog of its own that stands for the adjustment dialog: the
// pick ends promptly, gives a place only for a click on the glass, and presses nothing else on the way. Escape in the
// dialog is the pick's alone: the dialog's field never hears it, nor does the scan window's Cancel. Control-Q ends the
// pick and is heard where it was typed, as it would be without a pick.
TEST(Pick, EndsOnTheGlassOnEscapeWhereverTheKeyboardIsAndWhenScanOrPreviewEndsIt) {
  ASSERT_TRUE(platform::StartWindowSystem());
  enum End { kClickOnTheGlass, kEscapeInTheDialog, kEscapeAfterAClickOnScan, kScanPressed, kPreviewPressed, kQuitKey };
  for (const End end :
       {kClickOnTheGlass, kEscapeInTheDialog, kEscapeAfterAClickOnScan, kScanPressed, kPreviewPressed, kQuitKey}) {
    SCOPED_TRACE(testing::Message() << "end " << end);
    int scans = 0, previews = 0, cancels = 0;
    std::unique_ptr<ScanWindow> window;
    // As the scan program does: a press of Scan or Preview while a pick waits ends the pick first.
    const auto pressed = [&](int& count) {
      ++count;
      if (window->IsPicking()) window->EndPicking();
    };
    ScanWindow::Actions actions;
    actions.scan = [&] { pressed(scans); };
    actions.preview = [&] { pressed(previews); };
    actions.cancel = [&] { ++cancels; };
    actions.close = [] {};
    actions.sourceChanged = [] {};
    actions.adjust = [](std::uint32_t) {};
    window = std::make_unique<ScanWindow>("Sim Pick", actions);
    window->SetPreview(Page());
    window->Show();
    QWidget* shown = ScanWindowWidget("Sim Pick");
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    QWidget* preview = nullptr;
    for (QWidget* child : shown->findChildren<QWidget*>()) {
      if (child->accessibleName() == "Preview") preview = child;
    }
    QPushButton* scan = ButtonOf(*shown, "&Scan");
    QPushButton* previewButton = ButtonOf(*shown, "&Preview");
    ASSERT_TRUE(preview && scan && previewButton);

    QWidget dialog;
    dialog.setWindowTitle("Colour Palette");
    auto* field = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    int escapesInTheField = 0, quitsInTheField = 0;
    struct Counter : QObject {
      std::function<void(int key)> onKey;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) onKey(static_cast<QKeyEvent*>(event)->key());
        return false;
      }
    } counter;
    counter.onKey = [&](int key) {
      escapesInTheField += key == Qt::Key_Escape;
      quitsInTheField += key == Qt::Key_Q;
    };
    field->installEventFilter(&counter);
    dialog.show();
    dialog.move(shown->frameGeometry().right() + 10, 0);

    QTimer::singleShot(50, [&] {
      switch (end) {
        case kClickOnTheGlass: QTest::mouseClick(preview, Qt::LeftButton, {}, preview->rect().center()); break;
        case kEscapeInTheDialog:
          dialog.activateWindow();
          field->setFocus();
          QTest::keyClick(field, Qt::Key_Escape);
          break;
        case kEscapeAfterAClickOnScan:
          // Scan took the focus from the glass; the pick was not ended by its press here.
          scan->setFocus();
          QTest::keyClick(scan, Qt::Key_Escape);
          break;
        case kScanPressed: QTest::mouseClick(scan, Qt::LeftButton); break;
        case kPreviewPressed: QTest::mouseClick(previewButton, Qt::LeftButton); break;
        case kQuitKey:
          dialog.activateWindow();
          field->setFocus();
          QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
          break;
      }
    });
    bool timedOut = false;
    QTimer::singleShot(kPickBoundMs, shown, [&] {
      timedOut = true;
      shown->hide();
    });
    const std::optional<std::pair<double, double>> point = window->PickPreviewPoint();
    EXPECT_FALSE(timedOut) << "the pick did not end";
    EXPECT_FALSE(window->IsPicking());
    EXPECT_EQ(point.has_value(), end == kClickOnTheGlass);
    if (point) {
      EXPECT_NEAR(point->first, 0.5, 0.1);
      EXPECT_NEAR(point->second, 0.5, 0.1);
    }
    EXPECT_EQ(scans, end == kScanPressed ? 1 : 0);
    EXPECT_EQ(previews, end == kPreviewPressed ? 1 : 0);
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(escapesInTheField, 0) << "the dialog heard the Escape that ended the pick";
    EXPECT_EQ(quitsInTheField, end == kQuitKey ? 1 : 0) << "Control-Q goes on once it has ended the pick";

    // Escape goes its usual way once the pick has ended.
    if (end == kEscapeInTheDialog) {
      field->setFocus();
      QTest::keyClick(field, Qt::Key_Escape);
      EXPECT_EQ(escapesInTheField, 1);
    }
    window.reset();
  }
}

// The keyboard starts on the first setting, which shows that it has it, not on the frame that scrolls the window's
// content; and Tab never stops on that frame.
TEST(Keyboard, StartsOnTheFirstSettingAndTabPassesTheScrollingFrameBy) {
  ASSERT_TRUE(platform::StartWindowSystem());
  ScanWindow::Actions actions;
  actions.preview = actions.scan = actions.cancel = actions.close = actions.sourceChanged = [] {};
  ScanWindow window("Sim Keys", actions);
  window.SetSources({{"Flatbed", 1}, {"Document feeder", 2}}, 1);
  window.Show();
  QWidget* shown = ScanWindowWidget("Sim Keys");
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->accessibleName(), "Document source") << focused->metaObject()->className();
  for (int press = 0; press < 30; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(QApplication::focusWidget()), nullptr)
        << "Tab stopped on a frame after " << press + 1 << " presses";
  }
}

}  // namespace
}  // namespace scanui
