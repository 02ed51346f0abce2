// A document to and from text in memory, the one way the packet and stream libraries do it.
#pragma once

#include <string>
#include <string_view>

#include "net/base/api/xml_document.h"

namespace net {

// Reads `text` into `document`, as COVXmlDocument::Load() reads a stream: it throws EOVXmlException for what it cannot
// read.
void ParseXml(std::string_view text, COVXmlDocument& document);

// The document as COVXmlDocument::Save() writes it, under the document's own settings.
std::string XmlText(const COVXmlDocument& document);

}  // namespace net
