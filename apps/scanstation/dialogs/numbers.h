// Numbers and length-prefixed strings for dialog fields. Every output has room for 256 bytes.
#pragma once

#include <cstdint>

#include "platform/core/api/types.h"

// "%.0f" to "%.3f" for 0 to 3 digits, "%.8f" for any other count.
void FloatToString(float value, unsigned char* out, std::int16_t digits);
// A 16.16 fixed-point value, through single precision.
void FixedToString(std::int32_t fixed, unsigned char* out, std::uint8_t digits);
// As strtod reads it: 0 when the text does not begin with a number.
void StringToFloat(unsigned char* text, double* out);

// Puts a decimal point `decimals` characters from the right of `digits`, with "0." and zeros in front when the
// digits are too few. A leading minus sign stays in front of it all.
void StringToFloatString(const unsigned char* digits, unsigned char* out, std::int32_t decimals);
void LongToFloatString(std::int32_t value, unsigned char* out, std::int32_t decimals);

// Whether the name holds one of ; ^ ! < / (
bool IsContainMetaChar(const unsigned char* name);
