#include "apps/scanstation/dialogs/windows.h"

#include "apps/scanstation/dialogs/controls.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/pascal_string.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"

using namespace platform;

ResFileRef g_MyRefNum = kNoResFile;

namespace {

bool IsCommandPeriod(const EventRecord& event) {
  return (event.modifiers & kCommandKey) != 0 && event.Character() == '.';
}

}  // namespace

Point CenteredDialogPosition(const Rect& screen, std::int16_t menuBar, std::int16_t width, std::int16_t height) {
  const int left = screen.left + ((screen.right - screen.left) - width) / 2;
  const int top = screen.top + ((screen.bottom - screen.top) - height - menuBar) / 5 + menuBar;
  return {static_cast<std::int16_t>(top), static_cast<std::int16_t>(left)};
}

DialogRef GetCenteredDialog(std::int16_t dialogID, std::int16_t fontID, std::int16_t fontSize, char*) {
  if (!GetResource('DLOG', dialogID)) {
    Beep();
    return nullptr;
  }
  std::unique_ptr<Dialog> dialog = Dialog::Load(dialogID);
  if (!dialog) return nullptr;
  const Rect bounds = dialog->Bounds();
  const Point where =
      CenteredDialogPosition(MainScreenRect(), MenuBarHeight(), static_cast<std::int16_t>(bounds.right - bounds.left),
                             static_cast<std::int16_t>(bounds.bottom - bounds.top));
  {
    const PortScope scope(dialog->GetPort());
    FindAndSetFont(fontID, fontSize, false);
  }
  dialog->MoveTo(where);
  return dialog.release();
}

void MyDisposeDialog(DialogRef dialog, bool) { delete dialog; }

OSErr GetDailogFontID(std::int16_t resID, OSType resType, std::int16_t* fontID, std::int16_t* fontSize) {
  const auto record = ReadResource(CurResFile(), resType, resID);
  if (!record) return record.error;
  ByteReader in(*record);
  const std::int16_t id = in.I16(), size = in.I16();
  if (in.Overran()) return kResourceNotFound;
  if (fontID) *fontID = id;
  if (fontSize) *fontSize = size;
  return kNoErr;
}

OSErr GetDailogFontID(std::int16_t resID, std::int16_t* fontID, std::int16_t* fontSize) {
  return GetDailogFontID(resID, 'DLGF', fontID, fontSize);
}

OSErr FindAndSetFont(std::int16_t fontID, std::int16_t fontSize, bool useSystem) {
  if (Port* port = Port::Current()) {
    port->state.font.id = useSystem ? 0 : fontID;
    port->state.font.size = useSystem ? 0 : fontSize;
  }
  return kNoErr;
}

std::int16_t CalcDrawPosWithAline(const unsigned char* text, std::int16_t align, std::int16_t x) {
  const Port* port = Port::Current();
  const int width = port ? port->StringWidth(PascalView(text)) : 0;
  switch (align) {
    case 0: return x;
    case 1: return static_cast<std::int16_t>(x - width);
    case 2: return static_cast<std::int16_t>(x - width / 2);
    default: return 0;
  }
}

bool OkCancelFilterProc(DialogRef dialog, EventRecord* event, std::int16_t* item) {
  if (!dialog || !event || !item) return false;
  switch (event->what) {
    case kMouseDown:
    case kMouseUp:
      if (event->dialog == dialog) {
        *item = dialog->ItemAt(event->where);
      } else {
        Beep();
      }
      return false;
    case kKeyDown:
    case kAutoKey: {
      const std::uint8_t character = event->Character();
      if (IsCommandPeriod(*event) || character == kEscapeChar) {
        *item = kCancelItem;
      } else if (character == kReturnChar || character == kEnterChar) {
        *item = kOkItem;
      } else {
        Beep();
        return false;
      }
      SimulateClickOnButton(dialog, *item, event);
      return true;
    }
    default: return false;
  }
}

// The alert stays where the window system centres it.
std::int16_t MyAlert(std::int16_t dialogID, std::int16_t fontID, std::int16_t fontSize) {
  const std::unique_ptr<Dialog> dialog = Dialog::Load(dialogID, WindowClass::kAlert);
  if (!dialog) return 0;
  {
    const PortScope port(dialog->GetPort());
    FindAndSetFont(fontID, fontSize, false);
  }
  Beep();
  InstallDefaultButton(dialog.get(), kOkItem);
  dialog->Show();
  std::int16_t item = 0;
  while (item != kOkItem && item != kCancelItem) item = dialog->RunModal(OkCancelFilterProc);
  return item;
}

bool IsShiftKeyDown() { return IsKeyDown(KeyMapKey::kShift); }
bool IsOptionKeyDown() { return IsKeyDown(KeyMapKey::kOption); }
