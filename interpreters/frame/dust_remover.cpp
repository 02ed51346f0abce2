#include "interpreters/frame/api/dust_remover.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "interpreters/frame/api/samples.h"

namespace interpreter {
namespace {

// Below five pixels, size_ - kRightMargin in MarkPeaks would wrap round. Widths of 5 to 9 are
// accepted but leave no sample between the margins; at 10 pixels only samples 12 to 14 are
// examined.
constexpr std::size_t kMinWidth = 5;
constexpr std::size_t kMaxWidth = 110000;

// Distances in samples.
constexpr std::size_t kPixel = 3;
constexpr std::size_t kLeftMargin = 4 * kPixel;
constexpr std::size_t kRightMargin = 5 * kPixel;

}  // namespace

// Every loop over a whole line is free of branches, and computes in the narrowest type that holds its values, so that
// it vectorises. Only the few samples that are peaks in their line are looked at one by one.
template <class Sample>
class DustRemover::Stream {
 public:
  static bool Clean(std::unique_ptr<Stream>& stream, std::span<Sample> line, const DustSettings& settings,
                    std::uint32_t lineIndex, std::uint32_t lineCount) {
    const std::size_t width = line.size() / kPixel;
    if (width < kMinWidth || width > kMaxWidth) return false;
    line = line.first(width * kPixel);
    if (lineIndex == 0) stream = std::make_unique<Stream>(line.size());
    if (!stream || stream->size_ != line.size()) return false;

    if (lineIndex == lineCount) {
      std::ranges::copy(stream->last_, line.begin());
      stream.reset();
      return true;
    }
    // Take overwrites the buffer with the line before, so the last line is saved first. The extra
    // call returns it as it came, even when lineCount is 1.
    if (lineIndex + 1 == lineCount) std::ranges::copy(line, stream->last_.begin());
    stream->Take(line, settings, lineIndex);
    return true;
  }

  explicit Stream(std::size_t size) : size_(size) {
    for (std::size_t s = 0; s < size_; s += kPixel) firstOfPixel_[s] = -1;
  }

 private:
  using Signed = std::conditional_t<sizeof(Sample) == 1, std::int16_t, std::int32_t>;
  using Unsigned = std::make_unsigned_t<Signed>;
  using Details = std::vector<Signed>;

  void Take(std::span<Sample> line, const DustSettings& settings, std::uint32_t lineIndex) {
    std::ranges::rotate(details_, details_.end() - 1);
    std::ranges::rotate(lines_, lines_.end() - 1);
    auto& [newest, newer, older] = lines_;
    std::ranges::copy(line, newest.begin());
    MeasureDetail(newest.data(), details_[0].data());
    if (lineIndex == 0) return;

    if (lineIndex >= 2) {
      FindStreaks(settings);
      if (lineIndex == 2) {
        Repair(older.data());
        Repair(newer.data());
      }
      Repair(newest.data());
    }
    if (lineIndex >= 2 && settings.twoPass) {
      RemoveColourNoise(line.data());
    } else {
      std::ranges::copy(newer, line.begin());
    }
  }

  void MeasureDetail(const Sample* __restrict x, Signed* __restrict detail) const {
    const std::size_t end = size_ - kPixel;
    for (std::size_t s = kPixel; s < end; ++s) {
      // Pixels of 100, 160 and 100 have a mean of 120, which gives the middle one a detail of 40.
      // With 16-bit samples the subtraction is unsigned, and the cast turns a wrapped result
      // negative again.
      detail[s] = static_cast<Signed>(x[s] - static_cast<Unsigned>(x[s - kPixel] + x[s] + x[s + kPixel]) / 3);
    }
    for (std::size_t s = 0; s < kPixel; ++s) {
      detail[s] = static_cast<Signed>(x[s] - (x[s] + x[s + kPixel]) / 2);
      detail[end + s] = static_cast<Signed>(x[end + s] - (x[end + s - kPixel] + x[end + s]) / 2);
    }
  }

