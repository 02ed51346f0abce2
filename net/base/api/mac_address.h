#pragma once

#include <array>
#include <cstdint>

#include "net/base/api/string.h"

// Six bytes in transmission order. All zero means "no address".
class COVMACAddress {
 public:
  static constexpr std::int32_t kSize = 6;

  COVMACAddress() = default;
  explicit COVMACAddress(const std::uint8_t* bytes) { SetAddress(bytes); }
  explicit COVMACAddress(const char* text) { SetAddress(text); }

  void Clear() { bytes_ = {}; }
  bool IsEmpty() const { return *this == COVMACAddress(); }

  void SetAddress(const std::uint8_t* bytes);
  void SetAddress(const char* text);  // Hexadecimal, with or without ':' and '-'; read up to the first bad digit.

  COVString GetAddressString(const char* separator, bool upperCase) const;
  const std::uint8_t* GetAddressBytes() const { return bytes_.data(); }
  std::uint8_t* GetAddressBytes() { return bytes_.data(); }

  bool operator==(const COVMACAddress&) const = default;

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};
