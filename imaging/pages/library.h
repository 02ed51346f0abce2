// What PageMerger keeps while it is loaded, and what one call of its export sets.
#pragma once

#include <cstdint>

#include "imaging/pages/api/page_merger.h"
#include "platform/core/api/resources.h"

namespace pages {

class CMultiImageLibApp;

struct Library {
  const MF_LIB_INFO* fileFormat = nullptr;   // gFileFormatLibP
  const MF_LIB_INFO* imageFilter = nullptr;  // gImageFilterLibP
  FSSpec referenceSpec{};                    // gFileFormatRefSpec
  platform::ResFileRef appResFile = platform::kNoResFile;
  platform::ResFileRef libResFile = platform::kNoResFile;
  platform::ResFileRef localizedResFile = platform::kNoResFile;
  FSSpec libSpec{};
  CMultiImageLibApp* app = nullptr;  // The one of the call that runs.
};

Library& TheLibrary();

// How much memory a page may take while it is reduced; above it a page is read row by row, never whole.
// OLVEX_PAGES_MEMORY sets another figure, in bytes, for tests.
std::uint64_t MemoryBudget();

}  // namespace pages
