// Escape presses a window's Cancel, wherever the focused control leaves the key alone: in a plain window or a main
// window, where Qt does nothing with it, and in a dialog, where Qt would hide the dialog without pressing Cancel, so
// that whatever the dialog stood for went on unseen. A message box has its own escape button, and the dialogs of
// numbered items their own Cancel.
#include "platform/ui/api/cancel_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>

#include "platform/ui/windows.h"

namespace platform {
namespace {

constexpr char kCancelButton[] = "olvexCancelButton";

bool Usable(const QAbstractButton& button) { return button.isVisible() && button.isEnabled(); }

// The window's marked Cancel, else a button box's reject button; null when it has neither.
QAbstractButton* CancelOf(QWidget& window, bool& marked) {
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->window() == &window && button->property(kCancelButton).toBool()) {
      marked = true;
      if (Usable(*button)) return button;
    }
  }
  if (marked) return nullptr;
  for (QDialogButtonBox* box : window.findChildren<QDialogButtonBox*>()) {
    if (box->window() != &window) continue;
    for (QAbstractButton* button : box->buttons()) {
      if (box->buttonRole(button) == QDialogButtonBox::RejectRole && Usable(*button)) return button;
    }
  }
  return nullptr;
}

class CancelButtons final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto& window = *static_cast<QWidget*>(watched);
    if (!window.isWindow() || qobject_cast<QMessageBox*>(&window) || DialogOfWindow(window)) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    bool marked = false;
    QAbstractButton* cancel = CancelOf(window, marked);
    // A window whose Cancel may not be pressed now stays as it is.
    if (!cancel) return marked;
    cancel->click();
    return true;
  }
};

}  // namespace

void SetCancelButton(QAbstractButton& button) { button.setProperty(kCancelButton, true); }

}  // namespace platform

namespace {

void InstallCancelButtons() {
  platform::FilterApplicationEvents(*QCoreApplication::instance(),
                                    [](QObject* parent) -> QObject* { return new platform::CancelButtons(parent); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallCancelButtons)
