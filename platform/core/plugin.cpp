/*
 * Reads from a bundle's property list which factories a plug-in names and which types they make,
 * then calls a factory through its function name. Create fills both tables once, FactoriesForType
 * joins them, and CreateInstance relies on that join before it binds the function. Identifiers are
 * parsed to bytes first, so the case of their hex digits does not matter.
 */
#include "platform/core/api/plugin.h"

#include <algorithm>

#include "platform/core/api/property_list.h"

namespace platform {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDash(std::size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }

}  // namespace

std::optional<Uuid> Uuid::Parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid uuid;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (IsDash(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int high = HexDigit(text[i]);
    // Each group between dashes has an even number of digits, so i + 1 stays inside the 36
    // characters.
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0 || IsDash(i + 1)) return std::nullopt;
    uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return uuid;
}

std::string Uuid::Text() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping that Parse reads.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

// Null only when the bundle does not open: an entry with a malformed identifier or no usable name
// is skipped, and the others still count.
std::unique_ptr<PlugIn> PlugIn::Create(const std::string& path) {
  BundlePtr bundle = OpenBundle(FileRef(path));
  if (!bundle) return nullptr;
  std::unique_ptr<PlugIn> plugIn(new PlugIn(std::move(bundle)));
  const PropertyList& info = plugIn->bundle_->Info();
  if (const auto* factories = info.Find<PropertyList::Dictionary>(kPlugInFactoriesKey)) {
    for (const auto& [key, value] : *factories) {
      const auto uuid = Uuid::Parse(key);
      const auto* name = value.As<std::string>();
      if (uuid && name && !name->empty()) plugIn->factories_.emplace_back(*uuid, *name);
    }
  }
  if (const auto* types = info.Find<PropertyList::Dictionary>(kPlugInTypesKey)) {
    for (const auto& [key, value] : *types) {
      const auto uuid = Uuid::Parse(key);
      const auto* array = value.As<PropertyList::Array>();
      if (!uuid || !array) continue;
      std::vector<Uuid> made;
      for (const PropertyList& entry : *array) {
        const auto* text = entry.As<std::string>();
        if (const auto factory = text ? Uuid::Parse(*text) : std::nullopt) made.push_back(*factory);
      }
      plugIn->types_.emplace_back(*uuid, std::move(made));
    }
  }
  return plugIn;
}

std::vector<Uuid> PlugIn::FactoriesForType(const Uuid& type) const {
  std::vector<Uuid> found;
  // Two keys that differ only in case parse to the same type, so the search goes on after a match,
  // and `found` is checked for repeats.
  for (const auto& [uuid, made] : types_) {
    if (uuid != type) continue;
    for (const Uuid& factory : made) {
      // A type may list a factory that has no entry in factories_, and so no function to call; it
      // is left out.
      const bool named = std::ranges::any_of(factories_, [&](const auto& entry) { return entry.first == factory; });
      if (named && std::ranges::find(found, factory) == found.end()) found.push_back(factory);
    }
  }
  return found;
}

void* PlugIn::CreateInstance(const Uuid& factory, const Uuid& type) {
  const std::vector<Uuid> made = FactoriesForType(type);
  if (std::ranges::find(made, factory) == made.end()) return nullptr;
  // This finds an entry without a check for end(), because FactoriesForType gives only factories
  // that factories_ holds.
  const auto entry = std::ranges::find_if(factories_, [&](const auto& named) { return named.first == factory; });
  PlugInFactory* create = nullptr;
  if (!bundle_->Bind(entry->second.c_str(), create)) return nullptr;
  return create(&type);
}

std::string ClassCreateEntry(std::string_view className) { return std::string(className) + "_Create"; }

}  // namespace platform
