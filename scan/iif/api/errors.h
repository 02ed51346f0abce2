// What IIF::GetLastError() answers.
#pragma once

#include <cstdint>

#include "platform/twain/api/constants.h"

// 2 to 9 are the TWAIN return codes of those numbers.
using IFError = std::uint32_t;

// The error that follows TWRC_FAILURE with a standard condition code.
constexpr IFError ConditionError(TW_UINT16 condition) { return 100u + condition; }

inline constexpr IFError kIFNoError = 0;
inline constexpr IFError kIFCheckStatus = TWRC_CHECKSTATUS;  // Also: not allowed while the source is enabled.
inline constexpr IFError kIFCancelled = TWRC_CANCEL;
inline constexpr IFError kIFRefused = 20;  // The source did not open, or the callback refused an image.
inline constexpr IFError kIFNoValue = ConditionError(TWCC_BUMMER);
inline constexpr IFError kIFNoMemory = ConditionError(TWCC_LOWMEMORY);
inline constexpr IFError kIFBadProtocol = ConditionError(TWCC_BADPROTOCOL);
inline constexpr IFError kIFBadValue = ConditionError(TWCC_BADVALUE);  // Also a container that cannot be read.
inline constexpr IFError kIFBadOperation = ConditionError(TWCC_CAPBADOPERATION);
inline constexpr IFError kIFMakerCondition8003 = 124;
inline constexpr IFError kIFMakerCondition8002 = 125;
inline constexpr IFError kIFUnknown = 200;  // No condition code could be had, or a value has no meaning here.
