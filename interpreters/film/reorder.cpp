/*
 * Lines up the colours and staggered rows of a sensor by holding samples in queues, one for each
 * colour and row, or colour and stream. Split spreads a raw line over the queues, Combine builds a
 * line from their front buffers, and Shift moves them on. The caller first splits FillLines() raw
 * lines without shifting, then repeats Split, Combine, Shift for each line. A queue's `start` is
 * the raw line that supplies its part of the first assembled line.
 */
#include "interpreters/film/reorder.h"

#include <algorithm>
#include <cstring>

namespace film {

namespace {

// The rows of the four-row mode by sensor element modulo 4: elements 2, 0, 3, 1 lie on rows A, B, C, D.
constexpr std::uint32_t kFourRowOf[4] = {1, 3, 0, 2};

}  // namespace

void LineReorder::Configure(int ccdMode, std::uint32_t gap, std::uint32_t pair, std::uint32_t quad,
                            std::uint32_t ccdStartPixel, std::uint32_t pixels, int bytesPerSample) {
  *this = LineReorder();
  configured_ = true;
  pixels_ = pixels;
  startPixel_ = ccdStartPixel;
  sample_ = bytesPerSample;
  std::vector<std::uint32_t> rowOffsets;
  if (ccdMode == 0) {
    rowOffsets = {0, pair, quad, pair + quad};
  } else if (ccdMode == 1) {
    rowOffsets = {0, pair};
  } else if (ccdMode >= 2 && ccdMode <= 5) {
    rowOffsets = {0};
  } else {
    // No queues and a fill of 0: Split then only counts, and the caller has to pass the raw line
    // on itself.
    return;
  }
  rows_ = static_cast<std::uint32_t>(rowOffsets.size());
  // Queue 4 x colour + row; colour 0 is slot 2, which sees a line first.
  for (std::uint32_t colour = 0; colour < 3; ++colour)
    for (std::uint32_t row = 0; row < rows_; ++row) {
      // With a gap of 120, a pair distance of 12 and two rows, the starts are 0, 12, 120, 132, 240
      // and 252.
      Queue q{.start = colour * gap + rowOffsets[row], .slot = 2 - colour};
      // The first pixel that lies on this row; the row's pixels follow every rows_ pixels.
      for (std::uint32_t i = 0; i < rows_; ++i)
        if (QueueOf(q.slot, i) == queues_.size()) q.firstPixel = i;
      queues_.push_back(std::move(q));
    }
  for (const Queue& q : queues_) fill_ = std::max(fill_, q.start);
  // Rounded up, because rows may differ by a pixel: 10 pixels on 4 rows need room for 3 samples.
  const std::size_t bytes = std::size_t{(pixels + rows_ - 1) / rows_} * static_cast<std::size_t>(sample_);
  // A second pass, since the depths need the largest start. A fill of 252 gives the queue starting
  // at 0 a depth of 252 and 253 buffers, and the last queue a single one.
  for (Queue& q : queues_) {
    q.depth = fill_ - q.start;
    q.buffers.assign(q.depth + 1, std::vector<std::uint8_t>(bytes));
  }
}

void LineReorder::ConfigureDualLight(std::uint32_t gap, std::uint32_t pixels, int bytesPerSample) {
  *this = LineReorder();
  configured_ = dualLight_ = true;
  pixels_ = pixels;
  sample_ = bytesPerSample;
  const std::uint32_t a = gap;
  // This is the start of the last queue, colour 2 of the second stream: 241 for a gap of 60.
  fill_ = 4 * a + 1;
  // Queue 2 x colour + stream; a queue of depth D keeps D / 2 + 1 lines of its own stream.
  for (std::uint32_t colour = 0; colour < 3; ++colour)
    for (std::uint32_t stream = 0; stream < 2; ++stream) {
      Queue q{.start = 2 * a * colour + stream, .second = stream == 1, .slot = 2 - colour};
      q.depth = fill_ - q.start;
      q.buffers.assign(q.depth / 2 + 1, std::vector<std::uint8_t>(std::size_t{pixels} * bytesPerSample));
      queues_.push_back(std::move(q));
    }
}

std::size_t LineReorder::QueueOf(std::uint32_t slot, std::uint32_t i) const {
  const std::uint32_t colour = 2 - slot;
  if (dualLight_) return std::size_t{colour} * 2 + (second_ ? 1 : 0);
  std::uint32_t row = 0;
  // The element number is startPixel_ + i, which is even when both have the same parity. From
  // start pixel 1, pixel 1 is on the first row and pixel 0 on the second.
  if (rows_ == 2) row = (i % 2 == startPixel_ % 2) ? 0 : 1;  // the first row holds the even sensor elements
  if (rows_ == 4) row = kFourRowOf[(startPixel_ + i) % 4];
  return std::size_t{colour} * rows_ + row;
}

void LineReorder::Split(std::span<const std::uint8_t> raw) {
  const std::uint32_t n = rawCount_;
  if (queues_.empty()) {
    ++rawCount_;
    return;
  }
  const std::size_t s = static_cast<std::size_t>(sample_);
  second_ = dualLight_ && n % 2 == 1;
  const std::uint32_t pixels = std::min<std::uint32_t>(pixels_, static_cast<std::uint32_t>(raw.size() / (3 * s)));
  for (Queue& q : queues_) {
    if (n < q.start || (dualLight_ && q.second != second_)) continue;
    // During the fill each line gets the next buffer; afterwards the index stays at the last one,
    // which Shift has freed. `written` counts the raw lines of both streams, hence the halving for
    // dual light.
    const std::size_t index =
        dualLight_ ? std::min<std::size_t>(q.written / 2, q.buffers.size() - 1) : std::min(q.written, q.depth);
    Gather(raw, q.buffers[index], q, pixels);
  }
  for (Queue& q : queues_)
    if (q.start <= n && n <= fill_) ++q.written;
  ++rawCount_;
}

void LineReorder::Combine(std::span<std::uint8_t> out) const {
  if (queues_.empty()) return;
  // A dual-light scan assembles the stream that the last split did not write.
  const bool second = dualLight_ && SecondStreamDue();
  const std::size_t s = static_cast<std::size_t>(sample_);
  const std::uint32_t pixels = std::min<std::uint32_t>(pixels_, static_cast<std::uint32_t>(out.size() / (3 * s)));
  for (const Queue& q : queues_)
    if (!dualLight_ || q.second == second) Scatter(q.buffers.front(), out, q, pixels);
}

// The samples of one queue's row and colour, every rows_-th pixel, between a line and a queue buffer.
template <std::size_t kSample>
static void Strided(const std::uint8_t* from, std::size_t fromStep, std::uint8_t* to, std::size_t toStep,
                    std::size_t count) {
  for (std::size_t k = 0; k < count; ++k, from += fromStep, to += toStep) std::memcpy(to, from, kSample);
}

std::size_t LineReorder::RowPixels(const Queue& q, std::uint32_t pixels) const {
  // With 10 pixels, 4 rows and first pixel 1 this gives (10 - 1 + 3) / 4 = 3, for pixels 1, 5 and
  // 9.
  return q.firstPixel >= pixels ? 0 : (pixels - q.firstPixel + rows_ - 1) / rows_;
}

void LineReorder::Gather(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& buffer, const Queue& q,
                         std::uint32_t pixels) const {
  const std::size_t s = static_cast<std::size_t>(sample_), count = std::min(RowPixels(q, pixels), buffer.size() / s);
  const std::uint8_t* from = raw.data() + (std::size_t{q.firstPixel} * 3 + q.slot) * s;
  if (s == 2)
    Strided<2>(from, 3 * s * rows_, buffer.data(), s, count);
  else
    Strided<1>(from, 3 * rows_, buffer.data(), 1, count);
}

void LineReorder::Scatter(const std::vector<std::uint8_t>& buffer, std::span<std::uint8_t> out, const Queue& q,
                          std::uint32_t pixels) const {
  const std::size_t s = static_cast<std::size_t>(sample_), count = std::min(RowPixels(q, pixels), buffer.size() / s);
  std::uint8_t* to = out.data() + (std::size_t{q.firstPixel} * 3 + q.slot) * s;
  if (s == 2)
    Strided<2>(buffer.data(), s, to, 3 * s * rows_, count);
  else
    Strided<1>(buffer.data(), 1, to, 3 * rows_, count);
}

// The front buffer, already used by Combine, goes to the back for the next Split to overwrite.
// Rotating exchanges the vectors without copying samples. In a dual-light scan only the stream
// just combined moves.
void LineReorder::Shift() {
  const bool second = SecondStreamDue();
  for (Queue& q : queues_)
    if (q.depth != 0 && (!dualLight_ || q.second == second))
      std::rotate(q.buffers.begin(), q.buffers.begin() + 1, q.buffers.end());
}

}  // namespace film
