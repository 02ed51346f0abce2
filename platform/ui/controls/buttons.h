/*
 * Wraps Qt's buttons as controls whose value and title belong to the control, while the Qt view
 * only shows them. A click by mouse or by space ends in the one handler that the base template
 * connects to the view; it settles the value and notes the click, which tracking then reports. The
 * push button adds a default state and a picture, the bevel button an icon loaded by id.
 */
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "platform/ui/controls/widget_control.h"
#include "platform/ui/picture.h"
#include "platform/ui/qt_types.h"

namespace platform {

template <class W>
class ButtonControl : public ControlOf<W> {
 public:
  ButtonControl(ControlKind kind, QWidget& window) : ControlOf<W>(kind, window) {
    // Otherwise Qt unchecks the other radio buttons of the same parent by itself, and their views
    // would part from their values.
    this->View().setAutoExclusive(false);
    QObject::connect(&this->View(), &W::clicked, [this, kind] {
      clicked_ = true;
      if (kind == ControlKind::kCheckBox || kind == ControlKind::kRadioButton) {
        // A radio button asks for 1 on any click, even when it is on already; a check box goes
        // from 0 to 1, and from any other value, such as 2, to 0.
        this->SetValue(kind == ControlKind::kRadioButton || this->Value() == 0);
      } else {
        ShowValue();  // A checkable view flips itself on a click; the value stays as the owner set it.
      }
    });
  }

  // Part of a check box's rectangle may lie beyond its title, where a click does nothing.
  bool Track(const EventRecord& mouseDown) override {
    if (action_) {
      // The action may destroy this control, so once the view is gone no member may be touched.
      const QPointer<W> alive(&this->View());
      action_(this, kButtonPart);
      if (!alive) return false;
    }
    clicked_ = false;
    return WidgetControl::Track(mouseDown) && clicked_;
  }

  OSErr SetActionProc(ActionProc action) override {
    action_ = std::move(action);
    return kNoErr;
  }

  bool TakeKey(const EventRecord& key) override {
    if (!IsHitBy(key)) return key.Character() == kTabChar && WidgetControl::TakeKey(key);
    // A disabled view ignores this, yet the key still counts as taken.
    this->View().click();
    return true;
  }

  bool IsHitBy(const EventRecord& key) const override { return key.what == kKeyDown && key.Character() == ' '; }
  // The space that presses the button is reported as its hit, which only the dialog can do.
  bool LeavesToDialog(const EventRecord& key) const override { return IsFocusMove(key) || IsHitBy(key); }

 private:
  void ShowValue() override { this->View().setChecked(this->Value() != 0); }
  void ShowTitle() override { this->View().setText(Caption(this->Title())); }
  void ShowPressed(bool pressed) override { this->View().setDown(pressed); }

  bool clicked_ = false;
  ActionProc action_;
};

class PushButtonControl final : public ButtonControl<QPushButton> {
 public:
  using ButtonControl::ButtonControl;

  std::optional<bool> IsDefault() const override { return View().isDefault(); }

  OSErr SetDefault(bool isDefault) override {
    if (isDefault) {
      for (QPushButton* other : View().window()->findChildren<QPushButton*>()) other->setDefault(false);
    }
    View().setDefault(isDefault);
    return kNoErr;
  }

  OSErr SetPicture(const Picture* picture) override {
    if (!picture) {
      View().setIcon({});
      frame_.reset();
      View().setText(Caption(Title()));
      return kNoErr;
    }
    // Rendered before anything changes, so a picture that fails leaves the old icon, title and
    // frame in place.
    const QImage image = RenderPicture(*picture, QSize());
    if (image.isNull()) return kDataNotSupported;
    View().setIcon(QPixmap::fromImage(image));
    View().setIconSize(image.size());
    View().setText({});
    frame_ = picture->frame;
    return kNoErr;
  }

  std::optional<Rect> PictureFrame() const override { return frame_; }

 private:
  void ShowTitle() override {
    // While a picture shows, the title stays off the view; SetPicture with null puts the current
    // one back.
    if (!frame_) View().setText(Caption(Title()));
  }

  std::optional<Rect> frame_;
};

class BevelButtonControl final : public ButtonControl<QToolButton> {
 public:
  BevelButtonControl(ControlKind kind, QWidget& window) : ButtonControl(kind, window) {
    // Qt ignores setChecked on a view that is not checkable, so without this a value other than 0
    // would not show.
    View().setCheckable(true);
    View().setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }

  std::optional<std::int16_t> IconId() const override { return iconId_; }

  OSErr SetIconId(std::int16_t id) override {
    if (id == 0) {
      View().setIcon({});
      iconId_ = 0;
      return kNoErr;
    }
    // Both failures below return before the view or iconId_ changes, so the old icon stays.
    const std::optional<Picture> icon = Picture::Load(id, 'ICON');
    if (!icon) return kResourceNotFound;
    const QImage image = RenderPicture(*icon, QSize());
    if (image.isNull()) return kDataNotSupported;
    View().setIcon(QPixmap::fromImage(image));
    View().setIconSize(image.size());
    iconId_ = id;
    return kNoErr;
  }

 private:
  std::int16_t iconId_ = 0;
};

}  // namespace platform
