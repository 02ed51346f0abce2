#include <new>

#include "net/base/api/xml_node.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/devices/api/ecm_types.h"

namespace ovecm {

_OVECM_RESULT CurrentResult() {
  try {
    throw;
  } catch (_OVECM_RESULT result) {
    return result;
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    return ResultOf(*thrown);
  } catch (...) {
    return OVECM_RESULT_UNEXPECTED;
  }
}

_OVECM_RESULT ResultOf(const EOVException& failure) {
  if (dynamic_cast<const EOVXmlException*>(&failure) != nullptr) return OVECM_RESULT_XML;
  if (dynamic_cast<const EOVMemoryAllocException*>(&failure) != nullptr) return OVECM_RESULT_MEMORY;
  if (dynamic_cast<const EOVCommunicationException*>(&failure) != nullptr) return OVECM_RESULT_COMMUNICATION;
  return OVECM_RESULT_INTERNAL;
}

}  // namespace ovecm
