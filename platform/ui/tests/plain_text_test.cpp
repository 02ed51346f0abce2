// A name from outside is drawn as it stands in every label that a window can have: its own labels, whatever text they
// were given before or after they were shown and whatever format they were put back into later, a message box's texts
// and a tool tip. Only a label that says that it shows markup of its own does.
#include "platform/ui/api/plain_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/api/desktop.h"
#include "platform/ui/api/page_view.h"
#include "platform/ui/controls/choices.h"
#include "platform/ui/testing/markup_probe.h"
#include "tests/support/api/opener.h"

namespace {

const QString kHostile = QString::fromUtf8(test::kHostileName);

TEST(PlainText, EveryLabelOfAWindowDrawsAHostileNameAsItStands) {
  ASSERT_TRUE(platform::StartWindowSystem());
  QWidget window;
  window.setWindowTitle(kHostile);
  auto* layout = new QVBoxLayout(&window);
  auto* before = new QLabel(kHostile, &window);
  auto* after = new QLabel(&window);
  auto* added = new QLabel(&window);
  added->hide();
  layout->addWidget(before);
  layout->addWidget(after);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  after->setText(kHostile);
  // Made and shown after the window was.
  layout->addWidget(added);
  added->setText(kHostile);
  added->show();

  QMessageBox box(QMessageBox::Warning, kHostile, kHostile, QMessageBox::Ok, &window);
  box.setInformativeText(kHostile);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), kHostile, &window);
  QApplication::processEvents();

  const test::MarkupSighting sighting = test::WalkForMarkup();
  EXPECT_TRUE(sighting.findings.empty()) << sighting.findings.front();
  // Three labels, the message box's two, and the tool tip's.
  EXPECT_GE(sighting.shown, 6);
  for (const QLabel* label : {before, after, added}) EXPECT_FALSE(platform::ShowsMarkup(*label));
  bool tipShown = false;
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() != "qtooltip_label" || !widget->isVisible()) continue;
    tipShown = true;
    EXPECT_FALSE(platform::ShowsMarkup(*widget));
  }
  EXPECT_TRUE(tipShown);
  QToolTip::hideText();
}

TEST(PlainText, ALabelOfOurOwnMarkupKeepsItAndEscapesWhatItQuotes) {
  ASSERT_TRUE(platform::StartWindowSystem());
  QLabel link;
  link.setTextFormat(Qt::RichText);
  link.setText(QStringLiteral("<a href=\"https://example.invalid/\">%1</a>").arg(kHostile.toHtmlEscaped()));
  link.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));
  EXPECT_TRUE(platform::ShowsMarkup(link));
  EXPECT_TRUE(test::WalkForMarkup().findings.empty()) << "the quoted name is escaped";
}

TEST(PlainText, ALabelPutBackIntoTheAutomaticFormatAfterItWasDrawnDrawsPlainAgain) {
  ASSERT_TRUE(platform::StartWindowSystem());
  QWidget window;
  auto* label = new QLabel(QStringLiteral("Ready"), &window);
  (new QVBoxLayout(&window))->addWidget(label);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Scan"), QStringLiteral("Ready"), QMessageBox::Ok, &window);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

  // Both were polished plain; then the caller asks for the automatic format again and gives them a name.
  label->setTextFormat(Qt::AutoText);
  label->setText(kHostile);
  box.setTextFormat(Qt::AutoText);
  box.setText(kHostile);
  label->repaint();
  box.repaint();
  QApplication::processEvents();

  const test::MarkupSighting sighting = test::WalkForMarkup();
  EXPECT_TRUE(sighting.findings.empty()) << sighting.findings.front();
  EXPECT_EQ(sighting.shown, 2);
}

