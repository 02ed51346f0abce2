// Return and Enter press a window's default button in every window, as a dialog does. Qt gives only dialogs a
// default button: in a plain window or a main window, Return that the focused control leaves alone (a list, a table,
// a button that is not the default) reached the window and was lost, and the button marked as the default stayed
// unpressed. A window that answers the key itself keeps it.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/ui/windows.h"

namespace {

QPushButton* DefaultButtonOf(QWidget& window) {
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (button->isDefault() && button->window() == &window && button->isVisible() && button->isEnabled()) {
      return button;
    }
  }
  return nullptr;
}

class DefaultButtons final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    // Dialogs, ours of numbered items among them, have their own default button.
    if (!window->isWindow() || qobject_cast<QDialog*>(window) || platform::DialogOfWindow(*window)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier) return false;
    QPushButton* button = DefaultButtonOf(*window);
    if (!button) return false;
    // The window's own handling comes first.
    key->accept();
    static_cast<QObject*>(window)->event(key);
    if (!key->isAccepted()) {
      button->animateClick();
      key->accept();
    }
    return true;
  }
};

void InstallDefaultButtons() {
  platform::FilterApplicationEvents(*QCoreApplication::instance(),
                                    [](QObject* parent) -> QObject* { return new DefaultButtons(parent); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallDefaultButtons)
