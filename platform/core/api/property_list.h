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
  // A moment from the year 1 to 9999, in whole seconds since 2001-01-01 00:00:00 UTC.
  struct Date {
    std::int64_t secondsSince2001;
    bool operator==(const Date&) const = default;
  };
  using Array = std::vector<PropertyList>;
  using Dictionary = std::vector<std::pair<std::string, PropertyList>>;  // In the file's order.
  // An integer is std::int64_t, or std::uint64_t above the signed range alone (2^63 to 2^64-1): an unsigned value
  // that fits is kept as a signed one, so that one number has one form.
  using Value = std::variant<Dictionary, Array, std::string, std::int64_t, double, bool, Bytes, Date, std::uint64_t>;

  // An empty dictionary.
  PropertyList() = default;
  explicit PropertyList(Value value);

  // kDamagedFile for anything but a property list.
  static Result<PropertyList> Parse(ByteSpan bytes);
  // A file, of at most `mostBytes`: see ReadFile. With Oversized::kSetAside, a file that is no property list is set
  // aside as a damaged one too, so that no save replaces what could not be read.
  static Result<PropertyList> Read(const FileRef& file, std::uint64_t mostBytes,
                                   Oversized oversized = Oversized::kRefuse);
  // From a folder that other users may write, of at most `mostBytes`: see ReadTrustedFile. With Oversized::kSetAside,
  // a file of this user's that is too large or no property list is set aside, as Read does it.
  static Result<PropertyList> ReadTrusted(const FileRef& file, std::uint64_t mostBytes,
                                          Oversized damaged = Oversized::kRefuse);
  // The XML form. Text that XML 1.0 cannot carry (a control character but tab, line feed and carriage return, bytes
  // that are no UTF-8) and dates outside the years 1 to 9999 are written as they stand, and no reader takes them back.
  std::string ToXml() const;
  // Saves the XML form; kBadParameter, and the file left as it was, for a value that it could not carry.
  OSErr Save(const FileRef& file) const;
  // Whether the XML form carries every value, to be read back as it is.
  bool IsWritableAsXml() const;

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
