/*
 * Keeps recent sensor lines in a ring and builds each output line from three of them, one per
 * colour row. The caller stores a line with SetDataByte and, when that returns true, fetches the
 * result with GetData. A bad parameter, at construction or later, sticks: from then on both calls
 * return false.
 */
#include "scan/driver/pixels/image_construct.h"

#include <algorithm>
#include <array>

#include "scan/driver/pixels/samples.h"

namespace PMDD {
namespace {

// For each level, the sensor row that gives the first, second and third sample.
constexpr std::array<std::array<std::size_t, 3>, 6> kRowsByLevel = {
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}}};

template <class Sample>
void CopyChannel(const std::uint8_t* from, std::size_t row, std::uint8_t* to, std::size_t channel, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) StoreSample(to, 3 * x + channel, LoadSample<Sample>(from, 3 * x + row));
}

}  // namespace

ImageConstruct::ImageConstruct(const tagIMAGECONSTRUCTINFO& info)
    : info_(info), sampleBytes_(info.wBitsPerPixel == 24 ? 1 : 2), lineBytes_(3 * sampleBytes_ * info.dwPixels) {
  const auto bits = info.wBitsPerPixel;
  const bool knownDepth = bits == 24 || bits == 36 || bits == 42 || bits == 48;
  if (knownDepth && info.dwLevel < kRowsByLevel.size() && (info.dwOutputOrder == 0 || info.dwOutputOrder == 5)) {
    history_.resize(Depth() * lineBytes_);
  } else {
    status_ = Status::kBadParameter;
  }
}

std::span<std::uint8_t> ImageConstruct::Slot(std::uint64_t lineNumber) {
  return std::span(history_).subspan(lineNumber % Depth() * lineBytes_, lineBytes_);
}

bool ImageConstruct::SetDataByte(std::span<const std::uint8_t> line) {
  if (line.size() != lineBytes_) status_ = Status::kBadParameter;
  if (status_ == Status::kBadParameter) return false;
  std::ranges::copy(line, Slot(linesIn_++).begin());
  status_ = linesIn_ >= Depth() ? Status::kReady : Status::kNeedsMoreLines;
  return status_ == Status::kReady;
}

bool ImageConstruct::GetData(std::span<std::uint8_t> out) {
  if (out.size() < lineBytes_) status_ = Status::kBadParameter;
  // The status starts as kReady, so the count must be tested too before the first line is in.
  if (status_ != Status::kReady || linesIn_ < Depth()) return false;

  const auto copyChannel = sampleBytes_ == 1 ? CopyChannel<std::uint8_t> : CopyChannel<std::uint16_t>;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const std::size_t row = kRowsByLevel[info_.dwLevel][info_.dwOutputOrder == 0 ? channel : 2 - channel];
    const std::size_t delay = (info_.bReverseGap ? row : 2 - row) * info_.wLineGap;
    copyChannel(Slot(linesIn_ - 1 - delay).data(), row, out.data(), channel, info_.dwPixels);
  }
  return true;
}

}  // namespace PMDD
