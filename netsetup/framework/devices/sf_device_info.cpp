#include "netsetup/framework/devices/api/sf_device_info.h"

#include <fstream>

#include "net/base/api/pxp_parser.h"
#include "netsetup/base/api/xml_helpers.h"

namespace {

constexpr const char* kDeviceElement = "DInfo";

// A name as written in the file: the prefix, ":" and the local name, or the local name alone.
std::string QualifiedName(const char* prefix, const char* localName) {
  std::string name;
  if (prefix != nullptr && *prefix != '\0') {
    name = prefix;
    name += ':';
  }
  if (localName != nullptr) name += localName;
  return name;
}

}  // namespace

std::int32_t COVSFDeviceInfo::readDeviceElement(const char* path, std::map<std::string, std::string>& attributes) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return kCannotOpen;
  COVPXPStream input(&file);
  PXP_Parser parser;
  if (!parser.initialize(pxp::kDocumentLimits) || !parser.setInput(&input)) return kNoSuchProperty;
  // A parse error before the element counts as a file without one.
  for (;;) {
    const PXP_EventType event = parser.next();
    if (event == PXP_EVENT_ERROR || event == PXP_END_DOCUMENT) return kNoSuchProperty;
    if (event != PXP_START_TAG) continue;
    if (QualifiedName(parser.getPrefix(), parser.getLocalName()) != kDeviceElement) continue;
    for (std::int32_t i = 0; i < parser.getAttributeCount(); ++i) {
      const char* value = parser.getAttributeValue(i);
      attributes[QualifiedName(parser.getAttributePrefix(i), parser.getAttributeName(i))] = value ? value : "";
    }
    return kFound;
  }
}

std::int32_t COVSFDeviceInfo::GetDeviceProperty(const char* path, const char* key, std::string& value) {
  if (path == nullptr || key == nullptr) return kMissingArgument;
  try {
    if (!m_deviceMap.empty() && m_strFilePath == path) {
      if (const auto found = m_deviceMap.find(key); found != m_deviceMap.end()) {
        value = found->second;
        return kFound;
      }
    }
    std::map<std::string, std::string> fresh;
    if (readDeviceElement(path, fresh) == kCannotOpen) return kCannotOpen;
    if (fresh.empty()) {
      m_deviceMap.clear();
      return kNoSuchProperty;
    }
    const auto found = fresh.find(key);
    if (found == fresh.end()) return kNoSuchProperty;
    value = found->second;
    m_deviceMap = std::move(fresh);
    m_strFilePath = path;
    return kFound;
  } catch (...) {
    return kNoSuchProperty;
  }
}
