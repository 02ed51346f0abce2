#include "apps/scanstation/dialogs/controls.h"

#include <string>

#include "apps/scanstation/dialogs/windows.h"
#include "platform/core/api/pascal_string.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/event_queue.h"
#include "scan/shared/api/prefs_base.h"

using namespace platform;

namespace {

OSErr CopyOut(const std::optional<std::string>& text, unsigned char* out) {
  if (!text) return kDataNotSupported;
  CopyToPascal(*text, out);
  return kNoErr;
}

ControlRef ItemControl(DialogRef dialog, std::int16_t item) { return dialog ? dialog->Item(item) : nullptr; }

Str255 ListString(std::int16_t listID, std::int16_t index) {
  Str255 text{};
  GetIndStringSafely(text.data(), listID, index);
  return text;
}

}  // namespace

OSErr GetEditTextText(ControlRef control, unsigned char* out) {
  if (!control || !out) return kBadParameter;
  return CopyOut(control->Text(), out);
}

OSErr SetEditTextText(ControlRef control, const unsigned char* text, bool draw) {
  if (!control || !text) return kBadParameter;
  (void)draw;  // The widget repaints itself whenever its text changes.
  return control->SetText(PascalView(text));
}

OSErr SetEditTextKeyFilter(ControlRef control, ControlKeyFilter filter) {
  if (!control || !filter) return kBadParameter;
  return control->SetKeyFilter(std::move(filter));
}

OSErr SetEditTextSelection(ControlRef control, std::int16_t start, std::int16_t end) {
  if (!control) return kBadParameter;
  return control->SetSelection({start, end});
}

OSErr GetEditTextSelection(ControlRef control, std::int16_t* start, std::int16_t* end) {
  if (!control || !start || !end) return kBadParameter;
  const auto selection = control->Selection();
  if (!selection) return kDataNotSupported;
  *start = selection->start;
  *end = selection->end;
  return kNoErr;
}

OSErr GetEditTextPasswordText(ControlRef control, unsigned char* out) {
  if (!control || !out) return kBadParameter;
  return CopyOut(control->Password(), out);
}

OSErr GetStaticTextText(ControlRef control, unsigned char* out) { return GetEditTextText(control, out); }

OSErr SetStaticTextText(ControlRef control, const unsigned char* text, bool zud, std::int16_t just,
                        const RGBColor* color) {
  if (!control || !text) return kBadParameter;
  MySetControlFontStyle(control, just, color);
  if (zud) {
    control->SetVisible(false);
    Rect bounds = control->Bounds();
    Port* port = Port::Current();
    const int width = port ? port->StringWidth(PascalView(text)) : 0;
    if (width > bounds.right - bounds.left) {
      if (just == 0) {
        bounds.right = static_cast<std::int16_t>(bounds.left + width + 4);
      } else if (just == -1) {
        bounds.left = static_cast<std::int16_t>(bounds.right - width - 4);
      } else {
        bounds.left = static_cast<std::int16_t>((bounds.left + bounds.right - width) / 2);
        bounds.right = static_cast<std::int16_t>(bounds.left + width + 4);
      }
      control->SetBounds(bounds);
    }
  }
  const OSErr error = control->SetText(PascalView(text));
  if (zud) control->SetVisible(true);
  return error;
}

OSErr GetStaticTextTextHeight(ControlRef control, std::int16_t* height) {
  if (!control || !height) return kBadParameter;
  const auto value = control->TextHeight();
  if (!value) return kDataNotSupported;
  *height = *value;
  return kNoErr;
}

OSErr SetProgressIndicatorState(ControlRef control, bool determinate) {
  if (!control) return kBadParameter;
  return control->SetIndeterminate(!determinate);
}

OSErr GetProgressIndicatorState(ControlRef control, bool* determinate) {
  if (!control || !determinate) return kBadParameter;
  const auto indeterminate = control->IsIndeterminate();
  if (!indeterminate) return kDataNotSupported;
  *determinate = !*indeterminate;
  return kNoErr;
}

OSErr SetPushButtonDefaultState(ControlRef control, bool isDefault) {
  if (!control) return kBadParameter;
  return control->SetDefault(isDefault);
}

OSErr GetPushButtonDefaultState(ControlRef control, bool* isDefault) {
  if (!control || !isDefault) return kBadParameter;
  const auto value = control->IsDefault();
  if (!value) return kDataNotSupported;
  *isDefault = *value;
  return kNoErr;
}

