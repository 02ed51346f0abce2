#include "netsetup/framework/configuration.h"

#include <utility>

#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "net/base/api/xml_node.h"
#include "netsetup/framework/api/namespaces.h"

_OVEFW_RESULT ReadConfiguration(const COVXmlDocument& document, OVEFWConfiguration& configuration) {
  const COVXmlElement* root = document.GetRootElement();
  if (root == nullptr || root->GetNodeName() != "Configurations" ||
      root->GetAttribute("xmlns") != ovefw::kConfigurationNamespace) {
    return OVEFW_RESULT_WRONG_DOCUMENT;
  }
  const COVXmlElement* authVersion = nullptr;
  const COVXmlElement* ovpcType = nullptr;
  const COVXmlElement* cablelessType = nullptr;
  const std::pair<const char*, const COVXmlElement**> kinds[] = {
      {"AppSequenceManager", &configuration.appSequence},
      {"StringManager", &configuration.strings},
      {"ResourceManager", &configuration.resources},
      {"HelpManager", &configuration.help},
      {"TargetNIFInfoManager", &configuration.target},
      {"CommunicationManager", &configuration.communication},
      {"CablelessSetupManager", &configuration.cableless},
      {"ConfSvcMaxAuthVersion", &authVersion},
      {"OVPCMaxType", &ovpcType},
      {"CablelessMaxSetupTypeVersion", &cablelessType},
  };
  if (const COVXmlNodeList* children = root->GetChildNodes()) {
    for (IOVXmlNode* node : *children) {
      const COVXmlElement* child = net::AsElement(node);
      if (child == nullptr) continue;
      const COVString& name = child->GetNodeName();
      if (name == "AppBootMode") {
        configuration.appBootMode = child->GetAttribute("value");
      } else if (name == "AcceptLanguage") {
        configuration.acceptLanguage = child->GetAttribute("value");
      } else {
        for (const auto& [kind, slot] : kinds) {
          if (name == kind) *slot = child;  // the last one of a name wins
        }
      }
    }
  }
  if (authVersion != nullptr) configuration.authenticationVersion = authVersion->GetAttribute("value");
  if (ovpcType != nullptr) {
    std::uint8_t type = 0;
    if (!ovpcType->GetAttribute("value").HexStringToByte(type)) return OVEFW_RESULT_INVALID_PARAM;
    configuration.ovpcType = type;
  }
  if (cablelessType != nullptr) {
    std::uint32_t version = 0;
    if (!cablelessType->GetAttribute("value").HexStringToUInt32(version)) return OVEFW_RESULT_INVALID_PARAM;
    configuration.cablelessType = static_cast<std::uint16_t>(version & 0xFFFF);
  }
  return OVEFW_RESULT_SUCCESS;
}
