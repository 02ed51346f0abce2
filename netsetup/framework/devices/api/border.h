// How the framework's device code turns failures into results at its borders; its queries, which answer a fallback
// when they fail, use the framework's query border (netsetup/framework/api/query_border.h).
#pragma once

#include <cstdint>

#include "netsetup/framework/api/types.h"

namespace ovefw::devices {

// For `catch (...)`: a thrown framework or device result comes back as it was; an XML failure is 14, an exhausted
// memory 16, any other EOVException 15 (each destroyed), anything else 18.
_OVEFW_RESULT CurrentResult();

// Runs `work`, which answers a result, and answers that or the code of what it threw.
_OVEFW_RESULT ResultOf(auto&& work) {
  try {
    return static_cast<_OVEFW_RESULT>(work());
  } catch (...) {
    return CurrentResult();
  }
}

}  // namespace ovefw::devices
