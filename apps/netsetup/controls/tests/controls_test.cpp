// The wizard's controls in a window offscreen, driven by injected keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

#include "apps/netsetup/controls/background_view.h"
#include "apps/netsetup/controls/icon_text_cell.h"
#include "apps/netsetup/controls/ip_text_field_view.h"
#include "apps/netsetup/controls/limit_text_field.h"
#include "apps/netsetup/controls/tests/widget_window.h"

namespace {

using netsetup::OVIPTextFieldView;
using netsetup::OVLimitTextField;

// Press and Type look for the focus at the moment of the call, so a case sets it, or moves it by
// keys, before it types. The failure that Focus records does not end the case; the null check then
// keeps QTest from being given no widget.
class Controls : public controls_test::WidgetWindow {
 protected:
  // Keys go where a person's would: to the widget with the focus.
  // With nothing holding the keyboard the keys are lost, as a person's would be, and the case fails.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* focus = Focus()) QTest::keyClick(focus, key, modifiers);
  }
  static void Type(const char* text) {
    if (QWidget* focus = Focus()) QTest::keyClicks(focus, text);
  }
  static QWidget* Focus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) ADD_FAILURE() << "no control has the keyboard to take the keys";
    return focus;
  }
};

// A press on an icon-and-text cell answers nothing: no press, no click, no focus; the cell is only brought into view.
TEST_F(Controls, AnIconTextCellIgnoresClicksAndComesIntoView) {
  QScrollArea area;
  area.resize(200, 120);
  auto* content = new QWidget;
  // Far taller than the area's 120 pixels, so that there is something to scroll.
  content->resize(180, 600);
  auto* cell = new netsetup::OVIconTextCell(content);
  cell->setText("<h1>Step</h1>");
  cell->setIcon(QIcon(QPixmap(16, 16)));
  cell->setGeometry(0, 100, 180, 30);
  area.setWidget(content);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  area.verticalScrollBar()->setValue(110);  // the cell's top half out of view
  // The spies have to exist before the clicks, as they count only what is emitted after they
  // connect.
  const QSignalSpy pressed(cell, &QAbstractButton::pressed), clicked(cell, &QAbstractButton::clicked);
  // The cell covers y 100 to 129 of the content, so at a scroll value of 110 its upper rows are
  // hidden while this point, at y 125, can still be clicked.
  QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 25));
  QTest::mouseDClick(cell, Qt::LeftButton, {}, QPoint(20, 25));
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_FALSE(cell->isDown());
  EXPECT_FALSE(cell->hasFocus());
  EXPECT_EQ(cell->focusPolicy(), Qt::NoFocus);
  // With no margin asked for, the cell's top at y 100 is in view only once the value is 100 or
  // less.
  EXPECT_LE(area.verticalScrollBar()->value(), 100) << "brought into view";
  // The tags count as plain characters, and the picture comes on top of their width.
  EXPECT_GT(cell->sizeHint().width(), cell->fontMetrics().horizontalAdvance(cell->text()));

  // A device's name may hold an "&": where the desktop takes it for the mark of a shortcut (the offscreen one does
  // not, so the test gives the cell that shortcut itself), the shortcut presses nothing.
  cell->setText("Scan & Go");
  // Has to follow setText, which replaces a button's shortcut by the one that it finds in the
  // text.
  cell->setShortcut(QKeySequence(Qt::ALT | Qt::Key_G));
  QTest::keyClick(area.windowHandle(), Qt::Key_G, Qt::AltModifier);
  QTest::qWait(300);  // a button's shortcut clicks it after a short animation
  EXPECT_EQ(clicked.count(), 0) << "the shortcut pressed the cell";
  EXPECT_EQ(pressed.count(), 0);
}

