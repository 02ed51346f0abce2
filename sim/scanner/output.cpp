/*
 * Hands the host its bytes in a fixed order: queued replies, then image lines, then an optional
 * closing status byte. Lines are rendered only as Read asks for them, so an image is never held
 * whole. The renderer is borrowed and must live until its image has been read or cleared.
 */
#include "sim/scanner/output.h"

#include <algorithm>
#include <utility>

namespace sim {

std::string Hex(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += {kDigits[byte >> 4], kDigits[byte & 0xF]};
  }
  return text;
}

// An empty reply leaves no trace in the transcript either.
void Output::Queue(const Bytes& reply) {
  if (reply.empty()) return;
  transcript_.push_back("< " + Hex(reply));
  replies_.insert(replies_.end(), reply.begin(), reply.end());
}

void Output::QueueImage(LineRenderer& renderer, std::size_t lineBytes, std::uint32_t firstLine, std::uint32_t lines,
                        std::optional<std::uint8_t> status) {
  transcript_.push_back("< image " + std::to_string(lines * lineBytes));
  if (status) transcript_.back().append(" ").append(Hex({&*status, 1}));
  renderer_ = &renderer;
  nextLine_ = firstLine;
  endLine_ = firstLine + lines;
  // restOfLine_ points into line_, so the previous image must be read out or cleared before the
  // next is queued.
  line_.resize(lineBytes);
  status_ = status;
}

std::size_t Output::Read(std::span<std::uint8_t> buffer) {
  const std::size_t replyBytes = std::min(buffer.size(), replies_.size());
  std::copy_n(replies_.begin(), replyBytes, buffer.begin());
  replies_.erase(replies_.begin(), replies_.begin() + replyBytes);

  auto unused = ReadLines(buffer.subspan(replyBytes));
  // Room is left over only when no line remains, so the status cannot overtake the image. Two
  // lines of 10 bytes fill a read of 20, and the status waits for the next one.
  if (!unused.empty() && status_) {
    unused.front() = *std::exchange(status_, std::nullopt);
    unused = unused.subspan(1);
  }
  return buffer.size() - unused.size();
}

std::span<std::uint8_t> Output::ReadLines(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    std::size_t count = 0;
    if (!restOfLine_.empty()) {
      count = std::min(buffer.size(), restOfLine_.size());
      std::copy_n(restOfLine_.begin(), count, buffer.begin());
      restOfLine_ = restOfLine_.subspan(count);
    } else if (nextLine_ == endLine_) {
      break;
    } else if (buffer.size() >= line_.size()) {
      count = line_.size();
      renderer_->Render(nextLine_++, buffer.first(count));
    } else {
      // The buffer is smaller than a line: the next turn of the loop copies what fits, 4 bytes of
      // 10 say, and the other 6 wait for later reads.
      renderer_->Render(nextLine_++, line_);
      restOfLine_ = line_;
    }
    buffer = buffer.subspan(count);
  }
  return buffer;
}

void Output::Clear() {
  replies_.clear();
  // With no lines left the renderer is not touched again, so it may be destroyed after this. The
  // transcript is kept.
  nextLine_ = endLine_;
  restOfLine_ = {};
  status_.reset();
}

}  // namespace sim
