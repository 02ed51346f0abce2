#pragma once

#include <cstdint>

#include "imaging/pages/api/page_merger.h"

namespace pages::formats {

// One command of a save, as OLScanEntry takes it. Never throws but for memory.
std::int16_t RunCommand(std::int16_t command, CommandBlock* block, void* extra);

}  // namespace pages::formats
