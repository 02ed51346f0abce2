// Helpers that the dialogs and the data classes share: strings of the plug-in's resources, and the histogram's
// display axis for the screen gamma.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/api/types.h"

namespace platform {
class Dialog;
enum class WindowRef : std::uintptr_t;
}  // namespace platform

namespace tone {

// Puts the 'STR ' resource `id` of the plug-in into `buffer` (256 bytes) as a C string. The size of the resource,
// length byte included, or 0 when it is missing (the buffer is then left alone).
int LoadString(void* instance, std::uint32_t id, char* buffer, int maximum);
// The same as a string; empty when missing.
std::string LoadString(std::uint32_t id);

// A histogram level 0..255 on the display axis of the host's screen gamma and film type.
double GetConvertedXAxis(std::int32_t x);
// A count at a level, as a density on the display axis.
double GetConvertedYAxis(std::int32_t x, double count);

// The dialogs' font resource.
inline constexpr std::int16_t kDialogFont = 10000;

// The font and size of the dialog font resource `id` ('DLGF') of the current resource file. Without one, both stay
// as they were. Always 0.
OSErr GetDailogFontID(std::int16_t id, std::int16_t* font, std::int16_t* size);
// Gives the current port the dialog font of resource `id`, or the desktop's font at its size when `systemFont` is
// set or there is no such resource. The current resource file is left as it was. Always 0.
OSErr FindAndSetFont(std::int16_t id, bool systemFont);

// The exponent of the display axis for a screen gamma in tenths. A gamma of 0 or less counts as 1.8.
double DisplayExponent(std::int32_t screenGamma);
double ConvertedXAxis(std::int32_t x, std::int32_t screenGamma, std::int16_t filmType);
double ConvertedYAxis(std::int32_t x, double count, std::int32_t screenGamma);

// Fits the caption item to its text and lays the line item, one pixel high, `gap` pixels after it at the height of
// the caption's baseline. The line ends at item A's right edge (`toA`), else as far from the window's right edge as
// the caption starts from its left; then at item B's right edge + 2 (`toB`); then 8 pixels before item C (`beforeC`).
// -109 for an item that is missing, -50 for one whose bounds are inverted; 0 when it is done.
OSErr LocateSeparateLine(platform::Dialog* dialog, std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t caption,
                         std::int16_t line, const std::string& text, bool toA, bool toB, bool beforeC,
                         std::int16_t gap);

// The window that the dialogs' event handling takes as the one in front: the frontmost of the program's dialogs.
platform::WindowRef FrontNonFloatingAndHelpTagWindow();

}  // namespace tone
