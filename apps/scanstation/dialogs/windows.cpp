/*
 * Loads and places dialogs, runs an OK/Cancel alert and draws text, boxes and pictures into ports.
 * Several drawing helpers take no port but work on Port::Current(), so functions that start from a
 * dialog first make its port current. A new dialog stays in a unique_ptr until it is ready and is
 * then released to the caller, who owns it. OffscreenPreDraw and OffscreenPostDraw enclose the
 * caller's own drawing, with OffscreenInfo carrying the saved window state from one to the other.
 * The list of hidden windows and the last key event outlive a call, so the functions that use them
 * depend on earlier calls.
 */
#include "apps/scanstation/dialogs/windows.h"

#include "apps/scanstation/dialogs/controls.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/pascal_string.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "scan/shared/api/prefs_base.h"

#include <vector>

using namespace platform;

ResFileRef g_MyRefNum = kNoResFile;

namespace {

// Tests only the command bit, so the combination still counts when other modifiers are held as
// well.
bool IsCommandPeriod(const EventRecord& event) {
  return (event.modifiers & kCommandKey) != 0 && event.Character() == '.';
}

}  // namespace

// Splits the free width in two, but takes a fifth of the free height after subtracting the menu
// bar. On an 800 by 600 screen at the origin with a menu bar of 20, a 400 by 200 window gets left
// = 400 / 2 = 200 and top = 380 / 5 + 20 = 96. Point takes the vertical coordinate first.
Point CenteredDialogPosition(const Rect& screen, std::int16_t menuBar, std::int16_t width, std::int16_t height) {
  const int left = screen.left + ((screen.right - screen.left) - width) / 2;
  const int top = screen.top + ((screen.bottom - screen.top) - height - menuBar) / 5 + menuBar;
  return {static_cast<std::int16_t>(top), static_cast<std::int16_t>(left)};
}

DialogRef GetCenteredDialog(std::int16_t dialogID, std::int16_t fontID, std::int16_t fontSize, char*) {
  // Looking the resource up first separates a missing layout, which beeps, from a failed load,
  // which returns null silently.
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
    // FindAndSetFont changes whichever port is current, so the dialog's port has to be current
    // around the call.
    const PortScope scope(dialog->GetPort());
    FindAndSetFont(fontID, fontSize, false);
  }
  dialog->MoveTo(where);
  return dialog.release();
}

void MyDisposeDialog(DialogRef dialog, bool) { delete dialog; }

// Reads from the current resource file, so the caller must have made the right one current. The
// record starts with two 16-bit values, the font id and then the size, and either output pointer
// may be null.
OSErr GetDailogFontID(std::int16_t resID, OSType resType, std::int16_t* fontID, std::int16_t* fontSize) {
  const auto record = ReadResource(CurResFile(), resType, resID);
  if (!record) return record.error;
  ByteReader in(*record);
  const std::int16_t id = in.I16(), size = in.I16();
  // Checked before the outputs are written, so a record too short for both values changes neither
  // of them.
  if (in.Overran()) return kResourceNotFound;
  if (fontID) *fontID = id;
  if (fontSize) *fontSize = size;
  return kNoErr;
}

OSErr GetDailogFontID(std::int16_t resID, std::int16_t* fontID, std::int16_t* fontSize) {
  return GetDailogFontID(resID, 'DLGF', fontID, fontSize);
}

// Without a current port nothing is set and the result is still kNoErr. The system choice writes 0
// for both id and size, whatever the arguments say; the text face is not touched.
OSErr FindAndSetFont(std::int16_t fontID, std::int16_t fontSize, bool useSystem) {
  if (Port* port = Port::Current()) {
    port->state.font.id = useSystem ? 0 : fontID;
    port->state.font.size = useSystem ? 0 : fontSize;
  }
  return kNoErr;
}

// Measures the whole text in the current port's font, so that font must be set beforehand. With x
// = 100 and a width of 31, alignment 1 gives 69 and alignment 2 gives 100 - 15 = 85. Without a
// port the width counts as 0 and all three alignments return x; an unknown alignment returns 0,
// not x.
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

