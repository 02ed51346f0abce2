#include "apps/scanstation/dialogs/user_text.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "apps/scanstation/dialogs/controls.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/pascal_string.h"
#include "platform/ui/api/desktop.h"

using namespace platform;

namespace {

struct Limits {
  std::int32_t length;  // After the key has replaced the selection.
  std::int32_t maximum;
  std::uint32_t kind;
  std::int16_t selectionStart;
};

Limits LimitsOf(ControlRef control) {
  const std::int32_t length = static_cast<std::int32_t>(control->Text().value_or("").size());
  const TextSelection selection = control->Selection().value_or(TextSelection{});
  const auto reference = static_cast<std::uint32_t>(control->reference);
  return {length - (selection.end - selection.start) + 1, static_cast<std::int32_t>(reference >> 16),
          reference & 0xFFFF, selection.start};
}

bool IsEditingKey(std::uint8_t character) {
  return character == kBackspaceChar || (character >= kLeftArrowChar && character <= kDownArrowChar);
}

ControlRef ControlOf(const UserTextItemRecord* item) {
  return item && item->dialog ? item->dialog->Item(item->item) : nullptr;
}

}  // namespace

bool TextKeyFilter(ControlRef control, std::uint8_t, std::uint8_t character, std::uint16_t) {
  if (!control) return true;
  const Limits limits = LimitsOf(control);
  return limits.length <= limits.maximum || IsEditingKey(character);
}

bool NumericKeyFilter(ControlRef control, std::uint8_t, std::uint8_t character, std::uint16_t) {
  if (!control) return true;
  const Limits limits = LimitsOf(control);
  bool pass = false;
  if (character >= '0' && character <= '9') {
    pass = limits.length <= limits.maximum;
  } else if (IsEditingKey(character)) {
    pass = true;
  } else if (character == '-') {
    // A kind that says nothing of the sign keeps it out.
    const bool blocked = (limits.kind & (kMinusBlocked | kMinusNever)) != 0 ||
                         ((limits.kind & kMinusNotFirst) != 0 && limits.selectionStart == 0);
    pass = !blocked && (limits.kind & (kMinusAllowed | kMinusNotFirst)) != 0;
  } else if (character == '.') {
    pass = (limits.kind & (kMinusBlocked | kPointAllowed | kMinusNotFirst)) != 0;
  }
  if (!pass) Beep();
  return pass;
}

OSErr InitDialogUserText(DialogRef dialog, const RGBColor* color, DialogUserTextRecord** out) {
  if (!out) return kBadParameter;
  *out = new (std::nothrow) DialogUserTextRecord{};
  if (!*out) return kOutOfMemory;
  (*out)->dialog = dialog;
  if (color) (*out)->color = *color;
  return kNoErr;
}

OSErr InitUserTextItem(DialogRef dialog, std::int16_t item, std::uint8_t, DialogUserTextRecord* owner,
                       const unsigned char* text, std::uint32_t maxLength, std::uint32_t kind, UserTextCheckProc check,
                       UserTextItemRecord** out, bool editable) {
  if (!out || !owner || !dialog) return kBadParameter;
  *out = nullptr;
  const ControlRef control = dialog->Item(item);
  if (control) {
    MySetControlFontStyle(control, static_cast<std::int16_t>(Justification::kLeft), nullptr);
    if (text) control->SetText(PascalView(text));
    control->reference = static_cast<std::int32_t>((maxLength << 16) | (kind & 0xFFFF));
    control->SetKeyFilter(kind == kFreeTextKind ? KeyFilter(TextKeyFilter) : KeyFilter(NumericKeyFilter));
  }
  auto* record = new (std::nothrow) UserTextItemRecord{};
  if (!record) return kOutOfMemory;
  if (control) {
    const Rect r = control->Bounds();
    record->editRect = {static_cast<std::int16_t>(r.top + 2), static_cast<std::int16_t>(r.left + 3), r.bottom,
                        static_cast<std::int16_t>(r.right - 2)};
  }
  record->item = item;
  record->check = check;
  record->dialog = dialog;
  record->maxLength = maxLength;
  record->color = owner->color;
  record->kind = kind;
  record->owner = owner;
  record->editable = editable;

  if (!owner->first) {
    owner->first = owner->current = record;
  } else {
    owner->last->next = record;
    record->previous = owner->last;
    owner->first->previous = record;
  }
  owner->last = record;
  record->next = owner->first;
  SetCurrentUserTextItem(owner, record);
  *out = record;
  return kNoErr;
}

void FinishDialogUserText(DialogUserTextRecord* record) {
  if (!record) return;
  UserTextItemRecord* item = record->first;
  while (item) {
    UserTextItemRecord* next = item->next == record->first ? nullptr : item->next;
    delete item;
    item = next;
  }
  delete record;
}

void GetUserText(const UserTextItemRecord* item, unsigned char* out) {
  if (!out) return;
  out[0] = 0;
  if (const ControlRef control = ControlOf(item)) GetEditTextText(control, out);
}

void SetUserText(UserTextItemRecord* item, const unsigned char* text) {
  if (const ControlRef control = ControlOf(item)) SetEditTextText(control, text, true);
}

void SetUserTextWithActivation(UserTextItemRecord* item, const unsigned char* text, bool editable) {
  SetUserText(item, text);
  SetUserTextEditable(item, editable);
}

void DrawTextBox(UserTextItemRecord* item) {
  if (const ControlRef control = ControlOf(item)) control->SetActive(item->editable);
}

void SetCurrentUserTextItem(DialogUserTextRecord* record, UserTextItemRecord* item) {
  if (!record || !item) return;
  if (const ControlRef control = ControlOf(item)) control->Focus();
  record->current = item;
}

