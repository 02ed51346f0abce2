// Turning a picture straight through the skew library.
#pragma once

#include <cstdint>

#include "scan/core/api/errors.h"
#include "scan/core/api/records.h"

// For the conditions that the skew and the detection library report.
ScErrCode ConvertVartoConditionToScnErr(std::uint16_t condition);

// Fills the target of `request` and answers a condition. `bitsPerPixel` 0 leaves the depth to the source's kind.
// Safe on any thread: it binds the library for itself.
std::uint16_t DoSkew(TWOL_EXTRACTIMAGE* request, std::uint8_t bitsPerPixel = 0);
