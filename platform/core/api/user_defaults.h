// A program's user defaults: one property list per identifier, Preferences/IDENTIFIER.plist, read when the object
// is made and written back whole by Synchronize.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace platform {

class UserDefaults {
 public:
  // An identifier that is no plain file name keeps nothing: it reads empty and never saves.
  explicit UserDefaults(std::string identifier);

  // The file; empty for an identifier that cannot name one.
  const std::string& Path() const { return path_; }

  const PropertyList* Find(std::string_view key) const { return values_.Find(key); }
  template <class T>
  const T* Find(std::string_view key) const {
    return values_.Find<T>(key);
  }
  // A boolean entry's value; false when there is none.
  bool Bool(std::string_view key) const;
  void Set(std::string_view key, PropertyList value);
  void Remove(std::string_view key);

  // Writes the values back, whole (write, flush, rename); false when they could not be saved. A file that could not
  // be read when the object was made is set aside as NAME.corrupt, and the values take its place; one that could not
  // be set aside either is never saved over, and this is false.
  bool Synchronize();

 private:
  std::string path_;
  PropertyList values_;
  bool keptInTheWay_ = false;  // A file that could not be read stands in the way of a save.
};

}  // namespace platform
