#pragma once

#include <QWidget>
#include <memory>

#include "platform/ui/api/control.h"

namespace platform {

// Tab, or Shift+Tab for the other way, with neither Control nor Alt held.
inline bool IsFocusMove(const EventRecord& key) {
  return key.IsKeyPress() && key.Character() == kTabChar && !(key.modifiers & (kCommandKey | kOptionKey));
}

// What all controls have in common, and as it stands a user item. The widget belongs to the window, whose direct child
// it is however the control is embedded; so its geometry is in the dialog's coordinates.
class WidgetControl : public Control {
 public:
  WidgetControl(ControlKind kind, QWidget* widget) : kind_(kind), widget_(widget) {}
  virtual ~WidgetControl() = default;

  QWidget& Widget() const { return *widget_; }

  // Follows a mouse-down to its end; true when that is a hit. The dialog may be gone when it answers false.
  virtual bool Track(const EventRecord& mouseDown);
  // True when the control used the key.
  virtual bool TakeKey(const EventRecord& key);
  // Whether a key that was used counts as a hit, and did not just move the focus.
  virtual bool IsHitBy(const EventRecord& key) const { return key.Character() != kTabChar; }
  // A key that the dialog handles and reports itself, rather than its focused control: Tab and Shift+Tab, which move
  // the focus, unless a key filter of the control asked to see them.
  virtual bool LeavesToDialog(const EventRecord& key) const { return IsFocusMove(key); }

  ControlKind Kind() const override { return kind_; }
  std::int32_t Value() const override { return value_; }
  void SetValue(std::int32_t value) override;
  std::int32_t Minimum() const override { return minimum_; }
  std::int32_t Maximum() const override { return maximum_; }
  void SetRange(std::int32_t minimum, std::int32_t maximum) override;
  std::string Title() const override { return title_; }
  void SetTitle(std::string_view title) override;
  void SetFontStyle(const FontStyle& style) override;
  Rect Bounds() const override;
  void SetBounds(const Rect& bounds) override;
  std::optional<Rect> BestRect() const override;
  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  bool IsActive() const override;
  void SetActive(bool active) override;
  std::uint8_t Highlight() const override { return IsActive() ? highlight_ : kInactiveHighlight; }
  void SetHighlight(std::uint8_t highlight) override;
  ControlRef Container() const override { return container_; }
  std::vector<ControlRef> Embedded() const override { return {embedded_.begin(), embedded_.end()}; }
  OSErr Embed(Control& control) override;
  bool HasFocus() const override;
  void Focus() override { widget_->setFocus(); }
  void SetHelpTag(std::string_view text) override;

 protected:
  // Each brings the widget into line.
  virtual void ShowValue() {}
  virtual void ShowTitle() {}
  virtual void ShowPressed(bool) {}
  virtual void Align(Qt::Alignment) {}

  // For a value that the widget shows already.
  void NoteValue(std::int32_t value) { value_ = value; }

 private:
  void Raise();
  void ShowState();

  const ControlKind kind_;
  QWidget* const widget_;
  WidgetControl* container_ = nullptr;
  std::vector<WidgetControl*> embedded_;
  std::string title_;
  std::int32_t value_ = 0, minimum_ = 0, maximum_ = 1;
  std::uint8_t highlight_ = kNoHighlight;
  bool visible_ = true, active_ = true;
};

// A control whose widget is a W.
template <class W>
class ControlOf : public WidgetControl {
 public:
  ControlOf(ControlKind kind, QWidget& window) : WidgetControl(kind, new W(&window)) {}

 protected:
  W& View() const { return static_cast<W&>(Widget()); }
};

// A control that takes typing.
template <class W>
class FilteredControlOf : public ControlOf<W> {
 public:
  using ControlOf<W>::ControlOf;

  OSErr SetKeyFilter(KeyFilter filter, bool seesTab = false) override {
    // Text from an input method would get past the filter.
    this->Widget().setAttribute(Qt::WA_InputMethodEnabled, !filter);
    filter_ = std::move(filter);
    filterSeesTab_ = seesTab;
    return kNoErr;
  }

  bool LeavesToDialog(const EventRecord& key) const override {
    return IsFocusMove(key) && !(filter_ && filterSeesTab_);
  }

  bool TakeKey(const EventRecord& key) override {
    const KeyFilter filter = key.Character() == kTabChar && !filterSeesTab_ ? nullptr : filter_;
    if (filter && !filter(this, key.KeyCode(), key.Character(), key.modifiers)) return false;
    return WidgetControl::TakeKey(key);
  }

 private:
  KeyFilter filter_;
  bool filterSeesTab_ = false;
};

std::unique_ptr<WidgetControl> MakeControl(const ControlLayout& layout, QWidget& window);

}  // namespace platform