TEST_F(Controls, AddressFieldReadsAndWritesItsFourNumbers) {
  OVIPTextFieldView address;
  EXPECT_EQ(address.StringValue(), "0.0.0.0");
  address.SetStringValue("192.168.0.1");
  EXPECT_EQ(address.StringValue(), "192.168.0.1");
  // Each stops the parser at another point: the text ends before the third dot, the fourth number
  // has no digits, the second has none, the text is empty, or the first number is missing. In the
  // first two, three numbers had already been read, and still no cell may change.
  for (const char* refused : {"10.0.0", "10.0.0.x", "10..0.1", "", "a.b.c.d"}) {
    address.SetStringValue(refused);
    EXPECT_EQ(address.StringValue(), "192.168.0.1") << refused;
  }
  // A leading zero does not make the number octal: "010" is 10, not 8.
  address.SetStringValue("010.1.2.3");
  EXPECT_EQ(address.StringValue(), "10.1.2.3");
  window_->setLayoutDirection(Qt::RightToLeft);
  // A child without a direction of its own would take the window's right-to-left one at this
  // point.
  address.setParent(window_.get());
  EXPECT_EQ(address.layoutDirection(), Qt::LeftToRight) << "an address reads left to right in every language";
  // The field lives on the stack, so it is taken back from the window that would otherwise count
  // it among the children it deletes.
  address.setParent(nullptr);
}

TEST_F(Controls, AddressCellsTakeThreeDigitsUpTo255) {
  auto* address = new OVIPTextFieldView;
  layout_->addWidget(address);
  ASSERT_NO_FATAL_FAILURE(Show());
  OVLimitTextField* first = address->ContentMatrix()[0];
  first->setFocus();
  first->selectAll();
  // The "3" replaces the selected "0", the next key makes "30", and the last is refused because
  // 300 fails the range test.
  Type("300");
  EXPECT_EQ(first->text(), "30") << "300 is past the range";
  first->selectAll();
  // Here the length refuses the fourth key, as 3 + 1 units are more than 3.
  Type("2551");
  EXPECT_EQ(first->text(), "255") << "three digits at most";
  first->selectAll();
  // The keys come one by one, so the letter, the dot and the sign are each dropped while the
  // digits around them are kept.
  Type("1a.-2");
  EXPECT_EQ(first->text(), "12") << "digits only";
  Press(Qt::Key_Backspace);
  EXPECT_EQ(first->text(), "1");
}

TEST_F(Controls, TabAndEdgeArrowsMoveAcrossTheAddressCells) {
  auto* before = new QLineEdit;
  before->setAccessibleName("Before");
  auto* address = new OVIPTextFieldView;
  auto* mask = new OVIPTextFieldView;
  auto* after = new QPushButton("After");
  for (QWidget* widget : {static_cast<QWidget*>(before), static_cast<QWidget*>(address), static_cast<QWidget*>(mask),
                          static_cast<QWidget*>(after)})
    layout_->addWidget(widget);
  // Joins the last cell of one field to the first of the next, and below the mask's last cell to
  // the button; this is done once all of them are in the layout.
  address->SetNextKeyView(mask);
  mask->SetNextKeyView(after);
  ASSERT_NO_FATAL_FAILURE(Show());
  const auto& cells = address->ContentMatrix();
  const auto& maskCells = mask->ContentMatrix();

  before->setFocus();
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), cells[0]);
  for (int column = 1; column < 4; ++column) {
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cells[column]);
  }
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), maskCells[0]) << "from the last cell to the next address field";
  // Three steps cross the remaining mask cells and the fourth leaves for the button.
  for (int column = 0; column < 4; ++column) Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  Press(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), maskCells[3]);

  address->SetStringValue("192.168.10.1");
  cells[1]->setFocus();
  // Between the "1" and the "6" of "168": the first Left only reaches the start, and the second,
  // now at the edge, changes the cell.
  cells[1]->setCursorPosition(1);
  Press(Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), cells[1]) << "inside the text, the arrow moves the insertion point";
  Press(Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), cells[0]) << "at the start, to the cell on the left";
  EXPECT_EQ(cells[0]->selectedText(), "192");
  // The move has selected "192", so the event filter leaves this key to the line edit, although
  // there would be no cell on the left to go to either.
  Press(Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), cells[0]) << "a selection stays in its cell";
  // Drops any selection and stands at the end of "192". Left goes to 2, the first Right comes back
  // to 3, and only the second finds the cursor at the edge and moves on.
  cells[0]->setCursorPosition(3);
  Press(Qt::Key_Left);
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), cells[1]) << "at the end, to the cell on the right";
  cells[3]->setFocus();
  // The end of the one-digit "1", so the edge test holds and only the range check on the target
  // keeps the focus here.
  cells[3]->setCursorPosition(1);
  Press(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), cells[3]) << "nothing lies right of the last cell";
  cells[3]->selectAll();
  Type("7");
  EXPECT_EQ(address->StringValue(), "192.168.10.7");
  Shot(window_.get(), "address_fields.png");
}

