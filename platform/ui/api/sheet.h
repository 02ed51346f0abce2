// A window-modal sheet of a program written directly in Qt. A plain dialog goes away on Escape, or on the close
// button that a window manager gives it, without a word to whoever runs what the sheet stands for: the work went on
// behind it, unseen, and the window below took clicks again. A sheet instead presses its cancel button, while that
// button may be pressed, and otherwise stays.
#pragma once

#include <QDialog>
#include <QPointer>

#include "platform/ui/api/cancel_button.h"

class QAbstractButton;

namespace platform {

class Sheet : public QDialog {
 public:
  explicit Sheet(QWidget* parent) : QDialog(parent) {}
  // The button that Escape presses; without one, Escape leaves the sheet up.
  void SetCancelButton(QAbstractButton* button) {
    cancel_ = button;
    if (button) platform::SetCancelButton(*button);
  }
  void reject() override;

 private:
  QPointer<QAbstractButton> cancel_;
};

}  // namespace platform
