/*
 * Turns a control's layout into a live control: one function picks the class for the kind, another
 * fills it from the layout in a fixed order, since range, menu and value build on each other.
 * Depending on the kind, the layout's resource id names a menu, a list of tab titles, an image or
 * an icon.
 */
#include "platform/core/api/resources.h"
#include "platform/ui/controls/buttons.h"
#include "platform/ui/controls/choices.h"
#include "platform/ui/controls/displays.h"
#include "platform/ui/controls/texts.h"

namespace platform {
namespace {

WidgetControl* NewControl(ControlKind kind, QWidget& window) {
  switch (kind) {
    case ControlKind::kButton: return new PushButtonControl(kind, window);
    case ControlKind::kCheckBox: return new ButtonControl<QCheckBox>(kind, window);
    case ControlKind::kRadioButton: return new ButtonControl<QRadioButton>(kind, window);
    case ControlKind::kStaticText: return new StaticTextControl(kind, window);
    case ControlKind::kEditText:
    case ControlKind::kPasswordText: return new EditTextControl(kind, window);
    case ControlKind::kPopUp: return new PopUpControl(kind, window);
    case ControlKind::kTabs: return new TabsControl(kind, window);
    case ControlKind::kGroupBox: return new GroupBoxControl(kind, window);
    case ControlKind::kProgressBar: return new ProgressControl(kind, window);
    case ControlKind::kSlider: return new SliderControl<QSlider, Qt::Horizontal>(kind, window);
    case ControlKind::kScrollBar: return new SliderControl<QScrollBar, Qt::Vertical>(kind, window);
    case ControlKind::kSeparator: return new SeparatorControl(kind, window);
    case ControlKind::kIcon:
    case ControlKind::kPicture: return new ImageControl(kind, window);
    case ControlKind::kClock: return new ClockControl(kind, window);
    case ControlKind::kList: return new ListControl(kind, window);
    case ControlKind::kBevelButton: return new BevelButtonControl(kind, window);
    case ControlKind::kUserItem: return new UserItemControl(kind, window);
  }
  // A kind without a case above gets a bare widget, so the caller need not check for null.
  return new ControlOf<QWidget>(kind, window);
}

// The strings become tab titles in the list's order; with three of them, SetMenu gives the control
// the range 1 to 3.
MenuLayout MenuOfStrings(std::int16_t listId) {
  MenuLayout menu;
  for (const std::string& title : *GetStringList(listId)) menu.items.push_back({.text = title});
  return menu;
}

}  // namespace

std::unique_ptr<WidgetControl> MakeControl(const ControlLayout& layout, QWidget& window) {
  std::unique_ptr<WidgetControl> control(NewControl(layout.kind, window));
  const bool isImage = layout.kind == ControlKind::kIcon || layout.kind == ControlKind::kPicture;
  control->reference = layout.reference;
  control->SetBounds(layout.bounds);
  control->SetTitle(layout.title);
  // The value of an icon or picture is its resource id, so the range spans the signed 16-bit ids
  // instead of the layout's limits.
  control->SetRange(isImage ? INT16_MIN : layout.minimum, isImage ? INT16_MAX : layout.maximum);
  // A menu that is missing is left for the owner to set.
  if (layout.kind == ControlKind::kPopUp) control->SetMenu(*GetMenuLayout(layout.resourceId));
  // Must follow SetRange, whose limits SetMenu replaces with 1 to the number of items, and precede
  // SetValue, so that the value meets the final range.
  if (layout.kind == ControlKind::kTabs) control->SetMenu(MenuOfStrings(layout.resourceId));
  control->SetValue(isImage ? layout.resourceId : layout.value);
  // The result is dropped: a bevel button whose icon cannot be loaded is still made, without an
  // icon.
  if (layout.kind == ControlKind::kBevelButton) control->SetIconId(layout.resourceId);
  control->SetVisible(layout.visible);
  return control;
}

}  // namespace platform
