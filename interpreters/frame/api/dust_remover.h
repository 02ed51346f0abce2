// Dust and scratch removal on a stream of colour lines.
//
// A speck on one sensor element shows as a streak in one colour: a sample whose detail (its distance from the mean of
// three pixels) stands out against the other colours and against the pixels nearby, with the same sign in three lines.
// Such a sample becomes the mean of its neighbours. A second pass can take out colour noise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace interpreter {

struct DustSettings {
  // For each colour, what the product of its contrasts in three lines must exceed.
  std::array<std::uint32_t, 3> thresholds{};
  // Rebuilds each line from a 3 x 3 mean and the detail that its colours share.
  bool twoPass = false;
  // The picture goes on to an infrared or dual-light correction. A streak must then stand out further against the other
  // colours (by 10/5, not 10/7), and 16-bit contrasts count in full.
  bool irCleaning = false;
};

// Pass lines 0 to lineCount - 1, and then any line once more with lineIndex = lineCount. Each call but the first leaves
// the line before in the buffer. One object serves one stream.
//
// The calls fail, and leave the line alone, for a width outside 5 to 110000 pixels or for a line that does not
// continue the stream.
class DustRemover {
 public:
  DustRemover();
  ~DustRemover();

  // `line` holds `width` pixels of three samples with 8 or 16 bits, the latter little-endian.
  bool ImageClean(std::span<std::uint8_t> line, std::uint32_t width, int bits, const DustSettings& settings,
                  std::uint32_t lineIndex, std::uint32_t lineCount);

  bool ImageClean8(std::span<std::uint8_t> line, const DustSettings& settings, std::uint32_t lineIndex,
                   std::uint32_t lineCount);
  bool ImageClean16(std::span<std::uint16_t> line, const DustSettings& settings, std::uint32_t lineIndex,
                    std::uint32_t lineCount);

 private:
  template <class Sample>
  class Stream;

  std::unique_ptr<Stream<std::uint8_t>> narrow_;
  std::unique_ptr<Stream<std::uint16_t>> wide_;
  std::vector<std::uint16_t> Word_Line;
};

}  // namespace interpreter