// A name from outside that holds characters which turn the direction of what follows them is drawn as the same name
// without them: "Driver \u202egpj.evil" never looks like "Driver live.jpg", in a label, a label that can be selected,
// a table's cell, a button, a pop-up's list (drawn as a menu), a menu or a text view that only shows.
TEST(PlainText, DirectionControlsInANameChangeNothingThatIsDrawn) {
  ASSERT_TRUE(platform::StartWindowSystem());
  QApplication::processEvents();  // the platform's style comes once the application runs
  // Each with the same name without them: an embedding or an isolate moves the "!" to the other end.
  const struct {
    const char* what;
    QString text;
    QString clean;
  } names[] = {
      {"an override", QStringLiteral("Driver \u202Egpj.evil"), QStringLiteral("Driver gpj.evil")},
      {"an embedding and its end", QStringLiteral("Driver \u202Bgpj.evil!\u202C"), QStringLiteral("Driver gpj.evil!")},
      {"an isolate and its end", QStringLiteral("Driver \u2067gpj.evil!\u2069"), QStringLiteral("Driver gpj.evil!")},
      {"direction marks", QStringLiteral("\u200FDriver \u061Cgpj.evil\u200E"), QStringLiteral("Driver gpj.evil")},
  };
  const struct {
    const char* what;
    std::function<QWidget*(const QString&)> make;
  } shows[] = {
      {"a label", [](const QString& text) { return new QLabel(text); }},
      {"a selectable label",
       [](const QString& text) {
         auto* label = new QLabel(text);
         label->setTextInteractionFlags(Qt::TextSelectableByMouse);
         return label;
       }},
      {"a table's cell",
       [](const QString& text) {
         auto* table = new QTableWidget(1, 1);
         table->horizontalHeader()->hide();
         table->verticalHeader()->hide();
         table->setColumnWidth(0, 300);
         table->setItem(0, 0, new QTableWidgetItem(text));
         return table;
       }},
      {"a button", [](const QString& text) { return new QPushButton(text); }},
      {"a menu",
       [](const QString& text) {
         auto* menu = new QMenu;
         menu->addAction(text);
         return menu;
       }},
      {"a text view",
       [](const QString& text) {
         auto* view = new QTextEdit;
         view->setReadOnly(true);
         view->setPlainText(text);
         return view;
       }},
  };
  const auto drawn = [](const std::function<QWidget*(const QString&)>& make, const QString& text) {
    std::unique_ptr<QWidget> widget(make(text));
    widget->setFixedSize(320, 60);
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    QApplication::processEvents();
    return widget->grab().toImage();
  };
  for (const auto& [shown, make] : shows) {
    for (const auto& [what, text, clean] : names)
      EXPECT_EQ(drawn(make, text), drawn(make, clean)) << shown << ", " << what;
  }
  // A pop-up's open list, which the style draws as a menu.
  const auto listed = [](const QString& text) {
    QComboBox popUp;
    popUp.addItems({QStringLiteral("First"), text});
    popUp.setFixedWidth(320);
    popUp.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&popUp));
    popUp.showPopup();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(popUp.view()->window()));
    QApplication::processEvents();
    const QImage list = popUp.view()->window()->grab().toImage();
    popUp.hidePopup();
    return list;
  };
  for (const auto& [what, text, clean] : names) EXPECT_EQ(listed(text), listed(clean)) << "a pop-up's list, " << what;
  // A view that a person types into keeps what they type.
  QTextEdit typed;
  typed.setPlainText(names[0].text);
  typed.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&typed));
  EXPECT_EQ(typed.toPlainText(), names[0].text);
}

}  // namespace

namespace {

// A pop-up whose owner marks its rows draws its list as a menu; a name with an ampersand, such as that of a tone curve
// that a person saved, keeps it there, as in Qt's own list: it is no mnemonic. So "Black & White" draws its "&",
// which "Black  White" has not: well more than a mnemonic's underline apart.
TEST(PlainText, AMarkedPopUpsListDrawsAnAmpersandAsItStands) {
  ASSERT_TRUE(platform::StartWindowSystem());
  QComboBox popUp;
  popUp.addItems({QStringLiteral("Black & White"), QStringLiteral("Black  White")});
  auto* rows = new platform::MarkedRowsDelegate(popUp);
  popUp.setItemDelegate(rows);
  // Neither is checked, so that the two rows differ only in their names.
  for (int row : {0, 1}) popUp.setItemData(row, Qt::Unchecked, Qt::CheckStateRole);
  QStyleOptionViewItem option;
  option.initFrom(popUp.view());
  option.rect = QRect(0, 0, 240, 28);
  const auto draw = [&](int row) {
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    rows->paint(&painter, option, popUp.model()->index(row, 0));
    return image;
  };
  const QImage ampersand = draw(0);
  const QImage spaces = draw(1);
  int apart = 0;
  for (int y = 0; y < ampersand.height(); ++y) {
    for (int x = 0; x < ampersand.width(); ++x) apart += ampersand.pixel(x, y) != spaces.pixel(x, y);
  }
  EXPECT_GT(apart, 20);
}

}  // namespace

