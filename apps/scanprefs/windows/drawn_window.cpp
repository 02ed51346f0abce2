#include "apps/scanprefs/windows/drawn_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>

#include "platform/core/api/clock.h"

namespace {

// How long the window system may take to put up a new window. One that has not come up by then comes when it can:
// the wait that follows is the scanner's, and it is not to grow by much. This is the window system's time, which
// does not run faster when the program's clock does.
constexpr auto kDrawnWithin = std::chrono::seconds(2);
// One turn of the events while the window comes up.
constexpr int kTurnMilliseconds = 10;

class PaintSeen : public QObject {
 public:
  bool seen = false;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen = true;
    return false;
  }
};

// Keeps the window's close box from closing it.
class CloseRefused : public QObject {
 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    event->ignore();
    return true;
  }
};

}  // namespace

void ShowDrawn(QWidget& window) {
  PaintSeen paint;
  window.installEventFilter(&paint);
  window.show();
  for (const platform::Deadline deadline(platform::ClockDuration(kDrawnWithin)); !paint.seen && !deadline.Passed();) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kTurnMilliseconds);
  }
  // The drawing and the watch go out to the window system, and what it sent meanwhile is handled: the window is
  // modal, and a click or a key on it counts as it would a moment later.
  QGuiApplication::sync();
  window.removeEventFilter(&paint);
}

void DrawPending() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QGuiApplication::sync();
}

StandsUnusable::StandsUnusable(QWidget& window) : window_(window), closeBox_(std::make_unique<CloseRefused>()) {
  window_.installEventFilter(closeBox_.get());
  window_.setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

StandsUnusable::~StandsUnusable() {
  QApplication::restoreOverrideCursor();
  window_.setEnabled(true);
  window_.removeEventFilter(closeBox_.get());
}
