#include "netsetup/devices/api/ocss_manager.h"

#include <new>

#include "net/base/api/memory_stream.h"
#include "netsetup/devices/api/ocss_binding.h"

namespace {

constexpr net::Module kManager = ovecm::Module("OCSSManager");

}  // namespace

COCSSManager::~COCSSManager() {
  try {
    Terminate();
  } catch (EOVException* thrown) {
    thrown->Destroy();
  }
}

_OVECM_RESULT COCSSManager::Initialize(const COVXmlElement*) {
  return ovecm::Guarded([&] {
    Terminate();
    initialized_ = true;
  });
}

void COCSSManager::Terminate() try {
  {
    COVThreadLock lock(&tableSync_);
    if (lock.Lock()) converters_.clear();
  }
  initialized_ = false;
} catch (...) {
  ovecm::ConvertAtBorder(kManager);
}

_OVECM_RESULT COCSSManager::SetXMLConverter(const char* name, const IOCSSXMLConverterIF* converter) {
  if (!initialized_) throw OVECM_RESULT_NOT_INITIALIZED;
  if (name == nullptr || converter == nullptr) throw OVECM_RESULT_INVALID_ARGUMENT;
  COVThreadLock lock(&tableSync_);
  if (lock.Lock()) converters_[COVString(name)] = const_cast<IOCSSXMLConverterIF*>(converter);
  return OVECM_RESULT_SUCCESS;
}

IOCSSXMLConverterIF* COCSSManager::GetXMLConverter(const char* name) {
  if (!initialized_) throw OVECM_RESULT_NOT_INITIALIZED;
  if (name == nullptr) throw OVECM_RESULT_INVALID_ARGUMENT;
  COVThreadLock lock(&tableSync_);
  if (!lock.Lock()) return nullptr;
  const auto found = converters_.find(COVString(name));
  return found == converters_.end() ? nullptr : found->second;
}

IOCSSEndPointIF* COCSSManager::CreateEndPoint(const char* bindingName, IOCSSConnectionIF* connection,
                                              const char* converterName) {
  try {
    if (bindingName == nullptr || connection == nullptr) return nullptr;
    const char* name = converterName != nullptr && *converterName != '\0' ? converterName : bindingName;
    IOCSSXMLConverterIF* converter = GetXMLConverter(name);
    if (converter == nullptr) return nullptr;
    IOCSSEndPointIF* endPoint = nullptr;
    if (COVString(bindingName) == ocss::kUSBBinding) {
      endPoint = new COCSSUSBEndPoint;
    } else if (COVString(bindingName) == ocss::kHTTPBinding) {
      endPoint = new COCSSHTTPEndPoint;
    } else {
      return nullptr;
    }
    endPoint->SetManager(this);
    endPoint->SetXMLConverter(converter);
    endPoint->SetConnection(connection);
    return endPoint;
  } catch (EOVException* thrown) {
    thrown->Destroy();
  } catch (...) {
  }
  return nullptr;
}
