// Where a picture goes in a cell or a window.
#pragma once

#include <cstdint>

#include "platform/core/api/types.h"

namespace pages {

// The rectangle of `width` x `height`'s shape, as large as fits in `outer`, centred in it, at least 1 x 1.
Rect FitCentred(std::int32_t width, std::int32_t height, const Rect& outer);

}  // namespace pages
