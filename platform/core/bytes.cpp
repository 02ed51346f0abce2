/*
 * Hands out the next bytes of a growing or borrowed buffer; once a claim overruns, every later one
 * is empty too.
 */
#include "platform/core/api/bytes.h"

namespace platform {

std::span<std::uint8_t> ByteWriter::Claim(std::size_t count) {
  if (grows_) owned_.resize(position_ + count);
  const std::span<std::uint8_t> room = (grows_ ? std::span(owned_) : borrowed_).subspan(position_);
  overran_ = overran_ || count > room.size();
  if (overran_) return {};
  position_ += count;
  return room.first(count);
}

}  // namespace platform
