// Scan set-up: the area limits, the line and block geometry, and the blocks that program the device.
#include <algorithm>
#include <cmath>

#include "interpreters/feeder/scanner.h"

namespace interpreter::feeder {
namespace {

// Base curves: a straight line of 256 values and a gamma-1.8 curve of 1,024.
struct BaseCurves {
  std::array<std::uint16_t, 256> straight;
  std::array<std::uint16_t, 1024> gamma18;
  BaseCurves() {
    // Times 257 stretches 8 bits over the full 16: 255 becomes 65535, which divided by 64 is 1023,
    // the last index of the curve in Set_LUT.
    for (int i = 0; i < 256; ++i) straight[i] = static_cast<std::uint16_t>(i * 257);
    for (int i = 0; i < 1024; ++i) {
      gamma18[i] = static_cast<std::uint16_t>(std::floor(65535.0 * std::pow(i / 1023.0, 1 / 1.8)));
    }
  }
};

const BaseCurves& Curves() {
  static const BaseCurves curves;
  return curves;
}

// Writes the low byte first whatever the host's byte order, and needs four bytes at p. Negative
// matrix values keep their two's complement form: -83 goes out as AD FF FF FF.
void Put(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void cScanner::calculate_max_scan_area(bool fs) {
  const auto width = static_cast<std::uint32_t>(std::floor(cmd_.mainRes * 850.0 / 100));
  pageWidth_ = maxWidth_ = width;
  if (fs) {
    maxWidth_ = std::min<std::uint32_t>(width & 0xFFFF, 5104);
  } else if (cmd_.bits == 8) {
    maxWidth_ = std::min<std::uint32_t>(cmd_.colour == 19 ? std::min<std::uint32_t>(width, 21840) : 5104, 5104);
  } else if (cmd_.bits == 1) {
    // Line art packs eight pixels to a byte, so the limit is rounded down to whole bytes: 2550
    // becomes 2544.
    maxWidth_ = std::min<std::uint32_t>(width >= 0xFFF9 ? 0xFFF8 : width & ~7u, 5104);
  } else {
    maxWidth_ = std::min<std::uint32_t>(width, 5104);
  }
  // 36 inches plus a margin of 32 lines at 600 dpi, scaled to the resolution: 16 + 10800 = 10816
  // at 300 dpi. The divisions are in floating point, so a subRes of 0 gives a height of 0 instead
  // of a trap.
  const auto height = static_cast<std::uint32_t>(std::floor(32 / (600.0 / cmd_.subRes) + cmd_.subRes * 3600.0 / 100));
  pageHeight_ = maxHeight_ = fs ? height : std::min<std::uint32_t>(height, 0xFFFF);
}

void cScanner::Calculate_Pixel() {
  const std::uint32_t width = work_.width, bits = work_.bits;
  oneLine_ = work_.blockLines == 0;
  fill_ = 0xFF;
  // One table that maps 235 to 255 is enough to keep the fill at 255; identity tables map it to
  // 235 and so get 240.
  if (bits == 8 && userGamma_[0][235] != 255 && userGamma_[1][235] != 255 && userGamma_[2][235] != 255) fill_ = 240;
  if (bits == 1) {
    alignedWidth_ = width % 32 == 0 ? width : (width + 32) & ~31u;
  } else {
    // A multiple of 4 stays as it is, but other widths go up to the next multiple of 16: 20 stays
    // 20, 22 becomes 32.
    alignedWidth_ = width % 4 == 0 ? width : (width + 16) & ~15u;
  }
  components_ = work_.colour == 19 ? 3 : 1;
  deviceLineBytes_ = alignedWidth_ * components_ * bits / 8;
  bufferLineBytes_ = width * components_ * bits / 8;
  hostLineBytes_ = bufferLineBytes_;
}

void cScanner::Calculate_Line() {
  requestedLines_ = work_.top + work_.height;
  height_ = requestedLines_ - work_.top;
  // Needs oneLine_ from Calculate_Pixel and a height of at least 1, since a block of 0 lines would
  // be a divisor of zero below.
  linesPerBlock_ = oneLine_ ? 1 : std::min<std::uint32_t>(height_, work_.blockLines);
  blocks_ = (height_ - 1) / linesPerBlock_ + 1;
  lastLines_ = height_ % linesPerBlock_ == 0 ? linesPerBlock_ : height_ % linesPerBlock_;
  blocksLeft_ = blocks_;
}

// Stretches the 256 user entries to a curve of 1,024 ten-bit values, then reads that curve through
// the chosen base curve and keeps the top eight bits.
void cScanner::Set_LUT(const std::array<std::uint8_t, 256>& user, std::uint8_t* out) const {
  if (work_.gamma != 3 && work_.gamma != 4) return;
  std::array<int, 1024> curve{};
  int index = 0, a = 0, step = 0, n = 4;
  for (int i = 0; i < 255; ++i) {
    a = user[i] * 257 / 64;
    const int b = user[i + 1] * 257 / 64;
    // 255 intervals of four points make 1,020; a fifth point after entries 63, 127 and 191 brings
    // that to 1,023, and the last slot is set after the loop.
    n = (i + 1) % 64 == 0 ? 5 : 4;
    step = (b - a) * 4 / n;
    for (int j = 0; j < n && index < 1023; ++j) {
      const int scaled = j * step;
      // Rounds down for falling curves too: -5 gives -2, where plain division would give -1.
      curve[index++] = a + (scaled >= 0 ? scaled / 4 : -((-scaled + 3) / 4));
    }
  }
  const int last = a + ((n - 1) * step) / 4;
  // A curve that ends within three steps of the top is snapped to full scale. Identity tables
  // reach 1022 here and so end at 1023.
  curve[1023] = last < 1021 ? last : 1023;
  const auto at = [&](int value) {
    return static_cast<std::uint8_t>(curve[static_cast<std::size_t>(value) % 1024] / 4);
  };
  if (work_.gamma == 4) {
    for (int x = 0; x < 1024; ++x) out[x] = at(Curves().gamma18[x] / 64);
    return;
  }
  const auto& base = Curves().straight;
  for (int k = 0; k < 255; ++k) {
    // Interpolates in quarters between neighbouring base values: k = 100, m = 2 gives (25700 +
    // 128) / 64 = 403. Entry 255 has no neighbour, so its four outputs are filled separately.
    for (int m = 0; m < 4; ++m) out[4 * k + m] = at((base[k] + m * (base[k + 1] - base[k]) / 4) / 64);
  }
  for (int m = 0; m < 4; ++m) out[1020 + m] = at(base[255] / 64);
}

bool cScanner::SetGamma() {
  // Without colour, the first user table fills all three outputs, because the transfer is 3,072
  // bytes in either case.
  for (int c = 0; c < 3; ++c) Set_LUT(userGamma_[work_.colour == 19 ? c : 0], &gammaOut_[1024 * c]);
  return SendSF_Command(42, 12, 22, 3072, 1) && usb_.BulkOut(gammaOut_);
}

void cScanner::Set_Graphic_Process() {
  const std::uint32_t lines = work_.top + work_.height;
  // Page length in thousandths of an inch: 4,500 lines at 300 dpi give 15,000, and 4,501 give
  // 15,003, already a long page. Below 100 dpi the divisor would be 0, so the length counts as 0
  // and the page as short.
  const std::uint32_t L = work_.subRes >= 100 ? lines * 10 / (work_.subRes / 100) : 0;
  const bool shortPage = L <= 15'000;
  duplex_ = work_.option == 2;
  continuous_ = work_.extra40 == 0xFF && shortPage;
  side_ = 0;
  pageLines_ = work_.extra40 == 0xFF ? lines : work_.subRes * (shortPage ? 15 : 36);
  auto& g = graphic_;
  g.fill(0);
  // A one-sided page of 4,500 lines at 300 dpi with extra40 at 0xFF and extra39 at 0 gives 0x07 |
  // 0x10 | 0x40 = 0x57.
  g[0] = (duplex_ ? 0x0F : 0x07) | (continuous_ ? 0x10 : 0) | (work_.extra39 != 0 ? 0x20 : 0) |
         (L == 5'500 || L == 15'000 ? 0x40 : 0);
  g[2] = work_.extra39;
  g[3] = g[4] = 600;
  g[5] = 8'500;
  g[6] = shortPage ? 15'000 : 36'000;
  g[8] = 6, g[9] = 1, g[11] = 6, g[12] = 1, g[14] = 7;
  g[15] = alignedWidth_;
  g[16] = deviceLineBytes_;
  g[17] = pageLines_;
  if (work_.colour == 19) {
    g[18] = 3, g[19] = 24;
  } else if (work_.bits == 1) {
    g[18] = 1, g[19] = 1;
  } else {
    g[18] = 2, g[19] = 8;
  }
  g[20] = g[21] = 3;
  g[22] = work_.mainRes, g[23] = work_.subRes;
  g[24] = work_.left;
  g[26] = alignedWidth_;
  g[27] = pageLines_;
  g[30] = 2;
  g[39] = deviceLineBytes_;
  g[42] = 3;
  g[43] = work_.threshold;
}

bool cScanner::Send_Graphic_Process_Param() {
  std::array<std::uint8_t, 180> bytes{};
  for (std::size_t i = 0; i < graphic_.size(); ++i) Put(&bytes[4 * i], graphic_[i]);
  if (!SendSF_Command(42, 9, 1, 180, 1) || !usb_.BulkOut(bytes) || !SendSF_Command(20, 5, 0, 0, 1)) return false;
  if (dev_.code == 0x21 || dev_.code == 0x22) fatal_ = true;
  // The ready check comes first in the condition, so it runs even when fatal_ is already set.
  return CheckScannerReady() && !fatal_;
}

bool cScanner::Send_Grey_Param() {
  // The first row sums to 128, which the shift of 7 divides out, so white stays 255. The other
  // rows pass a single channel through unchanged.
  static constexpr std::uint8_t kWeights[4][4] = {{25, 78, 25, 7}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const auto& w = kWeights[std::min(work_.colour >> 4, 3)];
  std::array<std::uint8_t, 72> grey{};
  grey[0] = grey[16] = grey[32] = 1;
  grey[36] = w[0], grey[40] = w[1], grey[44] = w[2], grey[68] = w[3];
  for (std::uint16_t parameter = 1; parameter <= 2; ++parameter) {
    if (!SendSF_Command(42, 40, parameter, 72, 1) || !usb_.BulkOut(grey)) return false;
  }
  return true;
}

bool cScanner::Send_Color_Matrix() {
  // Fixed-point factors in which 1024 stands for one, 2 to the power of the 10 stored at byte 48.
  // Each row sums to within 1 of 1024, so neutral greys stay nearly neutral.
  static constexpr std::int32_t kColour[9] = {1124, -83, -16, -58, 1099, -16, 0, -77, 1100};
  static constexpr std::int32_t kIdentity[9] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
  std::array<std::uint8_t, 52> matrix{};
  const auto* values = work_.colour == 19 ? kColour : kIdentity;
  for (int i = 0; i < 9; ++i) Put(&matrix[4 * i], static_cast<std::uint32_t>(values[i]));
  Put(&matrix[48], 10);
  for (std::uint16_t parameter = 1; parameter <= 2; ++parameter) {
    if (!SendSF_Command(42, 13, parameter, 52, 1) || !usb_.BulkOut(matrix)) return false;
  }
  return true;
}

bool cScanner::Set_Scan_Param() {
  SetGamma();  // a failed gamma send alone does not stop the set-up
  Set_Graphic_Process();
  if (work_.colour != 19 && !Send_Grey_Param()) return false;
  // The graphic block reads what Set_Graphic_Process stored above, and goes out only once the
  // matrix has been accepted.
  return Send_Color_Matrix() && Send_Graphic_Process_Param();
}

}  // namespace interpreter::feeder
