// The XML form of a property list. libxml2 reads the document, as any XML reader would: a byte-order mark, UTF-16, a
// declared encoding, character references and line ends are its business. It loads nothing from outside and expands
// no entity of a document type's own; a list that declares any is refused. Our rules for the values stand on top: a
// value is taken whole, with the text around a comment, an instruction or a CDATA section joined as XML has it, or
// the list is refused: never a piece of it, never a number bent to fit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace platform {

// The value of an XML property list, or nothing when the text is not one. Containers nest no deeper than
// `deepestNesting` levels below the root.
std::optional<PropertyList::Value> ReadXmlPropertyList(std::string_view text, int deepestNesting);

// The XML form of a value, in UTF-8, one element to a line, indented by tabs.
std::string WriteXmlPropertyList(const PropertyList::Value& value);

// Whether every text of the value is UTF-8 that XML 1.0 carries, and every date lies within the years 1 to 9999.
bool IsWritableAsXml(const PropertyList::Value& value);

}  // namespace platform
