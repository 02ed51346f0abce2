/*
 * Draws the cell entirely by itself, without the base class's painting, and takes the base class's
 * editor, to which it adds a length limit.
 */
#include "apps/scanprefs/windows/address_cells.h"

#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kTextInset = 3;

}  // namespace

void AddressCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect cell = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const bool active = option.state & QStyle::State_Active;
  const QPalette& palette = option.palette;
  painter->save();
  painter->fillRect(cell, selected && active ? palette.highlight() : palette.base());
  painter->setFont(option.font);
  painter->setPen(selected && active ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
  const QRect textBox = cell.adjusted(kTextInset, 0, 0, 0);
  const QString text = index.data(Qt::DisplayRole).toString();
  painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, textBox.width()));
  // An inactive list keeps only a one-pixel frame of its selection.
  if (selected && !active) {
    painter->setPen(palette.color(QPalette::Highlight));
    painter->setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's width and height, so
    // a cell of 100 by 20 is passed as 99 by 19 to keep the frame inside it.
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

QWidget* AddressCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // The cast gives null for an editor that is not a line edit; that one, or a limit of 0, leaves
  // the editor as it came.
  if (auto* field = qobject_cast<QLineEdit*>(editor); field && maxLength_ > 0) field->setMaxLength(maxLength_);
  return editor;
}
