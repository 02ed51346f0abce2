#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <fstream>

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"
#include "platform/ui/api/sheet.h"
#include "platform/ui/tests/samples.h"
#include "tests/support/api/alone.h"
#include "tests/support/api/folders.h"

namespace platform {
namespace {

using Windows = Samples;

QWidget* WindowTitled(const std::string& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == QString::fromStdString(title)) return widget;
  }
  return nullptr;
}

// A window of a fixed size that the screen cannot hold stays inside the screen, and its content scrolls so that each
// button can be pressed, by mouse and by keyboard, in the order it had; one that fits is left as it was. Windows whose
// controls are placed by hand, by a layout, and inside a main window all take the same way.
TEST(FixedWindow, LargerThanTheScreenStaysInsideItAndScrollsToEachButton) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize large = screen.size() + QSize(300, 200);
  enum Kind { kPlaced, kLaidOut, kMain };
  for (const Kind kind : {kPlaced, kLaidOut, kMain}) {
    for (const QSize asked : {QSize(400, 300), large}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << asked.width() << "x" << asked.height());
      std::unique_ptr<QWidget> window;
      QWidget* content = nullptr;
      if (kind == kMain) {
        auto* main = new QMainWindow;
        window.reset(main);
        content = new QWidget;
        content->setMinimumSize(asked - QSize(0, 40));
        main->setCentralWidget(content);
      } else {
        window = std::make_unique<QDialog>();
        content = window.get();
      }
      auto* cancel = new QPushButton("Cancel", content);
      auto* ok = new QPushButton("OK", content);
      if (kind == kLaidOut) {
        auto* column = new QVBoxLayout(content);
        column->addStretch();
        column->addWidget(cancel, 0, Qt::AlignRight);
        column->addWidget(ok, 0, Qt::AlignRight);
      } else {
        cancel->setGeometry(asked.width() - 180, asked.height() - 90, 80, 28);
        ok->setGeometry(asked.width() - 90, asked.height() - 90, 80, 28);
      }
      window->setFixedSize(asked);
      window->move(screen.topLeft() + QPoint(40, 40));
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      const bool fits = asked != large;
      EXPECT_TRUE(screen.contains(window->frameGeometry())) << "the window spills off the screen";
      if (fits) {
        EXPECT_EQ(window->size(), asked) << "a window that fits keeps its size";
        EXPECT_EQ(window->pos(), screen.topLeft() + QPoint(40, 40)) << "and its place";
      }

      const auto inView = [&](QWidget* button) {
        return window->rect().contains(QRect(button->mapTo(window.get(), QPoint()), button->size()));
      };
      // Tab goes from Cancel to OK as before, and OK comes into view to be pressed by Space.
      int pressed = 0;
      QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
      cancel->setFocus();
      QTest::keyClick(window.get(), Qt::Key_Tab);
      EXPECT_TRUE(ok->hasFocus());
      EXPECT_TRUE(inView(ok));
      QTest::keyClick(ok, Qt::Key_Space);
      // The mouse finds it where it is shown.
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, ok->mapTo(window.get(), ok->rect().center()));
      EXPECT_EQ(pressed, 2);
    }
  }
}

// Makes the window toolkit's only screen one of that size, drawn at that scale, as a person sets it. The toolkit takes
// its screen only when it starts, so a case that calls this runs alone.
bool UseOnlyScreen(int width, int height, int scale) {
  const auto screens = ::test::Home() / "screens.json";
  std::ofstream(screens) << R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": )" << width << R"(, "height": )"
                         << height << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  return setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1) == 0 &&
         setenv("QT_SCALE_FACTOR", std::to_string(scale).c_str(), 1) == 0;
}

