// The device's 4096-entry look-up table per channel: the host's tone table through one of the built-in curves.
#include <cmath>

#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {
namespace {

// Stretches the host's 256 tones to 4096 entries of 12 bits and reads them through a straight or a
// 1/1.8 power curve, each built at three scales. Set_LUT makes the table and Send_Gamma loads it
// into the device channel by channel. The curves are built on the first call and shared from then
// on.
struct Curves {
  std::vector<std::vector<std::uint16_t>> straight, gamma18;
};

const Curves& BuiltInCurves() {
  static const Curves curves = [] {
    Curves made;
    constexpr double kScales[] = {1, 2.0 / 3, 0.5};
    for (const double scale : kScales) {
      std::vector<std::uint16_t> straight(256), bent(4096);
      for (int i = 0; i < 256; ++i) straight[i] = static_cast<std::uint16_t>(std::floor(65535.0 * i * scale / 255));
      for (int i = 0; i < 4096; ++i) {
        bent[i] = static_cast<std::uint16_t>(std::floor(65535.0 * std::pow(i * scale / 4095, 1 / 1.8)));
      }
      made.straight.push_back(std::move(straight));
      made.gamma18.push_back(std::move(bent));
    }
    return made;
  }();
  return curves;
}

// Division in C++ cuts towards zero; this rounds down, so falling tone tables are interpolated
// like rising ones. -1 / 16 gives -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

void Device::Set_LUT(const stScanning_Param& p, std::uint16_t* out, const std::uint8_t* host, std::uint8_t f) {
  if (p.Gamma_Select != 3 && p.Gamma_Select != 4) return;
  std::vector<std::uint16_t> S;
  S.reserve(4096);
  for (int i = 0; i < 255; ++i) {
    const std::int64_t a = host[i] * 257 >> 4, b = host[i + 1] * 257 >> 4;
    // One more entry at i = 15, 31 and so on up to 239 makes 255 * 16 + 15 = 4095 entries; the
    // push after the loop adds the last.
    const std::int64_t c = 16 + (i + 1) / 16 - i / 16;
    const std::int64_t step = (b - a) * 16 / c;
    for (std::int64_t k = 0; k < c; ++k) S.push_back(static_cast<std::uint16_t>(a + FloorDiv(k * step, 16)));
  }
  S.push_back(S.back() <= 4080 ? S.back() : 4095);

  // f up to 14 selects the full scale, 15 to 19 two thirds, and 20 or more one half.
  const int e = f < 10 ? 0 : std::min((f - 10) / 5, 2);
  const auto& curve = (p.Gamma_Select == 3 ? BuiltInCurves().straight : BuiltInCurves().gamma18)[e];
  const std::size_t N = curve.size(), n = 4096 / N;
  if (n == 1) {
    for (std::size_t k = 0; k < N; ++k) out[k] = S[(curve[k] >> 4) & 0xFFF];
    return;
  }
  for (std::size_t k = 0; k + 1 < N; ++k) {
    const std::int64_t m = curve[k], g = curve[k + 1];
    // The slope is kept in sixteenths between neighbouring points of the 256-entry curve. The last
    // point has no successor, so its 16 entries are filled flat after the loop.
    const std::int64_t t = (g - m) * 16 / static_cast<std::int64_t>(n);
    for (std::size_t j = 0; j < n; ++j) {
      out[k * n + j] = S[((m + FloorDiv(static_cast<std::int64_t>(j) * t, 16)) >> 4) & 0xFFF];
    }
  }
  for (std::size_t j = 0; j < n; ++j) out[(N - 1) * n + j] = S[(curve[N - 1] >> 4) & 0xFFF];
}

bool Device::Send_Gamma(std::uint8_t channel, std::span<const std::uint16_t> table) {
  // 4096 words of two bytes fill 0x2000 bytes, so the channels' tables follow one another without
  // a gap.
  return DownloadTable_WORD(2, 0x380000 + 0x2000u * channel, table);
}

}  // namespace film::device
