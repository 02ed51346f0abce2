// Escape presses a window's Cancel in every kind of window, wherever the focused control leaves the key alone.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "platform/ui/api/cancel_button.h"
#include "platform/ui/api/desktop.h"

namespace platform {
namespace {

// A plain window, a dialog and a main window, each with a field and a Cancel that does what its program asks of it
// and nothing else: Escape presses it, from the field as from the window, and a dialog stays up unless Cancel takes
// it down. A Cancel that may not be pressed now leaves the window as it is; a window whose Cancel is a button box's,
// marked by its role alone, takes the same way.
TEST(CancelButton, EscapePressesItInEveryKindOfWindowOrLeavesTheWindowAsItIs) {
  ASSERT_TRUE(StartWindowSystem());
  enum Kind { kPlain, kDialog, kMain };
  enum Cancel { kMarked, kMarkedButOff, kOfAButtonBox };
  for (const Kind kind : {kPlain, kDialog, kMain}) {
    for (const Cancel cancelKind : {kMarked, kMarkedButOff, kOfAButtonBox}) {
      for (const bool fromField : {true, false}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << ", cancel " << cancelKind
                                        << (fromField ? ", from the field" : ", from the window"));
        std::unique_ptr<QWidget> window;
        QWidget* content = nullptr;
        if (kind == kMain) {
          auto* main = new QMainWindow;
          window.reset(main);
          content = new QWidget;
          main->setCentralWidget(content);
        } else {
          window = kind == kDialog ? std::make_unique<QDialog>() : std::make_unique<QWidget>();
          content = window.get();
        }
        auto* column = new QVBoxLayout(content);
        auto* field = new QLineEdit;
        column->addWidget(field);
        QPushButton* cancel = nullptr;
        if (cancelKind == kOfAButtonBox) {
          auto* box = new QDialogButtonBox;
          cancel = box->addButton("Cancel", QDialogButtonBox::RejectRole);
          column->addWidget(box);
        } else {
          cancel = new QPushButton("Cancel");
          SetCancelButton(*cancel);
          cancel->setEnabled(cancelKind == kMarked);
          column->addWidget(cancel);
        }
        int pressed = 0;
        QObject::connect(cancel, &QPushButton::clicked, [&] { ++pressed; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (fromField) field->setFocus();
        QTest::keyClick(fromField ? static_cast<QWidget*>(field) : window.get(), Qt::Key_Escape);
        EXPECT_EQ(pressed, cancelKind == kMarkedButOff ? 0 : 1);
        EXPECT_TRUE(window->isVisible()) << "Escape took the window down without its Cancel";
      }
    }
  }
}

}  // namespace
}  // namespace platform
