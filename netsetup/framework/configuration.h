// The framework's configuration document: a "Configurations" root in the configuration namespace whose children are
// matched by name, the last of a name winning. The managers' elements go to the managers; the framework keeps the
// boot mode, the accepted languages and the versions that the devices may speak.
#pragma once

#include <cstdint>
#include <optional>

#include "net/base/api/string.h"
#include "netsetup/framework/api/types.h"

class COVXmlDocument;
class COVXmlElement;

struct OVEFWConfiguration {
  // Each points into the document, and is null when the document has no element of that name.
  const COVXmlElement* appSequence = nullptr;
  const COVXmlElement* strings = nullptr;
  const COVXmlElement* resources = nullptr;
  const COVXmlElement* help = nullptr;
  const COVXmlElement* target = nullptr;
  const COVXmlElement* communication = nullptr;
  const COVXmlElement* cableless = nullptr;
  // Each is set when the document names it; a missing "value" reads as the empty text.
  std::optional<COVString> appBootMode;
  std::optional<COVString> acceptLanguage;
  std::optional<COVString> authenticationVersion;  // "D.D", checked only when it is used
  std::optional<std::uint8_t> ovpcType;
  std::optional<std::uint16_t> cablelessType;  // the low 16 bits of what the document gives
};

// 0; 13 for a document of another root or namespace, with nothing read; 4 for a version that is not hexadecimal or
// too wide, with what comes before it in the order boot mode, languages, authentication, OVPC, cable-less read.
_OVEFW_RESULT ReadConfiguration(const COVXmlDocument& document, OVEFWConfiguration& configuration);
