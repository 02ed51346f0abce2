// The container handles that cross the TWAIN entry: reading a host's within its bounds, and making the answers.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "platform/twain/api/twain.h"

// A TWCC_ value.
using Condition = TW_UINT16;

using String32 = std::array<unsigned char, sizeof(TW_STR32)>;
using String128 = std::array<unsigned char, sizeof(TW_STR128)>;

inline constexpr std::size_t kOneValueItem = offsetof(TW_ONEVALUE, Item);
inline constexpr std::size_t kArrayList = offsetof(TW_ARRAY, ItemList);
inline constexpr std::size_t kEnumerationList = offsetof(TW_ENUMERATION, ItemList);

// What a host sent with MSG_SET. A read past the end of the handle answers nothing.
class HostContainer {
 public:
  explicit HostContainer(const TW_CAPABILITY& cap);

  // Whether it has that shape, and items that can stand for `itemType`.
  bool Is(TW_UINT16 conType, TW_UINT16 itemType) const;

  template <typename T>
  std::optional<T> At(std::size_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  // The 32-bit Item of a one-value container or a field of a range, or the longer item that starts there.
  template <typename T>
  std::optional<T> Item(std::size_t offset = kOneValueItem) const {
    if constexpr (sizeof(T) == 2) {
      // Hosts store a 16-bit item as a 32-bit number or in the first two bytes, which differs on big-endian machines.
      const auto wide = At<TW_UINT32>(offset);
      if (!wide) return std::nullopt;
      return (*wide & 0xFFFF) != 0 ? static_cast<T>(*wide) : At<T>(offset);
    } else {
      return At<T>(offset);
    }
  }

  // The NumItems of an array or an enumeration, provided that the handle holds so many.
  std::optional<TW_UINT32> Count(std::size_t itemSize) const;

  // The item of a one-value container, or the current one of an enumeration.
  template <typename T>
  std::optional<T> Selected(TW_UINT16 itemType) const {
    if (Is(TWON_ONEVALUE, itemType)) return Item<T>();
    if (!Is(TWON_ENUMERATION, itemType)) return std::nullopt;
    const auto index = CurrentIndex(sizeof(T));
    return index ? At<T>(kEnumerationList + *index * sizeof(T)) : std::nullopt;
  }

 private:
  std::optional<TW_UINT32> CurrentIndex(std::size_t itemSize) const;

  TW_UINT16 conType_;
  std::span<const std::uint8_t> bytes_;
};

// Puts a new container, of `header` followed by `items`, into the capability. The host owns it.
Condition Answer(TW_CAPABILITY& cap, TW_UINT16 conType, TW_UINT16 itemType, std::span<const TW_UINT32> header,
                 std::span<const std::byte> items);

template <typename T>
Condition AnswerOneValue(TW_CAPABILITY& cap, TW_UINT16 itemType, const T& value) {
  if constexpr (sizeof(T) == 2) {
    // In both halves, so that it reads the same as 16 or 32 bits in either byte order.
    return AnswerOneValue(cap, itemType, TW_UINT32{static_cast<TW_UINT16>(value)} * 0x10001);
  } else {
    return Answer(cap, TWON_ONEVALUE, itemType, {}, std::as_bytes(std::span(&value, 1)));
  }
}

inline Condition AnswerFlag(TW_CAPABILITY& cap, bool value) { return AnswerOneValue(cap, TWTY_BOOL, TW_BOOL{value}); }

inline Condition AnswerReal(TW_CAPABILITY& cap, double value) {
  return AnswerOneValue(cap, TWTY_FIX32, twain::ToFix32(value));
}

// The TWTY_BOOL of a one-value container or a range; 0 for anything else.
TW_BOOL RequestedFlag(const TW_CAPABILITY& cap);

// The flag of a container that RequestedFlag could read becomes false, in the host's own handle.
void ClearRequestedFlag(TW_CAPABILITY& cap);

inline bool TurnsOn(TW_UINT16 msg, const TW_CAPABILITY& cap) { return msg == MSG_SET && RequestedFlag(cap) != 0; }