// On a screen of 1024 by 600 at a scale of 2, each way in which the suite's programs size a window leaves it wholly on
// the screen with every button in reach of the keyboard and the mouse: one whose least size is what its content asks
// for, over a page of a fixed size; a sheet that may be resized, given a size over its parent; one of a fixed size; a
// main window whose content has a least size. One that may be resized is made to fit, with nothing to scroll, where
// its least size allows.
TEST(SmallScreen, EveryWayOfSizingAWindowLeavesItOnTheScreenWithEachButtonInReach) {
  if (!::test::RunsAlone()) return;
  ASSERT_TRUE(UseOnlyScreen(1024, 600, 2));
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(screen.size(), QSize(512, 300));
  QMainWindow parent;
  parent.resize(300, 200);
  parent.show();
  enum Way { kLeastOfItsHint, kSheetResized, kFixed, kMainWithLeast };
  for (const Way way : {kLeastOfItsHint, kSheetResized, kFixed, kMainWithLeast}) {
    SCOPED_TRACE(testing::Message() << "way " << way);
    std::unique_ptr<QWidget> window;
    QWidget* content = nullptr;
    if (way == kMainWithLeast) {
      auto* main = new QMainWindow;
      window.reset(main);
      content = new QWidget;
      main->setCentralWidget(content);
    } else if (way == kSheetResized) {
      window = std::make_unique<Sheet>(&parent);
      window->setWindowModality(Qt::WindowModal);
      content = window.get();
    } else {
      window = std::make_unique<QWidget>();
      content = window.get();
    }
    auto* column = new QVBoxLayout(content);
    if (way == kSheetResized) {
      column->addWidget(new QTextBrowser, 1);
    } else {
      auto* page = new QWidget;
      page->setFixedSize(700, 440);
      column->addWidget(page);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    std::vector<QPushButton*> buttons;
    for (const char* name : {"Back", "Next", "Cancel"}) {
      buttons.push_back(new QPushButton(name));
      row->addWidget(buttons.back());
    }
    column->addLayout(row);
    switch (way) {
      case kLeastOfItsHint: window->setMinimumSize(window->sizeHint()); break;
      case kSheetResized: window->resize(560, 420); break;
      case kFixed: window->setFixedSize(window->sizeHint()); break;
      case kMainWithLeast: window->resize(760, 520); break;
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::qWait(20);
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << "the window lies at " << window->frameGeometry().x() << ", " << window->frameGeometry().y() << ", "
        << window->frameGeometry().width() << " by " << window->frameGeometry().height();
    if (way == kSheetResized) {
      EXPECT_EQ(window->findChild<QScrollArea*>("olvexScreenFit"), nullptr) << "a sheet that may be resized scrolls";
    }
    const auto inView = [&](QWidget* button) {
      return window->rect().contains(QRect(button->mapTo(window.get(), QPoint()), button->size()));
    };
    int pressed = 0;
    for (QPushButton* button : buttons) QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    // Tab from the last to each in turn, as a person goes round the window.
    buttons.back()->setFocus();
    for (QPushButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      for (int tabs = 0; tabs < 4 && !button->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(button->hasFocus());
      EXPECT_TRUE(inView(button)) << "the button is out of sight";
      QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                        button->mapTo(window.get(), button->rect().center()));
    }
    EXPECT_EQ(pressed, 3) << "a click where a button is shown missed it";
  }
}

// A window that opened whole and then grows past its screen (its program gives it a new size, or its text grows), and
// an alert whose text is longer than the screen is tall, lie wholly on the screen, with their whole text and every
// button in reach of the keyboard.
TEST(GrowingWindow, PastTheScreenStaysOnItWithItsWholeTextAndEachButtonInReach) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QString longText;
  for (int line = 0; line < 80; ++line) longText += QString("Line %1 of what the server said.\n").arg(line);
  enum Way { kResized, kTextGrown, kAlert };
  for (const Way way : {kResized, kTextGrown, kAlert}) {
    SCOPED_TRACE(testing::Message() << "way " << way);
    std::unique_ptr<QWidget> window;
    QLabel* text = nullptr;
    std::vector<QAbstractButton*> buttons;
    if (way == kAlert) {
      auto* alert = new QMessageBox(QMessageBox::Warning, "Alert", longText, QMessageBox::Ok | QMessageBox::Cancel);
      window.reset(alert);
      for (QAbstractButton* button : alert->buttons()) buttons.push_back(button);
      text = alert->findChild<QLabel*>("qt_msgbox_label");
      ASSERT_NE(text, nullptr);
    } else {
      window = std::make_unique<QDialog>();
      auto* column = new QVBoxLayout(window.get());
      text = new QLabel("A short text.");
      column->addWidget(text);
      for (const char* name : {"Cancel", "OK"}) {
        buttons.push_back(new QPushButton(name));
        column->addWidget(buttons.back());
      }
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    if (way == kResized) window->resize(screen.width() + 400, screen.height() + 300);
    if (way == kTextGrown) text->setText(longText);
    QTest::qWait(50);
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << "the window lies at " << window->frameGeometry().x() << ", " << window->frameGeometry().y() << ", "
        << window->frameGeometry().width() << " by " << window->frameGeometry().height();
    EXPECT_GE(text->height(), text->sizeHint().height()) << "the text is cut off";
    // Tab from the last to each in turn, as a person goes round the window.
    buttons.back()->setFocus();
    for (QAbstractButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      for (int tabs = 0; tabs < 4 && !button->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(button->hasFocus());
      EXPECT_TRUE(window->rect().contains(QRect(button->mapTo(window.get(), QPoint()), button->size())))
          << "the button is out of sight";
    }
  }
}

// A window that already scrolls, its least size past the screen, and whose text then grows, keeps the whole of that
// text and every button in reach: what it scrolls grows with what it holds. So do a main window's.
TEST(ScrollingWindow, WhoseTextGrowsKeepsItWholeAndEachButtonInReach) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const auto lines = [](int count) {
    QString text;
    for (int line = 0; line < count; ++line) text += QString("Line %1 of what the server said.\n").arg(line);
    return text;
  };
  enum Way { kResizable, kSizedByItsLayout, kMainWindow };
  for (const Way way : {kResizable, kSizedByItsLayout, kMainWindow}) {
    SCOPED_TRACE(testing::Message() << "way " << way);
    std::unique_ptr<QWidget> owner;
    QWidget* content = nullptr;
    if (way == kMainWindow) {
      auto* main = new QMainWindow;
      owner.reset(main);
      content = new QWidget;
      main->setCentralWidget(content);
    } else {
      owner = std::make_unique<QDialog>();
      content = owner.get();
    }
    QWidget& window = *owner;
    auto* column = new QVBoxLayout(content);
    if (way == kSizedByItsLayout) column->setSizeConstraint(QLayout::SetFixedSize);
    auto* text = new QLabel(lines(60));
    column->addWidget(text);
    std::vector<QPushButton*> buttons;
    for (const char* name : {"Cancel", "OK"}) {
      buttons.push_back(new QPushButton(name));
      column->addWidget(buttons.back());
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NE(window.findChild<QScrollArea*>("olvexScreenFit"), nullptr) << "the window does not scroll";
    text->setText(lines(120));
    QTest::qWait(50);
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << "the window spills off the screen";
    EXPECT_GE(text->height(), text->sizeHint().height()) << "the text is cut off";
    buttons.back()->setFocus();
    for (QPushButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      for (int tabs = 0; tabs < 4 && !button->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(button->hasFocus());
      EXPECT_TRUE(window.rect().contains(QRect(button->mapTo(&window, QPoint()), button->size())))
          << "the button is out of sight";
      const QRect inContent(button->mapTo(button->parentWidget(), QPoint()), button->size());
      EXPECT_TRUE(button->parentWidget()->rect().contains(inContent)) << "the button lies outside what scrolls";
    }
  }
}

// A window taller than the screen, but narrow, scrolls up and down only: its bar takes nothing of its width. So does
// one wider than the screen, but low, scroll only across.
TEST(FixedWindow, LargerThanTheScreenOneWayScrollsOnlyThatWay) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const QSize asked : {QSize(400, screen.height() + 200), QSize(screen.width() + 200, 300)}) {
    SCOPED_TRACE(testing::Message() << asked.width() << "x" << asked.height());
    QDialog window;
    auto* ok = new QPushButton("OK", &window);
    ok->setGeometry(asked.width() - 90, asked.height() - 40, 80, 28);
    window.setFixedSize(asked);
    window.move(screen.topLeft() + QPoint(10, 10));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << "the window spills off the screen";
    auto* scroller = window.findChild<QScrollArea*>("olvexScreenFit");
    ASSERT_NE(scroller, nullptr);
    const bool tall = asked.height() > screen.height();
    EXPECT_EQ((tall ? scroller->horizontalScrollBar() : scroller->verticalScrollBar())->maximum(), 0)
        << "it scrolls the other way too";
    EXPECT_GT((tall ? scroller->verticalScrollBar() : scroller->horizontalScrollBar())->maximum(), 0);
  }
}

// A window that must scroll one way only shows no bar the other way where its content fits the screen that way: not
// when the content is as wide as the screen but for the room of the bar it scrolls with (laid out, its controls fit a
// narrower width; placed by hand, they end short of its edge), nor when its program put it where the screen cuts it
// off but it fits once moved in. The same holds across, for a window that scrolls only across.
TEST(FixedWindow, ScrollingOneWayShowsNoBarTheOtherWayWhereItsContentFits) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const int bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QString words;
  for (int word = 0; word < 60; ++word) words += "wrapping ";
  struct Case {
    const char* name;
    bool tall;
    bool laidOut;
    QSize asked;
    QPoint at;
  };
  const Case cases[] = {
      {"tall, laid out, as wide as the screen but for the bar", true, true,
       QSize(screen.width() - bar / 2, screen.height() + 200), QPoint(0, 0)},
      {"tall, placed, as wide as the screen but for the bar", true, false,
       QSize(screen.width() - bar / 2, screen.height() + 200), QPoint(0, 0)},
      {"tall, put where the screen cuts it across", true, true, QSize(screen.width() * 3 / 4, screen.height() + 200),
       QPoint(screen.width() * 2 / 5, 0)},
      {"wide, laid out, as low as the screen but for the bar", false, true,
       QSize(screen.width() + 200, screen.height() - bar / 2), QPoint(0, 0)},
      {"wide, put where the screen cuts it down", false, false, QSize(screen.width() + 200, screen.height() * 3 / 4),
       QPoint(0, screen.height() * 2 / 5)},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    QDialog window;
    QLabel* text = nullptr;
    std::vector<QPushButton*> buttons;
    for (const char* name : {"Cancel", "OK"}) buttons.push_back(new QPushButton(name, &window));
    if (each.laidOut) {
      auto* box = each.tall ? static_cast<QBoxLayout*>(new QVBoxLayout(&window)) : new QHBoxLayout(&window);
      text = new QLabel(words);
      text->setWordWrap(true);
      // Content that wraps is as wide as the window shows; only what cannot be so narrow scrolls across.
      if (!each.tall) text->setMinimumWidth(each.asked.width() - 150);
      box->addWidget(text);
      box->addStretch();
      for (QPushButton* button : buttons) box->addWidget(button);
    } else {
      for (int i = 0; i < 2; ++i)
        buttons[i]->setGeometry(each.asked.width() - 200 + 90 * i, each.asked.height() - 40, 80, 28);
    }
    window.setFixedSize(each.asked);
    window.move(screen.topLeft() + each.at);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::qWait(20);
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << "the window spills off the screen";
    auto* scroller = window.findChild<QScrollArea*>("olvexScreenFit");
    ASSERT_NE(scroller, nullptr);
    QScrollBar* across = each.tall ? scroller->horizontalScrollBar() : scroller->verticalScrollBar();
    EXPECT_EQ(across->maximum(), 0) << "it scrolls the other way too, by " << across->maximum();
    EXPECT_FALSE(across->isVisible()) << "it shows a bar the other way";
    EXPECT_GT((each.tall ? scroller->verticalScrollBar() : scroller->horizontalScrollBar())->maximum(), 0);
    if (text) {
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text is cut off";
    }
    buttons.back()->setFocus();
    for (QPushButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      for (int tabs = 0; tabs < 4 && !button->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(button->hasFocus());
      EXPECT_TRUE(window.rect().contains(QRect(button->mapTo(&window, QPoint()), button->size())))
          << "the button is out of sight";
    }
  }
}

// A window that scrolls shows its sentences whole across: what it scrolls is as wide as it shows, so that a text that
// wraps wraps there, and each line needs no scrolling sideways. So for a fixed window wider than the screen, and for
// a main window whose content asks for more than the screen has. Where a picture beside the text is wider than what
// shows, only the picture needs scrolling to: the text still wraps to the width that is seen, with all its lines.
TEST(ScrollingWindow, WrapsItsTextToTheWidthThatItShows) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QString sentences;
  for (int sentence = 0; sentence < 30; ++sentence) sentences += "This sentence tells the person what to do next. ";
  enum Kind { kFixed, kMain, kBesideAWidePicture };
  for (const Kind kind : {kFixed, kMain, kBesideAWidePicture}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    std::unique_ptr<QWidget> window;
    QWidget* content = nullptr;
    if (kind == kMain) {
      auto* mainWindow = new QMainWindow;
      window.reset(mainWindow);
      content = new QWidget;
      mainWindow->setCentralWidget(content);
    } else {
      window = std::make_unique<QDialog>();
      content = window.get();
    }
    auto* column = new QVBoxLayout(content);
    auto* text = new QLabel(sentences);
    text->setWordWrap(true);
    column->addWidget(text);
    if (kind == kBesideAWidePicture) {
      auto* picture = new QWidget;
      picture->setFixedSize(screen.width() + 200, 120);
      column->addWidget(picture);
    }
    auto* ok = new QPushButton("OK");
    column->addWidget(ok, 0, Qt::AlignLeft);
    if (kind == kMain) {
      content->setMinimumHeight(screen.height() + 200);
      window->resize(screen.width() + 300, screen.height() + 300);
    } else {
      window->setFixedSize(screen.width() + 300, screen.height() + 300);
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::qWait(50);
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << "the window spills off the screen";
    auto* scroller = window->findChild<QScrollArea*>("olvexScreenFit");
    ASSERT_NE(scroller, nullptr);
    if (kind == kBesideAWidePicture) {
      EXPECT_GT(scroller->horizontalScrollBar()->maximum(), 0) << "the picture cannot be scrolled to";
    } else {
      EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0) << "each line scrolls sideways";
    }
    EXPECT_LE(text->mapTo(scroller->viewport(), QPoint(text->width(), 0)).x(), scroller->viewport()->width())
        << "the text runs past the right edge";
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text is cut off";
    EXPECT_LE(ok->mapTo(window.get(), QPoint(ok->width(), 0)).x(), window->width()) << "OK lies past the right edge";
  }
}

// A name from outside, a word of 10,000 letters or a sentence that does not wrap, set in a label of a sheet or an
// alert before or after it opens, leaves the window within the width of its screen, with no sideways scrolling: the
// label wraps, and breaks the word where it must. The text is kept, but for the places where it may break.
TEST(OutsideText, WiderThanTheScreenWrapsAndLeavesItsWindowWithinTheScreen) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QMainWindow parent;
  parent.resize(300, 200);
  parent.show();
  const QString word = QString("Driver").repeated(1700);
  QString sentence;
  for (int words = 0; words < 120; ++words) sentence += "name ";
  enum When { kBeforeOpening, kAfterOpening };
  struct Case {
    const char* what;
    QString text;
    bool wraps;
    bool alert;
  };
  const Case cases[] = {{"a long word in a label that wraps", "Downloading " + word, true, false},
                        {"a long sentence in a label that does not wrap", sentence, false, false},
                        {"a long word in an alert", word + " could not be downloaded.", true, true}};
  for (const Case& c : cases) {
    for (const When when : {kBeforeOpening, kAfterOpening}) {
      SCOPED_TRACE(testing::Message() << c.what << (when == kBeforeOpening ? ", set before" : ", set after"));
      std::unique_ptr<QWidget> window;
      QLabel* label = nullptr;
      QAbstractButton* cancel = nullptr;
      const QString first = when == kBeforeOpening ? c.text : QString("A short text.");
      if (c.alert) {
        auto* alert = new QMessageBox(QMessageBox::Warning, "Alert", first, QMessageBox::Cancel, &parent);
        window.reset(alert);
        label = alert->findChild<QLabel*>("qt_msgbox_label");
        cancel = alert->button(QMessageBox::Cancel);
      } else {
        auto* sheet = new Sheet(&parent);
        window.reset(sheet);
        sheet->setWindowModality(Qt::WindowModal);
        auto* column = new QVBoxLayout(sheet);
        label = new QLabel(first);
        label->setWordWrap(c.wraps);
        column->addWidget(label);
        cancel = new QPushButton("Cancel");
        column->addWidget(cancel, 0, Qt::AlignRight);
        sheet->resize(420, 120);
      }
      ASSERT_NE(label, nullptr);
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      if (when == kAfterOpening) label->setText(c.text);
      QTest::qWait(50);
      EXPECT_LE(window->frameGeometry().width(), screen.width()) << "the window is wider than the screen";
      EXPECT_TRUE(screen.contains(window->frameGeometry())) << "the window spills off the screen";
      if (auto* scroller = window->findChild<QScrollArea*>("olvexScreenFit")) {
        EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0) << "it scrolls sideways";
      }
      EXPECT_LE(label->width(), screen.width());
      EXPECT_EQ(label->text().remove(QChar(0x200B)), c.text) << "the text was changed";
      EXPECT_LE(cancel->mapTo(window.get(), QPoint(cancel->width(), 0)).x(), window->width())
          << "Cancel lies past the right edge";
    }
  }
}

