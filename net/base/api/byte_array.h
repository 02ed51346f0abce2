#pragma once

#include <cstdint>
#include <span>
#include <vector>

class IOVStream;

// A buffer, of which the first GetDataLength() bytes are data. It never grows by itself: AllocBuffer() sizes it, or
// else the first Write(). A range outside the data (reading) or the buffer (writing) throws EOVInvalidParamException.
class COVByteArray {
 public:
  COVByteArray() = default;
  explicit COVByteArray(std::span<const std::uint8_t> data);
  explicit COVByteArray(std::vector<std::uint8_t>&& data) noexcept;  // Takes the bytes over, without a copy.
  COVByteArray(const COVByteArray& other) { *this = other; }
  COVByteArray(COVByteArray&& other) noexcept;
  COVByteArray& operator=(const COVByteArray& other);
  COVByteArray& operator=(COVByteArray&& other) noexcept;

  std::int32_t GetBufferSize() const { return static_cast<std::int32_t>(buffer_.size()); }
  std::int32_t GetDataLength() const { return length_; }
  void SetDataLength(std::int32_t length) { length_ = length; }

  // Null without a buffer. A negative length means "to the end of the data", here and in Read().
  const std::uint8_t* GetBuffer(std::int32_t offset = 0, std::int32_t length = -1) const;
  std::uint8_t* GetBuffer(std::int32_t offset = 0, std::int32_t length = -1);
  operator const std::uint8_t*() const { return GetBuffer(); }
  std::span<const std::uint8_t> Data() const;
  std::int32_t GetLengthToNULL(std::int32_t offset) const;

  void AllocBuffer(std::int32_t size);  // Keeps a buffer of just that size, with its data. A new one is all zero.
  void FreeBuffer();
  void Clear();  // Zeroes the buffer and keeps it.

  void Write(const std::uint8_t* bytes, std::int32_t length) { Write(length_, bytes, length); }
  void Write(std::int32_t offset, const std::uint8_t* bytes, std::int32_t length);
  void Read(std::int32_t offset, std::uint8_t* bytes, std::int32_t length) const;
  void ReadAll(IOVStream* stream);  // From the stream's position; a closed stream is opened and closed again.

  bool Equals(const std::uint8_t* bytes, std::int32_t length) const;
  bool Equals(const COVByteArray& other) const { return Equals(other.buffer_.data(), other.length_); }
  bool operator==(const COVByteArray& other) const { return Equals(other); }

 private:
  std::span<const std::uint8_t> Range(std::int32_t offset, std::int32_t length) const;

  // Always allocated when this array has a buffer, even one of no bytes.
  std::vector<std::uint8_t> buffer_;
  std::int32_t length_ = 0;
};
