#include "netsetup/framework/devices/api/border.h"

#include "net/base/api/exception.h"
#include "net/base/api/xml_node.h"
#include "netsetup/devices/api/ecm_types.h"

namespace ovefw::devices {

_OVEFW_RESULT CurrentResult() {
  try {
    throw;
  } catch (_OVEFW_RESULT result) {
    return result;
  } catch (_OVECM_RESULT result) {
    return static_cast<_OVEFW_RESULT>(result);
  } catch (EOVXmlException* error) {
    error->Destroy();
    return OVEFW_RESULT_XML_ERROR;
  } catch (EOVMemoryAllocException* error) {
    error->Destroy();
    return OVEFW_RESULT_OUT_OF_MEMORY;
  } catch (EOVException* error) {
    error->Destroy();
    return OVEFW_RESULT_FAILED;
  } catch (...) {
    return OVEFW_RESULT_UNEXPECTED;
  }
}

}  // namespace ovefw::devices
