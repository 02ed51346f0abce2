// Infrared cleaning. Film dyes let infrared light through where dust and scratches stop it, so a pixel that is dark in
// the infrared pass is damage. On a print, damage is what looks different under the scanner's two lamps. Damaged
// pixels, and one pixel round them for their soft edges, are filled along their row from the good pixels on either
// side.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "companions/corrections/raw_rows.h"
#include "imaging/api/pixels.h"
#include "platform/core/api/export.h"
#include "scan/imageproc/api/libraries/dice.h"

namespace {

// Finds damaged pixels in a scanned frame and writes a copy of the first pass with them filled in.
// DICEBegin checks the job and keeps it in the file-wide run, DICEProcess builds a Cleaner for 8
// or 16 bits from it, and DICEEnd drops it. A Cleaner goes through the files twice: FindDamage
// marks the whole frame first, then Clean copies the first pass row by row and fills each row. The
// marking has to be finished before any row is filled, because a row's damage also depends on the
// row below it.
struct Run {
  DICEInfo info;
  DICEProgressProc progress;
};

// Empty until a DICEBegin succeeds and again after DICEEnd. A DICEBegin that is refused leaves an
// earlier job in place.
std::optional<Run> run;

// The index counts samples, not bytes. The bytes are copied out because a row is a plain byte
// buffer, which need not be aligned for a 16-bit read.
template <class Sample>
Sample SampleAt(const std::uint8_t* row, std::int64_t i) {
  Sample sample;
  std::copy_n(row + i * sizeof(Sample), sizeof(Sample), reinterpret_cast<std::uint8_t*>(&sample));
  return sample;
}

template <class Sample>
void SetSample(std::uint8_t* row, std::int64_t i, Sample sample) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(&sample), sizeof(Sample), row + i * sizeof(Sample));
}

// Made afresh for each DICEProcess call, so no marks carry over from one frame to the next.
template <class Sample>
class Cleaner {
 public:
  // The map takes one byte for each pixel of the frame and starts all clear, so pixels that
  // FindDamage skips count as good.
  explicit Cleaner(const DICEInfo& info)
      : info_(info), width_(info.pixels), lines_(info.lines), damaged_(std::size_t(width_) * lines_, 0) {}

  std::int32_t Clean(const char* cleaned, const char* first, const char* second, const char* mask,
                     DICEProgressProc progress) {
    // This runs before the output is opened, so a pass that cannot be read leaves an existing
    // output file alone. The test relies on kDone being zero.
    if (const std::int32_t result = FindDamage(first, second, mask)) return result;
    corrections::RowFile from(first, "rb", RowBytes(3)), to(cleaned, "wb", RowBytes(3));
    if (!from.IsOpen() || !to.IsOpen()) return dice::kFileFailed;
    corrections::Progress report(progress, lines_);
    for (std::int64_t y = 0; y < lines_; ++y) {
      if (!from.Read()) return Abandon(to, cleaned, dice::kFileFailed);
      // The fill works on the output's own buffer, which therefore needs the scanned row in it
      // first.
      std::copy_n(from.Row(), from.RowBytes(), to.Row());
      FillRow(to.Row(), y);
      if (!to.Write()) return Abandon(to, cleaned, dice::kFileFailed);
      // The callback gets the number of finished rows, from 1 up to lines_, and a nonzero answer
      // cancels the job and deletes the output.
      if (report.RowDone(y + 1)) return Abandon(to, cleaned, dice::kCancelled);
    }
    return to.Close() ? dice::kDone : Abandon(to, cleaned, dice::kFileFailed);
  }

 private:
  // ~ widens the sample to int and gives -1, and the cast back turns that into 255 or 65535.
  static constexpr double kFullScale = Sample(~Sample{0});

  // Samples is the count for one pixel: 3 for a colour pass, 1 for infrared. A colour row of 1000
  // pixels at 16 bits takes 6000 bytes.
  std::int64_t RowBytes(int samples) const { return width_ * samples * std::int64_t{sizeof(Sample)}; }