// A window that Qt sizes itself, which it bounds to two thirds of the screen, grows to hold the whole of a text that
// wraps, as far as the screen allows; past that it scrolls, with the whole text in what it scrolls.
TEST(SizedByQt, GrowsOrScrollsToHoldTheWholeOfAWrappedText) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const int words : {140, 400}) {
    SCOPED_TRACE(testing::Message() << words << " words");
    QString question;
    for (int word = 0; word < words; ++word) question += "Install this and that? ";
    QDialog window;
    auto* column = new QVBoxLayout(&window);
    auto* text = new QLabel(question);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(new QListWidget);
    std::vector<QPushButton*> buttons;
    for (const char* name : {"Cancel", "Install"}) {
      buttons.push_back(new QPushButton(name));
      column->addWidget(buttons.back());
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::qWait(20);
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << "the window spills off the screen";
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text is cut off";
    const bool scrolls = window.findChild<QScrollArea*>("olvexScreenFit") != nullptr;
    EXPECT_EQ(scrolls, words == 400) << "it scrolls where the screen holds it whole, or is cut where it does not";
    buttons.back()->setFocus();
    for (QPushButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString());
      for (int tabs = 0; tabs < 4 && !button->hasFocus(); ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(button->hasFocus());
      EXPECT_TRUE(window.rect().contains(QRect(button->mapTo(&window, QPoint()), button->size())))
          << "the button is out of sight";
    }
  }
}

