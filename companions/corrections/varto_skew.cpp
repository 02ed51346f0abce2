// Turns a tilted picture upright, band by band, holding only the frame's rows that later bands still read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/api/pixels.h"
#include "platform/core/api/export.h"
#include "scan/imageproc/api/libraries/varto.h"

namespace {

// For each band the caller asks GetSendInLine how many frame rows to send, then passes them to
// Correct, which makes the next rows of the picture. produced_ counts the picture's rows made so
// far, and kept_ holds the frame's rows from firstKept_ on that carry over to the next call.
class Skew final : public ISkew {
 public:
  Skew(const LOCATION_DATA& location, int bits)
      : location_(location), bits_(bits), sin_(std::sin(location.theta)), cos_(std::cos(location.theta)) {}

  // With no tilt and 100 rows in both frame and picture, a first band of 10 rows needs frame rows
  // 0 to 11, so 12 are asked for. The next 10 need rows up to 21, so 10 more are enough.
  std::int32_t GetSendInLine(std::int32_t wanted) override {
    const std::int64_t end = produced_ + wanted;
    // The last band takes what is left, so that the scan is read to its end.
    const std::int64_t needed = end >= location_.actualHeight ? location_.frameHeight : RowsRead(produced_, end).second;
    return static_cast<std::int32_t>(std::max<std::int64_t>(needed - Received(), 0));
  }

  SKErrorCode Correct(const tagIMAGE_SKEW_INFO* in, const tagIMAGE_SKEW_INFO* out) override {
    if (!in || !out || !Holds(*in) || !Holds(*out)) return kSkBadParameter;
    // The first band with rows fixes the width, since kept and new rows are read side by side.
    if (in->lines > 0 && width_ != 0 && in->width != width_) return kSkBadParameter;
    if (in->lines > 0) width_ = in->width;
    if (width_ == 0) return out->lines == 0 ? kSkDone : kSkBadParameter;
    try {
      std::vector<const std::uint8_t*> rows;
      for (const Row& row : kept_) rows.push_back(row.data());
      for (std::int64_t y = 0; y < in->lines; ++y) rows.push_back(in->data + y * in->bytesPerLine);
      // Must come before the kept rows are renewed: rows points into kept_ and into the caller's
      // band, and its first entry is frame row firstKept_. MakeRow also moves produced_ on, from
      // which the rows to keep are worked out.
      for (std::int64_t y = 0; y < out->lines; ++y) MakeRow(rows, out->data + y * out->bytesPerLine, out->width);
      KeepWhatIsStillRead(*in);
    } catch (const std::bad_alloc&) {
      return kSkNoMemory;
    }
    return kSkDone;
  }

 private:
  using Row = std::vector<std::uint8_t>;
  struct Point {
    double x, y;
  };

  std::int64_t RowBytes(std::int64_t width) const { return imaging::RowBytes(width, bits_); }
  std::int64_t Received() const { return firstKept_ + std::ssize(kept_); }

  bool Holds(const tagIMAGE_SKEW_INFO& band) const {
    return band.lines == 0 ||
           (band.lines > 0 && band.data && band.width > 0 && band.bytesPerLine >= RowBytes(band.width));
  }

  // Where a pixel of the picture lies in the frame.
  Point Source(std::int64_t x, std::int64_t y) const {
    // Measured from the middle of the picture, which is laid on the middle of the frame. Five
    // pixels have theirs at (5 - 1) / 2 = 2.
    const double dx = static_cast<double>(x) - (location_.actualWidth - 1) / 2.0;
    const double dy = static_cast<double>(y) - (location_.actualHeight - 1) / 2.0;
    return {(location_.frameWidth - 1) / 2.0 + dx * cos_ - dy * sin_,
            (location_.frameHeight - 1) / 2.0 + dx * sin_ + dy * cos_};
  }

  // The frame's rows, from the first up to the second, that the picture's rows from `begin` up to `end` read.
  std::pair<std::int64_t, std::int64_t> RowsRead(std::int64_t begin, std::int64_t end) const {
    // The row read changes linearly along both axes, so the four corners of the strip give its
    // extremes.
    const std::int32_t right = location_.actualWidth;
    const auto [low, high] =
        std::minmax({Source(0, begin).y, Source(right, begin).y, Source(0, end).y, Source(right, end).y});
    const auto inFrame = [&](double y) {
      return std::clamp<std::int64_t>(std::llround(y), 0, location_.frameHeight - 1);
    };
    // One row more on either side leaves room for rounding and for the lower row of a blend. The
    // second value is exclusive, hence the last + 1.
    return {inFrame(low - 1), inFrame(high + 1) + 1};
  }

