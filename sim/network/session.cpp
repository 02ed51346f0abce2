/*
 * Runs the loop both protocols share, alternating between streamed blocks and client requests, and
 * keeps the scanner's read buffer and a trigger held back until a block has gone out.
 */
#include "sim/network/session.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::size_t kLargestBlock = 1 << 20;

}  // namespace

void Session::Run() {
  while (context_.scanner.Connected()) {
    // A request takes precedence over the stream, since it may be the one that stops it.
    if (!context_.link.HasInput() && StreamBlock()) continue;
    if (!context_.scanner.Connected()) return;
    const std::optional<Packet> request = context_.link.Receive();
    if (!request) return;
    Handle(*request);
  }
}

platform::ByteSpan Session::FromScanner(std::size_t count, std::size_t keep) {
  count = std::min(count, kLargestBlock);
  // The buffer only grows. Resizing keeps the first bytes but may move them, which invalidates
  // spans returned earlier.
  if (buffer_.size() < keep + count) buffer_.resize(keep + count);
  return {buffer_.data(), keep + context_.scanner.Read(std::span(buffer_).subspan(keep, count))};
}

void Session::SendTriggerBehindBlock(const Bytes& payload) {
  const std::scoped_lock lock(heldTriggerMutex_);
  heldTrigger_ = payload;
}

void Session::SendHeldTrigger() {
  std::optional<Bytes> trigger;
  {
    const std::scoped_lock lock(heldTriggerMutex_);
    // Taken out under the lock but sent after it is released, so a slow send does not block
    // SendTriggerBehindBlock.
    trigger = std::exchange(heldTrigger_, std::nullopt);
  }
  if (trigger) SendTrigger(*trigger);
}

void Session::MarkHeader() {
  if (buffer_.size() > 1) buffer_[1] |= context_.link.Faults().firstHeaderBits;
}

bool Session::IsStatusFirst() {
  // With the fault on, the first call returns true and sets the flag; the second clears it and
  // returns false, so that start goes through.
  if (!context_.link.Faults().statusFirst || std::exchange(askedForStatus_, true)) {
    askedForStatus_ = false;
    return false;
  }
  return true;
}

}  // namespace sim