namespace {

// A page from a server in its view: a link to the web or to a mail address goes to the desktop's opener, once each
// time it is followed; a link to a file of this machine, or of another program's scheme, goes nowhere.
TEST(PageView, OpensOnlyTheWebAndMailLinksOfAPageFromOutside) {
  ASSERT_TRUE(platform::StartWindowSystem());
  const test::FakeOpener opener("page-opener");
  QWidget window;
  QTextBrowser* page = platform::NewPageView(&window);
  (new QVBoxLayout(&window))->addWidget(page);
  page->setHtml(
      QStringLiteral("<a href=\"file:///etc/passwd\">a</a> <a href=\"https://example.invalid/more\">b</a> "
                     "<a href=\"smb://example.invalid/share\">c</a> <a href=\"mailto:help@example.invalid\">d</a>"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  page->setFocus();
  // Without the keyboard, Return would follow the first link each time.
  ASSERT_TRUE(page->hasFocus());
  // Tab goes from link to link, and Return follows the one that has the focus.
  for (const QString link : {"a", "b", "c", "d"}) {
    QTest::keyClick(page, Qt::Key_Tab);
    EXPECT_EQ(page->textCursor().selectedText(), link);
    QTest::keyClick(page, Qt::Key_Return);
  }
  // Each link that goes starts an opener of its own, and they run side by side. Once none runs any more, every link
  // that went has been written down, also one that should not have.
  const std::vector<std::string> wanted{"https://example.invalid/more", "mailto:help@example.invalid"};
  EXPECT_TRUE(QTest::qWaitFor([&] { return opener.Settled(wanted.size()); }, 5000));
  // What the page might still have waiting in the event loop.
  QTest::qWait(100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !opener.Running(); }, 5000));
  EXPECT_EQ(opener.Opened(), wanted);
}

// Over generated texts: the places to break are all that is added; a word of up to 32 letters is left as it is, and
// no piece of a longer one goes past 32 letters unbroken; the halves of a character beyond the first plane and a
// letter's marks stay together.
TEST(LongWords, GetPlacesToBreakAndNothingElse) {
  const QChar breakHere(0x200B);
  const QString pieces[] = {"a",
                            "W",
                            "/",
                            ".",
                            "=",
                            "\"",
                            " ",
                            "  ",
                            QString::fromUtf8("e\xcc\x81"),
                            QString::fromUtf8("\xf0\x9f\x98\x80"),
                            QString::fromUtf8("\xc3\xa9"),
                            "-",
                            "SECURITY",
                            "x"};
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 400; ++round) {
    QString text;
    const int length = static_cast<int>(next() % 400);
    for (int i = 0; i < length; ++i) text += pieces[(next() >> 8) % std::size(pieces)];
    // Long runs without a space, as a server's name may have.
    if (round % 3 == 0) text += QString("Q").repeated(static_cast<int>(next() % 200));
    const QString broken = platform::WithBreaksInLongWords(text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(QString(broken).remove(breakHere), text);
    qsizetype run = 0;
    for (qsizetype at = 0; at < broken.size(); ++at) {
      const QChar c = broken[at];
      if (c == breakHere) {
        ASSERT_GT(at, 0);
        EXPECT_FALSE(broken[at - 1].isHighSurrogate()) << "a character was split";
        ASSERT_LT(at + 1, broken.size()) << "a break at the end";
        EXPECT_FALSE(broken[at + 1].isMark()) << "a mark was parted from its letter";
        EXPECT_FALSE(broken[at + 1].isSpace());
      }
      run = c.isSpace() || c == breakHere ? 0 : run + 1;
      // A mark or a low half that may not be parted may take a piece one or two past the bound.
      EXPECT_LE(run, 34);
    }
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
      if (word.size() <= 32) {
        EXPECT_TRUE(broken.contains(word)) << "a short word was broken";
      }
    }
  }
}

}  // namespace