TEST_F(Controls, ADisabledAddressFieldCannotBeEditedButIsStillReached) {
  auto* address = new OVIPTextFieldView;
  layout_->addWidget(address);
  address->SetAccessibleName("Subnet mask");
  ASSERT_NO_FATAL_FAILURE(Show());
  address->SetStringValue("255.255.255.0");
  address->SetEnabled(false);
  EXPECT_FALSE(address->IsEnabled());
  // A read-only line edit still accepts the focus, so the "9" does reach the cell and is refused
  // there.
  address->ContentMatrix()[3]->setFocus();
  address->ContentMatrix()[3]->selectAll();
  Type("9");
  EXPECT_EQ(address->StringValue(), "255.255.255.0");
  Shot(address, "address_field_disabled.png");
  address->SetEnabled(true);
  // The whole "0" is selected, so that the "9" replaces it instead of being added to it.
  address->ContentMatrix()[3]->selectAll();
  Type("9");
  EXPECT_EQ(address->StringValue(), "255.255.255.9");
  EXPECT_EQ(address->accessibleName(), "Subnet mask");
  for (int column = 0; column < 4; ++column)
    EXPECT_EQ(address->ContentMatrix()[column]->accessibleName(), QString("Subnet mask, part %1 of 4").arg(column + 1));
}

TEST_F(Controls, TheAddressFieldIsFilledWithThePalettesBaseSoItsTextStaysReadable) {
  auto* address = new OVIPTextFieldView;
  layout_->addWidget(address);
  QPalette dark = address->palette();
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  address->setPalette(dark);
  ASSERT_NO_FATAL_FAILURE(Show());
  address->SetStringValue("192.0.2.50");
  // Both states are painted, since paintEvent fills the enabled and the disabled field in separate
  // branches.
  for (const bool enabled : {true, false}) {
    address->SetEnabled(enabled);
    const QImage painted = address->grab().toImage();
    // Between the first two cells, clear of the dot drawn halfway.
    const QRect first = address->ContentMatrix()[0]->geometry();
    // The third pixel of the 21 between the cells; the dot is centred about ten pixels in.
    EXPECT_EQ(painted.pixelColor(first.right() + 3, first.center().y()), QColor(30, 30, 30)) << enabled;
  }
}

