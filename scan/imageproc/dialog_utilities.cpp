/*
 * Gives dialogs and their controls a font read from a resource, and sets titles, texts and the
 * default button. Setting a title or text goes through StyledItem, which applies the font first
 * and hands back the control, or null when there is none. A missing dialog or control is passed
 * over without an error, except that MySetControlFontStyle reports it.
 */
#include "scan/imageproc/api/dialog_utilities.h"

using namespace platform;

namespace {

constexpr std::int16_t kDialogFontId = 5000, kDefaultFontSize = 9;

// The item's control, set flush left in the dialog font.
ControlRef StyledItem(DialogRef dialog, std::int16_t item, ResFileRef resourceFile) {
  const ControlRef control = dialog ? dialog->Item(item) : nullptr;
  // A null control is refused inside this call, so the result can be ignored and the null goes on
  // to the caller.
  MySetControlFontStyle(control, Justification::kLeft, resourceFile, nullptr);
  return control;
}

}  // namespace

Font ReadDialogFont(ResFileRef resourceFile, std::int16_t id) {
  const Bytes record = *ReadResource(resourceFile, 'DLGF', id);
  ByteReader in(record);
  // The record holds two 16-bit numbers, the font and then its size. The order of the initializers
  // is the order of reading. A record shorter than four bytes gives the default size instead.
  const Font font{.id = in.I16(), .size = in.I16()};
  return in.Overran() ? Font{.size = kDefaultFontSize} : font;
}

void MyGetFontID(std::int16_t* fontId, std::int16_t* size, ResFileRef resourceFile) {
  const Font font = ReadDialogFont(resourceFile, kDialogFontId);
  *fontId = font.id;
  *size = font.size;
}

// Without a colour the style keeps the one it starts with.
OSErr MySetControlFontStyle(ControlRef control, Justification justification, ResFileRef resourceFile,
                            const RGBColor* color) {
  if (!control) return kBadParameter;
  FontStyle style{.font = ReadDialogFont(resourceFile, kDialogFontId), .justification = justification};
  if (color) style.color = *color;
  control->SetFontStyle(style);
  return kNoErr;
}

void MySetDialogFont(DialogRef dialog, ResFileRef resourceFile) {
  if (!dialog) return;
  // A reference into the port's own state, so that writing the two fields changes the dialog
  // itself.
  Font& font = dialog->GetPort().state.font;
  MyGetFontID(&font.id, &font.size, resourceFile);
}

void MySetControlTitle(DialogRef dialog, std::int16_t item, std::string_view title, ResFileRef resourceFile) {
  if (const ControlRef control = StyledItem(dialog, item, resourceFile)) control->SetTitle(title);
}

void MySetStaticText(DialogRef dialog, std::int16_t item, std::string_view text, ResFileRef resourceFile) {
  if (const ControlRef control = StyledItem(dialog, item, resourceFile)) control->SetText(text);
}

void MySetDefaultButton(DialogRef dialog, std::int16_t item) {
  if (const ControlRef control = dialog ? dialog->Item(item) : nullptr) control->SetDefault(true);
}

// Flashes the item and does nothing more. The type must match exactly; a value with further bits
// set is passed over.
void SimulateClick(DialogRef dialog, std::int16_t item) {
  if (!dialog) return;
  const std::uint8_t type = dialog->TypeOfItem(item);
  if (type == kButtonItemType || type == kControlItemType) dialog->FlashItem(item);
}

bool CommandDot(const EventRecord* event) { return event && event->Character() == '.'; }