// A window that its program puts where a larger screen had it, a place saved there, opens whole on this screen: moved
// in no further than it must, and one that may be resized is no larger than the screen. One put where it fits stays.
TEST(PlacedWindow, AtAPlaceSavedOnALargerScreenOpensWholeOnThisOne) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize asked(520, 460);
  // Where the window's frame ends up: against the screen's far corner, against its near one, or where it was put.
  enum Expected { kFarCorner, kNearCorner, kWherePut };
  struct Case {
    const char* name;
    QPoint at;
    QSize size;
    Expected expected;
  };
  const Case cases[] = {
      {"past the right and bottom", screen.bottomRight() - QPoint(100, 100), asked, kFarCorner},
      {"above and left of the screen", screen.topLeft() - QPoint(300, 200), asked, kNearCorner},
      {"where it fits", screen.topLeft() + QPoint(40, 30), asked, kWherePut},
      {"larger than the screen", screen.topLeft() + QPoint(200, 100), screen.size() + QSize(100, 80), kNearCorner},
  };
  // A fixed window larger than the screen scrolls, as the tests above show.
  for (const bool fixed : {true, false}) {
    for (const Case& each : cases) {
      if (fixed && each.size != asked) continue;
      SCOPED_TRACE(testing::Message() << (fixed ? "fixed, " : "resizable, ") << each.name);
      QWidget window;
      new QPushButton("OK", &window);
      if (fixed) {
        window.setFixedSize(each.size);
      } else {
        window.resize(each.size);
      }
      window.move(each.at);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      EXPECT_TRUE(screen.contains(window.frameGeometry())) << "the window spills off the screen";
      switch (each.expected) {
        case kFarCorner: EXPECT_EQ(window.frameGeometry().bottomRight(), screen.bottomRight()); break;
        // Offscreen, Qt places a window's own frame of two pixels once more when it first shows.
        case kNearCorner: EXPECT_LE((window.frameGeometry().topLeft() - screen.topLeft()).manhattanLength(), 4); break;
        case kWherePut: EXPECT_EQ(window.pos(), each.at); break;
      }
      if (each.size == asked) {
        EXPECT_EQ(window.size(), asked) << "a window that fits keeps its size";
      } else {
        EXPECT_EQ(window.frameGeometry(), screen) << "a window that may be resized fills the screen";
        EXPECT_EQ(window.findChild<QScrollArea*>(), nullptr) << "and needs no scrolling";
      }
    }
  }
}

