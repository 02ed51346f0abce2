// What the flatbed, film and infrared calibrations share: the offset search on the masked pixels, and the white and
// black lines of the shading.
#include <algorithm>

#include "interpreters/film/calibration_math.h"
#include "interpreters/film/device/api/scanner_device.h"

namespace film::device {

// Finds the offset by successive approximation, from bit 128 down to bit 1, for all masked
// channels in parallel, so at most eight passes are read. A channel outside the mask counts as
// done from the start and keeps 128. When a step fails the method returns at once, with the trial
// offsets still in AFE_Offset and ADC_param.
bool Device::OffsetSearch(const stScanning_Param& block, std::uint32_t width, std::uint32_t averaged, std::uint8_t mask,
                          OffsetSearchStyle style) {
  AFE_Offset = {128, 128, 128};
  std::array<bool, 3> done{};
  for (int c = 0; c < 3; ++c) done[c] = !(mask & (1 << c));
  for (std::uint16_t bit = 128; bit != 0; bit >>= 1) {
    for (int c = 0; c < 3; ++c) {
      if (!done[c]) AFE_Offset[c] |= bit;
    }
    ADC_param.offsets = AFE_Offset;
    if (!channel_.CheckScannerReady() || !Write_AFE(0)) return false;
    if (style.lightOff && !channel_.lamp_off(true, block.Source, 0, 11)) return false;
    if ((bit != 128 || style.graphicBeforeFirst) && !Send_Graphic_Process_Param()) return false;
    // A line is 6 * width bytes, three colours of two bytes for each pixel; width 100 gives 600.
    // The last argument is true in the first pass only.
    if (!PassOf(block, 4, 6 * width, bit == 128)) return false;
    std::array<std::uint64_t, 3> sums{};
    for (std::uint32_t y = 0; y < 4; ++y) {
      for (std::uint32_t i = 0; i < averaged; ++i) {
        for (int c = 0; c < 3; ++c) {
          // Samples lie pixel by pixel with the low byte first. With width 100, y 1, i 2 and
          // colour 1 the index is (102 * 3 + 1) * 2 = 614. averaged must not exceed width, or the
          // sum runs on into the next line.
          const std::size_t at = ((y * width + i) * 3 + c) * 2;
          sums[c] += Cal_Image[at] | Cal_Image[at + 1] << 8;
        }
      }
    }
    for (int c = 0; c < 3; ++c) {
      if (!(mask & (1 << c))) continue;
      // The divisor counts the samples of four lines; the lower bound of 1 avoids a division by
      // zero when averaged is 0.
      const auto level = static_cast<std::uint32_t>(sums[c] / (4 * std::max<std::uint32_t>(averaged, 1)));
      done[c] = Calculate_ADC_Offset(static_cast<std::uint8_t>(c), level, bit, done[c]);
    }
    ADC_param.offsets = AFE_Offset;
    if (std::ranges::all_of(done, [](bool d) { return d; })) break;
  }
  Cal_Image.clear();
  return true;
}

// Expects 32 lines in Cal_Image, four groups of eight, and keeps for each entry the largest of the
// four group means: 900, 950, 940 and 910 leave 950. Averaging first means that one outlying line
// moves its group by only an eighth of its deviation. The zero fill of white is the starting point
// for the maximum.
void Device::KeepBrightestGroupMeans(std::vector<std::uint16_t>& white, std::size_t entries) {
  white.assign(entries, 0);
  std::vector<std::uint32_t> sums(entries);
  std::vector<std::uint16_t> means(entries);
  for (int group = 0; group < 4; ++group) {
    std::ranges::fill(sums, 0);
    for (int y = 0; y < 8; ++y) {
      const auto line = std::span<const std::uint8_t>(Cal_Image).subspan((group * 8 + y) * entries * 2, entries * 2);
      calibration::Sum_16_to_32(sums, line, static_cast<std::uint32_t>(entries));
    }
    calibration::Ave_32_to_16(means, sums, static_cast<std::uint32_t>(entries), 8);
    calibration::Max_16_to_16(white, means, static_cast<std::uint32_t>(entries));
  }
  Cal_Image.clear();
}

stScanning_Param Device::CalibrationBlock(const stScanning_Param& p, std::uint32_t start, std::uint32_t width,
                                          std::uint32_t lines, std::uint8_t depth, std::uint8_t purpose,
                                          const stShift& shift) const {
  stScanning_Param block = p;
  block.Main_Res = p.CCD_Res;
  block.Sub_Res = 1600;
  block.Pixel_Start = start;
  block.Pixel_Num = width;
  block.Line_Start = 0;
  block.Line_Num = lines;
  block.Bit_Depth = depth;
  // Block_Lines holds eight bits, so lines has to stay at 255 or below.
  block.Block_Lines = static_cast<std::uint8_t>(lines);
  block.Threshold = 0x80;
  block.Correction_Flags = 1;
  block.Purpose = purpose;
  // The block keeps a pointer, not a copy, so the shift passed in must outlive it.
  block.Shift = &shift;
  return block;
}

// Sums reads * perRead lines into one black line; 4 reads of 8 lines are divided by 32. Each read
// is added before the next one is requested. If a pass fails, Black_Data keeps its former content.
bool Device::ReadBlackLine(const stScanning_Param& block, std::uint32_t reads, std::uint32_t perRead) {
  const std::size_t entries = std::size_t{3} * scan.span;
  if (!Set_Scan_Param(block)) return false;
  std::vector<std::uint32_t> sums(entries);
  for (std::uint32_t read = 0; read < reads; ++read) {
    if (!Send_Graphic_Process_Param() || !PassOf(block, perRead, static_cast<std::uint32_t>(2 * entries), read == 0)) {
      return false;
    }
    AddLines(sums, perRead);
  }
  Cal_Image.clear();
  AverageBlack(sums, reads * perRead, block.CCD_Mode);
  return true;
}

// Takes the line length from the size of sums, so the caller must size it first, and Cal_Image
// must hold lines * entries * 2 bytes. The image is left for the caller to clear.
void Device::AddLines(std::vector<std::uint32_t>& sums, std::uint32_t lines) const {
  const std::size_t entries = sums.size();
  for (std::uint32_t y = 0; y < lines; ++y) {
    const auto line = std::span<const std::uint8_t>(Cal_Image).subspan(y * entries * 2, entries * 2);
    calibration::Sum_16_to_32(sums, line, static_cast<std::uint32_t>(entries));
  }
}

void Device::AverageBlack(const std::vector<std::uint32_t>& sums, std::uint32_t lines, std::uint8_t mode) {
  Black_Data.resize(sums.size());
  calibration::Ave_32_to_16(Black_Data, sums, static_cast<std::uint32_t>(sums.size()),
                            std::max<std::uint32_t>(lines, 1));
  calibration::Black_Shading_average(static_cast<std::uint32_t>(sums.size() / 3), Black_Data, mode);
}

// Writes one pair of Black_Offset_Param per colour. With split the pair holds the means of the
// even and odd columns, in the order evenFirst selects; without it both get the common mean.
void Device::DarkLevels(std::uint32_t width, std::uint32_t averaged, std::uint32_t lines, bool split, bool evenFirst) {
  std::array<std::uint64_t, 3> all{}, even{}, odd{};
  for (std::uint32_t y = 0; y < lines; ++y) {
    for (std::uint32_t i = 0; i < averaged; ++i) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = ((y * width + i) * 3 + c) * 2;
        const std::uint32_t v = Cal_Image[at] | Cal_Image[at + 1] << 8;
        all[c] += v;
        (i % 2 == 0 ? even : odd)[c] += v;
      }
    }
  }
  Cal_Image.clear();
  const std::uint64_t samples = std::max<std::uint64_t>(std::uint64_t{lines} * averaged, 1);
  for (int c = 0; c < 3; ++c) {
    if (split) {
      // Half of the samples fall in each parity, hence the factor 2. Four lines of 10 pixels are
      // 40 samples, 20 of them even; at value 100 they sum to 2000, and 2000 * 2 / 40 is 100
      // again. This is exact only for an even averaged.
      const auto e = static_cast<std::uint16_t>(even[c] * 2 / samples),
                 o = static_cast<std::uint16_t>(odd[c] * 2 / samples);
      Black_Offset_Param[2 * c] = evenFirst ? e : o;
      Black_Offset_Param[2 * c + 1] = evenFirst ? o : e;
    } else {
      Black_Offset_Param[2 * c] = Black_Offset_Param[2 * c + 1] = static_cast<std::uint16_t>(all[c] / samples);
    }
  }
}

}  // namespace film::device