OSErr GetListBoxListHandle(ControlRef control, ListHandle* out) {
  if (!control || !out) return kBadParameter;
  const ListHandle list = control->GetList();
  if (!list) return kDataNotSupported;
  *out = list;
  return kNoErr;
}

OSErr SetListBoxKeyFilter(ControlRef control, ControlKeyFilter filter) {
  return SetEditTextKeyFilter(control, std::move(filter));
}

OSErr SetIconControlTransform(ControlRef control, std::int16_t transform) {
  if (!control) return kBadParameter;
  return control->SetIconTransform(transform);
}

OSErr SetIconControlAlignment(ControlRef control, std::int16_t alignment) {
  if (!control) return kBadParameter;
  return control->SetIconAlignment(alignment);
}

OSErr SetClockDateTime(ControlRef control, const LongDateRec* date) {
  if (!control || !date) return kBadParameter;
  return control->SetDate(*date);
}

OSErr GetClockDateTime(ControlRef control, LongDateRec* date) {
  if (!control || !date) return kBadParameter;
  const auto value = control->Date();
  if (!value) return kDataNotSupported;
  *date = *value;
  return kNoErr;
}

OSErr MySetControlFontStyle(ControlRef control, std::int16_t just, const RGBColor* color) {
  if (!control) return kBadParameter;
  std::int16_t fontID = 0, fontSize = 0;
  GetDailogFontID(kDialogFontResID, &fontID, &fontSize);
  FontStyle style{.font = Font{.id = fontID, .size = fontSize}, .justification = static_cast<Justification>(just)};
  if (color) style.color = *color;
  control->SetFontStyle(style);
  return kNoErr;
}

void SetControlActivate(DialogRef dialog, std::int16_t item, bool active) {
  if (const ControlRef control = ItemControl(dialog, item)) control->SetActive(active);
}

OSErr mySetStaticText(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool active,
                      std::int16_t just, bool zud, const RGBColor* color) {
  const Str255 text = ListString(listID, index);
  return mySetStaticTextWithString(dialog, item, text.data(), active, just, zud, color);
}

OSErr mySetStaticTextWithString(DialogRef dialog, std::int16_t item, const unsigned char* text, bool active,
                                std::int16_t just, bool zud, const RGBColor* color) {
  SetStaticTextText(ItemControl(dialog, item), text, zud, just, color);
  SetControlActivate(dialog, item, active);
  return kNoErr;
}

OSErr mySetControlTile(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool active,
                       bool zud) {
  const ControlRef control = ItemControl(dialog, item);
  if (!control) return kNoErr;
  control->SetVisible(false);
  const Str255 title = ListString(listID, index);
  MySetControlFontStyle(control, static_cast<std::int16_t>(Justification::kLeft), nullptr);
  control->SetTitle(title.View());
  if (zud) {
    if (const auto best = control->BestRect()) control->SetBounds(*best);
  }
  control->SetActive(active);
  control->SetVisible(true);
  return kNoErr;
}

OSErr mySetControlTileWithString(DialogRef dialog, std::int16_t item, const unsigned char* title, bool active,
                                 bool zud) {
  const ControlRef control = ItemControl(dialog, item);
  if (!control || !title) return kNoErr;
  MySetControlFontStyle(control, static_cast<std::int16_t>(Justification::kLeft), nullptr);
  control->SetTitle(PascalView(title));
  if (zud) {
    control->SetVisible(false);
    if (const auto best = control->BestRect()) control->SetBounds(*best);
    control->SetVisible(true);
  }
  control->SetActive(active);
  return kNoErr;
}

OSErr DrawLeftJustifiedText(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool active,
                            bool) {
  return mySetStaticText(dialog, item, listID, index, active, 0, true, nullptr);
}

OSErr SetCheckBoxGroupTitle(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool,
                            std::int16_t just) {
  const ControlRef group = ItemControl(dialog, item);
  if (!group) return kNoErr;
  const Str255 title = ListString(listID, index);
  if (const auto inside = group->Embedded(); !inside.empty()) {
    MySetControlFontStyle(group, just, nullptr);
    inside.front()->SetTitle(title.View());
  }
  MySetControlFontStyle(group, just, nullptr);
  group->SetTitle(title.View());
  return kNoErr;
}

void SetPopMenuHandle(DialogRef dialog, std::int16_t item, const MenuLayout& menu) {
  const ControlRef control = ItemControl(dialog, item);
  if (!control) return;
  MySetControlFontStyle(control, static_cast<std::int16_t>(Justification::kLeft), nullptr);
  control->SetMenu(menu);
  control->SetRange(1, static_cast<std::int32_t>(menu.items.size()));
}