// True means the key was turned into a button press and *item names that button. Mouse events
// return false even when they fill in *item, and a mouse event belonging to another window only
// beeps.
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
      // Reached only with *item set to OK or Cancel by the branches above; other keys have already
      // returned.
      SimulateClickOnButton(dialog, *item, event);
      return true;
    }
    default: return false;
  }
}

// The alert stays where the window system centres it.
std::int16_t MyAlert(std::int16_t dialogID, std::int16_t fontID, std::int16_t fontSize) {
  // The unique_ptr destroys the alert on return, so the caller gets only the item number and has
  // nothing to dispose of.
  const std::unique_ptr<Dialog> dialog = Dialog::Load(dialogID, WindowClass::kAlert);
  if (!dialog) return 0;
  {
    const PortScope port(dialog->GetPort());
    FindAndSetFont(fontID, fontSize, false);
  }
  Beep();
  InstallDefaultButton(dialog.get(), kOkItem);
  dialog->Show();
  // Starts at 0, which is neither button, so the modal loop runs at least once; a hit on any other
  // item simply runs it again.
  std::int16_t item = 0;
  while (item != kOkItem && item != kCancelItem) item = dialog->RunModal(OkCancelFilterProc);
  return item;
}

bool IsShiftKeyDown() { return IsKeyDown(KeyMapKey::kShift); }
bool IsOptionKeyDown() { return IsKeyDown(KeyMapKey::kOption); }

// Clears *out before anything can fail, so after an error other than a null `out` the caller holds
// a null dialog. On success the caller owns it.
OSErr GetPositionedDialog(std::int16_t dialogID, char*, Point where, DialogRef* out, const Point* size,
                          std::int16_t fontID, std::int16_t fontSize, std::uint32_t method, DialogRef parent) {
  if (!out) return kBadParameter;
  *out = nullptr;
  if (const auto layout = GetResource('DLOG', dialogID); !layout) return layout.error;
  std::unique_ptr<Dialog> dialog = Dialog::Load(dialogID);
  if (!dialog) return kOutOfMemory;
  if (where == Point{-1, -1}) {
    dialog->CenterOn(parent);
  } else {
    dialog->MoveTo(where);
    // The test uses the frame rather than the content bounds, so borders and title bar count too.
    // The whole frame must fit: on a desktop 800 wide, a frame whose right edge is at 820 is off
    // it, and a non-zero method then centres the dialog.
    const Rect frame = dialog->FrameBounds(), desktop = DesktopRect();
    const bool onDesktop = frame.top >= desktop.top && frame.left >= desktop.left && frame.bottom <= desktop.bottom &&
                           frame.right <= desktop.right;
    if (method != 0 && !onDesktop) dialog->CenterOn(parent);
  }
  // A null size keeps the dimensions the dialog was loaded with.
  if (size) dialog->Resize(size->h, size->v);
  const PortScope port(dialog->GetPort());
  FindAndSetFont(fontID, fontSize, false);
  *out = dialog.release();
  return kNoErr;
}

// Without a dialog the fixed position 50, 50 stands in, so callers always get a usable point.
Point GetWindowPosition(DialogRef dialog) {
  if (!dialog) return {50, 50};
  const Rect bounds = dialog->Bounds();
  return {bounds.top, bounds.left};
}

// With a menu bar of 20 the window's top must be at 40 or lower: 20 for the menu bar and 20 for
// the title bar. The left edge must not be negative.
bool CheckTitleBarVisible(DialogRef dialog) {
  if (!dialog) return false;
  const Point at = GetWindowPosition(dialog);
  const std::int16_t menuBar = MenuBarHeight();
  return at.v - menuBar >= menuBar && at.h >= 0;
}

