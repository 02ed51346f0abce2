// The framework object's three error borders (the query border is shared with the screen sequence). Inside the
// framework failures travel as exceptions: objects of the EOVException family thrown as pointers, or plain result
// values. Each public operation turns them into what its caller understands.
#pragma once

#include <cstdint>
#include <new>

#include "net/base/api/exception.h"
#include "net/base/api/xml_node.h"
#include "netsetup/devices/api/ecm_types.h"
#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/query_border.h"
#include "netsetup/framework/api/types.h"
#include "netsetup/framework/devices/api/border.h"

namespace ovefw {

// For operations that answer _OVEFW_RESULT: a thrown result value is answered unchanged, as is a result of the device
// communication manager; the device code's border says what the rest answers.
template <class Body>
_OVEFW_RESULT ResultBorder(Body body) {
  return devices::ResultOf(body);
}

// The query border, save that a failure to dispose of what was caught leaves as an exception raised from the
// framework's `line`.
template <class Body>
void WrappingBorder(std::int32_t line, Body body) {
  try {
    body();
  } catch (EOVException* thrown) {
    try {
      thrown->Destroy();
    } catch (...) {
      ConvertAtManagerBorder("OVEFW", line);
    }
  } catch (...) {
  }
}

}  // namespace ovefw
