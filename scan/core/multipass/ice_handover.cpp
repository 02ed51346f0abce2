// Infrared cleaning: serving the caller's bands from the cleaned frame, through the user's tone curve and colour
// matrix.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scan/core/dialogs/progress.h"
#include "scan/core/multipass/ice_scanner.h"

namespace {

std::uint32_t CleanedBits(std::uint32_t depth) {
  // Three samples a pixel. 0 stands for a depth that GetDataFromFile refuses.
  if (depth == kPMDepth8) return 24;
  return depth == kPMDepth16 ? 48 : 0;
}

// Puts each pixel through a 3 x 3 matrix whose row k makes channel k. `order` tells whether the
// channels lie forwards or backwards in memory, and it holds for the source and the target alike.
template <class Sample>
void CorrectRow(const ColorStruct& m, std::uint32_t order, const std::uint8_t* source, std::uint32_t pixels,
                std::uint8_t* target) {
  constexpr double kTop = Sample(~Sample{0});
  const std::array<int, 3> place = order == 0 ? std::array{0, 1, 2} : std::array{2, 1, 0};
  for (std::uint32_t x = 0; x < pixels; ++x) {
    std::array<double, 3> in;
    // All three samples are read before one is written, as each result depends on all of them.
    for (int c = 0; c < 3; ++c) {
      Sample sample;
      std::memcpy(&sample, source + (3 * x + place[c]) * sizeof(Sample), sizeof sample);
      in[c] = sample;
    }
    for (int k = 0; k < 3; ++k) {
      // Adding 0.5 and cutting off rounds to the nearest: coefficients 0.5, 0.25, 0.25 turn 100,
      // 200, 50 into 112.5 + 0.5 = 113. The clamp has to come before the cast, which is undefined
      // for a value out of range.
      const double value = m[3 * k] * in[0] + m[3 * k + 1] * in[1] + m[3 * k + 2] * in[2] + 0.5;
      const auto out = static_cast<Sample>(std::clamp(std::trunc(value), 0.0, kTop));
      std::memcpy(target + (3 * x + place[k]) * sizeof(Sample), &out, sizeof out);
    }
  }
}

}  // namespace

// Follows the course of the fringe version, but reads diceFile_ and treats each row in two steps:
// the tone tables, which can also lower the depth or make grey, and then the colour matrix.
// diceRowsDelivered_ counts the rows across the calls, which have to follow one another because
// the file is read in sequence.
ScErrCode CICEScanner::GetDataFromFile(const std::string& path, PMScanParameter* requested, PMScanParameter* scanned,
                                       void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!requested || !scanned || !buffer || !info || !diceFile_ || !exScanPara_) return kScInternal;
  const auto lines = static_cast<std::uint32_t>(std::max(scanned->lHeight, 0));
  const auto pixels = static_cast<std::uint32_t>(std::max(scanned->lWidth, 0));
  if (diceRowsDelivered_ >= lines) return kScInternal;
  const std::uint32_t fileBits = CleanedBits(scanned->dwBitDepth);
  if (fileBits == 0) return kScInternal;
  const std::uint32_t fileRowBytes = GetBytesPerRow(pixels, fileBits);
  const std::uint32_t outRowBytes = GetBytesPerRow(pixels, imageInfo_.BitsPerPixel);
  std::uint32_t rows = outRowBytes == 0 ? 0 : size / outRowBytes;
  if (rows == 0) return kScImageTooLarge;

  const bool shown = g_pProgress && exScanPara_->IsIndicator();
  if (diceRowsDelivered_ == 0) {
    const FileInformation layout{fileRowBytes, lines, 0};
    if (diceFile_->FileOpen(path.c_str(), &layout) != kPMNoError) return kScWorkFileIo;
    // Made with the first band only; the later bands of the frame use the same tables.
    if (const ScErrCode code = MakeLUTforDICE(requested, scanned)) return code;
    if (shown && CallBackDICETransferProcess(0)) return kScCancelled;
  }
  rows = std::min(rows, lines - diceRowsDelivered_);
  if (shown && CallBackDICETransferProcess(static_cast<int>((diceRowsDelivered_ + rows) * 100ull / lines)))
    return kScCancelled;

  const Memory first = CreateMemory(fileRowBytes), second = CreateMemory(fileRowBytes);
  if (!first || !second) return kScNoMemory;
  auto* out = static_cast<std::uint8_t*>(buffer);
  ScErrCode code = kScOk;
  for (std::uint32_t y = 0; y < rows && code == kScOk; ++y, out += outRowBytes) {
    // Both buffers still hold the samples of the row before.
    std::fill_n(first.get(), fileRowBytes, 0);
    std::fill_n(second.get(), fileRowBytes, 0);
    if (diceFile_->FileGetRowData(first.get(), fileRowBytes) != kPMNoError) {
      code = kScWorkFileIo;
      break;
    }
    const LookUpDataInfo source = RowOf(*scanned, first.get(), fileRowBytes);
    LookUpDataInfo target = RowOf(*requested, second.get(), fileRowBytes);
    // The width follows the row in the file, whatever the request says.
    target.pixels = source.pixels;
    if ((code = LookUpImageDataAndBitConversion(&source, &target)) != kScOk) break;
    // The tables have already made this row grey, so there are no three channels left for the
    // matrix.
    if (requested->dwMonochrome != 0) {
      std::copy_n(second.get(), std::min(outRowBytes, fileRowBytes), out);
      continue;
    }
    const auto* matrix = reinterpret_cast<const ColorStruct*>(requested->lpColorMatrix);
    // The raw row is no longer needed, so its buffer takes the result. The depth is the requested
    // one because the tables have already brought the samples to it.
    code = DoColorCorrection(matrix, requested->dwBitDepth, 0, second.get(), pixels, first.get(), fileRowBytes);
    if (code == kScOk) std::copy_n(first.get(), std::min(outRowBytes, fileRowBytes), out);
  }
  *info = {rows, rows * outRowBytes};
  diceRowsDelivered_ += rows;
  return code;
}

