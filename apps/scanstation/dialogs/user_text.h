// Editable text fields of a dialog, each with a maximum length and a kind that its key filter enforces.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/api/handle.h"
#include "platform/ui/api/dialog.h"

using platform::DialogRef;

// Kind 8 is free text; every other kind is numeric, and its bits decide what the numeric filter lets through.
inline constexpr std::uint32_t kFreeTextKind = 8;
inline constexpr std::uint32_t kMinusBlocked = 0x01, kMinusAllowed = 0x02, kMinusNever = 0x04, kPointAllowed = 0x08,
                               kMinusNotFirst = 0x10;

struct DialogUserTextRecord;

// A text-edit record as far as the library reads one: where each line starts, and where the text ends after them.
struct TextEditRecord {
  std::vector<std::int16_t> lineStarts;  // One more than the number of lines.
};
using TEHandle = TextEditRecord*;

// What an undo or a redo puts back: a selection, the text that replaces it, and the clipboard text of that moment.
// The caller makes the handles, large enough for what they are to hold; the library never makes them.
struct UserTextUndoBlock {
  std::int16_t selStart = 0, selEnd = 0;
  std::int32_t textLength = 0;
  std::int32_t scrapSize = 0;
  platform::Handle text = nullptr;
  platform::Handle scrapText = nullptr;
  std::uint32_t scrap = 0;
};

using UserTextCheckProc = std::int16_t (*)(DialogRef, std::int16_t item, const unsigned char* text);

struct UserTextItemRecord {
  TEHandle textEdit = nullptr;  // The library makes none: the field's control holds the text.
  UserTextItemRecord* next = nullptr;
  UserTextItemRecord* previous = nullptr;
  Rect editRect{};
  bool changed = false;
  std::int16_t undoState = 1;  // Nothing to undo; otherwise bit 0 tells that the last step was an undo.
  UserTextUndoBlock undo, redo;
  std::int16_t working[2]{};
  bool editable = false;
  std::int16_t item = 0;
  UserTextCheckProc check = nullptr;
  DialogRef dialog = nullptr;
  std::uint32_t maxLength = 0;
  platform::RGBColor color{};
  std::uint32_t kind = 0;
  DialogUserTextRecord* owner = nullptr;
};

struct DialogUserTextRecord {
  UserTextItemRecord* first = nullptr;
  UserTextItemRecord* last = nullptr;
  UserTextItemRecord* current = nullptr;
  bool changed = false;
  DialogRef dialog = nullptr;
  platform::RGBColor color{};
  std::int16_t clickCount = 0;
  std::uint32_t clickTime = 0;
  Rect clickBox{};
};

OSErr InitDialogUserText(DialogRef dialog, const platform::RGBColor* color, DialogUserTextRecord** out);
OSErr InitUserTextItem(DialogRef dialog, std::int16_t item, std::uint8_t lines, DialogUserTextRecord* owner,
                       const unsigned char* text, std::uint32_t maxLength, std::uint32_t kind, UserTextCheckProc check,
                       UserTextItemRecord** out, bool editable);
void FinishDialogUserText(DialogUserTextRecord* record);

inline bool IsUserTextEditable(const UserTextItemRecord* item) { return item && item->editable; }
inline void SetUserTextEditable(UserTextItemRecord* item, bool editable) {
  if (item) item->editable = editable;
}
inline DialogRef GetUserTextDialog(const UserTextItemRecord* item) { return item ? item->dialog : nullptr; }
inline std::int16_t GetUserTextItem(const UserTextItemRecord* item) { return item ? item->item : 0; }
// The filters keep reading the kind that the field was made with.
inline void ModifyUserTextFlags(UserTextItemRecord* item, std::uint32_t flags) {
  if (item) item->kind = flags;
}
inline UserTextItemRecord* GetCurrentUserTextItem(const DialogUserTextRecord* record) {
  return record ? record->current : nullptr;
}
// Undoes or redoes the current field's last step, as its undo state says, through the clipboard. Nothing in the
// library records an undoable edit, so until a caller sets an undo state this answers false.
bool PerformUndo(DialogUserTextRecord* record);
// Put the undo (or redo) clipboard text back on the clipboard; false, with nothing left to undo, when that fails.
bool ResetTEScrap(UserTextItemRecord* item);
bool ResetTERedoScrap(UserTextItemRecord* item);
// Keep the clipboard's text in the undo (or redo) block's handle; false, with nothing left to undo, without one.
bool StoreTEScrap(UserTextItemRecord* item);
bool StoreTERedoScrap(UserTextItemRecord* item);
// Replaces the redo selection of the field's text with the redo text, and selects what was put in.
void ResetTERedoSel(UserTextItemRecord* item);

// Members that have nothing to do here.
inline void ResetTESel(UserTextItemRecord*) {}
inline void PerformSelectAll(DialogUserTextRecord*) {}
inline void UserTextActivate(DialogUserTextRecord*, bool) {}
inline void HandleTabKey(DialogUserTextRecord*, const platform::EventRecord*) {}
inline void DrawUserText(DialogUserTextRecord*) {}
inline bool StoreTESel(UserTextItemRecord*) { return true; }
inline bool StoreTERedoSel(UserTextItemRecord*) { return true; }
inline bool PerformCutCopyPasteClear(DialogUserTextRecord*, std::int16_t) { return true; }
inline bool UserTextKeyDown(DialogUserTextRecord*, const platform::EventRecord*, unsigned char*) { return false; }

// The window system blinks the focused field's caret by itself: idling has nothing to drive.
inline void UserTextIdle(DialogUserTextRecord*) {}
// The 0-based line that holds the offset: the first whose next line starts after it, or the number of lines.
std::int16_t TEGetOffsetLineNumber(std::int16_t offset, TEHandle text);

void GetUserText(const UserTextItemRecord* item, unsigned char* out);
void SetUserText(UserTextItemRecord* item, const unsigned char* text);
void SetUserTextWithActivation(UserTextItemRecord* item, const unsigned char* text, bool editable);
// The field's control is active exactly while the field is editable.
void DrawTextBox(UserTextItemRecord* item);
void SetCurrentUserTextItem(DialogUserTextRecord* record, UserTextItemRecord* item);
void SetCurrentUserText(DialogUserTextRecord* record, std::int16_t itemNumber);
// A click on another editable field makes it current; on a field that takes no input, a beep.
void UserTextMouseDown(DialogUserTextRecord* record, const platform::EventRecord* event);
// Counts double clicks: a second click within the interval, inside 3 pixels of the first.
void UserTextClick(DialogUserTextRecord* record, const platform::EventRecord* event);

// The filters that InitUserTextItem installs. They read the limits from the control's reference value.
bool TextKeyFilter(platform::ControlRef control, std::uint8_t keyCode, std::uint8_t character, std::uint16_t modifiers);
bool NumericKeyFilter(platform::ControlRef control, std::uint8_t keyCode, std::uint8_t character,
                      std::uint16_t modifiers);
