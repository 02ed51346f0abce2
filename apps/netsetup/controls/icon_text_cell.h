// A picture with a text beside it, drawn as a button is, that answers no click: a press inside it only draws it again
// and brings it into view, and it is never pressed. It takes no focus; a screen reader says its text.
#pragma once

#include <QAbstractButton>

namespace netsetup {

class OVIconTextCell : public QAbstractButton {
 public:
  explicit OVIconTextCell(QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool hitButton(const QPoint& position) const override;
};

}  // namespace netsetup
