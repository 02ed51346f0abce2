#include "update/engine/api/values.h"

#include <algorithm>
#include <cstdlib>

namespace update {

PropertyList Text(std::string value) { return PropertyList(PropertyList::Value(std::move(value))); }
PropertyList Number(std::int64_t value) { return PropertyList(PropertyList::Value(value)); }
PropertyList Real(double value) { return PropertyList(PropertyList::Value(value)); }
PropertyList Flag(bool value) { return PropertyList(PropertyList::Value(value)); }

PropertyList TextArray(const std::vector<std::string>& values) {
  PropertyList::Array array;
  for (const std::string& value : values) array.push_back(Text(value));
  return PropertyList(PropertyList::Value(std::move(array)));
}

const std::string* FindText(const PropertyList& dictionary, std::string_view key) {
  return dictionary.Find<std::string>(key);
}

std::optional<std::string> TextOf(const PropertyList& dictionary, std::string_view key) {
  const std::string* text = FindText(dictionary, key);
  return text ? std::optional(*text) : std::nullopt;
}

std::optional<std::int64_t> IntegerOf(const PropertyList& dictionary, std::string_view key) {
  const PropertyList* value = dictionary.Find(key);
  if (!value) return std::nullopt;
  if (const auto* integer = value->As<std::int64_t>()) return *integer;
  if (const auto* real = value->As<double>()) return static_cast<std::int64_t>(*real);
  if (const auto* flag = value->As<bool>()) return *flag ? 1 : 0;
  if (const auto* text = value->As<std::string>()) return std::strtoll(text->c_str(), nullptr, 10);
  return std::nullopt;
}

bool BoolOf(const PropertyList& dictionary, std::string_view key) {
  const PropertyList* value = dictionary.Find(key);
  if (!value) return false;
  if (const auto* text = value->As<std::string>()) {
    // A text reads true as the platform reads it: "YES", "true" or a number other than zero.
    const std::size_t start = text->find_first_not_of(' ');
    const char first = start == std::string::npos ? '\0' : (*text)[start];
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
  }
  return IntegerOf(dictionary, key).value_or(0) != 0;
}

bool IsNumber(const PropertyList* value) {
  return value && (value->As<std::int64_t>() || value->As<double>() || value->As<bool>());
}

std::vector<std::string> TextsOf(const PropertyList& dictionary, std::string_view key) {
  std::vector<std::string> texts;
  if (const auto* array = dictionary.Find<PropertyList::Array>(key)) {
    for (const PropertyList& item : *array) {
      if (const auto* text = item.As<std::string>()) texts.push_back(*text);
    }
  }
  return texts;
}

bool Has(const PropertyList& dictionary, std::string_view key) { return dictionary.Find(key) != nullptr; }

const PropertyList::Dictionary* Entries(const PropertyList& dictionary) {
  return dictionary.As<PropertyList::Dictionary>();
}

std::size_t EntryCount(const PropertyList& dictionary) {
  const auto* entries = Entries(dictionary);
  return entries ? entries->size() : 0;
}

void Remove(PropertyList& dictionary, std::string_view key) {
  const auto* entries = Entries(dictionary);
  if (!entries || !dictionary.Find(key)) return;
  PropertyList::Dictionary kept;
  for (const auto& [name, value] : *entries) {
    if (name != key) kept.emplace_back(name, value);
  }
  dictionary = PropertyList(PropertyList::Value(std::move(kept)));
}

const PropertyList* DictionaryBuilder::Find(std::string_view key) const {
  const auto found = index_.find(std::string(key));
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

void DictionaryBuilder::Set(std::string_view key, PropertyList value) {
  const auto [found, added] = index_.try_emplace(std::string(key), entries_.size());
  if (added) {
    entries_.emplace_back(key, std::move(value));
  } else {
    entries_[found->second].second = std::move(value);
  }
}

PropertyList DictionaryBuilder::Take() {
  index_.clear();
  return PropertyList(PropertyList::Value(std::move(entries_)));
}

}  // namespace update
