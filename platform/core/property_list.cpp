#include "platform/core/api/property_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/core/api/files.h"
#include "platform/core/property_list_shape.h"
#include "platform/core/property_list_xml.h"

namespace platform {
namespace {

using Array = PropertyList::Array;
using Date = PropertyList::Date;
using Dictionary = PropertyList::Dictionary;
using Value = PropertyList::Value;

using OwnedNode = std::unique_ptr<void, decltype([](plist_t node) { plist_free(node); })>;

template <class T>
using Allocated = std::unique_ptr<T, decltype(&std::free)>;

// Conversion recurses, and no sound file nests so deep.
constexpr int kDeepestNesting = 64;
// A binary list may name one object at several places, and libplist makes a copy at each. No sound file unfolds into
// more nodes than this; a few hundred bytes that do would take every byte of memory.
constexpr std::uint64_t kMostBinaryNodes = std::uint64_t{1} << 20;

template <class T>
T Scalar(void (*get)(plist_t, T*), plist_t node) {
  T value{};
  get(node, &value);
  return value;
}

std::optional<PropertyList::Value> FromNode(plist_t node, int depth, bool bigUnsigned);

std::optional<Array> ArrayFromNode(plist_t node, int depth, bool bigUnsigned) {
  const Allocated<void> cursor(Scalar(plist_array_new_iter, node), std::free);
  for (Array array;;) {
    plist_t child = nullptr;
    plist_array_next_item(node, cursor.get(), &child);
    if (!child) return array;
    auto value = FromNode(child, depth + 1, bigUnsigned);
    if (!value) return std::nullopt;
    array.emplace_back(std::move(*value));
  }
}

std::optional<Dictionary> DictionaryFromNode(plist_t node, int depth, bool bigUnsigned) {
  const Allocated<void> cursor(Scalar(plist_dict_new_iter, node), std::free);
  std::unordered_set<std::string> keys;
  for (Dictionary dictionary;;) {
    char* key = nullptr;
    plist_t child = nullptr;
    plist_dict_next_item(node, cursor.get(), &key, &child);
    const Allocated<char> ownedKey(key, std::free);
    if (!child) return dictionary;
    auto value = FromNode(child, depth + 1, bigUnsigned);
    // A binary dictionary may name a key twice, and which of its values a reader takes is then anyone's guess.
    if (!key || !value || !keys.insert(key).second) return std::nullopt;
    dictionary.emplace_back(key, PropertyList(std::move(*value)));
  }
}

std::optional<PropertyList::Value> FromNode(plist_t node, int depth, bool bigUnsigned) {
  if (depth > kDeepestNesting) return std::nullopt;
  std::uint64_t length = 0;
  switch (plist_get_node_type(node)) {
    case PLIST_DICT: return DictionaryFromNode(node, depth, bigUnsigned);
    case PLIST_ARRAY: return ArrayFromNode(node, depth, bigUnsigned);
    case PLIST_BOOLEAN: return Scalar(plist_get_bool_val, node) != 0;
    case PLIST_UINT: {
      // The same 64 bits are a negative number or, in a list that holds none, an unsigned one past 2^63-1.
      const std::uint64_t bits = Scalar(plist_get_uint_val, node);
      if (bigUnsigned) return PropertyList(bits).Get();
      return static_cast<std::int64_t>(bits);
    }
    case PLIST_REAL: return Scalar(plist_get_real_val, node);
    case PLIST_STRING: {
      const char* text = plist_get_string_ptr(node, &length);
      return std::string(text, length);
    }
    case PLIST_DATA: {
      const char* data = plist_get_data_ptr(node, &length);
      return Bytes(data, data + length);
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0, microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      // libplist cuts the seconds toward 2001 and gives the part of a second without its sign; a date is the whole
      // second it lies in, before 2001 as after. (The second just before 2001 is refused with the shape, as it reads
      // as the one after.)
      return Date{std::int64_t{seconds} - (seconds < 0 && microseconds > 0 ? 1 : 0)};
    }
    default: return std::nullopt;
  }
}

}  // namespace

Result<PropertyList> PropertyList::Parse(ByteSpan bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return {.error = kDamagedFile};
  std::optional<Value> value;
  if (!IsBinaryList(bytes)) {
    value = ReadXmlPropertyList(AsText(bytes), kDeepestNesting);
  } else if (BinaryFacts facts;
             HasTameShape(bytes, {.deepestNesting = kDeepestNesting, .mostNodes = kMostBinaryNodes}, &facts)) {
    // Too deep, or unfolding too far, for libplist to build and free: refused before it sees the bytes.
    plist_t root = nullptr;
    plist_from_bin(AsText(bytes).data(), static_cast<std::uint32_t>(bytes.size()), &root);
    const OwnedNode owner(root);
    if (root) value = FromNode(root, 0, facts.bigUnsigned);
  }
  if (!value) return {.error = kDamagedFile};
  return {PropertyList(std::move(*value))};
}

Result<PropertyList> PropertyList::Read(const FileRef& file, std::uint64_t mostBytes, Oversized oversized) {
  const Result<Bytes> bytes = ReadFile(file, mostBytes, oversized);
  if (!bytes) return {.error = bytes.error};
  Result<PropertyList> list = Parse(*bytes);
  // A file of ours that is no list is moved out of the way of the next save, which would otherwise replace it.
  if (list.error == kDamagedFile && oversized == Oversized::kSetAside) SetAsideFile(file);
  return list;
}

Result<PropertyList> PropertyList::ReadTrusted(const FileRef& file, std::uint64_t mostBytes, Oversized damaged) {
  const Result<Bytes> bytes = ReadTrustedFile(file, mostBytes);
  Result<PropertyList> list = bytes ? Parse(*bytes) : Result<PropertyList>{.error = bytes.error};
  // Only a file that was believed and then found damaged is moved, and SetAsideFile moves only this user's own.
  if (list.error == kDamagedFile && damaged == Oversized::kSetAside) SetAsideFile(file);
  return list;
}

PropertyList::PropertyList(Value value) : value_(std::move(value)) {
  const std::uint64_t* number = std::get_if<std::uint64_t>(&value_);
  if (number && *number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    value_ = static_cast<std::int64_t>(*number);
  }
}

std::string PropertyList::ToXml() const { return WriteXmlPropertyList(value_); }

bool PropertyList::IsWritableAsXml() const { return platform::IsWritableAsXml(value_); }

OSErr PropertyList::Save(const FileRef& file) const {
  // A file that could not be read back is no better than none, and the old one is kept in its place.
  if (!IsWritableAsXml()) return kBadParameter;
  return SaveFile(file, AsBytes(ToXml()));
}

const PropertyList* PropertyList::Find(std::string_view key) const {
  const Dictionary* dictionary = As<Dictionary>();
  if (!dictionary) return nullptr;
  const auto entry = std::ranges::find(*dictionary, key, &Dictionary::value_type::first);
  return entry == dictionary->end() ? nullptr : &entry->second;
}

void PropertyList::Set(std::string_view key, PropertyList entry) {
  Dictionary& dictionary = As<Dictionary>() ? std::get<Dictionary>(value_) : value_.emplace<Dictionary>();
  const auto old = std::ranges::find(dictionary, key, &Dictionary::value_type::first);
  if (old == dictionary.end()) {
    dictionary.emplace_back(key, std::move(entry));
  } else {
    old->second = std::move(entry);
  }
}

bool PropertyList::operator==(const PropertyList& other) const { return value_ == other.value_; }

PropertyList::Date CurrentDate() {
  // 2001-01-01 00:00:00 UTC, the origin of property-list dates, in Unix time.
  constexpr std::int64_t kEpoch2001 = 978307200;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return {now - kEpoch2001};
}

}  // namespace platform
