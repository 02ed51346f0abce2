// Dialog windows: placing them, their font, the OK/Cancel alert, modifier keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/api/resources.h"
#include "platform/ui/api/dialog.h"
#include "platform/ui/api/port.h"

using platform::DialogRef;

inline constexpr std::int16_t kDialogFontResID = 128;

// The program's own resource map, in which its dialogs, strings and pictures lie; kNoResFile when it has none.
extern platform::ResFileRef g_MyRefNum;

// Centred across the main screen, a fifth of the way down below the menu bar. Null, with a beep, when 'DLOG'
// `dialogID` is missing. Dispose of it with MyDisposeDialog.
DialogRef GetCenteredDialog(std::int16_t dialogID, std::int16_t fontID, std::int16_t fontSize, char* storage);
// Where GetCenteredDialog puts a window of that size.
Point CenteredDialogPosition(const Rect& screen, std::int16_t menuBar, std::int16_t width, std::int16_t height);
void MyDisposeDialog(DialogRef dialog, bool);

// A 'DLGF' resource of the current file: font id and size. -192 without one, and the outputs stay.
OSErr GetDailogFontID(std::int16_t resID, OSType resType, std::int16_t* fontID, std::int16_t* fontSize);
OSErr GetDailogFontID(std::int16_t resID, std::int16_t* fontID, std::int16_t* fontSize);
OSErr FindAndSetFont(std::int16_t fontID, std::int16_t fontSize, bool useSystem);

// Where a text of that alignment starts: 0 at x, 1 ending at x, 2 centred on x.
std::int16_t CalcDrawPosWithAline(const unsigned char* text, std::int16_t align, std::int16_t x);

// Return and Enter give OK, Escape and command-period Cancel, each with the button shown pressed; other keys beep.
bool OkCancelFilterProc(DialogRef dialog, platform::EventRecord* event, std::int16_t* item);
// Runs alert `dialogID` until OK or Cancel. 0 when it cannot be made.
std::int16_t MyAlert(std::int16_t dialogID, std::int16_t fontID, std::int16_t fontSize);

bool IsShiftKeyDown();
bool IsOptionKeyDown();

// Where: (-1, -1) centres the dialog on `parent` (or the screen); any other point is its top left corner, and a
// non-zero method then brings a window that leaves the desktop back onto it. -192 when 'DLOG' `dialogID` is missing.
OSErr GetPositionedDialog(std::int16_t dialogID, char* storage, Point where, DialogRef* out, const Point* size,
                          std::int16_t fontID, std::int16_t fontSize, std::uint32_t method, DialogRef parent);
Point GetWindowPosition(DialogRef dialog);
// Whether a title bar as high as the menu bar fits between the menu bar and the window.
bool CheckTitleBarVisible(DialogRef dialog);
// The largest screen that meets `within`; `out` stays when none does.
void GetLargestMonitorRect(Rect* out, const Rect* within);

struct TextState {
  std::int16_t font, size, face, mode;
};
void SaveStTextState(TextState* state);
void RestoreStTextState(const TextState* state);

// Lines split at carriage returns, each aligned as CalcDrawPosWithAline says, from the pen downwards.
void DrawStringWithCR(const unsigned char* text, std::int16_t align);
void DrawTextWithCR(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool enabled,
                    std::int16_t align);
void DrawSunkRect(const Rect* r, const platform::RGBColor* fill);
void DrawDoubleLineBox(DialogRef dialog, std::int16_t item);
void DrawSecondaryBox(DialogRef dialog, std::int16_t item);
// A picture in a new offscreen world of its own size, which the caller owns.
OSErr MyDrawPictureOffscreen(std::int16_t pictID, platform::GWorldPtr* out);
OSErr DrawPictureOffscreen(std::int16_t pictID, platform::GWorldPtr* out);

// What OffscreenPreDraw saved and made, until OffscreenPostDraw. Rectangles are the drawing area, narrowed to the
// clip, in global and in the window's coordinates.
struct OffscreenInfo {
  platform::GWorldPtr savedWorld = nullptr;
  platform::DrawState savedState;
  std::optional<platform::Region> savedClip;
  Rect globalRect{}, localRect{};
  std::unique_ptr<platform::Port> offscreen;  // None: drawing goes straight to the window, inside the narrowed clip.
};
// Draws the current port's `r` (and the pixel row and column after it) through an offscreen world, which then is
// current; OffscreenPostDraw copies it to the window in one go.
OSErr OffscreenPreDraw(OffscreenInfo* info, const Rect* r);
OSErr OffscreenPostDraw(OffscreenInfo* info);
// Screens of 8 bits or fewer would take the colours of palette resource `paletteID`; deeper ones need none.
void ResetPalette(std::int16_t paletteID);

// Hides the floating, utility and toolbar windows, remembering at most 32; false shows those again.
void ShowHideParentfloatingWindow(bool hide);
// A key that switches the input method: the Japanese keyboard's two keys, or the same character from another key.
bool IsMultiByteInputChange(const platform::EventRecord* event);
