// A document to and from text in memory, the one way the packet and stream libraries do it.
#pragma once

#include <string>
#include <string_view>

#include "net/base/api/xml_document.h"

namespace net {

// Reads `text` into `document`, as COVXmlDocument::Load() reads a stream: it throws EOVXmlException for what it cannot
// read.
void ParseXml(std::string_view text, COVXmlDocument& document);

// The document as COVXmlDocument::Save() writes it, under the document's own settings, made well-formed UTF-8 of the
// characters that XML allows (XmlCharacters).
std::string XmlText(const COVXmlDocument& document);

// `text` with each byte that does not begin a well-formed UTF-8 sequence of a character XML 1.0 allows (controls
// other than tab, line feed and carriage return, surrogates, U+FFFE and U+FFFF are not) replaced by U+FFFD.
std::string XmlCharacters(std::string_view text);

}  // namespace net
