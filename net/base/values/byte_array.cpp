#include "net/base/api/byte_array.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/base/api/byte_order.h"
#include "net/base/api/exception.h"
#include "net/base/api/stream.h"

namespace {

constexpr net::Module kModule{"OVStd", "OVByteArray"};
constexpr net::Module kByteOrder{"OVStd", "OVByteOrder"};

void Require(bool valid, net::Site site = kModule) {
  if (!valid) net::Throw<EOVInvalidParamException>(site);
}

}  // namespace

void COVByteOrder::copyBytes(OV_BYTE_ORDER order, std::int32_t count, const void* from, void* to) {
  Require(from && to && count >= 0, kByteOrder);
  auto* const bytes = static_cast<std::uint8_t*>(std::memmove(to, from, count));
  if (order != GetSystemByteOrder()) std::reverse(bytes, bytes + count);
}

COVByteArray::COVByteArray(std::span<const std::uint8_t> data) {
  if (!data.empty()) Write(data.data(), static_cast<std::int32_t>(data.size()));
}

COVByteArray::COVByteArray(std::vector<std::uint8_t>&& data) noexcept {
  if (data.empty()) return;
  length_ = static_cast<std::int32_t>(data.size());
  buffer_ = std::move(data);
}

COVByteArray::COVByteArray(COVByteArray&& other) noexcept { *this = std::move(other); }

COVByteArray& COVByteArray::operator=(COVByteArray&& other) noexcept {
  buffer_ = std::exchange(other.buffer_, {});
  length_ = std::exchange(other.length_, 0);
  return *this;
}

COVByteArray& COVByteArray::operator=(const COVByteArray& other) {
  if (this == &other) return *this;
  if (other.buffer_.empty()) {
    FreeBuffer();
  } else {
    AllocBuffer(other.GetBufferSize());
    std::ranges::copy(other.buffer_, buffer_.begin());
    length_ = other.length_;
  }
  return *this;
}

// SetDataLength() takes any number, so the buffer bounds the data as well.
std::span<const std::uint8_t> COVByteArray::Data() const {
  return std::span(buffer_).first(std::clamp(length_, 0, GetBufferSize()));
}

std::span<const std::uint8_t> COVByteArray::Range(std::int32_t offset, std::int32_t length) const {
  const std::span<const std::uint8_t> data = Data();
  Require(offset >= 0 && std::int64_t{offset} + std::max(length, 0) <= std::ssize(data));
  return length < 0 ? data.subspan(offset) : data.subspan(offset, length);
}

const std::uint8_t* COVByteArray::GetBuffer(std::int32_t offset, std::int32_t length) const {
  return buffer_.data() ? Range(offset, length).data() : nullptr;
}

std::uint8_t* COVByteArray::GetBuffer(std::int32_t offset, std::int32_t length) {
  return const_cast<std::uint8_t*>(std::as_const(*this).GetBuffer(offset, length));
}

std::int32_t COVByteArray::GetLengthToNULL(std::int32_t offset) const {
  if (!buffer_.data()) return 0;
  const std::span<const std::uint8_t> rest = Range(offset, -1);
  return static_cast<std::int32_t>(std::ranges::find(rest, 0) - rest.begin());
}

void COVByteArray::AllocBuffer(std::int32_t size) try {
  Require(size >= 0);
  if (buffer_.data() && size == GetBufferSize()) return;
  FreeBuffer();
  buffer_.reserve(std::max(size, 1));
  buffer_.resize(size);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVByteArray::FreeBuffer() {
  buffer_ = std::vector<std::uint8_t>();
  length_ = 0;
}

void COVByteArray::Clear() {
  std::ranges::fill(buffer_, 0);
  length_ = 0;
}

void COVByteArray::Write(std::int32_t offset, const std::uint8_t* bytes, std::int32_t length) {
  if (!buffer_.data() && length > 0) AllocBuffer(length);
  Require(bytes && offset >= 0 && length >= 0 && std::int64_t{offset} + length <= GetBufferSize());
  if (length == 0) return;
  std::memmove(buffer_.data() + offset, bytes, length);
  length_ = std::max(length_, offset + length);
}

void COVByteArray::Read(std::int32_t offset, std::uint8_t* bytes, std::int32_t length) const {
  Require(bytes);
  std::ranges::copy(Range(offset, length), bytes);
}

void COVByteArray::ReadAll(IOVStream* stream) {
  Require(stream);
  net::StreamUse use(*stream, OPEN_MODE_READ);
  AllocBuffer(stream->GetDataLength());
  length_ = buffer_.empty() ? 0 : std::max(stream->Read(buffer_.data(), GetBufferSize()), 0);
  use.Finish();
}

bool COVByteArray::Equals(const std::uint8_t* bytes, std::int32_t length) const {
  if (length != length_) return false;
  return length == 0 || (bytes && buffer_.data() && std::ranges::equal(Data(), std::span(bytes, Data().size())));
}
