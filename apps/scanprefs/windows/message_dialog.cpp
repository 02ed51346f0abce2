#include "apps/scanprefs/windows/message_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

#include "apps/scanprefs/records.h"

namespace {

constexpr int kShortShift = 50;
constexpr int kWidth = 413;
// The short layout of a cleaning or calibration run keeps at least this height.
constexpr int kShortHeight = 170;
constexpr int kTextLeft = 64, kTextTop = 16, kTextWidth = 333;
constexpr int kIconLeft = 16, kIconSize = 32;
constexpr int kButtonHeight = 28, kTextToButtons = 16, kBottomMargin = 14;

QString Caption(int item) { return QString::fromStdString(ProgramString(kTextsList, item)); }

}  // namespace

MessageDlg::MessageDlg(QWidget* parent, bool shortLayout) : QDialog(parent) {
  setWindowTitle(Caption(1));
  icon_ = new QLabel(this);
  icon_->setGeometry(kIconLeft, kTextTop, kIconSize, kIconSize);
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setAccessibleName("Message");
  const auto button = [this](int item, QRect frame) {
    auto* pane = new QPushButton(Caption(item), this);
    pane->setGeometry(frame);
    // Return is the message's own key, whichever button has the focus; Space presses the focused one.
    pane->setAutoDefault(false);
    return pane;
  };
  closeButton_ = button(18, {221, 0, 84, kButtonHeight});
  retryButton_ = button(17, {313, 0, 84, kButtonHeight});
  stopButton_ = button(15, {313, 0, 84, kButtonHeight});
  doneButton_ = button(2, {313, 0, 84, kButtonHeight});
  QObject::connect(closeButton_, &QPushButton::clicked, [this] { done(kClosed); });
  QObject::connect(doneButton_, &QPushButton::clicked, [this] { done(kDone); });
  QObject::connect(stopButton_, &QPushButton::clicked, [this] { Stop(); });
  QObject::connect(retryButton_, &QPushButton::clicked, [this] {
    testThreadStarted_ = false;
    connectionDone_ = false;
    SetParams(kButtonStop, 0, QString::fromStdString(ProgramString(kAlertTextsList, 4)));
    if (retry_) retry_();
  });
  shortLayout_ = shortLayout;
  SetParams(kButtonStop, 0, QString::fromStdString(ProgramString(kAlertTextsList, 4)));
}

// As tall as its text asks, the buttons below it; a window larger than the screen scrolls inside it.
void MessageDlg::FitText() {
  const int textHeight = std::max(text_->heightForWidth(kTextWidth), kIconSize);
  const int least = shortLayout_ ? kShortHeight - kBottomMargin - kButtonHeight : 0;
  const int buttonsTop = std::max(least, kTextTop + textHeight + kTextToButtons);
  text_->setGeometry(kTextLeft, kTextTop, kTextWidth, buttonsTop - kTextToButtons - kTextTop);
  for (QPushButton* each : {closeButton_, retryButton_, stopButton_, doneButton_}) each->move(each->x(), buttonsTop);
  setFixedSize(kWidth, buttonsTop + kButtonHeight + kBottomMargin);
}

// The window system puts the message over its dialog as it shows; the short one then moves down a little. Moving it
// before that would fix it where a window that was never placed stands, at the screen's corner.
void MessageDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (placed_) return;
  placed_ = true;
  if (shortLayout_ && parentWidget()) move(pos().x(), pos().y() + kShortShift);
}

void MessageDlg::SetParams(int buttons, int icon, const QString& text) {
  text_->setText(QString(text).replace('\r', '\n'));
  if (buttons >= kButtonDone && buttons <= kButtonNone) {
    doneButton_->setVisible(buttons == kButtonDone);
    stopButton_->setVisible(buttons == kButtonStop);
    retryButton_->setVisible(buttons == kButtonRetry);
    closeButton_->setVisible(buttons == kButtonRetry);
    stopButton_->setEnabled(breakEnabled_);
    // While the operation runs the watch shows, over the message too.
    const bool busy = buttons == kButtonStop || buttons == kButtonNone;
    if (busy) {
      setCursor(Qt::WaitCursor);
    } else {
      unsetCursor();
    }
    QPushButton* first = buttons == kButtonDone ? doneButton_ : buttons == kButtonRetry ? retryButton_ : nullptr;
    if (first) {
      first->setDefault(true);
      first->setFocus();
    }
  }
  FitText();
  const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                            QStyle::SP_MessageBoxCritical};
  icon_->setVisible(icon >= 1 && icon <= 3);
  if (icon >= 1 && icon <= 3) icon_->setPixmap(style()->standardIcon(pixmaps[icon - 1]).pixmap(32, 32));
}

void MessageDlg::SetBreakFlagEnabled(bool enabled) {
  breakEnabled_ = enabled;
  stopButton_->setEnabled(enabled);
  // A Stop that came while it could not act is acted on now.
  if (enabled && cancelPending_ && stopButton_->isVisible()) Stop();
}

void MessageDlg::Stop() {
  if (!breakEnabled_) {
    cancelPending_ = true;
    return;
  }
  cancelPending_ = false;
  cancelled_ = true;
  stopButton_->setEnabled(false);
  unsetCursor();
  if (stop_) stop_();
  // A running test is broken off first; the message closes with its end.
  if (connectionDone_ || !testThreadStarted_) done(kDone);
}

void MessageDlg::ConnectionDone() {
  connectionDone_ = true;
  if (cancelled_) done(kDone);
}

// Return answers with the button that stands for going on, Escape with No.
void MessageDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return QDialog::keyPressEvent(event);
  if (retryButton_->isVisible()) {
    retryButton_->click();
  } else if (stopButton_->isVisible()) {
    Stop();
  } else if (doneButton_->isVisible()) {
    done(kDone);
  }
}

// The close box of a message whose operation runs is its Stop: the operation is broken off, and the message closes
// with its end. Escape there does nothing.
void MessageDlg::closeEvent(QCloseEvent* event) {
  if (!stopButton_->isVisible()) return QDialog::closeEvent(event);
  event->ignore();
  if (!cancelled_) Stop();
}

// Escape, and the window's close box, close the message only when it shows a way to close it.
void MessageDlg::reject() {
  if (closeButton_->isVisible()) {
    done(kClosed);
  } else if (doneButton_->isVisible()) {
    done(kDone);
  }
}
