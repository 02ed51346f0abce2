#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include "platform/ui/api/dialog.h"
#include "platform/ui/api/help_tags.h"
#include "platform/ui/tests/samples.h"

namespace platform {
namespace {

using HelpTags = Samples;

// How long after the mouse came to rest the tag showed, in milliseconds; -1 when it did not within `limit`.
qint64 TimeToTag(QWidget& window, int limit) {
  QToolTip::hideText();
  QTest::mouseMove(&window, {10, 10});
  QTest::mouseMove(&window, {50, 50});
  QElapsedTimer clock;
  clock.start();
  while (!QToolTip::isVisible() && clock.elapsed() < limit) QTest::qWait(10);
  return QToolTip::isVisible() ? clock.elapsed() : -1;
}

TEST_F(HelpTags, ShowOnceTheMouseHasRestedForTheDelay) {
  const auto dialog = Dialog::Load(kSettings);  // brings the application
  ASSERT_NE(dialog, nullptr);
  const QPalette palette = QApplication::palette();
  const int margin = QApplication::style()->pixelMetric(QStyle::PM_ButtonMargin);
  const int frame = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);

  // Long, so that the short delay below is told from it by far more than a loaded machine's lateness.
  HMSetTagDelay(2000);
  EXPECT_EQ(HMGetTagDelay(), 2000);
  EXPECT_EQ(QApplication::palette(), palette) << "the look stays";
  EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_ButtonMargin), margin);
  EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth), frame);
  QWidget window;
  window.resize(100, 100);
  window.setToolTip("Rest here");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const qint64 shown = TimeToTag(window, 6000);
  EXPECT_GE(shown, 1900);
  EXPECT_LT(shown, 5000);

  const QStyle* style = QApplication::style();
  HMSetTagDelay(50);
  EXPECT_EQ(QApplication::style(), style) << "a second delay changes the same style";
  QTest::qWait(600);  // past the time in which a tag that just went shows again at once
  const qint64 soon = TimeToTag(window, 3000);
  EXPECT_GE(soon, 0);
  EXPECT_LT(soon, 1000);  // half the delay before
  HMSetTagDelay(-5);
  EXPECT_EQ(HMGetTagDelay(), 0);
  QToolTip::hideText();
}

}  // namespace
}  // namespace platform
