#pragma once

#include "imaging/pages/formats/writer.h"

namespace pages::formats {

// A band must carry the page's packed rows, whole, and follow on from the rows before it.
std::int16_t CheckBand(const BandRecord& band, const PageLayout& page, std::uint32_t rowsSoFar);

}  // namespace pages::formats
