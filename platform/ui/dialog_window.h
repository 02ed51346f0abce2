#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include "platform/ui/api/dialog.h"
#include "platform/ui/event_pump.h"
#include "platform/ui/image_port.h"

namespace platform {

// The dialog's face: its controls and its drawing, always at the size that the dialog asks for.
class DialogSurface final : public QWidget {
 public:
  ImagePort& GetPort() { return port_; }

 private:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, port_.Image()); }

  ImagePort port_{*this};
};

// Shows the face whole where it fits, and scrolls it where the screen is smaller than the dialog.
class DialogScroller final : public QScrollArea {
 public:
  DialogScroller() {
    setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control as it always did; the bars are for the mouse and the wheel.
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport(), static_cast<QWidget*>(verticalScrollBar()),
                            static_cast<QWidget*>(horizontalScrollBar())}) {
      widget->setFocusPolicy(Qt::NoFocus);
    }
  }

  void Scroll(QWheelEvent& wheel) { wheelEvent(&wheel); }

 private:
  // The arrows and paging keys belong to the dialog's controls and to its owner, never to the frame.
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// A plain widget rather than a QDialog, which would act on Return and Escape before the dialog's filter saw them.
class DialogWindow final : public QWidget {
 public:
  DialogWindow(DialogRef dialog, QSize size) : dialog_(dialog) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroller_);
    scroller_->setWidget(surface_);
    // A control that the focus moves to within the dialog is brought into view, however it came there; a dialog that
    // opens or comes to the front shows its face from the top left.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
      if (now && before && surface_->isAncestorOf(before) && surface_->isAncestorOf(now))
        scroller_->ensureWidgetVisible(now, 0, 0);
    });
    Resize(size);
  }

  ImagePort& GetPort() { return surface_->GetPort(); }
  // The parent of the controls, in whose coordinates they lie.
  QWidget& Surface() { return *surface_; }
  const QWidget& Surface() const { return *surface_; }
  QWidget& Viewport() const { return *scroller_->viewport(); }
  bool Scrolls() const { return size() != surface_->size(); }
  void Scroll(QWheelEvent& wheel) { scroller_->Scroll(wheel); }

  void Resize(QSize size) {
    surface_->setFixedSize(size);
    surface_->GetPort().FitWindow();
    Fit();
  }

  // No larger than the available area of the screen that it stands on, its frame included; a dialog that fits keeps
  // its size and its place, and one that does not is kept inside that area.
  void Fit();
  // Tab and Shift+Tab: the next or the previous control of the chain, whatever control has the focus now.
  bool MoveFocus(bool forward) { return focusNextPrevChild(forward); }

 private:
  bool event(QEvent* event) override {
    // Only once it is shown does a window manager's frame show how much room the window really has.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) Fit();
    if (event->type() == QEvent::Show) PostEvent(NewEvent(kUpdateEvent, dialog_));
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
      EventRecord activation = NewEvent(kActivateEvent, dialog_);
      if (event->type() == QEvent::WindowActivate) activation.modifiers |= kActiveFlag;
      PostEvent(activation);
    }
    return QWidget::event(event);
  }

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
  DialogScroller* const scroller_ = new DialogScroller;
  DialogSurface* const surface_ = new DialogSurface;
};

}  // namespace platform