void SetCurrentUserText(DialogUserTextRecord* record, std::int16_t itemNumber) {
  if (!record || !record->first) return;
  UserTextItemRecord* item = record->first;
  do {
    if (item->item == itemNumber) return SetCurrentUserTextItem(record, item);
    item = item->next;
  } while (item && item != record->first);
}

void UserTextMouseDown(DialogUserTextRecord* record, const EventRecord* event) {
  if (!record || !event || !record->first || !record->dialog) return;
  const Point local = record->dialog->GetPort().GlobalToLocal(event->where);
  UserTextItemRecord* item = record->first;
  do {
    const ControlRef control = ControlOf(item);
    const Rect r = control ? control->Bounds() : Rect{};
    if (control && local.v >= r.top && local.v < r.bottom && local.h >= r.left && local.h < r.right) {
      if (item == record->current) return;
      if (!item->editable) return Beep();
      record->current = item;
      record->clickCount = 0;
      record->clickTime = 0;
      item->working[0] = 0;
      return;
    }
    item = item->next;
  } while (item && item != record->first);
}

void UserTextClick(DialogUserTextRecord* record, const EventRecord* event) {
  if (!record || !event || !record->current || !record->dialog) return;
  record->current->working[0] = 0;
  const Point at = record->dialog->GetPort().GlobalToLocal(event->where);
  const std::uint32_t now = TickCount();
  const Rect& box = record->clickBox;
  const bool inBox = at.v >= box.top && at.v < box.bottom && at.h >= box.left && at.h < box.right;
  const bool repeat = inBox && record->clickCount > 0 && record->clickTime + DoubleClickTicks() > now;
  if (repeat) {
    if (record->clickCount == 1) {
      record->clickCount = 2;
      record->clickTime = now;
    }
    return;
  }
  record->clickCount = 1;
  record->clickTime = now;
  record->clickBox = {static_cast<std::int16_t>(at.v - 3), static_cast<std::int16_t>(at.h - 3),
                      static_cast<std::int16_t>(at.v + 3), static_cast<std::int16_t>(at.h + 3)};
}

namespace {

bool PutOnClipboard(UserTextItemRecord* item, const UserTextUndoBlock& block) {
  const std::size_t size = block.scrapText ? std::min<std::size_t>(block.scrapSize, GetHandleSize(block.scrapText)) : 0;
  const std::string text = block.scrapText ? std::string(*block.scrapText, size) : std::string();
  // Emptying the clipboard and putting the text on it is one step here.
  if (!block.scrapText || block.scrapSize < 0 || !SetClipboardText(text)) {
    item->undoState = 1;
    return false;
  }
  return true;
}

bool TakeFromClipboard(UserTextItemRecord* item, UserTextUndoBlock& block) {
  const std::optional<std::string> text = ClipboardText();
  if (!text || text->empty() || !block.scrapText || GetHandleSize(block.scrapText) < text->size()) {
    block.scrapSize = 0;
    item->undoState = 1;
    return false;
  }
  std::copy(text->begin(), text->end(), *block.scrapText);
  block.scrapSize = static_cast<std::int32_t>(text->size());
  return true;
}

}  // namespace

bool ResetTEScrap(UserTextItemRecord* item) { return item && PutOnClipboard(item, item->undo); }
bool ResetTERedoScrap(UserTextItemRecord* item) { return item && PutOnClipboard(item, item->redo); }
bool StoreTEScrap(UserTextItemRecord* item) { return item && TakeFromClipboard(item, item->undo); }
bool StoreTERedoScrap(UserTextItemRecord* item) { return item && TakeFromClipboard(item, item->redo); }

void ResetTERedoSel(UserTextItemRecord* item) {
  const ControlRef control = ControlOf(item);
  if (!control) return;
  std::string text = control->Text().value_or("");
  const auto clamp = [&](std::int32_t at) { return std::clamp<std::size_t>(std::max(at, 0), 0, text.size()); };
  const std::size_t start = clamp(item->redo.selStart), end = std::max(start, clamp(item->redo.selEnd));
  const std::size_t length =
      item->redo.text ? std::min<std::size_t>(std::max(item->redo.textLength, 0), GetHandleSize(item->redo.text)) : 0;
  const std::string inserted = item->redo.text ? std::string(*item->redo.text, length) : std::string();
  text.replace(start, end - start, inserted);
  control->SetText(text);
  control->SetSelection({static_cast<std::int16_t>(start), static_cast<std::int16_t>(start + inserted.size())});
}

bool PerformUndo(DialogUserTextRecord* record) {
  UserTextItemRecord* item = record ? record->current : nullptr;
  if (!item || item->undoState == 1) return false;
  std::optional<PortScope> port;
  if (item->dialog) port.emplace(item->dialog->GetPort());
  if (item->undoState & 1) {
    item->undoState = static_cast<std::int16_t>(item->undoState & ~1);
    if (ResetTERedoScrap(item)) ResetTERedoSel(item);
  } else {
    item->undoState = static_cast<std::int16_t>(item->undoState | 1);
    ResetTEScrap(item);
  }
  item->changed = true;
  record->changed = true;
  return true;
}

std::int16_t TEGetOffsetLineNumber(std::int16_t offset, TEHandle text) {
  if (!text || text->lineStarts.empty()) return 0;
  const auto lines = static_cast<std::int16_t>(text->lineStarts.size() - 1);
  for (std::int16_t line = 0; line < lines; ++line) {
    if (text->lineStarts[line + 1] > offset) return line;
  }
  return lines;
}
