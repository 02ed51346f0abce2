#include "sim/wire/api/device_core.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace sim {

bool DeviceCore::Complain(std::string text) {
  // A host that has gone astray tends to repeat itself.
  if (complaints.empty() || complaints.back() != text) complaints.push_back(std::move(text));
  return false;
}

std::size_t StreamCore::In(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    if (sent_ == output_.size()) {
      DropOutput();
      ContinueImage(output_);
      if (output_.empty()) break;
      outputIsImage_ = true;
    }
    const std::size_t count = std::min(buffer.size() - filled, output_.size() - sent_);
    std::copy_n(output_.data() + sent_, count, buffer.data() + filled);
    sent_ += count;
    filled += count;
  }
  return filled;
}

bool StreamCore::Out(ByteSpan bytes) {
  while (!bytes.empty()) {
    const std::size_t wanted = (then_ ? expected_ : commandSize_) - input_.size();
    const ByteSpan part = bytes.first(std::min(wanted, bytes.size()));
    input_.insert(input_.end(), part.begin(), part.end());
    bytes = bytes.subspan(part.size());
    if (part.size() < wanted) break;

    const Bytes whole = std::exchange(input_, {});
    if (then_) {
      std::exchange(then_, nullptr)(whole);
    } else {
      if (Replying()) Complain("the reply to " + commandName_ + " was not read");
      DropOutput();
      Execute(whole);
    }
  }
  return true;
}

void StreamCore::Interrupt() {
  then_ = nullptr;
  input_.clear();
  DropOutput();
}

void StreamCore::Expect(std::size_t count, Continuation then) {
  if (count == 0) return then({});
  expected_ = count;
  then_ = std::move(then);
}

void StreamCore::Reply(Bytes reply) {
  if (filter) filter(commandName_, reply);
  if (outputIsImage_) DropOutput();
  output_.insert(output_.end(), reply.begin(), reply.end());
}

void StreamCore::DropOutput() {
  output_.clear();
  sent_ = 0;
  outputIsImage_ = false;
}

std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace sim
