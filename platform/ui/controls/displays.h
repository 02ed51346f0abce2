// The controls that only show something.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <algorithm>
#include <iterator>

#include "platform/ui/controls/widget_control.h"
#include "platform/ui/picture.h"
#include "platform/ui/qt_types.h"

namespace platform {

class GroupBoxControl final : public ControlOf<QGroupBox> {
 public:
  using ControlOf::ControlOf;

 private:
  void ShowTitle() override { View().setTitle(Caption(Title())); }
  void Align(Qt::Alignment alignment) override { View().setAlignment(alignment); }
};

class SeparatorControl final : public ControlOf<QFrame> {
 public:
  using ControlOf::ControlOf;

  // A sunken line needs two pixels of thickness, its dark and its light one; in one pixel Qt shows either, by where
  // the line lies. So a line one pixel thick is drawn plain, in the desktop's mid tone.
  void SetBounds(const Rect& bounds) override {
    ControlOf::SetBounds(bounds);
    const bool upright = View().height() > View().width();
    const bool thin = std::min(View().height(), View().width()) <= 1;
    View().setFrameStyle((thin ? QFrame::Plain : QFrame::Sunken) | (upright ? int{QFrame::VLine} : int{QFrame::HLine}));
    QPalette palette = View().parentWidget() ? View().parentWidget()->palette() : View().palette();
    palette.setColor(QPalette::WindowText, palette.color(thin ? QPalette::Mid : QPalette::WindowText));
    View().setPalette(palette);
  }
};

class ProgressControl final : public ControlOf<QProgressBar> {
 public:
  ProgressControl(ControlKind kind, QWidget& window) : ControlOf(kind, window) { View().setTextVisible(false); }

  std::optional<bool> IsIndeterminate() const override { return indeterminate_; }

  OSErr SetIndeterminate(bool indeterminate) override {
    indeterminate_ = indeterminate;
    ShowValue();
    return kNoErr;
  }

 private:
  // A range of 0 to 0 is Qt's way of saying indeterminate.
  void ShowValue() override {
    View().setRange(indeterminate_ ? 0 : Minimum(), indeterminate_ ? 0 : Maximum() + (Maximum() == 0));
    View().setValue(Value());
  }

  bool indeterminate_ = false;
};

// The owner draws a user item itself. One that the owner gives the keyboard becomes a Tab stop, and shows that it has
// the keyboard by a ring around it.
class UserItemView final : public QWidget {
 public:
  using QWidget::QWidget;

 private:
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
  }
  void focusInEvent(QFocusEvent* event) override {
    update();
    QWidget::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    update();
    QWidget::focusOutEvent(event);
  }
};

class UserItemControl final : public ControlOf<UserItemView> {
 public:
  using ControlOf::ControlOf;

  void Focus() override {
    View().setFocusPolicy(Qt::StrongFocus);
    View().setFocus(Qt::OtherFocusReason);
  }
};

// An icon or a picture.
class ImageControl final : public ControlOf<QLabel> {
 public:
  using ControlOf::ControlOf;

  void SetBounds(const Rect& bounds) override {
    ControlOf::SetBounds(bounds);
    ShowImage();
  }

  // In place of the one of its value, until the value is set again.
  OSErr SetPicture(const Picture* picture) override {
    if (Kind() != ControlKind::kPicture) return kDataNotSupported;
    picture_ = picture ? std::optional(*picture) : std::nullopt;
    ShowImage();
    return kNoErr;
  }

  OSErr SetIconTransform(std::int16_t transform) override {
    mode_ = transform & kSelectedTransform ? QIcon::Selected : transform != 0 ? QIcon::Disabled : QIcon::Normal;
    ShowImage();
    return kNoErr;
  }

  OSErr SetIconAlignment(std::int16_t alignment) override {
    static constexpr Qt::Alignment kVertical[] = {Qt::AlignVCenter, Qt::AlignVCenter, Qt::AlignTop, Qt::AlignBottom};
    static constexpr Qt::Alignment kHorizontal[] = {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight};
    fills_ = alignment == 0;
    View().setAlignment(kVertical[alignment & 3] | kHorizontal[(alignment >> 2) & 3]);
    ShowImage();
    return kNoErr;
  }

 private:
  static constexpr std::int16_t kSelectedTransform = 0x4000;
  static constexpr QStyle::StandardPixmap kSigns[] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxInformation,
                                                      QStyle::SP_MessageBoxWarning};

  bool IsSign() const { return Kind() == ControlKind::kIcon && Value() >= 0 && Value() < std::ssize(kSigns); }

  void ShowValue() override {
    const OSType type = Kind() == ControlKind::kIcon ? 'ICON' : 'PICT';
    picture_ = IsSign() ? std::nullopt : Picture::Load(Coordinate(Value()), type);
    ShowImage();
  }

  void ShowImage() {
    const qreal scale = View().devicePixelRatio();
    QIcon icon;
    QSize size = View().size();
    if (IsSign()) {
      icon = View().style()->standardIcon(kSigns[Value()]);
    } else if (picture_) {
      if (!fills_) size = ToQt(picture_->frame).size();
      icon = QPixmap::fromImage(RenderPicture(*picture_, size * scale));
    }
    View().setPixmap(icon.pixmap(size, scale, mode_));
  }

  std::optional<Picture> picture_;
  QIcon::Mode mode_ = QIcon::Normal;
  bool fills_ = true;
};

}  // namespace platform