  bool IsFilm() const { return info_.scanType == dice::kFilm; }

  // Level 9 takes fainter marks for damage than level 3.
  double Sensitivity() const { return info_.level >= 9 ? 0.75 : 0.55; }

  std::int32_t FindDamage(const char* first, const char* second, const char* maskPath) {
    corrections::RowFile mask(maskPath, "rb", imaging::RowBytes(width_, 1));
    // No mask path means that the whole frame is examined, but a path that does not open is an
    // error.
    if (maskPath && !mask.IsOpen()) return dice::kFileFailed;
    // On film the infrared pass alone shows the damage, so the colour pass is not read here. On a
    // print both passes are colour and are compared.
    corrections::RowFile lit(IsFilm() ? nullptr : first, "rb", RowBytes(3));
    corrections::RowFile other(second, "rb", RowBytes(IsFilm() ? 1 : 3));
    if (!other.IsOpen() || (!IsFilm() && !lit.IsOpen())) return dice::kFileFailed;

    const double clear = IsFilm() ? ClearInfrared(other) : 0;
    // Only a failed read gives a negative level. Zero is a valid answer and marks nothing, since
    // no sample lies below it.
    if (clear < 0) return dice::kFileFailed;
    for (std::int64_t y = 0; y < lines_; ++y) {
      if (!other.Read() || (lit.IsOpen() && !lit.Read()) || (mask.IsOpen() && !mask.Read())) {
        return dice::kFileFailed;
      }
      for (std::int64_t x = 0; x < width_; ++x) {
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under 0x80 >> 2, which is
        // 0x20. A pixel outside the mask is never marked itself.
        if (mask.IsOpen() && !(mask.Row()[x / 8] & 0x80 >> (x % 8))) continue;
        // With a clear level of 200, level 9 marks samples below 150 and lower levels those below
        // 110.
        damaged_[y * width_ + x] = IsFilm() ? SampleAt<Sample>(other.Row(), x) < clear * Sensitivity()
                                            : LampsDiffer(lit.Row(), other.Row(), x);
      }
    }
    return dice::kDone;
  }

  // What the film lets through where it is clean: most of a frame is.
  double ClearInfrared(corrections::RowFile& infrared) const {
    std::vector<std::uint32_t> counts(256, 0);
    for (std::int64_t y = 0; y < lines_; ++y) {
      if (!infrared.Read()) return -1;
      // Both depths share 256 bins. A 16-bit sample of 32768 falls into bin 127, and 8-bit samples
      // keep their value.
      for (std::int64_t x = 0; x < width_; ++x) ++counts[SampleAt<Sample>(infrared.Row(), x) * 255 / Sample(~0u)];
    }
    // FindDamage reads the same file again from its first row.
    if (!infrared.Rewind()) return -1;
    std::uint64_t seen = 0;
    const std::uint64_t quarter = std::uint64_t(width_) * lines_ / 4;
    for (int level = 255; level >= 0; --level) {
      seen += counts[level];
      // Counting runs from the brightest bin down to the level that takes in more than a quarter
      // of the pixels. Of 100 pixels, 10 at 220 and 30 at 200 give 200, so a few very bright ones
      // do not set the level.
      if (seen > quarter) return level * kFullScale / 255;
    }
    return 0;
  }

  bool LampsDiffer(const std::uint8_t* first, const std::uint8_t* second, std::int64_t x) const {
    // At 8 bits the limit is 31.875 for level 9, so a difference of 32 in a single channel is
    // enough. At lower levels it takes 58.
    const double limit = kFullScale * (1 - Sensitivity()) / 2;
    for (int c = 0; c < 3; ++c) {
      const double a = SampleAt<Sample>(first, 3 * x + c), b = SampleAt<Sample>(second, 3 * x + c);
      if (std::abs(a - b) > limit) return true;
    }
    return false;
  }