// A window that the screen bounds keeps its menu bar at its top, whatever its content scrolls to, and opens showing
// its content from the top left even when the focus starts in a control further down; one whose menu bar its layout
// holds and one that placed it by hand alike.
TEST(FixedWindow, LargerThanTheScreenKeepsItsMenuBarAndOpensAtItsTop) {
  ASSERT_TRUE(StartWindowSystem());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize large = screen.size() + QSize(300, 200);
  constexpr int kBarHeight = 24;
  for (const bool laidOut : {false, true}) {
    SCOPED_TRACE(laidOut ? "laid out" : "placed");
    auto window = std::make_unique<QWidget>();
    auto* bar = new QMenuBar(window.get());
    bar->addMenu("File");
    auto* top = new QPushButton("Top", window.get());
    auto* ok = new QPushButton("OK", window.get());
    if (laidOut) {
      auto* column = new QVBoxLayout(window.get());
      column->setMenuBar(bar);
      column->addWidget(top, 0, Qt::AlignLeft);
      column->addStretch();
      column->addWidget(ok, 0, Qt::AlignRight);
    } else {
      bar->setGeometry(0, 0, large.width(), kBarHeight);
      top->setGeometry(10, kBarHeight + 10, 80, 28);
      ok->setGeometry(large.width() - 90, large.height() - 40, 80, 28);
    }
    window->setFixedSize(large);
    window->move(screen.topLeft());
    ok->setFocus();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto inView = [&](QWidget* widget) {
      return window->rect().contains(QRect(widget->mapTo(window.get(), QPoint()), widget->size()));
    };
    const auto atTop = [&] { return bar->isVisible() && bar->mapTo(window.get(), QPoint()) == QPoint(0, 0); };
    auto* scroller = window->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_FALSE(scroller->isAncestorOf(bar)) << "the menu bar scrolls with the content";
    EXPECT_TRUE(atTop());
    EXPECT_EQ(scroller->verticalScrollBar()->value(), 0) << "it opened scrolled to where the focus started";
    EXPECT_TRUE(inView(top));
    EXPECT_GE(top->mapTo(window.get(), QPoint()).y(), bar->height()) << "the content lies under the menu bar";
    // Tab down to OK and back: the content follows the focus, the menu bar stays.
    top->setFocus();
    QTest::keyClick(top, Qt::Key_Tab);
    ASSERT_TRUE(ok->hasFocus());
    EXPECT_TRUE(inView(ok));
    EXPECT_TRUE(atTop());
    QTest::keyClick(ok, Qt::Key_Tab);
    ASSERT_TRUE(top->hasFocus());
    EXPECT_TRUE(inView(top));
    EXPECT_TRUE(atTop());
  }
}

