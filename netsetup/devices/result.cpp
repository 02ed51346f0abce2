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
    if (dynamic_cast<EOVXmlException*>(thrown) != nullptr) return OVECM_RESULT_XML;
    if (dynamic_cast<EOVMemoryAllocException*>(thrown) != nullptr) return OVECM_RESULT_MEMORY;
    if (dynamic_cast<EOVCommunicationException*>(thrown) != nullptr) return OVECM_RESULT_COMMUNICATION;
    return OVECM_RESULT_INTERNAL;
  } catch (...) {
    return OVECM_RESULT_UNEXPECTED;
  }
}

}  // namespace ovecm