  // Samples of the middle line whose detail exceeds 4/3 of that two and four pixels away, and keeps its sign in the
  // lines before and after.
  void MarkPeaks(const Signed* __restrict d0, const Signed* __restrict d1, const Signed* __restrict d2,
                 std::uint8_t* __restrict peaks) const {
    const auto size = [](Signed value) { return std::max(value, static_cast<Signed>(-value)); };
    const std::size_t end = size_ - kRightMargin;
    for (std::size_t s = kLeftMargin; s < end; ++s) {
      const Signed left = std::max(size(d1[s - 4 * kPixel]), size(d1[s - 2 * kPixel]));
      const Signed right = std::max(size(d1[s + 2 * kPixel]), size(d1[s + 4 * kPixel]));
      const Signed a = d0[s], b = d1[s], c = d2[s];
      const Signed lowest = std::min(std::min(a, b), c), highest = std::max(std::max(a, b), c);
      // A detail of 40 beats neighbours of 29 (120 > 116) but not of 30 (120 > 120). An 8-bit
      // detail is at most 170, so 4 * 170 = 680 still fits Signed.
      peaks[s] = (static_cast<Signed>(3 * size(b)) > static_cast<Signed>(4 * std::max(left, right))) &
                 ((lowest > 0) | (highest < 0));
    }
  }

  void FindStreaks(const DustSettings& settings) {
    MarkPeaks(details_[0].data(), details_[1].data(), details_[2].data(), peaks_.data());
    streaks_.clear();
    const std::uint8_t* const first = peaks_.data();
    // Peaks are 0 or 1, and the margins keep their initial zeros, so memchr can jump from peak to
    // peak. Positions come out in ascending order, so Repair finds the left neighbour already
    // repaired.
    for (std::size_t s = 0; const void* peak = std::memchr(first + s, 1, size_ - s); ++s) {
      s = static_cast<std::size_t>(static_cast<const std::uint8_t*>(peak) - first);
      if (StandsOutInColour(s, settings)) streaks_.push_back(s);
    }
  }

  bool StandsOutInColour(std::size_t s, const DustSettings& settings) const {
    const std::size_t colour = s % kPixel;
    const std::size_t t = s - colour + (colour + 1) % kPixel, u = s - colour + (colour + 2) % kPixel;
    const Details& middle = details_[1];
    const int tenths = settings.irCleaning ? 5 : 7;
    // A detail of 40 passes when the larger of the other two is at most 27 (280 > 270), or 19 with
    // irCleaning (200 > 190).
    if (std::abs(middle[s]) * tenths <= std::max(std::abs(middle[t]), std::abs(middle[u])) * 10) return false;

    constexpr bool kWide = sizeof(Sample) == 2;
    const int shift = kWide && !settings.irCleaning ? 8 : 0;
    const auto contrast = [&](const Details& d) {
      return static_cast<double>(std::abs(d[s] - d[t]) >> shift) * (std::abs(d[s] - d[u]) >> shift);
    };
    const double threshold = settings.thresholds[colour] * (kWide && settings.irCleaning ? 256.0 : 1.0);
    return contrast(details_[0]) * contrast(details_[2]) * contrast(middle) > threshold;
  }

  // A sample stays when its right neighbour is the one that sticks out.
  void Repair(Sample* x) const {
    for (const std::size_t s : streaks_) {
      // For pixels 100, 160, 100, 100 from s - kPixel on, right is -30 and x[s] lies 60 from the
      // mean, so it becomes 100. For 100, 110, 160, 100 the values are 55 and 20, and x[s] stays.
      const int right = x[s + kPixel] - (x[s] + x[s + 2 * kPixel]) / 2;
      const int mean = (x[s - kPixel] + x[s + kPixel]) / 2;
      if (std::abs(right) < std::abs(x[s] - mean)) x[s] = static_cast<Sample>(mean);
    }
  }

