// An IPv4 address field of four number cells, 0 to 255 each. Tab and the arrow keys at a cell's edge move between
// the cells; the address reads left to right whatever the language.
#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "apps/netsetup/controls/limit_text_field.h"

namespace netsetup {

class OVIPTextFieldView : public QWidget {
 public:
  explicit OVIPTextFieldView(QWidget* parent = nullptr);

  QString StringValue() const;  // "192.168.0.1"
  // Four integers with "." between them, taken as they are read; a text without four changes nothing.
  void SetStringValue(const QString& text);

  bool IsEnabled() const { return enabled_; }
  // The cells stay focusable; disabled, they only cannot be edited.
  void SetEnabled(bool enabled);

  const std::array<OVLimitTextField*, 4>& ContentMatrix() const { return cells_; }

  // Tab from the last cell goes to `view`, or to the first cell of another address field.
  void SetNextKeyView(QWidget* view);

  // Names the field and each of its cells for assistive technology.
  void SetAccessibleName(const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<OVLimitTextField*, 4> cells_{};
  bool enabled_ = true;
};

}  // namespace netsetup
