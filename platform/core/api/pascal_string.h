// Length-prefixed strings: a length byte, then that many bytes of UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The text of the string at `string` (empty for null). A length byte above `capacity` counts as `capacity`.
inline std::string_view PascalView(const unsigned char* string, std::size_t capacity = 255) {
  if (!string) return {};
  return {reinterpret_cast<const char*>(string + 1), string[0] < capacity ? string[0] : capacity};
}

// Writes a length byte and up to `capacity` bytes of `text`, nothing beyond them. False when the text had to be cut,
// which happens between characters.
bool CopyToPascal(std::string_view text, unsigned char* out, std::size_t capacity = 255);

// A slot of Capacity + 1 bytes, as it lies in records. It is a value: hand `data()` to what takes a pointer.
template <std::size_t Capacity>
struct PascalString {
  static_assert(Capacity <= 255);
  static constexpr std::size_t kCapacity = Capacity;

  PascalString() = default;
  explicit PascalString(std::string_view text) { Assign(text); }

  // False when the text had to be cut. The rest of the slot becomes zero.
  bool Assign(std::string_view text) {
    PascalString fresh{};
    const bool whole = CopyToPascal(text, fresh.bytes, Capacity);
    *this = fresh;
    return whole;
  }

  std::string_view View() const { return PascalView(bytes, Capacity); }
  std::string String() const { return std::string(View()); }
  bool empty() const { return bytes[0] == 0; }
  std::size_t size() const { return View().size(); }
  unsigned char* data() { return bytes; }
  const unsigned char* data() const { return bytes; }

  bool operator==(const PascalString& other) const { return View() == other.View(); }
  bool operator==(std::string_view text) const { return View() == text; }

  // No initialiser, so that records which hold one stay trivial: write `Str255 name{};`.
  unsigned char bytes[Capacity + 1];
};

using Str255 = PascalString<255>;
using Str63 = PascalString<63>;

// How file names and product names are compared.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform

using platform::Str255;
using platform::Str63;