void GetLargestMonitorRect(Rect* out, const Rect* within) {
  if (!out || !within) return;
  long best = -1;
  for (const Rect& screen : ScreenRects()) {
    // The comparisons are strict, so a screen that merely shares an edge with `within` does not
    // meet it.
    const bool meets = screen.left < within->right && within->left < screen.right && screen.top < within->bottom &&
                       within->top < screen.bottom;
    const long area = long{screen.right - screen.left} * (screen.bottom - screen.top);
    // Compares whole screen areas, not the overlap with `within`. Of two equally large screens the
    // one listed first wins.
    if (meets && area > best) {
      best = area;
      *out = screen;
    }
  }
}

// Covers only font, size, face and text mode; pen and colours are not part of it. Without a
// current port *state stays as it was, so initialise it if a restore may follow.
void SaveStTextState(TextState* state) {
  const Port* port = Port::Current();
  if (!port || !state) return;
  *state = {port->state.font.id, port->state.font.size, port->state.font.face,
            static_cast<std::int16_t>(port->state.textMode)};
}

void RestoreStTextState(const TextState* state) {
  Port* port = Port::Current();
  if (!port || !state) return;
  port->state.font = {state->font, state->size, static_cast<std::uint8_t>(state->face)};
  port->state.textMode = static_cast<DrawMode>(state->mode);
}

