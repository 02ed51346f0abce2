// Helpers that the dialogs and the data classes share: strings of the plug-in's resources, and the histogram's
// display axis for the screen gamma.
#pragma once

#include <cstdint>
#include <string>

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

// The exponent of the display axis for a screen gamma in tenths. A gamma of 0 or less counts as 1.8.
double DisplayExponent(std::int32_t screenGamma);
double ConvertedXAxis(std::int32_t x, std::int32_t screenGamma, std::int16_t filmType);
double ConvertedYAxis(std::int32_t x, double count, std::int32_t screenGamma);

}  // namespace tone
