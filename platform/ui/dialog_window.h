#pragma once

#include <QCloseEvent>
#include <QPainter>
#include <QWidget>

#include "platform/ui/api/dialog.h"
#include "platform/ui/event_pump.h"
#include "platform/ui/image_port.h"

namespace platform {

// A plain widget rather than a QDialog, which would act on Return and Escape before the dialog's filter saw them.
class DialogWindow final : public QWidget {
 public:
  DialogWindow(DialogRef dialog, QSize size) : dialog_(dialog) { Resize(size); }

  ImagePort& GetPort() { return port_; }

  void Resize(QSize size) {
    setFixedSize(size);
    port_.FitWindow();
  }

 private:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Show) PostEvent(NewEvent(kUpdateEvent, dialog_));
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
      EventRecord activation = NewEvent(kActivateEvent, dialog_);
      if (event->type() == QEvent::WindowActivate) activation.modifiers |= kActiveFlag;
      PostEvent(activation);
    }
    return QWidget::event(event);
  }

  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, port_.Image()); }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (!dialog_->HasCloseBox()) return;
    if (dialog_->CloseGoesAway()) {
      EventRecord goAway = NewEvent(kMouseDown, dialog_);
      goAway.part = kInGoAway;
      return PostEvent(goAway);
    }
    EventRecord escape = NewEvent(kKeyDown, dialog_);
    escape.message = kEscapeChar;
    PostEvent(escape);
  }

  const DialogRef dialog_;
  ImagePort port_{*this};
};

}  // namespace platform
