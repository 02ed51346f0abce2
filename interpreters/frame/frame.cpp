#include "interpreters/frame/api/frame.h"

namespace interpreter {

bool CUSBDriver::BulkOut(ByteSpan bytes) {
  // Both callbacks have one type, so the one that only reads its buffer cannot say so.
  return g_lpPmddWrite(const_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), userData_,
                       &error_);
}

bool CUSBDriver::BulkIn(MutableBytes bytes) {
  return g_lpPmddRead(bytes.data(), static_cast<std::uint32_t>(bytes.size()), userData_, &error_);
}

bool CommandEngine::CheckArea(std::uint32_t offset, std::uint32_t length, std::uint32_t maxLength, std::uint32_t unit,
                              std::uint32_t extent) {
  return length != 0 && length % unit == 0 && length <= maxLength && std::uint64_t{offset} + length <= extent;
}

}  // namespace interpreter
