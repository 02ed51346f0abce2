#include "netsetup/modules/api/ovpc_module.h"

#include "net/base/api/exception.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/define_loader.h"
#include "netsetup/modules/api/ovpc.h"

namespace {

constexpr net::Module kUnit{"OVMDOVPC", "OVMDOVPC"};

}  // namespace

COVMDOVPC::~COVMDOVPC() {
  // The lists and formats go at onTerminate; whatever a failed start left is freed here.
  for (auto& [name, list] : packetLists_) delete list;
  for (auto& [key, format] : packetFormats_) delete format;
}

std::int32_t COVMDOVPC::GetPacketCount(const char* listName) const {
  const COVPCPacketList* list = GetPacketList(listName);
  return list ? list->GetFunctionCount() : 0;
}

std::int32_t COVMDOVPC::ByteToVersion(std::uint8_t character) {
  const auto it = versionMap_.find(character);
  return it == versionMap_.end() ? -1 : it->second;
}

std::int32_t COVMDOVPC::StringToVersion(const char* text) {
  const COVString version(text ? text : "");
  std::uint8_t character = 0;
  if (version.GetLength() == 1) {
    character = static_cast<std::uint8_t>(version.GetAt(0));
  } else if (version.GetLength() > 1 && !version.HexStringToByte(character)) {
    return -1;
  }
  return ByteToVersion(character);
}

std::int32_t COVMDOVPC::CompareVersion(std::int32_t first, std::int32_t second) {
  if (first == -1 && second == -1) return 0;
  if (second == -1) return -1;
  if (first == -1) return 1;
  return first - second;
}

COVPCPacketList* COVMDOVPC::GetPacketList(const char* name) const {
  const auto it = packetLists_.find(COVString(name ? name : ""));
  return it == packetLists_.end() ? nullptr : it->second;
}

COVPCPacketFormat* COVMDOVPC::GetPacketFormat(const char* key) const {
  const auto it = packetFormats_.find(COVString(key ? key : ""));
  return it == packetFormats_.end() ? nullptr : it->second;
}

COVString COVMDOVPC::GetKeyPropertyPath(const char* keyName) const {
  const auto it = keyProperties_.find(COVString(keyName ? keyName : ""));
  return it == keyProperties_.end() ? COVString() : it->second;
}

void COVMDOVPC::initVersionMap() {
  versionMap_.clear();
  versionMap_[0] = 0;
  for (char c : {'A', 'B', 'C', 'D', 'E'}) versionMap_[static_cast<std::uint8_t>(c)] = 0;
  for (int i = 1; i <= 8; ++i) versionMap_[static_cast<std::uint8_t>('0' + i)] = i;
  for (int i = 0; i < 7; ++i) versionMap_[static_cast<std::uint8_t>('F' + i)] = i + 1;  // "F" to "L": 1 to 7.
  versionMap_['M'] = 7;
  versionMap_['N'] = 8;
}

void COVMDOVPC::onInitialize(COVModuleParamCollection* params) {
  COVModuleController* controller = params ? params->GetModuleController() : nullptr;
  initVersionMap();
  if (!controller) return;
  COVXmlDocument* document = controller->GetDocument("OVPC", false);
  COVXmlElement* root = document ? document->GetRootElement() : nullptr;
  if (!root) return;
  for (IOVXmlNode* node : *root->GetChildNodes()) {
    if (node->GetNodeType() != OVXML_NODE_ELEMENT) continue;
    auto* element = static_cast<COVXmlElement*>(node);
    const COVString& name = element->GetNodeName();
    if (name == "PacketList") {
      analyzesPacketList(controller, element);
    } else if (name == "PacketFormat") {
      analyzesPacketFormat(controller, element);
    } else if (name == "VersionMap") {
      analyzesVersionMap(controller, element);
    } else if (name == "KeyProperty") {
      const COVString& key = element->GetAttribute("name");
      const COVString& path = element->GetAttribute("propertyPath");
      if (key.GetLength() > 0 && path.GetLength() > 0) keyProperties_[key] = path;
    }
  }
}

void COVMDOVPC::onTerminate(COVModuleParamCollection* /*params*/) {
  for (auto& [name, list] : packetLists_) delete list;
  packetLists_.clear();
  for (auto& [key, format] : packetFormats_) delete format;
  packetFormats_.clear();
}

IOVModInstanceIF* COVMDOVPC::onNew() { return new COVPC(this); }

void COVMDOVPC::onDelete(IOVModInstanceIF* worker) { delete worker; }

void COVMDOVPC::analyzesVersionMap(COVModuleController* /*controller*/, COVXmlElement* element) {
  std::uint8_t character = 0;
  const COVString& text = element->GetAttribute("char");
  if (text.GetLength() > 0) {
    character = static_cast<std::uint8_t>(text.GetAt(0));
  } else if (!element->GetAttribute("hex").HexStringToByte(character) ||
             element->GetAttribute("hex").GetLength() != 2) {
    return;
  }
  if (!element->GetAttributeNode("varsionNumber")) return;
  versionMap_[character] = element->GetAttribute("varsionNumber").ToInt32(0);
}

void COVMDOVPC::analyzesPacketList(COVModuleController* controller, COVXmlElement* element) {
  const COVString& name = element->GetAttribute("name");
  if (name.GetLength() == 0 || packetLists_.contains(name)) {
    net::Throw<EOVDefineFormatException>(kUnit, static_cast<const char*>(element->ToString()), "name");
  }
  auto* list = new COVPCPacketList;
  packetLists_[name] = list;
  list->SetName(name);
  list->AnalyzesFunctions(controller, element);
}

void COVMDOVPC::analyzesPacketFormat(COVModuleController* controller, COVXmlElement* element) {
  auto* format = new COVPCPacketFormat;
  try {
    format->Analyzes(controller, this, element);
    if (packetFormats_.contains(format->GetKey())) {
      net::Throw<EOVDefineFormatException>(kUnit, static_cast<const char*>(element->ToString()), "function");
    }
    packetFormats_[format->GetKey()] = format;
  } catch (...) {
    delete format;
    throw;
  }
}
