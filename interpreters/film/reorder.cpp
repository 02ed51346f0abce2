#include "interpreters/film/reorder.h"

#include <algorithm>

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
    return;
  }
  rows_ = static_cast<std::uint32_t>(rowOffsets.size());
  // Queue 4 x colour + row; colour 0 is slot 2, which sees a line first.
  for (std::uint32_t colour = 0; colour < 3; ++colour)
    for (const std::uint32_t rowOffset : rowOffsets) queues_.push_back({.start = colour * gap + rowOffset});
  for (const Queue& q : queues_) fill_ = std::max(fill_, q.start);
  const std::size_t bytes = std::size_t{(pixels + rows_ - 1) / rows_} * static_cast<std::size_t>(sample_);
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
  fill_ = 4 * a + 1;
  // Queue 2 x colour + stream; a queue of depth D keeps D / 2 + 1 lines of its own stream.
  for (std::uint32_t colour = 0; colour < 3; ++colour)
    for (std::uint32_t stream = 0; stream < 2; ++stream) {
      Queue q{.start = 2 * a * colour + stream, .second = stream == 1};
      q.depth = fill_ - q.start;
      q.buffers.assign(q.depth / 2 + 1, std::vector<std::uint8_t>(std::size_t{pixels} * bytesPerSample));
      queues_.push_back(std::move(q));
    }
}

std::size_t LineReorder::QueueOf(std::uint32_t slot, std::uint32_t i) const {
  const std::uint32_t colour = 2 - slot;
  if (dualLight_) return std::size_t{colour} * 2 + (second_ ? 1 : 0);
  std::uint32_t row = 0;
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
  const std::uint32_t pixels = std::min<std::uint32_t>(pixels_, static_cast<std::uint32_t>(raw.size() / (3 * s)));
  second_ = dualLight_ && n % 2 == 1;
  for (std::uint32_t i = 0; i < pixels; ++i) {
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
      Queue& q = queues_[QueueOf(slot, i)];
      if (n < q.start) continue;
      const std::size_t index =
          dualLight_ ? std::min<std::size_t>(q.written / 2, q.buffers.size() - 1) : std::min(q.written, q.depth);
      std::vector<std::uint8_t>& buffer = q.buffers[index];
      std::copy_n(raw.begin() + (std::size_t{i} * 3 + slot) * s, s, buffer.begin() + (i / rows_) * s);
    }
  }
  for (Queue& q : queues_)
    if (q.start <= n && n <= fill_) ++q.written;
  ++rawCount_;
}

void LineReorder::Combine(std::span<std::uint8_t> out) const {
  if (queues_.empty()) return;
  // A dual-light scan assembles the stream that the last split did not write.
  second_ = dualLight_ && SecondStreamDue();
  const std::size_t s = static_cast<std::size_t>(sample_);
  const std::uint32_t pixels = std::min<std::uint32_t>(pixels_, static_cast<std::uint32_t>(out.size() / (3 * s)));
  for (std::uint32_t i = 0; i < pixels; ++i)
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
      const std::vector<std::uint8_t>& oldest = queues_[QueueOf(slot, i)].buffers.front();
      std::copy_n(oldest.begin() + (i / rows_) * s, s, out.begin() + (std::size_t{i} * 3 + slot) * s);
    }
}

void LineReorder::Shift() {
  const bool second = SecondStreamDue();
  for (Queue& q : queues_)
    if (q.depth != 0 && (!dualLight_ || q.second == second))
      std::rotate(q.buffers.begin(), q.buffers.begin() + 1, q.buffers.end());
}

}  // namespace film
