/*
 * Builds an address out of four line edits laid at fixed places, and paints the shared frame and
 * the dots around them. Text set from outside is parsed whole before a cell changes, while typed
 * text is checked key by key by each cell's own limits. The cells report their keys to the field
 * through an event filter, which turns an arrow at a cell's edge into a move of the focus.
 */
#include "apps/netsetup/controls/ip_text_field_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <climits>
#include <optional>

namespace netsetup {
namespace {

constexpr int kCells = 4;
constexpr int kCellSpacing = 21;  // room for the dot between two cells
constexpr int kInsetX = 2;
constexpr int kInsetY = 3;
constexpr int kMaxDigits = 3;
constexpr int kMaxValue = 255;

// One integer at `at` of the text, with an optional sign; null when there are no digits.
std::optional<int> ReadInteger(const QString& text, qsizetype& at) {
  while (at < text.size() && text[at].isSpace()) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const qsizetype start = at;
  long long value = 0;
  // Held at INT_MAX after each digit, so a long run of digits can overflow neither the sum nor the
  // cast to int below, whichever the sign.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = std::min<long long>(value * 10 + (text[at].unicode() - '0'), INT_MAX);
  // A sign or spaces alone are no number; `at` may have moved past them by then, so a caller has
  // to stop here.
  if (at == start) return std::nullopt;
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

OVIPTextFieldView::OVIPTextFieldView(QWidget* parent) : QWidget(parent) {
  // Set explicitly, so that a right-to-left parent does not hand its direction down.
  setLayoutDirection(Qt::LeftToRight);
  // Only measured for its font and height, never shown.
  OVLimitTextField prototype;
  const QFontMetrics metrics(prototype.font());
  const QSize cell(metrics.horizontalAdvance("0123456"), prototype.sizeHint().height());
  for (int column = 0; column < kCells; ++column) {
    auto* field = new OVLimitTextField(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->SetMaxLength(kMaxDigits);
    field->SetInputCharacterSet(QStringLiteral("0123456789"));
    // Sees the text as it would be after the edit: with "30" in the cell a further "0" would make
    // 300 and is refused, so "30" stays.
    field->SetTextTest([](const QString& text) { return text.isEmpty() || text.toInt() <= kMaxValue; });
    field->setText("0");
    field->setGeometry(kInsetX + column * (cell.width() + kCellSpacing), kInsetY, cell.width(), cell.height());
    field->installEventFilter(this);
    cells_[column] = field;
  }
  for (int column = 0; column + 1 < kCells; ++column) setTabOrder(cells_[column], cells_[column + 1]);
  // With cells 50 wide they start at 2, 73, 144 and 215; the last ends at 265, and the inset makes
  // the width 200 + 63 + 4 = 267.
  setFixedSize(kCells * cell.width() + (kCells - 1) * kCellSpacing + 2 * kInsetX, cell.height() + 2 * kInsetY);
  setFocusProxy(cells_[0]);
  SetAccessibleName(tr("IP address"));
  SetStringValue("0.0.0.0");
}

QString OVIPTextFieldView::StringValue() const {
  return QString::asprintf("%d.%d.%d.%d", cells_[0]->text().toInt(), cells_[1]->text().toInt(),
                           cells_[2]->text().toInt(), cells_[3]->text().toInt());
}

void OVIPTextFieldView::SetStringValue(const QString& text) {
  // Collected here first, so that a text that fails at its third or fourth number leaves all cells
  // as they were.
  std::array<int, kCells> values{};
  qsizetype at = 0;
  for (int column = 0; column < kCells; ++column) {
    if (column > 0) {
      if (at >= text.size() || text[at] != '.') return;
      ++at;
    }
    const std::optional<int> value = ReadInteger(text, at);
    if (!value) return;
    values[column] = *value;
  }
  for (int column = 0; column < kCells; ++column) cells_[column]->setText(QString::number(values[column]));
}

void OVIPTextFieldView::SetEnabled(bool enabled) {
  enabled_ = enabled;
  for (OVLimitTextField* cell : cells_) {
    cell->setReadOnly(!enabled);
    QPalette palette = cell->palette();
    palette.setColor(QPalette::Text, palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    cell->setPalette(palette);
  }
  update();
}

void OVIPTextFieldView::SetNextKeyView(QWidget* view) {
  if (auto* address = dynamic_cast<OVIPTextFieldView*>(view)) view = address->cells_[0];
  // Qt links the tab order only between widgets of one window, so call this once both are in
  // theirs.
  setTabOrder(cells_[kCells - 1], view);
}

void OVIPTextFieldView::SetAccessibleName(const QString& name) {
  setAccessibleName(name);
  for (int column = 0; column < kCells; ++column)
    cells_[column]->setAccessibleName(tr("%1, part %2 of %3").arg(name).arg(column + 1).arg(kCells));
}

// Left at the very start of a cell, or right at its very end, with nothing selected, goes to the next cell over.
bool OVIPTextFieldView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  for (int column = 0; column < kCells; ++column) {
    OVLimitTextField* cell = cells_[column];
    // A selection or a modifier leaves the key to the line edit, which then drops or extends the
    // selection as usual.
    if (cell != watched || cell->hasSelectedText() || key->modifiers() != Qt::NoModifier) continue;
    int target = -1;
    if (key->key() == Qt::Key_Left && cell->cursorPosition() == 0) target = column - 1;
    if (key->key() == Qt::Key_Right && cell->cursorPosition() == cell->text().size()) target = column + 1;
    // Also covers the outer edges: Left in the first cell gives -1 and Right in the last gives 4,
    // and the key goes on to the cell.
    if (target < 0 || target >= kCells) return false;
    cells_[target]->setFocus(Qt::OtherFocusReason);
    // The whole number is selected, so that typing replaces it.
    cells_[target]->selectAll();
    return true;
  }
  return false;
}

void OVIPTextFieldView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (enabled_) {
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.rect = rect();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    // After the frame and two pixels inside it, so that the frame's edge stays visible.
    painter.fillRect(rect().adjusted(2, 2, -2, -2), palette().color(QPalette::Active, QPalette::Base));
  } else {
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Base));
  }
  // The dots between the cells.
  painter.setPen(palette().color(enabled_ ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  for (int column = 0; column + 1 < kCells; ++column) {
    const QRect cell = cells_[column]->geometry();
    // QRect::right() is the last column inside the cell, hence the 1: a cell from 2 to 51 has its
    // dot centred in 52 to 72, and the next cell starts at 73.
    painter.drawText(QRect(cell.right() + 1, cell.top(), kCellSpacing, cell.height()), Qt::AlignCenter, ".");
  }
}

}  // namespace netsetup
