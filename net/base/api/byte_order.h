// Numbers to and from bytes in a stated order. A null pointer throws EOVInvalidParamException.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

enum OV_BYTE_ORDER : std::int32_t { OV_BYTE_ORDER_LITTLE_ENDIAN = 1, OV_BYTE_ORDER_BIG_ENDIAN = 2 };

class COVByteOrder {
 public:
  static constexpr OV_BYTE_ORDER GetSystemByteOrder() {
    return std::endian::native == std::endian::little ? OV_BYTE_ORDER_LITTLE_ENDIAN : OV_BYTE_ORDER_BIG_ENDIAN;
  }

  template <class T>
  static T To(OV_BYTE_ORDER order, const std::uint8_t* bytes) {
    T value{};
    copyBytes(order, sizeof value, bytes, &value);
    return value;
  }

  static constexpr auto ToByte = To<std::uint8_t>;
  static constexpr auto ToChar = To<std::int8_t>;
  static constexpr auto ToUShort = To<std::uint16_t>;
  static constexpr auto ToShort = To<std::int16_t>;
  static constexpr auto ToULong = To<std::uint32_t>;
  static constexpr auto ToLong = To<std::int32_t>;
  static constexpr auto ToUInt = ToULong;
  static constexpr auto ToInt = ToLong;
  static constexpr auto ToUInt32 = ToULong;
  static constexpr auto ToInt32 = ToLong;
  static constexpr auto ToUInt64 = To<std::uint64_t>;
  static constexpr auto ToInt64 = To<std::int64_t>;
  static constexpr auto ToFloat = To<float>;
  static constexpr auto ToDouble = To<double>;

  // Writes as many bytes as the value's type has, so pass a type of fixed width.
  template <class T>
  requires std::is_arithmetic_v<T>
  static void ToBytes(T value, OV_BYTE_ORDER order, std::uint8_t* out) { copyBytes(order, sizeof value, &value, out); }

  // Reverses the bytes for any order but the machine's own.
  static void copyBytes(OV_BYTE_ORDER order, std::int32_t count, const void* from, void* to);
};
