// The cells of the address list: the text 3 pixels in from the cell's left, and a selected row filled with the
// highlight while the list is active, or only outlined in it while the list is not.
#pragma once

#include <QStyledItemDelegate>

class AddressCellDelegate : public QStyledItemDelegate {
 public:
  // A name cell is edited in a field of at most `maxLength` characters; 0 for cells that are not edited.
  explicit AddressCellDelegate(QObject* parent, int maxLength = 0)
      : QStyledItemDelegate(parent), maxLength_(maxLength) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int maxLength_;
};
