// Entries of the update tables are property-list dictionaries; these read and change them by key and type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update {

using platform::PropertyList;

PropertyList Text(std::string value);
PropertyList Number(std::int64_t value);
PropertyList Real(double value);
PropertyList Flag(bool value);
PropertyList TextArray(const std::vector<std::string>& values);

// Null when the key is missing or holds another type.
const std::string* FindText(const PropertyList& dictionary, std::string_view key);
// A text, or absent; an empty text counts as given.
std::optional<std::string> TextOf(const PropertyList& dictionary, std::string_view key);
// Numbers and booleans both answer, as the platform's conversions would; a text is read as a number.
std::optional<std::int64_t> IntegerOf(const PropertyList& dictionary, std::string_view key);
bool BoolOf(const PropertyList& dictionary, std::string_view key);
bool IsNumber(const PropertyList* value);
// The array's texts; what is no text is left out. Empty when the key holds no array.
std::vector<std::string> TextsOf(const PropertyList& dictionary, std::string_view key);

bool Has(const PropertyList& dictionary, std::string_view key);
void Remove(PropertyList& dictionary, std::string_view key);
std::size_t EntryCount(const PropertyList& dictionary);
const PropertyList::Dictionary* Entries(const PropertyList& dictionary);

// A dictionary built key by key, for the long lists of the server's replies: finding and replacing an entry stays
// cheap however many it holds, where a plain dictionary looks through all of them. Entries keep the order in which
// their keys were first set, as a plain dictionary's do.
class DictionaryBuilder {
 public:
  // Valid until the next Set.
  const PropertyList* Find(std::string_view key) const;
  void Set(std::string_view key, PropertyList value);
  bool Empty() const { return entries_.empty(); }
  PropertyList Take();

 private:
  PropertyList::Dictionary entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace update
