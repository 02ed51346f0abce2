// Pictures of pages for the arrangement dialog and the magnifier: a reduced page read into a 32-bit offscreen port,
// and that port turned by quarter turns.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/pages/api/page_merger.h"
#include "platform/ui/api/port.h"

namespace pages {

// Throws a failure: 9002 for a raw file that cannot be read, 211 for a page that cannot be shown.
std::unique_ptr<platform::Port> PictureOfPage(const tagMFImageInfo& page);

// Clockwise by 90, 180 or 270 degrees; a copy for 0.
std::unique_ptr<platform::Port> Turned(platform::Port& picture, std::int16_t degrees);

// The rectangle of `inner`'s shape, as large as fits in `outer`, centred in it, at least 1 x 1.
Rect FitCentred(std::int32_t width, std::int32_t height, const Rect& outer);

}  // namespace pages
