// Property lists: trees of plain values, read from XML or binary files and saved as XML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/core/api/fsspec.h"

namespace platform {

class PropertyList {
 public:
  struct Date {
    std::int32_t secondsSince2001;
    bool operator==(const Date&) const = default;
  };
  using Array = std::vector<PropertyList>;
  using Dictionary = std::vector<std::pair<std::string, PropertyList>>;  // In the file's order.
  using Value = std::variant<Dictionary, Array, std::string, std::int64_t, double, bool, Bytes, Date>;

  // An empty dictionary.
  PropertyList() = default;
  explicit PropertyList(Value value) : value_(std::move(value)) {}

  // kDamagedFile for anything but a property list.
  static Result<PropertyList> Parse(ByteSpan bytes);
  // A file, of at most `mostBytes`: see ReadFile.
  static Result<PropertyList> Read(const FileRef& file, std::uint64_t mostBytes,
                                   Oversized oversized = Oversized::kRefuse);
  // From a folder that other users may write, of at most `mostBytes`: see ReadTrustedFile.
  static Result<PropertyList> ReadTrusted(const FileRef& file, std::uint64_t mostBytes);
  std::string ToXml() const;
  OSErr Save(const FileRef& file) const;

  // Null when the value is of another type.
  template <class T>
  const T* As() const {
    return std::get_if<T>(&value_);
  }

  // The dictionary's entry; null when there is none, or none of type T.
  const PropertyList* Find(std::string_view key) const;
  template <class T>
  const T* Find(std::string_view key) const {
    const PropertyList* entry = Find(key);
    return entry ? entry->As<T>() : nullptr;
  }

  // Replaces or adds an entry. What was no dictionary becomes one.
  void Set(std::string_view key, PropertyList entry);

  const Value& Get() const { return value_; }
  bool operator==(const PropertyList& other) const;

 private:
  Value value_;
};

// The wall clock's present moment, in whole seconds, as a property list keeps it. The platform clock of waits and
// time-outs is another: it is monotonic and tests speed it up.
PropertyList::Date CurrentDate();

}  // namespace platform
