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

namespace ovefw {

// What a caught library exception answers at a result border.
inline _OVEFW_RESULT ResultOf(EOVException* thrown) {
  const net::ExceptionPtr error(thrown);
  if (dynamic_cast<EOVXmlException*>(thrown) != nullptr) return OVEFW_RESULT_XML_ERROR;
  if (dynamic_cast<EOVMemoryAllocException*>(thrown) != nullptr) return OVEFW_RESULT_OUT_OF_MEMORY;
  return OVEFW_RESULT_FAILED;
}

// For operations that answer _OVEFW_RESULT: a thrown result value is answered unchanged, as is a result of the device
// communication manager.
template <class Body>
_OVEFW_RESULT ResultBorder(Body body) {
  try {
    return body();
  } catch (_OVEFW_RESULT result) {
    return result;
  } catch (_OVECM_RESULT result) {
    return static_cast<_OVEFW_RESULT>(result);
  } catch (EOVException* thrown) {
    return ResultOf(thrown);
  } catch (...) {
    return OVEFW_RESULT_UNEXPECTED;
  }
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
