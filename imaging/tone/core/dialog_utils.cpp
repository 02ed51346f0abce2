/*
 * Reads strings and font records from resources, maps histogram levels and counts onto a
 * gamma-adjusted axis, and lays out a caption with its separator line. The axis functions come in
 * pairs: the plain ones compute from their arguments alone, while the Get ones supply gamma and
 * film type from g_lpPlugInData and return their input unchanged when that is null. Strings are
 * read under a resource guard, but font records come from whichever file is current, so the caller
 * has to select it first.
 */
#include "imaging/tone/core/dialog_utils.h"

#include <cmath>
#include <cstring>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/core/resource_guard.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/dialog.h"
#include "platform/ui/api/port.h"

namespace tone {
namespace {

// In tenths, so 1.8: the gamma at which the exponent is 18 / 18 = 1 and the axis is left unbent.
constexpr std::int32_t kNeutralGamma = 18;

}  // namespace

int LoadString(void*, std::uint32_t id, char* buffer, int) {
  const CAutoSetResource plugInResources(1);
  const platform::Result<platform::Bytes> text = platform::GetResource('STR ', static_cast<std::int16_t>(id));
  if (!text || text->empty()) return 0;
  // The first byte is the text's length, limited here to the bytes that follow it: a 6-byte
  // resource claiming 10 yields 5 characters. At most 255 characters and the terminator are
  // written, which is why the buffer needs 256 bytes; the last parameter is not consulted.
  const std::size_t length = std::min<std::size_t>((*text)[0], text->size() - 1);
  std::memcpy(buffer, text->data() + 1, length);
  buffer[length] = '\0';
  return static_cast<int>(text->size());
}

std::string LoadString(std::uint32_t id) {
  char buffer[256] = {};
  LoadString(nullptr, id, buffer, 255);
  return buffer;
}

OSErr GetDailogFontID(std::int16_t id, std::int16_t* font, std::int16_t* size) {
  const platform::Result<platform::Bytes> record = platform::ReadResource(platform::CurResFile(), 'DLGF', id);
  if (!record) return 0;
  // Two big-endian words: the font, then its size.
  platform::ByteReader in(*record);
  const std::int16_t fontId = in.I16(), fontSize = in.I16();
  // Checked before either output is written, so a truncated record changes neither.
  if (in.Overran()) return 0;
  if (font) *font = fontId;
  if (size) *size = fontSize;
  return 0;
}

OSErr FindAndSetFont(std::int16_t id, bool systemFont) {
  std::int16_t font = 0, size = 0;
  GetDailogFontID(id, &font, &size);
  if (platform::Port* port = platform::Port::Current()) {
    port->state.font.id = systemFont ? 0 : font;
    port->state.font.size = systemFont ? 0 : size;
  }
  return 0;
}

double DisplayExponent(std::int32_t screenGamma) {
  // A host that says nothing sensible about its screen would make the exponent infinite or negative.
  if (screenGamma <= 0) screenGamma = kNeutralGamma;
  return 18.0 / screenGamma;
}

double ConvertedXAxis(std::int32_t x, std::int32_t screenGamma, std::int16_t filmType) {
  // With a gamma of 9 the exponent is 2, and level 128 lands at about 64.3. Film types 0 and 3
  // mirror the axis, which puts it at about 190.7.
  const double v = 255.0 * std::pow(x / 255.0, DisplayExponent(screenGamma));
  return filmType == 0 || filmType == 3 ? 255.0 - v : v;
}

double ConvertedYAxis(std::int32_t x, double count, std::int32_t screenGamma) {
  const double e = DisplayExponent(screenGamma);
  const double b = x / 255.0;
  // The slope of the curve in ConvertedXAxis; dividing by it turns a count into a density. At
  // exponent 2 and level 255 the slope is 2, so a count of 100 becomes 50. At level 0 an exponent
  // below 1 would make it infinite and one above 1 makes it 0; both end as a density of 0.
  const double s = b == 0.0 && e < 1.0 ? 0.0 : e * std::pow(b, e - 1.0);
  return s == 0.0 ? 0.0 : count / s;
}

double GetConvertedXAxis(std::int32_t x) {
  if (!g_lpPlugInData) return x;
  const std::int32_t gamma = g_lpPlugInData->GetScreenGamma();
  return ConvertedXAxis(x, gamma, g_lpPlugInData->GetFilmType());
}

double GetConvertedYAxis(std::int32_t x, double count) {
  if (!g_lpPlugInData) return count;
  return ConvertedYAxis(x, count, g_lpPlugInData->GetScreenGamma());
}

OSErr LocateSeparateLine(platform::Dialog* dialog, std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t caption,
                         std::int16_t line, const std::string& text, bool toA, bool toB, bool beforeC,
                         std::int16_t gap) {
  constexpr OSErr kNoItem = -109, kBadBounds = -50;
  if (!dialog) return 0;
  const auto boundsOf = [dialog](std::int16_t item, Rect* bounds) -> OSErr {
    const platform::ControlRef control = dialog->Item(item);
    if (!control) return kNoItem;
    *bounds = control->Bounds();
    return bounds->right < bounds->left || bounds->bottom < bounds->top ? kBadBounds : 0;
  };
  Rect label{};
  if (const OSErr error = boundsOf(caption, &label)) return error;
  const platform::FontInfo font = dialog->GetPort().GetFontInfo();
  Rect rule{};
  // With top 20, ascent 11, left 12, a text width of 60 and a gap of 6, the line starts at 78 and
  // covers row 31.
  rule.top = static_cast<std::int16_t>(label.top + font.ascent);
  // The caption's own measure of its text, in its own font; the port's where it has none.
  int width = dialog->GetPort().StringWidth(text);
  if (!text.empty()) {
    if (const std::optional<Rect> best = dialog->Item(caption)->BestRect()) width = best->right - best->left;
  }
  if (label.right > 0) label.right = static_cast<std::int16_t>(label.left + width);
  // An error found after this point returns with the caption already refitted.
  dialog->Item(caption)->SetBounds(label);
  rule.left = static_cast<std::int16_t>(label.right + gap);
  rule.bottom = static_cast<std::int16_t>(rule.top + 1);
  Rect other{};
  if (toA) {
    if (const OSErr error = boundsOf(a, &other)) return error;
    rule.right = other.right;
  } else {
    const Rect window = dialog->Bounds();
    rule.right = static_cast<std::int16_t>(window.right - window.left - label.left);
  }
  // Later flags override earlier ones, yet the item of each set flag must exist with valid bounds.
  if (toB) {
    if (const OSErr error = boundsOf(b, &other)) return error;
    rule.right = static_cast<std::int16_t>(other.right + 2);
  }
  if (beforeC) {
    if (const OSErr error = boundsOf(c, &other)) return error;
    rule.right = static_cast<std::int16_t>(other.left - 8);
  }
  Rect old{};
  // Only checks that the line item is usable; its old bounds are not used.
  if (const OSErr error = boundsOf(line, &old)) return error;
  dialog->Item(line)->SetBounds(rule);
  return 0;
}

platform::WindowRef FrontNonFloatingAndHelpTagWindow() {
  const platform::DialogRef front = platform::FrontDialog();
  return front ? front->Window() : platform::WindowRef::kNone;
}

}  // namespace tone
