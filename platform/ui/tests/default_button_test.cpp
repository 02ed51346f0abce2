// Return and Enter press the default button of a plain window or a main window, as they do a dialog's, wherever the
// focused control leaves the key alone; a key with a modifier, or a default button that is off, presses nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/api/desktop.h"

namespace {

// Answers Return itself when told to.
class OwnKeys : public QMainWindow {
 public:
  bool answers = false;
  int answered = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (answers && event->key() == Qt::Key_Return) {
      ++answered;
      return event->accept();
    }
    QMainWindow::keyPressEvent(event);
  }
};

struct Window {
  OwnKeys window;
  QTableWidget* table = new QTableWidget(3, 2);
  QLineEdit* field = new QLineEdit;
  QPushButton* other = new QPushButton("Close");
  QPushButton* install = new QPushButton("Install");
  int pressed = 0;

  Window() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    for (QWidget* widget : {static_cast<QWidget*>(table), static_cast<QWidget*>(field), static_cast<QWidget*>(other),
                            static_cast<QWidget*>(install)}) {
      layout->addWidget(widget);
    }
    install->setDefault(true);
    window.setCentralWidget(central);
    QObject::connect(install, &QPushButton::clicked, [this] { ++pressed; });
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Pressed, and only once: a second press would come as late after the key as the first.
  bool PressedOnce() {
    if (!QTest::qWaitFor([this] { return pressed > 0; }, 2000)) return false;
    QTest::qWait(300);
    return pressed == 1;
  }
};

TEST(DefaultButton, ReturnAndEnterPressItFromAListAFieldOrTheWindow) {
  ASSERT_TRUE(platform::StartWindowSystem());
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    for (const char* focus : {"table", "field", "window"}) {
      SCOPED_TRACE(std::string(focus) + (key == Qt::Key_Enter ? " Enter" : " Return"));
      Window w;
      QWidget* target = std::string(focus) == "table"   ? static_cast<QWidget*>(w.table)
                        : std::string(focus) == "field" ? static_cast<QWidget*>(w.field)
                                                        : static_cast<QWidget*>(&w.window);
      target->setFocus();
      w.table->setCurrentCell(1, 1);
      QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      EXPECT_TRUE(w.PressedOnce()) << w.pressed;
    }
  }
}

