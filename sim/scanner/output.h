// What the scanner has yet to say: replies first, then the lines of one image block and its status byte.
#pragma once

#include <deque>

#include "sim/scanner/line_renderer.h"

namespace sim {

// "1B 40".
std::string Hex(std::span<const std::uint8_t> bytes);

class Output {
 public:
  // Everything that is queued is also noted in `transcript`.
  explicit Output(std::vector<std::string>& transcript) : transcript_(transcript) {}

  void Queue(const Bytes& reply);
  // The lines are rendered only as they are read, so the renderer must stay until then, or until Clear.
  void QueueImage(LineRenderer& renderer, std::size_t lineBytes, std::uint32_t firstLine, std::uint32_t lines,
                  std::optional<std::uint8_t> status);

  std::size_t Read(std::span<std::uint8_t> buffer);
  bool HoldsImage() const { return nextLine_ < endLine_ || !restOfLine_.empty() || status_; }
  void Clear();

 private:
  // Returns the part of the buffer that stays unused.
  std::span<std::uint8_t> ReadLines(std::span<std::uint8_t> buffer);

  std::vector<std::string>& transcript_;
  std::deque<std::uint8_t> replies_;

  LineRenderer* renderer_ = nullptr;
  std::uint32_t nextLine_ = 0;
  std::uint32_t endLine_ = 0;
  Bytes line_;  // for a line that is read in pieces
  std::span<const std::uint8_t> restOfLine_;
  std::optional<std::uint8_t> status_;
};

}  // namespace sim