TEST(LimitRule, AdmitsByLengthAndCharacters) {
  struct Case {
    const char* name;
    int length, range;
    QString replacement;
    int max;
    std::optional<QString> allowed;
    bool admitted;
  };
  // Each row gives the arguments of AdmitsChange and the answer expected. The lengths work out as
  // 30 + 3 = 33, 32 - 5 + 5 = 32 and 31 + 1 = 32 against a limit of 32. An empty QString is a set
  // that holds no character, unlike nullopt, which is no set at all; an empty replacement has
  // nothing to look up and passes even so. The last row's single symbol lies outside the first
  // 65536 code points and takes two units, so 31 + 2 is too long.
  const Case cases[] = {
      {"a paste to 33 of 32", 30, 0, "abc", 32, std::nullopt, false},
      {"5 selected replaced by 5 at 32", 32, 5, "vwxyz", 32, std::nullopt, true},
      {"up to the limit", 31, 0, "a", 32, std::nullopt, true},
      {"no limit", 5000, 0, "more", 0, std::nullopt, true},
      {"an empty set refuses typing", 0, 0, "a", 0, QString(), false},
      {"an empty set still deletes", 4, 2, "", 0, QString(), true},
      {"outside the set", 0, 0, "12a", 0, "0123456789", false},
      {"inside the set", 0, 0, "127", 0, "0123456789", true},
      {"two UTF-16 units count as two", 31, 0, QString::fromUtf8("\xF0\x9F\x93\xB6"), 32, std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(netsetup::AdmitsChange(c.length, c.range, c.replacement, c.max, c.allowed), c.admitted) << c.name;
}

TEST_F(Controls, LimitedFieldsRefuseWhatWouldBreakTheirLimits) {
  auto* ssid = new OVLimitTextField;
  ssid->SetMaxLength(32);
  auto* key = new netsetup::OVLimitSecureTextField;
  key->SetMaxLength(8);
  layout_->addWidget(ssid);
  layout_->addWidget(key);
  ASSERT_NO_FATAL_FAILURE(Show());

  ssid->setFocus();
  // Twenty-six letters and six digits, exactly the limit.
  Type("abcdefghijklmnopqrstuvwxyz012345");
  EXPECT_EQ(ssid->text().size(), 32);
  Type("6");
  EXPECT_EQ(ssid->text().size(), 32) << "a 33rd character cannot be typed";
  QApplication::clipboard()->setText("XYZ");
  // Two units go and three come: 32 - 2 + 3 = 33, so nothing of the paste is kept and the selected
  // "ab" stays too.
  ssid->setSelection(0, 2);
  Press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ssid->text(), "abcdefghijklmnopqrstuvwxyz012345") << "a paste that would make 33 is refused whole";
  // Five for five keeps the length at 32, so a full field can still be changed by replacing.
  ssid->setSelection(0, 5);
  QApplication::clipboard()->setText("VWXYZ");
  Press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ssid->text(), "VWXYZfghijklmnopqrstuvwxyz012345");

  // An empty set, not a missing one: from here on no character can be added.
  ssid->SetInputCharacterSet(QString());
  ssid->setCursorPosition(32);
  Type("q");
  Press(Qt::Key_Backspace);
  EXPECT_EQ(ssid->text(), "VWXYZfghijklmnopqrstuvwxyz01234") << "with nothing allowed, deleting still works";

  key->setFocus();
  // Eleven keys, of which the last three come when the eight units are used up.
  Type("secret-pass");
  EXPECT_EQ(key->text(), "secret-p");
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  Shot(window_.get(), "limited_fields.png");
}

TEST_F(Controls, BackgroundPaintsItsColourThenItsPicture) {
  netsetup::OVBackgroundView view;
  view.resize(40, 20);
  EXPECT_FALSE(view.IsOpaque());
  view.SetColor(QColor(Qt::red));
  EXPECT_TRUE(view.IsOpaque());
  EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(Qt::red));

  // Two pixels, blue and fully clear, stretched over 40 by 20. The points sampled below, at x 5
  // and 35, lie well away from the middle, where smooth scaling blends the two.
  QImage half(2, 1, QImage::Format_ARGB32);
  half.setPixelColor(0, 0, QColor(0, 0, 255));
  half.setPixelColor(1, 0, QColor(0, 0, 0, 0));
  view.SetImage(half);
  const QImage painted = view.grab().toImage();
  EXPECT_EQ(painted.pixelColor(5, 10), QColor(0, 0, 255)) << "the picture is scaled over the whole view";
  EXPECT_EQ(painted.pixelColor(35, 10), QColor(Qt::red)) << "its clear part shows the colour beneath";
  // The picture is written only when the variable names a folder; the checks do not depend on it.
  if (const char* folder = std::getenv("NETSETUP_SHOTS")) painted.save(QString(folder) + "/background_view.png");
  // Both have to be cleared, since either one alone keeps IsOpaque true.
  view.SetColor(std::nullopt);
  view.SetImage({});
  EXPECT_FALSE(view.IsOpaque());
}

TEST_F(Controls, TheMovieAreaTakesNeitherClicksNorTheFocus) {
  auto* button = new QPushButton("Next");
  auto* movie = new netsetup::OVMovieView;
  movie->setMinimumSize(100, 60);
  layout_->addWidget(movie);
  layout_->addWidget(button);
  ASSERT_NO_FATAL_FAILURE(Show());
  // The focus is put elsewhere first, so that the click would show if it took it away.
  button->setFocus();
  QTest::mouseClick(movie, Qt::LeftButton);
  EXPECT_EQ(QApplication::focusWidget(), button);
  Press(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), movie);
  EXPECT_EQ(movie->focusPolicy(), Qt::NoFocus);
}

}  // namespace