TEST(DefaultButton, NotWhenItIsOffOrTheKeyHasAModifierOrTheWindowAnswersIt) {
  ASSERT_TRUE(platform::StartWindowSystem());
  Window w;
  w.install->setEnabled(false);
  QTest::keyClick(w.table, Qt::Key_Return);
  w.install->setEnabled(true);
  QTest::keyClick(w.table, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(w.table, Qt::Key_Return, Qt::ShiftModifier);
  w.window.answers = true;
  QTest::keyClick(w.table, Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(w.pressed, 0);
  EXPECT_EQ(w.window.answered, 1) << "a window that answers the key keeps it";
}

// A window of the controls that use Return themselves, beside a default button that counts its presses and notes the
// spin box's value at each. Keys go through the window system to the window that has the keyboard, as a person's do,
// so that an open list, which is a window of its own, gets them.
struct Controls {
  QMainWindow window;
  QPlainTextEdit* text = new QPlainTextEdit;
  QComboBox* list = new QComboBox;
  QSpinBox* number = new QSpinBox;
  QTableWidget* table = new QTableWidget(2, 1);
  QPushButton* scan = new QPushButton("Scan");
  int pressed = 0;
  int numberWhenPressed = -1;

  Controls() {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    for (QWidget* widget : std::initializer_list<QWidget*>{text, list, number, table, scan}) layout->addWidget(widget);
    list->addItems({"Flatbed", "Feeder", "Film"});
    number->setRange(0, 100);
    number->setKeyboardTracking(false);
    table->setItem(0, 0, new QTableWidgetItem("Scan"));
    scan->setDefault(true);
    window.setCentralWidget(central);
    QObject::connect(scan, &QPushButton::clicked, [this] {
      ++pressed;
      numberWhenPressed = number->value();
    });
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void Type(std::initializer_list<Qt::Key> keys) {
    for (const Qt::Key key : keys) {
      QWindow* focus = QGuiApplication::focusWindow();
      if (!focus) {
        ADD_FAILURE() << "no window has the keyboard to take the keys";
        return;
      }
      QTest::keyClick(focus, key);
    }
    // A press of the default comes a moment after the key, as its button is seen to go down and up.
    QTest::qWait(300);
  }
  // Pressed, and only once: a second press would come as late after the key as the first.
  bool PressedOnce() {
    if (!QTest::qWaitFor([this] { return pressed > 0; }, 2000)) return false;
    QTest::qWait(300);
    return pressed == 1;
  }
};

TEST(DefaultButton, LeavesReturnToAControlThatUsesIt) {
  ASSERT_TRUE(platform::StartWindowSystem());
  {
    SCOPED_TRACE("a field of several lines takes a new line");
    Controls w;
    w.text->setFocus();
    w.Type({Qt::Key_A, Qt::Key_Return, Qt::Key_B});
    EXPECT_EQ(w.text->toPlainText(), "a\nb");
    EXPECT_EQ(w.pressed, 0);
  }
  {
    SCOPED_TRACE("an open list chooses its row and closes");
    Controls w;
    w.list->setFocus();
    w.list->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return QGuiApplication::focusWindow() != w.window.windowHandle(); }));
    w.Type({Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(w.list->currentText(), "Feeder");
    EXPECT_FALSE(w.list->view()->isVisible());
    EXPECT_EQ(w.pressed, 0);
  }
  {
    SCOPED_TRACE("a table's open editor keeps what was typed in its cell");
    Controls w;
    w.table->setFocus();
    w.table->editItem(w.table->item(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&w] { return QApplication::focusWidget() != w.table; }));
    w.Type({Qt::Key_Z, Qt::Key_Return});
    EXPECT_EQ(w.table->item(0, 0)->text(), "z");
    EXPECT_TRUE(w.table->hasFocus()) << "the editor closed";
    EXPECT_EQ(w.pressed, 0);
  }
  {
    SCOPED_TRACE("a dialog over the window presses its own default");
    Controls w;
    QDialog dialog(&w.window);
    auto* field = new QLineEdit;
    auto* ok = new QPushButton("OK");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);
    layout->addWidget(ok);
    ok->setDefault(true);
    int okPressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&okPressed] { ++okPressed; });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&dialog] { return QGuiApplication::focusWindow() == dialog.windowHandle(); }));
    field->setFocus();
    w.Type({Qt::Key_Return});
    EXPECT_EQ(okPressed, 1);
    EXPECT_EQ(w.pressed, 0);
  }
}

// The spin box takes the number typed into it as its value first; the default that Return then presses sees it.
TEST(DefaultButton, ASpinBoxTakesWhatWasTypedBeforeTheDefaultIsPressed) {
  ASSERT_TRUE(platform::StartWindowSystem());
  Controls w;
  w.number->setFocus();
  w.number->selectAll();
  w.Type({Qt::Key_4, Qt::Key_2, Qt::Key_Return});
  ASSERT_TRUE(w.PressedOnce());
  EXPECT_EQ(w.numberWhenPressed, 42);
}

}  // namespace

namespace {

// The keyboard's focus on a window's default button shows: the style draws the default and the focused button alike.
// (In a QDialog the focused button takes the default's part, so the default's look moves with it; the platform's
// dialogs of numbered items, and plain windows, are no QDialog.)
TEST(FocusMark, TabOntoTheDefaultButtonChangesHowItLooks) {
  ASSERT_TRUE(platform::StartWindowSystem());
  QWidget dialog;
  auto* layout = new QHBoxLayout(&dialog);
  auto* cancel = new QPushButton("Cancel");
  auto* ok = new QPushButton("OK");
  layout->addWidget(cancel);
  layout->addWidget(ok);
  ok->setDefault(true);
  QWidget::setTabOrder(cancel, ok);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QApplication::processEvents();
  cancel->setFocus();
  QTest::keyClick(cancel, Qt::Key_Tab);
  ASSERT_TRUE(ok->hasFocus());
  const QImage focused = ok->grab().toImage();
  QTest::keyClick(ok, Qt::Key_Tab);
  ASSERT_TRUE(cancel->hasFocus());
  const QImage unfocused = ok->grab().toImage();
  EXPECT_NE(focused, unfocused);
}

}  // namespace
