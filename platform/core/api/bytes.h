// Field-by-field reading and writing of files and wire formats. Both classes are big-endian unless told otherwise.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteSpan bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Never reads outside its bytes. From the first field that is not all there, every read gives zero or nothing, and
// Overran() is true: a parser reads a whole record and checks once.
class ByteReader {
 public:
  explicit ByteReader(ByteSpan bytes, std::endian order = std::endian::big) : bytes_(bytes), order_(order) {}

  std::uint8_t U8() { return Read<std::uint8_t>(); }
  std::uint16_t U16() { return Read<std::uint16_t>(); }
  std::uint32_t U24() { return static_cast<std::uint32_t>(Unsigned(3)); }
  std::uint32_t U32() { return Read<std::uint32_t>(); }
  std::uint64_t U64() { return Read<std::uint64_t>(); }
  std::int8_t I8() { return Read<std::int8_t>(); }
  std::int16_t I16() { return Read<std::int16_t>(); }
  std::int32_t I32() { return Read<std::int32_t>(); }
  std::int64_t I64() { return Read<std::int64_t>(); }
  float F32() { return std::bit_cast<float>(U32()); }
  double F64() { return std::bit_cast<double>(U64()); }

  // An integer or enumeration of T's own width.
  template <class T>
  T Read() {
    return static_cast<T>(Unsigned(sizeof(T)));
  }

  std::uint64_t Unsigned(std::size_t width) {
    const ByteSpan field = Take(width);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
      value = value << 8 | field[order_ == std::endian::big ? i : width - 1 - i];
    }
    return value;
  }

  ByteSpan Take(std::size_t count) {
    if (overran_ || count > Remaining()) {
      overran_ = true;
      position_ = bytes_.size();
      return {};
    }
    position_ += count;
    return bytes_.subspan(position_ - count, count);
  }

  ByteSpan Rest() { return Take(Remaining()); }

  // The next `count` bytes, or as many of them as there are, without overrunning.
  ByteSpan Upto(std::size_t count) { return Take(std::min(count, Remaining())); }

  // A reader of the same order over the next `count` bytes, which this one passes: a nested record that cannot run
  // past its own length. When they are not all there, both have overrun.
  ByteReader Sub(std::size_t count) {
    ByteReader inner(Take(count), order_);
    inner.overran_ = overran_;
    return inner;
  }

  void CopyTo(std::span<std::uint8_t> out) {
    const ByteSpan field = Take(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = field.empty() ? 0 : field[i];
  }

  // A field of `width` bytes, up to its first zero byte.
  std::string_view Text(std::size_t width) {
    const std::string_view field = AsText(Take(width));
    return field.substr(0, field.find('\0'));
  }

  // A length byte and that many bytes.
  std::string_view Pascal() { return AsText(Take(U8())); }

  // The same in a slot of `width` bytes, which also bounds the length.
  std::string_view Pascal(std::size_t width) {
    const ByteSpan slot = Take(width);
    return slot.empty() ? std::string_view() : AsText(slot).substr(1, slot[0]);
  }

  void Skip(std::size_t count) { Take(count); }

  void Seek(std::size_t position) {
    position_ = 0;
    Skip(position);
  }

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return Remaining() == 0; }
  bool Overran() const { return overran_; }

 private:
  ByteSpan bytes_;
  std::endian order_;
  std::size_t position_ = 0;
  bool overran_ = false;
};

// Writes into bytes of its own, which grow, or into the caller's, which it never leaves: the first field that does not
// fit there is dropped with all that follow, and Overran() is true. Calls can be chained.
class ByteWriter {
 public:
  explicit ByteWriter(std::endian order = std::endian::big) : order_(order) {}
  explicit ByteWriter(std::span<std::uint8_t> out, std::endian order = std::endian::big)
      : borrowed_(out), grows_(false), order_(order) {}

  ByteWriter& U8(std::uint8_t value) { return Write(value); }
  ByteWriter& U16(std::uint16_t value) { return Write(value); }
  ByteWriter& U24(std::uint32_t value) { return Unsigned(value, 3); }
  ByteWriter& U32(std::uint32_t value) { return Write(value); }
  ByteWriter& U64(std::uint64_t value) { return Write(value); }
  ByteWriter& I8(std::int8_t value) { return Write(value); }
  ByteWriter& I16(std::int16_t value) { return Write(value); }
  ByteWriter& I32(std::int32_t value) { return Write(value); }
  ByteWriter& I64(std::int64_t value) { return Write(value); }
  ByteWriter& F32(float value) { return Write(std::bit_cast<std::uint32_t>(value)); }
  ByteWriter& F64(double value) { return Write(std::bit_cast<std::uint64_t>(value)); }

  // An integer or enumeration of T's own width.
  template <class T>
  ByteWriter& Write(T value) {
    return Unsigned(static_cast<std::uint64_t>(value), sizeof(T));
  }

  ByteWriter& Unsigned(std::uint64_t value, std::size_t width) {
    const std::span<std::uint8_t> field = Claim(width);
    for (std::size_t i = 0; i < field.size(); ++i, value >>= 8) {
      field[order_ == std::endian::big ? width - 1 - i : i] = static_cast<std::uint8_t>(value);
    }
    return *this;
  }

  ByteWriter& Put(ByteSpan bytes) {
    const std::span<std::uint8_t> field = Claim(bytes.size());
    if (!field.empty()) std::memcpy(field.data(), bytes.data(), field.size());
    return *this;
  }

  ByteWriter& Fill(std::size_t count, std::uint8_t value = 0) {
    for (std::uint8_t& byte : Claim(count)) byte = value;
    return *this;
  }

  ByteWriter& Text(std::string_view text) { return Put(AsBytes(text)); }

  // Cut or padded to `width` bytes.
  ByteWriter& Text(std::string_view text, std::size_t width, char padding = '\0') {
    text = text.substr(0, width);
    return Text(text).Fill(width - text.size(), static_cast<std::uint8_t>(padding));
  }

  // A length byte and at most 255 bytes.
  ByteWriter& Pascal(std::string_view text) {
    text = text.substr(0, 255);
    return U8(static_cast<std::uint8_t>(text.size())).Text(text);
  }

  // The same, cut or padded to a slot of `width` bytes (1 to 256).
  ByteWriter& Pascal(std::string_view text, std::size_t width) {
    text = text.substr(0, width - 1);
    return Pascal(text).Fill(width - 1 - text.size());
  }

  std::size_t Position() const { return position_; }
  bool Overran() const { return overran_; }
  ByteSpan Written() const { return grows_ ? ByteSpan(owned_) : borrowed_.first(position_); }

  // Hands over the writer's own bytes and starts afresh.
  Bytes Take() {
    position_ = 0;
    return std::exchange(owned_, {});
  }

 private:
  std::span<std::uint8_t> Claim(std::size_t count);

  Bytes owned_;
  std::span<std::uint8_t> borrowed_;
  bool grows_ = true;
  std::endian order_;
  std::size_t position_ = 0;
  bool overran_ = false;
};

}  // namespace platform