ScErrCode CICEScanner::MakeLUTforDICE(PMScanParameter* requested, PMScanParameter* scanned) {
  if (!requested || !scanned || !diceLut_ || !exScanPara_) return kScInternal;
  Ratio_OE_Struct ratio;
  // The measured exposure counts only for kDICEFilm, and not for a mono negative; the others keep
  // the default ratio.
  if (exScanPara_->GetDICEType() == kDICEFilm && exScanPara_->GetFilmType() != FilmType::kMonoNegative)
    ratio = exposureRatio_;
  DICEGammaStruct8 gamma;
  std::memcpy(&gamma, requested->lpGammaTable, sizeof gamma);
  // Chosen by the scanned depth, as LookUpImageDataAndBitConversion later chooses by its source's,
  // so the table that it reads is the one filled here.
  if (scanned->dwBitDepth == kPMDepth8) return diceLut_->DICE_MakeLUT8(&gamma, &lut8_, &ratio) ? kScOk : kScInternal;
  if (scanned->dwBitDepth == kPMDepth16) return diceLut_->DICE_MakeLUT12(&gamma, &lut12_, &ratio) ? kScOk : kScInternal;
  return kScInternal;
}

// Takes one colour row through the tables, to colour or to grey. Depths may go from 8 to 8, 16 to
// 8 or 16 to 16; from 8 to 16 is refused.
ScErrCode CICEScanner::LookUpImageDataAndBitConversion(const LookUpDataInfo* source, LookUpDataInfo* target) {
  if (!source || !target || source->monochrome != 0 || !diceLut_) return kScInternal;
  std::uint16_t filmCode = 0;
  if (source->option == OptionType::kFilm || source->option == OptionType::kFilmInfrared) {
    switch (source->film) {
      case FilmType::kColorNegative: filmCode = 1; break;
      case FilmType::kMonoNegative: filmCode = 2; break;
      case FilmType::kPositive: filmCode = 3; break;
      default: return kScInternal;
    }
  }
  // colorOrder 0 stays 0 and 2 becomes 1; other values are refused.
  std::uint16_t order = 0;
  if (source->colorOrder == 2)
    order = 1;
  else if (source->colorOrder != 0)
    return kScInternal;
  const auto [red, green, blue] = rgbCompositeRatio_;
  const DICERGBRatioStruct ratio{red, green, blue, static_cast<std::uint16_t>(red + green + blue)};
  const auto pixels = static_cast<std::int32_t>(source->pixels);
  const bool mono = target->monochrome != 0;
  CDICELut& lut = *diceLut_;
  bool done = false;
  if (source->bitDepth == kPMDepth8 && target->bitDepth == kPMDepth8) {
    const DICEImageStruct8 image{filmCode, order, pixels, source->row};
    done = mono ? lut.DICE_ColorToMono8(&image, target->row, &lut8_, &ratio)
                : lut.DICE_LookUp8(&image, target->row, &lut8_);
  } else if (source->bitDepth == kPMDepth16 && (target->bitDepth == kPMDepth8 || target->bitDepth == kPMDepth16)) {
    // The 16-bit calls want real 16-bit samples, so the bytes are copied into a vector, which is
    // aligned for them. If the row is shorter than three samples a pixel, the rest stays zero.
    std::vector<std::uint16_t> samples(std::size_t(source->pixels) * 3);
    std::memcpy(samples.data(), source->row, std::min<std::size_t>(samples.size() * 2, source->size));
    const DICEImageStruct16 image{filmCode, order, pixels, samples.data()};
    if (target->bitDepth == kPMDepth8) {
      done = mono ? lut.DICE_ColorToMono16_8(&image, target->row, &lut12_, &ratio)
                  : lut.DICE_LookUp16_8(&image, target->row, &lut12_);
    } else {
      // Grey has one sample a pixel, colour three.
      std::vector<std::uint16_t> out(mono ? source->pixels : std::size_t(source->pixels) * 3);
      done = mono ? lut.DICE_ColorToMono16(&image, out.data(), &lut12_, &ratio)
                  : lut.DICE_LookUp16(&image, out.data(), &lut12_);
      // Limited to the size of the target row, so a wider result is cut off and not written past
      // its end.
      std::memcpy(target->row, out.data(), std::min<std::size_t>(out.size() * 2, target->size));
    }
  } else {
    return kScInternal;
  }
  return done ? kScOk : kScInternal;
}

// Tests the room in the target: 1000 pixels need 3000 bytes at 8 bits and 6000 at 16. The length
// of the source is not passed in, so the caller has to make sure that it holds as much.
ScErrCode CICEScanner::DoColorCorrection(const ColorStruct* matrix, std::uint32_t depth, std::uint32_t order,
                                         const std::uint8_t* source, std::uint32_t pixels, std::uint8_t* target,
                                         std::uint32_t targetSize) {
  if (!matrix || !source || !target || order > 1) return kScInternal;
  if (depth == kPMDepth8) {
    // The 64-bit factor keeps a very wide row from wrapping to a small number and passing the
    // test.
    if (targetSize < 3ull * pixels) return kScInternal;
    CorrectRow<std::uint8_t>(*matrix, order, source, pixels, target);
  } else if (depth == kPMDepth16) {
    if (targetSize < 6ull * pixels) return kScInternal;
    CorrectRow<std::uint16_t>(*matrix, order, source, pixels, target);
  } else {
    return kScInternal;
  }
  return kScOk;
}
