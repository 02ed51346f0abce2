// The updater's own preferences, in the file of its identifier that UpdateAgent reads too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updatecenter {

class Preferences {
 public:
  static std::string Path();
  // Writes the first-run values of the keys that are missing.
  static void Validate();
  static void SetAllToDefault();
  static bool Bool(std::string_view key);
  static void SetBool(std::string_view key, bool value);
  static bool Flip(std::string_view key);
  static bool Has(std::string_view key);
  // Empty for an empty key or a missing text; an empty value or key writes nothing.
  static std::string String(std::string_view key);
  static void SetString(std::string_view key, std::string_view value);
  // An array of texts; nothing when the key holds none. Setting nothing removes the key.
  static std::optional<std::vector<std::string>> StringList(std::string_view key);
  static void SetStringList(std::string_view key, const std::optional<std::vector<std::string>>& values);
};

}  // namespace updatecenter