// Each line is measured and aligned separately against the starting h, not against where the
// previous line ended. With a line height of 12 and a first baseline of 50, the next ones are at
// 62 and 74. Empty lines between two returns still advance the baseline, but a return at the very
// end starts no further line. The pen finishes one line below the last, at the starting h.
void DrawStringWithCR(const unsigned char* text, std::int16_t align) {
  Port* port = Port::Current();
  if (!port || !text) return;
  const Point start = port->state.pen;
  const FontInfo metrics = port->GetFontInfo();
  const std::int16_t lineHeight = static_cast<std::int16_t>(metrics.ascent + metrics.descent + metrics.leading);
  std::string_view rest = PascalView(text);
  std::int16_t baseline = start.v;
  while (!rest.empty()) {
    // Texts are UTF-8: a carriage return is never part of another character.
    const std::size_t end = rest.find('\r');
    const std::string_view line = rest.substr(0, end);
    Str255 pascal(line);
    port->state.pen = {baseline, CalcDrawPosWithAline(pascal.data(), align, start.h)};
    port->DrawString(line);
    baseline = static_cast<std::int16_t>(baseline + lineHeight);
    port->state.pen = {baseline, start.h};
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
}

void DrawTextWithCR(DialogRef dialog, std::int16_t item, std::int16_t listID, std::int16_t index, bool enabled,
                    std::int16_t align) {
  const ControlRef control = dialog ? dialog->Item(item) : nullptr;
  if (!control) return;
  Port& port = dialog->GetPort();
  const PortScope scope(port);
  // The whole drawing state is copied here and put back at the end, so the font, pen and colour
  // set below do not leak into the dialog's later drawing.
  const DrawState saved = port.state;
  port.state.font = {3, 9, 0};
  const Rect r = control->Bounds();
  Str255 text{};
  GetIndStringSafely(text.data(), listID, index);
  // Picks the anchor that CalcDrawPosWithAline expects: the right edge for 1, the middle for 2,
  // otherwise the left edge. For an item from 10 to 61 the middle is 10 + 51 / 2 = 35.
  const std::int16_t h = align == 1   ? r.right
                         : align == 2 ? static_cast<std::int16_t>(r.left + (r.right - r.left) / 2)
                                      : r.left;
  // The pen stands on the baseline, so adding the ascent puts the top of the text at the top of
  // the item. The font must already be set, since the ascent is taken from it.
  port.state.pen = {static_cast<std::int16_t>(r.top + port.GetFontInfo().ascent), h};
  port.state.foreColor = enabled ? kBlack : RGBColor{0x8888, 0x8888, 0x8888};
  DrawStringWithCR(text.data(), align);
  port.state = saved;
}

// Fills first, then draws grey along the left and top and white along the bottom and right. The
// white lines lie on r->bottom and r->right themselves: for top 10, left 10, bottom 30, right 50
// they run along row 30 and column 50. The area needed is therefore one pixel larger than `r` on
// those sides.
void DrawSunkRect(const Rect* r, const RGBColor* fill) {
  Port* port = Port::Current();
  if (!port || !r) return;
  const DrawState saved = port->state;
  port->state.foreColor = fill ? *fill : RGBColor{0xDDDD, 0xDDDD, 0xDDDD};
  port->PaintRect(*r);
  port->state.foreColor = {0x8888, 0x8888, 0x8888};
  port->state.pen = {r->bottom, r->left};
  port->LineTo({r->top, r->left});
  port->LineTo({r->top, static_cast<std::int16_t>(r->right - 1)});
  port->state.foreColor = kWhite;
  port->state.pen = {r->bottom, static_cast<std::int16_t>(r->left + 1)};
  port->LineTo({r->bottom, r->right});
  port->LineTo({r->top, r->right});
  port->state = saved;
}

namespace {

void DrawBox(DialogRef dialog, std::int16_t item, GroupBoxStyle style, bool active) {
  const ControlRef control = dialog ? dialog->Item(item) : nullptr;
  if (!control) return;
  Port& port = dialog->GetPort();
  const DrawState saved = port.state;
  const Rect r = control->Bounds();
  const auto grown = [](const Rect& x, int by) {
    return Rect{static_cast<std::int16_t>(x.top - by), static_cast<std::int16_t>(x.left - by),
                static_cast<std::int16_t>(x.bottom + by), static_cast<std::int16_t>(x.right + by)};
  };
  // Limits drawing to a band two pixels either side of the item's edge, so the frame cannot paint
  // over controls inside the box. For 10, 10, 50, 90 the band lies between 8, 8, 52, 92 and 12,
  // 12, 48, 88. Restoring the state afterwards also restores the clip.
  port.state.clip = Region(grown(r, 2)).Subtracted(Region(grown(r, -2)));
  port.DrawGroupBox(r, style, active);
  port.state = saved;
}

}  // namespace

// Takes the active look from the control's highlight value, whereas DrawSecondaryBox asks
// IsActive().
void DrawDoubleLineBox(DialogRef dialog, std::int16_t item) {
  const ControlRef control = dialog ? dialog->Item(item) : nullptr;
  if (control) DrawBox(dialog, item, GroupBoxStyle::kPrimary, control->Highlight() == Control::kNoHighlight);
}

void DrawSecondaryBox(DialogRef dialog, std::int16_t item) {
  const ControlRef control = dialog ? dialog->Item(item) : nullptr;
  if (control) DrawBox(dialog, item, GroupBoxStyle::kSecondary, control->IsActive());
}

// Uses the picture's own frame both for the world and as the drawing rectangle, so the picture is
// not scaled. *out is written only on success.
OSErr MyDrawPictureOffscreen(std::int16_t pictID, GWorldPtr* out) {
  if (!out) return kBadParameter;
  const auto picture = Picture::Load(pictID);
  if (!picture) return kResourceNotFound;
  std::unique_ptr<Port> world = Port::NewOffscreen(picture->frame);
  if (!world) return -1;
  world->DrawPicture(*picture, picture->frame);
  *out = world.release();
  return kNoErr;
}

OSErr DrawPictureOffscreen(std::int16_t pictID, GWorldPtr* out) { return MyDrawPictureOffscreen(pictID, out); }

OSErr OffscreenPreDraw(OffscreenInfo* info, const Rect* r) {
  Port* window = Port::Current();
  if (!info || !r || !window) return kBadParameter;
  // The extra row and column take in lines drawn on the bottom and right edges, as DrawSunkRect
  // does.
  const Rect area{r->top, r->left, static_cast<std::int16_t>(r->bottom + 1), static_cast<std::int16_t>(r->right + 1)};
  info->savedWorld = window;
  info->savedState = window->state;
  // Saved before the clip is narrowed, because OffscreenPostDraw must put back the caller's clip
  // and not the narrowed one.
  info->savedClip = window->state.clip;
  const Region narrowed = window->state.clip ? window->state.clip->Intersected(Region(area)) : Region(area);
  window->state.clip = narrowed;
  info->localRect = narrowed.Bounds();
  const Point topLeft = window->LocalToGlobal({info->localRect.top, info->localRect.left});
  const Point bottomRight = window->LocalToGlobal({info->localRect.bottom, info->localRect.right});
  info->globalRect = {topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};

  info->offscreen = Port::NewOffscreen(info->globalRect);
  if (!info->offscreen) return kNoErr;
  Port& world = *info->offscreen;
  // Gives the world the window's coordinates, so the caller draws with the same numbers whether it
  // lands offscreen or in the window.
  world.SetOrigin({info->localRect.top, info->localRect.left});
  world.state.penSize = window->state.penSize;
  world.state.penMode = window->state.penMode;
  world.state.font = window->state.font;
  world.state.textMode = window->state.textMode;
  world.state.foreColor = window->state.foreColor;
  world.state.backColor = window->state.backColor;
  Port::SetCurrent(&world);
  // Comes after the background colour is copied, so the world starts out in the window's own
  // background.
  world.EraseRect(info->localRect);
  return kNoErr;
}

// Does nothing when no offscreen world was made, and a second call is harmless because the first
// one resets the world.
OSErr OffscreenPostDraw(OffscreenInfo* info) {
  if (!info || !info->offscreen) return kNoErr;
  Port* window = info->savedWorld;
  // The window becomes current before the world is destroyed below, so the current port never
  // points at a deleted one.
  Port::SetCurrent(window);
  if (window) {
    window->state.clip = info->savedClip;
    // As with QuickDraw's CopyBits, other colours could tint the copied pixels, so the copy runs
    // in black on white and the saved colours return afterwards.
    window->state.foreColor = kBlack;
    window->state.backColor = kWhite;
    window->CopyFrom(*info->offscreen, info->localRect, info->localRect);
    window->state.foreColor = info->savedState.foreColor;
    window->state.backColor = info->savedState.backColor;
  }
  info->offscreen.reset();
  info->savedClip.reset();
  return kNoErr;
}

// A palette matters only on a screen of 8 bits or fewer, and the window system opens none of those: it draws in
// true colour wherever it runs, so there is never a colour table to load the palette into.
void ResetPalette(std::int16_t) {}

namespace {

constexpr std::size_t kMaxHiddenWindows = 32;
std::vector<WindowRef> g_hiddenWindows;
EventRecord g_lastKey{};

}  // namespace

// Pair each hide with a show, since every hide starts a new list. Only windows visible at that
// moment are hidden and remembered, so the show does not reveal windows that were already hidden.
void ShowHideParentfloatingWindow(bool hide) {
  if (!hide) {
    for (const WindowRef window : g_hiddenWindows) SetWindowVisible(window, true);
    g_hiddenWindows.clear();
    return;
  }
  g_hiddenWindows.clear();
  for (const WindowClass kind : {WindowClass::kFloating, WindowClass::kUtility, WindowClass::kToolbar}) {
    for (const WindowRef window : VisibleWindows(kind)) {
      // Tested before hiding, so no window vanishes without being remembered. With 20 floating and
      // 15 utility windows, 32 are hidden and 3 utility windows stay visible.
      if (g_hiddenWindows.size() == kMaxHiddenWindows) return;
      SetWindowVisible(window, false);
      g_hiddenWindows.push_back(window);
    }
  }
}

// Compares with the event from the previous call, so it should see the key events in order. The
// same character from a different key code counts as a change only if the event kind matches too.
bool IsMultiByteInputChange(const EventRecord* event) {
  if (!event) return false;
  constexpr std::uint8_t kAlphanumericKey = 0x66, kKanaKey = 0x68;
  const std::uint8_t key = event->KeyCode();
  const bool change =
      key == kAlphanumericKey || key == kKanaKey ||
      (event->what == g_lastKey.what && event->Character() == g_lastKey.Character() && key != g_lastKey.KeyCode());
  // Stored whatever the result, so the next call compares with this event; a null event leaves the
  // stored one alone.
  g_lastKey = *event;
  return change;
}