  void RemoveColourNoise(Sample* __restrict out) {
    const std::size_t size = size_, end = size - kPixel;
    const Sample *newest = lines_[0].data(), *middle = lines_[1].data(), *oldest = lines_[2].data();
    Signed *column = scratch_[0].data(), *mean = scratch_[1].data();
    for (std::size_t s = 0; s < size; ++s) column[s] = static_cast<Signed>(newest[s] + middle[s] + oldest[s]);
    for (std::size_t s = kPixel; s < end; ++s) {
      mean[s] = static_cast<Signed>(static_cast<Unsigned>(column[s - kPixel] + column[s] + column[s + kPixel]) / 9);
    }
    for (std::size_t s = 0; s < kPixel; ++s) {
      mean[s] = static_cast<Signed>((column[s] + column[s + kPixel]) / 6);
      mean[end + s] = static_cast<Signed>((column[end + s - kPixel] + column[end + s]) / 6);
    }

    // The detail that a pixel's colours share is kept at its first sample, with zeros between, so that the sum of three
    // neighbours spreads it over the pixel without a loop by threes.
    Signed *detail = column, *shared = scratch_[2].data() + kPixel;
    const Signed* firstOfPixel = firstOfPixel_.data();
    for (std::size_t s = 0; s < size; ++s) detail[s] = static_cast<Signed>(middle[s] - mean[s]);
    for (std::size_t s = 0; s < size; ++s) {
      // Details of 6, 9 and 3 leave 6 at the pixel's first sample, and the mask clears the other
      // two. The last samples read on into the spare pixel that scratch_ has at its end.
      shared[s] =
          static_cast<Signed>(static_cast<Signed>(detail[s] + detail[s + 1] + detail[s + 2]) / 3) & firstOfPixel[s];
    }
    // The three terms below are thus shared[s - 2] to shared[s], of which exactly one is the first
    // sample of the pixel that holds s: for s = 4 it is shared[3]. The spare pixel in front covers
    // s = 0 and 1.
    const Signed* spread = shared - 2;
    for (std::size_t s = 0; s < size; ++s) {
      const auto value = static_cast<Signed>(mean[s] + spread[s] + spread[s + 1] + spread[s + 2]);
      out[s] = static_cast<Sample>(std::min<Signed>(std::max<Signed>(value, 0), std::numeric_limits<Sample>::max()));
    }
  }

  template <class T>
  static std::array<std::vector<T>, 3> ThreeLines(std::size_t size) {
    return {std::vector<T>(size), std::vector<T>(size), std::vector<T>(size)};
  }

  // Must stay the first member, because the initialisers of the buffers below read it.
  std::size_t size_;
  std::array<std::vector<Sample>, 3> lines_ = ThreeLines<Sample>(size_);  // The newest first, as repaired.
  std::array<Details, 3> details_ = ThreeLines<Signed>(size_);            // Of the same lines, as they came.
  std::vector<Sample> last_ = std::vector<Sample>(size_);
  std::vector<std::uint8_t> peaks_ = std::vector<std::uint8_t>(size_);
  std::vector<std::size_t> streaks_;
  std::array<Details, 3> scratch_ = ThreeLines<Signed>(size_ + kPixel);
  Details firstOfPixel_ = Details(size_);
};

// Defined here because the unique_ptr members need the complete Stream, which the header only
// declares.
DustRemover::DustRemover() = default;
DustRemover::~DustRemover() = default;

bool DustRemover::ImageClean(std::span<std::uint8_t> line, std::uint32_t width, int bits, const DustSettings& settings,
                             std::uint32_t lineIndex, std::uint32_t lineCount) {
  const std::size_t samples = width * kPixel;
  if ((bits != 8 && bits != 16) || line.size() < samples * static_cast<std::size_t>(bits / 8)) return false;
  if (bits == 8) return ImageClean8(line.first(samples), settings, lineIndex, lineCount);

  // The byte buffer is written only after ImageClean16 has succeeded, so a failed call leaves it
  // alone.
  Word_Line.resize(samples);
  LoadSamples<std::uint16_t>(line, Word_Line);
  if (!ImageClean16(Word_Line, settings, lineIndex, lineCount)) return false;
  StoreSamples<std::uint16_t>(Word_Line, line);
  return true;
}

bool DustRemover::ImageClean8(std::span<std::uint8_t> line, const DustSettings& settings, std::uint32_t lineIndex,
                              std::uint32_t lineCount) {
  return Stream<std::uint8_t>::Clean(narrow_, line, settings, lineIndex, lineCount);
}

bool DustRemover::ImageClean16(std::span<std::uint16_t> line, const DustSettings& settings, std::uint32_t lineIndex,
                               std::uint32_t lineCount) {
  return Stream<std::uint16_t>::Clean(wide_, line, settings, lineIndex, lineCount);
}

}  // namespace interpreter
