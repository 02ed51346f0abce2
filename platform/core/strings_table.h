// The string tables of bundles: TABLE.strings in a language folder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text form of a table: "key" = "value"; entries, with \" \\ \n \t \r escapes, /* */ and // comments between
// them. Nothing when the text is not of that form.
std::optional<std::map<std::string, std::string, std::less<>>> ParseStringsText(std::string_view text);

// The entry of the table file, which may also be a property list; nothing when the file or the entry is missing.
std::optional<std::string> LookUpString(const std::string& file, std::string_view key);

}  // namespace platform