TEST_F(Windows, ACollapsedWindowIsToldFromAShownOne) {
  const auto dialog = Dialog::Load(kSettings);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowCollapsed(dialog->Window())) << "not yet shown";
  dialog->SetTitle("Collapsing");
  dialog->Show();
  QWidget* window = WindowTitled("Collapsing");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowCollapsed(dialog->Window()));

  window->showMinimized();
  QTest::qWait(20);
  EXPECT_TRUE(IsWindowCollapsed(dialog->Window()));
  window->showNormal();
  QTest::qWait(20);
  EXPECT_FALSE(IsWindowCollapsed(dialog->Window()));

  const WindowRef gone = dialog->Window();
  dialog->Hide();
  EXPECT_FALSE(IsWindowCollapsed(gone)) << "a hidden window is not collapsed";
  EXPECT_FALSE(IsWindowCollapsed(WindowRef::kNone));
}

TEST_F(Windows, ASheetAnswersEscapeAndItsCloseButtonWithItsCancelOrStays) {
  ASSERT_TRUE(StartWindowSystem());
  QWidget parent;
  parent.show();
  struct Case {
    const char* what;
    bool named;
    bool enabled;
    int presses;
  };
  for (const Case c : {Case{"an enabled Cancel", true, true, 1}, Case{"a Cancel that is off", true, false, 0},
                       Case{"no Cancel", false, true, 0}}) {
    Sheet sheet(&parent);
    sheet.setWindowModality(Qt::WindowModal);
    QPushButton cancel("Cancel", &sheet);
    int presses = 0;
    // As the sheet's owner ends it when Cancel is pressed.
    QObject::connect(&cancel, &QPushButton::clicked, [&] {
      ++presses;
      sheet.hide();
    });
    cancel.setEnabled(c.enabled);
    if (c.named) sheet.SetCancelButton(&cancel);
    sheet.open();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(presses, c.presses) << c.what;
    EXPECT_EQ(sheet.isVisible(), c.presses == 0) << c.what << ": a sheet goes only as its owner ends it";
    // The close button that a window manager gives the sheet asks the same.
    sheet.show();
    EXPECT_EQ(sheet.close(), c.presses > 0) << c.what;
    EXPECT_EQ(presses, 2 * c.presses) << c.what;
    EXPECT_EQ(sheet.isVisible(), c.presses == 0) << c.what;
  }
}

}  // namespace
}  // namespace platform