  // The margin of one pixel is added here, not in the map, and the window is cut off at the
  // frame's edges.
  bool IsDamaged(std::int64_t x, std::int64_t y) const {
    for (std::int64_t j = std::max<std::int64_t>(y - 1, 0); j <= std::min<std::int64_t>(y + 1, lines_ - 1); ++j) {
      for (std::int64_t i = std::max<std::int64_t>(x - 1, 0); i <= std::min<std::int64_t>(x + 1, width_ - 1); ++i) {
        if (damaged_[j * width_ + i]) return true;
      }
    }
    return false;
  }

  // Each damaged stretch of the row runs from the good pixel on its left to the one on its right.
  void FillRow(std::uint8_t* row, std::int64_t y) const {
    for (std::int64_t x = 0; x < width_;) {
      if (!IsDamaged(x, y)) {
        ++x;
        continue;
      }
      std::int64_t end = x;
      while (end < width_ && IsDamaged(end, y)) ++end;
      // Left is -1 or right is width_ when the stretch touches the edge of the frame. If it does
      // both, there is nothing to fill from and the row stays as scanned.
      const std::int64_t left = x - 1, right = end;
      if (left >= 0 || right < width_) {
        for (int c = 0; c < 3; ++c) {
          // Where one side is missing, the other one serves for both, which gives an even fill.
          const double a = SampleAt<Sample>(row, 3 * (left >= 0 ? left : right) + c);
          const double b = SampleAt<Sample>(row, 3 * (right < width_ ? right : left) + c);
          for (std::int64_t i = x; i < end; ++i) {
            // From 100 at pixel 9 to 140 at pixel 13, pixels 10, 11 and 12 become 110, 120 and
            // 130. The result stays between a and b, so it fits the sample.
            const double t = static_cast<double>(i - left) / static_cast<double>(right - left);
            SetSample<Sample>(row, 3 * i + c, static_cast<Sample>(a + (b - a) * t + 0.5));
          }
        }
      }
      x = end;
    }
  }

  // A half-written file must not pass for a cleaned frame.
  static std::int32_t Abandon(corrections::RowFile& file, const char* path, std::int32_t result) {
    // Closed before it is removed, because some systems refuse to delete an open file.
    file.Close();
    std::remove(path);
    return result;
  }

  // Members are initialised in this order, and damaged_ takes its size from width_ and lines_.
  DICEInfo info_;
  std::int64_t width_, lines_;
  std::vector<std::uint8_t> damaged_;
};

}  // namespace

std::int32_t DICEVersion() {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t { return dice::kVersion; });
}

std::int32_t DICEBegin(const DICEInfo* info, DICEProgressProc progress) {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t {
    // The size field must match this build's structure. The positive line and pixel counts keep
    // the damage map from being empty.
    if (!info || info->size != sizeof(DICEInfo) || info->lines <= 0 || info->pixels <= 0 ||
        (info->bitsPerSample != 8 && info->bitsPerSample != 16) ||
        (info->scanType != dice::kFilm && info->scanType != dice::kReflective)) {
      return dice::kBadParameter;
    }
    run = Run{*info, progress};
    return dice::kDone;
  });
}

// The job is kept afterwards, so several frames of the same size can follow one DICEBegin. Only
// the mask may be null.
std::int32_t DICEProcess(const char* cleaned, const char* first, const char* second, const char* mask) {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t {
    if (!run || !cleaned || !first || !second) return dice::kBadParameter;
    try {
      return run->info.bitsPerSample == 8
                 ? Cleaner<std::uint8_t>(run->info).Clean(cleaned, first, second, mask, run->progress)
                 : Cleaner<std::uint16_t>(run->info).Clean(cleaned, first, second, mask, run->progress);
    } catch (const std::bad_alloc&) {
      // The damage map grows with the frame, so a very large scan can run out of memory here.
      return dice::kNoMemory;
    }
  });
}

std::int32_t DICEEnd() {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t {
    run.reset();
    return dice::kDone;
  });
}
