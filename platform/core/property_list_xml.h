// The XML form of a property list, read by our own reader rather than libplist's. libplist's reader took the text of
// a value up to the first comment or CDATA section, read "12abc" as 12, "010" as 8 and 2^64-1 as -1, a date or real of
// rubbish as 0, a key without a value as nothing, and whatever followed the root as nothing. A value here is taken
// whole, with the text around a comment, an instruction or a CDATA section joined as XML has it, or the list is
// refused: never a piece of it, never a number bent to fit.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace platform {

// The value of an XML property list, or nothing when the text is not one. Containers nest no deeper than
// `deepestNesting` levels below the root.
std::optional<PropertyList::Value> ReadXmlPropertyList(std::string_view text, int deepestNesting);

}  // namespace platform
