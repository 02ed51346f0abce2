// Line-to-line reordering. The sensor's colour rows, and at the higher sensor modes the two or four staggered rows of
// each colour, see different image lines at once; each (colour, row) stream is delayed by its own number of lines
// until an assembled line holds one image line throughout.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace film {

class LineReorder {
 public:
  // `gap` is the colour-row distance in lines, `pair` the staggered rows' distance, `quad` that of the row pairs of
  // the four-row mode. Modes: 0 four rows, 1 two rows, 2 to 5 one row; any other mode delays nothing.
  void Configure(int ccdMode, std::uint32_t gap, std::uint32_t pair, std::uint32_t quad, std::uint32_t ccdStartPixel,
                 std::uint32_t pixels, int bytesPerSample);
  // A dual-light scan: even raw lines carry the main stream, odd ones the second; each stream has the one-row layout
  // with `gap` lines of its own between the colour rows.
  void ConfigureDualLight(std::uint32_t gap, std::uint32_t pixels, int bytesPerSample);
  void Release() { *this = LineReorder(); }

  std::uint32_t FillLines() const { return fill_; }
  std::uint32_t RawLines() const { return rawCount_; }
  bool Configured() const { return configured_; }
  bool HasQueues() const { return !queues_.empty(); }

  // One raw line in; the assembled line out; then the queues move on.
  void Split(std::span<const std::uint8_t> raw);
  void Combine(std::span<std::uint8_t> out) const;
  void Shift();
  // Of a dual-light scan: the stream that the last split did not write, which is now whole (true: the second).
  bool SecondStreamDue() const { return rawCount_ % 2 == 1; }
  // The dual-light flush: the streams take turns on without raw lines.
  void CountWithoutLine() { ++rawCount_; }

 private:
  struct Queue {
    std::uint32_t start = 0, depth = 0, written = 0;
    bool second = false;                     // of a dual-light scan
    std::uint32_t slot = 0, firstPixel = 0;  // its colour slot, and the first pixel of its row
    std::vector<std::vector<std::uint8_t>> buffers;
  };

  // The queue that holds colour slot `slot` of pixel `i`.
  std::size_t QueueOf(std::uint32_t slot, std::uint32_t i) const;
  std::size_t RowPixels(const Queue& q, std::uint32_t pixels) const;
  void Gather(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& buffer, const Queue& q,
              std::uint32_t pixels) const;
  void Scatter(const std::vector<std::uint8_t>& buffer, std::span<std::uint8_t> out, const Queue& q,
               std::uint32_t pixels) const;

  std::vector<Queue> queues_;
  std::uint32_t rows_ = 1, fill_ = 0, rawCount_ = 0, pixels_ = 0, startPixel_ = 0;
  int sample_ = 1;
  bool configured_ = false, dualLight_ = false;
  mutable bool second_ = false;  // the stream that QueueOf serves
};

}  // namespace film
