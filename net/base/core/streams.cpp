#include <algorithm>
#include <utility>

#include "net/base/api/exception.h"
#include "net/base/api/memory_stream.h"
#include "net/base/api/string_stream.h"

namespace {

constexpr net::Module kModule{"OVStd", "OVMemoryStream"};

bool Discards(_OV_OPEN_MODES mode) { return mode == OPEN_MODE_WRITE || mode == OPEN_MODE_WRITE_UPDATE; }

}  // namespace

namespace net {

void WriteText(IOVStream& stream, std::string_view text) {
  if (text.empty()) return;
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

StreamUse::StreamUse(IOVStream& stream, _OV_OPEN_MODES mode) : toClose_(stream.IsOpen() ? nullptr : &stream) {
  if (toClose_) stream.Open(mode);
}

StreamUse::~StreamUse() {
  Succeeds([this] { Finish(); });
}

void StreamUse::Finish() {
  if (toClose_) std::exchange(toClose_, nullptr)->Close();
}

}  // namespace net

void COVMemoryStream::Open(_OV_OPEN_MODES mode) {
  if (mode < OPEN_MODE_READ || mode > OPEN_MODE_WRITE_UPDATE) net::Throw<EOVOpenException>(kModule, "Memory", 0);
  if (Discards(mode)) {
    freeBlocks();
  } else if (mode != OPEN_MODE_APPEND) {
    position_ = Position{};
  }
  mode_ = mode;
  open_ = true;
}

void COVMemoryStream::Require(bool allowed) const {
  if (!open_) net::Throw<EOVOpenException>(kModule, "Memory", 0);
  if (!allowed) net::Throw<EOVIOException>(kModule, "Memory", 0);
}

std::int32_t COVMemoryStream::Read(std::uint8_t* buffer, std::int32_t size) {
  Require(!blocks_.empty() && IsReadable());
  std::int32_t copied = 0;
  while (copied < size && position_) {
    auto& [block, offset] = *position_;
    const std::vector<std::uint8_t>& bytes = blocks_[block].bytes;
    if (offset < bytes.size()) {
      const auto count = static_cast<std::int32_t>(std::min<std::size_t>(size - copied, bytes.size() - offset));
      std::copy_n(bytes.data() + offset, count, buffer + copied);
      offset += count;
      copied += count;
    } else if (block + 1 < blocks_.size()) {
      position_ = Position{.block = block + 1};
    } else {
      position_.reset();
    }
  }
  return copied;
}

void COVMemoryStream::Write(const std::uint8_t* data, std::int32_t size) try {
  Require(mode_ != OPEN_MODE_READ && size >= 0 && size <= INT32_MAX - length_);
  if (blocks_.empty()) {
    addBlock(size);
    position_ = Position{};
  }
  while (size > 0) {
    if (blocks_.back().bytes.size() == blocks_.back().capacity) addBlock(size);
    auto& [capacity, bytes] = blocks_.back();
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(size, capacity - bytes.size()));
    bytes.insert(bytes.end(), data, data + count);
    data += count;
    size -= count;
    length_ += count;
  }
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMemoryStream::Seek(std::int32_t position) {
  Require(IsReadable() && position >= 0 && position <= length_);
  Position at{.offset = static_cast<std::size_t>(position)};
  while (at.block < blocks_.size() && at.offset > blocks_[at.block].capacity) at.offset -= blocks_[at.block++].capacity;
  position_ = at;
}

void COVMemoryStream::Clear() {
  Close();
  freeBlocks();
}

void COVMemoryStream::SetSize(std::int32_t size) try {
  freeBlocks();
  addBlock(size);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

std::int32_t COVMemoryStream::GetSize() const {
  std::size_t size = 0;
  for (const _OV_MEMORY_BLOCK& block : blocks_) size += block.capacity;
  return static_cast<std::int32_t>(size);
}

void COVMemoryStream::addBlock(std::int32_t size) {
  _OV_MEMORY_BLOCK block{.capacity = static_cast<std::size_t>(std::max({size, minBlockSize_, 0}))};
  block.bytes.reserve(block.capacity);
  blocks_.push_back(std::move(block));
}

void COVMemoryStream::freeBlocks() {
  blocks_.clear();
  position_.reset();
  length_ = 0;
}

void COVStringStream::Open(_OV_OPEN_MODES mode) {
  if (Discards(mode)) content_.Clear();
  open_ = true;
  position_ = 0;
}

std::int32_t COVStringStream::Read(std::uint8_t* buffer, std::int32_t size) {
  if (position_ < 0) return 0;
  const std::int32_t count = std::min(size, content_.GetLength() - position_);
  if (count > 0) {
    std::copy_n(content_.Bytes() + position_, count, buffer);
    position_ += count;
  }
  return count;
}

void COVStringStream::Write(const std::uint8_t* data, std::int32_t size) {
  if (data && size > 0) content_.Append(data, static_cast<std::int32_t>(std::find(data, data + size, 0) - data));
}