  void KeepWhatIsStillRead(const tagIMAGE_SKEW_INFO& band) {
    const std::int64_t before = Received(), after = before + band.lines;
    const std::int64_t wanted =
        produced_ < location_.actualHeight ? RowsRead(produced_, location_.actualHeight).first : after;
    // At least the newest row stays, even when the picture is complete, so that a later call
    // without input still has a row to read.
    const std::int64_t first = std::clamp(wanted, firstKept_, after - 1);
    // first may lie beyond the kept rows. With rows 0 to 11 kept, 10 new ones and first = 15, the
    // kept rows all go and only rows 15 to 21 are copied from the band.
    kept_.erase(kept_.begin(), kept_.begin() + (std::min(first, before) - firstKept_));
    for (std::int64_t y = std::max(first, before); y < after; ++y) {
      const std::uint8_t* row = band.data + (y - before) * band.bytesPerLine;
      kept_.emplace_back(row, row + RowBytes(width_));
    }
    firstKept_ = first;
  }

  void MakeRow(const std::vector<const std::uint8_t*>& rows, std::uint8_t* out, std::int64_t width) {
    // Bits are only ever set below, so the row has to start at zero.
    if (bits_ == 1) std::memset(out, 0, RowBytes(width));
    const std::int64_t lastRow = std::ssize(rows) - 1;
    for (std::int64_t x = 0; x < width; ++x) {
      // Beyond the frame its edge goes on.
      const Point source = Source(x, produced_);
      const Point at{std::clamp(source.x, 0.0, width_ - 1.0),
                     std::clamp(source.y - static_cast<double>(firstKept_), 0.0, static_cast<double>(lastRow))};
      if (bits_ == 1) {
        const auto column = static_cast<std::int64_t>(at.x + 0.5);
        // The leftmost pixel is the highest bit. For column 10 and x = 3, bit 0x20 of byte 1 is
        // moved up to 0x80 and then down to 0x10 of the first byte written.
        out[x / 8] |= (rows[static_cast<std::size_t>(at.y + 0.5)][column / 8] << column % 8 & 0x80) >> x % 8;
        continue;
      }
      const auto row = static_cast<std::int64_t>(at.y);
      const auto blend = bits_ == 16 || bits_ == 48 ? &Skew::Blend<std::uint16_t> : &Skew::Blend<std::uint8_t>;
      (this->*blend)(rows[row], rows[std::min(row + 1, lastRow)], at, out + x * (bits_ / 8));
    }
    ++produced_;
  }

  // Between the four nearest pixels, with weights in 256ths.
  template <class Sample>
  void Blend(const std::uint8_t* upper, const std::uint8_t* lower, Point at, std::uint8_t* out) const {
    // 10.25 becomes 2624: pixel 10, with weight 192 for it and 64 for its right neighbour.
    const auto x = static_cast<std::int64_t>(at.x * 256), y = static_cast<std::int64_t>(at.y * 256);
    const std::int64_t pixelBytes = bits_ / 8, left = x / 256 * pixelBytes;
    const std::int64_t right = std::min<std::int64_t>(x / 256 + 1, width_ - 1) * pixelBytes;
    for (std::int64_t offset = 0; offset < pixelBytes; offset += sizeof(Sample)) {
      const auto along = [&](const std::uint8_t* row) {
        Sample a, b;
        std::memcpy(&a, row + left + offset, sizeof a);
        std::memcpy(&b, row + right + offset, sizeof b);
        return a * (256 - x % 256) + b * (x % 256);
      };
      // The weights of the two directions multiply to 65536 in all, so the shift by 16 takes them
      // out again and 0x8000 rounds to nearest.
      const auto value =
          static_cast<Sample>((along(upper) * (256 - y % 256) + along(lower) * (y % 256) + 0x8000) >> 16);
      std::memcpy(out + offset, &value, sizeof value);
    }
  }

  const LOCATION_DATA location_;
  const int bits_;
  const double sin_, cos_;
  std::int32_t width_ = 0;  // Of the frame's rows as they came.
  std::vector<Row> kept_;
  std::int64_t firstKept_ = 0, produced_ = 0;
};

}  // namespace

std::int32_t IPC_GetVersion() {
  return platform::ExportGuard(kSkNoMemory, [&]() -> std::int32_t { return 0x100; });
}

std::int32_t IPC_SKInit(SKDataType, std::uint8_t bits, const LOCATION_DATA* location, ISkew** skew) {
  return platform::ExportGuard(kSkNoMemory, [&]() -> std::int32_t {
    if (!location || !skew || !std::isfinite(location->theta)) return kSkBadParameter;
    if (bits != 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 48) return kSkBadParameter;
    // Sizes of at least 1 keep the limits used for clamping rows and columns in order.
    if (std::min({location->frameWidth, location->frameHeight, location->actualWidth, location->actualHeight}) < 1) {
      return kSkBadParameter;
    }
    *skew = new (std::nothrow) Skew(*location, bits);
    return *skew ? kSkDone : kSkNoMemory;
  });
}

std::int32_t IPC_SKClose(ISkew* skew) {
  return platform::ExportGuard(kSkNoMemory, [&]() -> std::int32_t {
    delete static_cast<Skew*>(skew);
    return kSkDone;
  });
}
