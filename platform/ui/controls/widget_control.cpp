/*
 * Keeps the state that controls share in members and pushes it to the widget, partly through the
 * Show hooks. Containers exist only as container_ and embedded_ links, since the widgets are
 * siblings in the window. Moving, raising, hiding and disabling are therefore handed down to
 * embedded controls by recursion.
 */
#include "platform/ui/controls/widget_control.h"

#include "platform/ui/event_pump.h"
#include "platform/ui/qt_types.h"

namespace platform {

bool WidgetControl::Track(const EventRecord& mouseDown) {
  if (widget_->focusPolicy() & Qt::ClickFocus) widget_->setFocus(Qt::MouseFocusReason);
  QWidget* part = widget_->childAt(widget_->mapFromGlobal(ToQt(mouseDown.where)));
  const auto release = TrackMouse(part ? *part : *widget_, mouseDown);
  // Without a release the widget must not be touched, as the dialog may be gone; a release outside
  // it is no hit.
  return release && widget_->rect().contains(widget_->mapFromGlobal(ToQt(*release)));
}

// The key goes to the window's focus widget, which may be a part inside this one; there must be
// one.
bool WidgetControl::TakeKey(const EventRecord& key) { return ReplayKey(*widget_->window()->focusWidget(), key); }

void WidgetControl::SetValue(std::int32_t value) {
  value_ = std::clamp(value, minimum_, maximum_);
  ShowValue();
}

void WidgetControl::SetRange(std::int32_t minimum, std::int32_t maximum) {
  minimum_ = minimum;
  // A reversed range shrinks to its minimum: 10 to 3 becomes 10 to 10. std::clamp in SetValue
  // needs this order.
  maximum_ = std::max(minimum, maximum);
  SetValue(value_);
}

void WidgetControl::SetTitle(std::string_view title) {
  title_ = title;
  ShowTitle();
}

void WidgetControl::SetHelpTag(std::string_view text) {
  widget_->setToolTip(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void WidgetControl::SetFontStyle(const FontStyle& style) {
  if (style.font) widget_->setFont(ToQt(*style.font));
  if (style.justification) {
    Align(style.justification == Justification::kCenter  ? Qt::AlignHCenter
          : style.justification == Justification::kRight ? Qt::AlignRight
                                                         : Qt::AlignLeft);
  }
  if (!style.color) return;
  QPalette palette = widget_->palette();
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    // The disabled group keeps its own colours, so an inactive control still looks inactive.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) palette.setColor(group, role, ToQt(*style.color));
  }
  widget_->setPalette(palette);
}

Rect WidgetControl::Bounds() const { return FromQt(widget_->geometry()); }

void WidgetControl::SetBounds(const Rect& bounds) {
  // Taken before the widget moves: from (10, 10) to (30, 15) the shift is (20, 5), and an embedded
  // control at (12, 40) goes to (32, 45).
  const QPoint shift = ToQt(bounds).topLeft() - widget_->pos();
  widget_->setGeometry(ToQt(bounds));
  for (WidgetControl* control : embedded_) control->SetBounds(FromQt(control->widget_->geometry().translated(shift)));
}

std::optional<Rect> WidgetControl::BestRect() const {
  const QSize size = widget_->sizeHint();
  return size.isValid() ? std::optional(FromQt(QRect(widget_->pos(), size))) : std::nullopt;
}

bool WidgetControl::IsVisible() const { return visible_ && (!container_ || container_->IsVisible()); }

void WidgetControl::SetVisible(bool visible) {
  visible_ = visible;
  ShowState();
}

bool WidgetControl::IsActive() const { return active_ && (!container_ || container_->IsActive()); }

void WidgetControl::SetActive(bool active) {
  active_ = active;
  ShowState();
}

void WidgetControl::SetHighlight(std::uint8_t highlight) {
  SetActive(highlight != kInactiveHighlight);
  // Inactive drops the pressed part, so a later SetActive(true) does not bring it back.
  highlight_ = active_ ? highlight : kNoHighlight;
  ShowPressed(highlight_ != kNoHighlight);
}

OSErr WidgetControl::Embed(Control& control) {
  auto& inner = static_cast<WidgetControl&>(control);
  if (inner.widget_->window() != widget_->window()) return kBadParameter;
  // Embedding a control in itself or in something it contains would close a ring, and the
  // recursions would never end.
  for (const WidgetControl* outer = this; outer; outer = outer->container_) {
    if (outer == &inner) return kBadParameter;
  }
  if (inner.container_) std::erase(inner.container_->embedded_, &inner);
  inner.container_ = this;
  embedded_.push_back(&inner);
  // The container's widget is a sibling that could cover the newcomer, so that one is raised with
  // all it holds.
  inner.Raise();
  inner.ShowState();
  return kNoErr;
}

bool WidgetControl::HasFocus() const {
  const QWidget* focus = widget_->window()->focusWidget();
  return focus && (focus == widget_ || widget_->isAncestorOf(focus));
}

void WidgetControl::Raise() {
  widget_->raise();
  for (WidgetControl* control : embedded_) control->Raise();
}

void WidgetControl::ShowState() {
  // The control's own flags stay as set, so contents hidden with their container come back as they
  // were.
  widget_->setVisible(IsVisible());
  widget_->setEnabled(IsActive());
  for (WidgetControl* control : embedded_) control->ShowState();
}

}  // namespace platform
