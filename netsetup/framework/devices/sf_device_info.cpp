#include "netsetup/framework/devices/api/sf_device_info.h"

#include <sstream>

#include "net/base/api/pxp_parser.h"
#include "netsetup/base/api/xml_helpers.h"
#include "platform/core/api/files.h"

namespace {

constexpr const char* kDeviceElement = "DInfo";

// The file describes one device in a single element of a few kilobytes; whoever names it may have put more around
// it, but never this much. A larger file is taken as damaged, as one that does not parse is.
constexpr std::uint64_t kDeviceInfoMostBytes = 1 << 20;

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
  // The file is not ours to set aside: the start options name it, and it may be another program's.
  const platform::Result<platform::Bytes> bytes = platform::ReadFile(platform::FileRef(path), kDeviceInfoMostBytes);
  if (bytes.error == platform::kDamagedFile) return kNoSuchProperty;
  if (!bytes) return kCannotOpen;
  std::istringstream file(std::string(bytes->begin(), bytes->end()));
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