void SetTabNumber(DialogRef dialog, std::int16_t item, std::uint8_t tab) {
  if (const ControlRef control = ItemControl(dialog, item)) control->SetValue(tab);
}

void MyActivateDialog(DialogRef dialog, std::int16_t item, bool active) {
  if (const ControlRef control = ItemControl(dialog, item)) {
    control->SetHighlight(active ? Control::kNoHighlight : Control::kInactiveHighlight);
  }
}

bool WhileButtonStillDown(DialogRef dialog, std::int16_t item) {
  const ControlRef control = ItemControl(dialog, item);
  bool inside = true;
  while (control && IsMouseDown()) {
    const Point at = dialog->GetPort().GlobalToLocal(MouseLocation());
    const Rect r = control->Bounds();
    inside = at.v >= r.top && at.v < r.bottom && at.h >= r.left && at.h < r.right;
    NextEvent(0, std::chrono::milliseconds(10));  // Lets the window system tell of the button.
  }
  return inside;
}

void SetMenuState(DialogRef dialog, std::int16_t item, std::int16_t value, bool active) {
  if (const ControlRef control = ItemControl(dialog, item)) {
    control->SetValue(value);
    control->SetActive(active);
  }
}

void ActivateControlLoop(DialogRef dialog, std::int16_t first, std::int16_t last, bool active) {
  for (std::int16_t item = first; item <= last && item >= first; ++item) SetControlActivate(dialog, item, active);
}

void PushRadioButton(DialogRef dialog, std::int16_t chosen, std::int16_t first, std::int16_t last) {
  for (std::int16_t item = first; item <= last && item >= first; ++item) {
    if (const ControlRef control = ItemControl(dialog, item)) control->SetValue(item == chosen ? 1 : 0);
  }
}

bool IsRectInBounds(const Rect* r, const Rect* bounds) {
  return r && bounds && r->top >= bounds->top && r->left >= bounds->left && r->bottom <= bounds->bottom &&
         r->right <= bounds->right;
}

void ShowDialogItemLoop(DialogRef dialog, std::int16_t first, std::int16_t last, const Rect* bounds) {
  for (std::int16_t item = first; item <= last && item >= first; ++item) {
    const ControlRef control = ItemControl(dialog, item);
    if (!control) continue;
    const Rect rect = control->Bounds();
    control->SetVisible(!bounds || IsRectInBounds(&rect, bounds));
  }
}

void HideDialogItemLoop(DialogRef dialog, std::int16_t first, std::int16_t last) {
  for (std::int16_t item = first; item <= last && item >= first; ++item) {
    if (const ControlRef control = ItemControl(dialog, item)) control->SetVisible(false);
  }
}

void MoveDialogItems(DialogRef dialog, std::int16_t first, std::int16_t last, const Rect* bounds, std::int16_t dh,
                     std::int16_t dv) {
  if (!dialog) return;
  for (std::int16_t item = first; item <= last && item >= first; ++item) {
    const ControlRef control = dialog->Item(item);
    if (!control || control->Container() != &dialog->Root()) continue;
    Rect rect = control->Bounds();
    const bool wasInside = IsRectInBounds(&rect, bounds);
    rect = {static_cast<std::int16_t>(rect.top + dv), static_cast<std::int16_t>(rect.left + dh),
            static_cast<std::int16_t>(rect.bottom + dv), static_cast<std::int16_t>(rect.right + dh)};
    control->SetBounds(rect);
    const bool inside = IsRectInBounds(&rect, bounds);
    if (!inside) {
      control->SetVisible(false);
    } else if (!wasInside) {
      control->SetVisible(true);
    }
  }
}

void InstallDefaultButton(DialogRef dialog, std::int16_t item) {
  if (const ControlRef control = ItemControl(dialog, item)) control->SetDefault(true);
}

void SimulateClickOnButton(DialogRef dialog, std::int16_t item, const EventRecord*) {
  if (!dialog) return;
  const std::uint8_t type = dialog->TypeOfItem(item) & ~kItemDisabledFlag;
  if (type == kButtonItemType || type == kControlItemType) dialog->FlashItem(item);
}

OSErr AppendTabItemToDialog(DialogRef dialog, std::int16_t ditlID) {
  if (!dialog) return kBadParameter;
  return dialog->AppendItems(ditlID);
}
