// The update server's list reply: blocks that start with "[name;architecture;...]" and hold "key=value" lines.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update {

using platform::PropertyList;

inline constexpr std::string_view kArchitecture = "MacI10";

struct ListBlock {
  std::string name;
  std::vector<std::pair<std::string, std::string>> lines;  // In the reply's order.
};

// The blocks meant for this architecture, in order. A block without a usable header, or with an empty name, is
// left out, and so is one whose text is not UTF-8: the others stand. Of a line whose value is a ";"-separated list,
// only the entries that are not UTF-8 are left out. So is every line that is not exactly one "=" between a key and
// a value.
std::vector<ListBlock> ParseListReply(std::string_view text);

// Whether a reply is a list that can be read: UTF-8 throughout, or with some block that is.
bool IsUsableListText(std::string_view text);

struct ModelList {
  PropertyList models;                // converted model name -> {"modelName", "softwareList"}
  std::vector<std::string> ctiCodes;  // additional software lists, each once, in the order first seen
};
ModelList ParseModelList(std::string_view text, const std::function<std::string(std::string_view)>& convertModel);

// unique software name -> {"uniqueSoftwareName", "version", "downloadURL", "size", "informationURL"}
PropertyList ParseSoftwareList(std::string_view text);

// The per-kind rules of a driver information list.
struct DriverListRules {
  std::function<std::string(std::string_view)> convertName;  // the block name; unchanged when empty
  std::function<std::optional<std::string>(const std::string& value, const std::string& key)> convertValue;
  std::function<PropertyList(PropertyList)> confirm;  // may empty the record
  std::function<bool(const PropertyList&)> isNecessary;
};
// driver name -> record; absent when no block gave a record.
std::optional<PropertyList> ParseDriverList(std::string_view text, const DriverListRules& rules);

}  // namespace update
