// The look-up tables of a cleaned frame: the user's tone curve, undoing any extra exposure of the pass, applied to
// each row, in colour or weighted into grey.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/api/export.h"
#include "scan/imageproc/api/libraries/dice.h"

namespace {

// Builds tone tables from the user's 8-bit curves and sends rows of pixels through them, giving
// colour or weighted grey. MakeLUT fills a table of 256 or 4096 entries for each channel; LookUp
// and ToMono then read such a table through a small map function that turns a sample into an
// entry. The exported functions only choose the sample type, the table size and the map, and
// nothing is kept between calls. Channels yields pointers into the caller's own table, so writing
// through them changes that table.
template <class Table>
auto Channels(Table& table) {
  return std::array{table.red, table.green, table.blue};
}

// A missing ratio, or one that is zero, negative, infinite or not a number, counts as 1, so
// MakeLUT can divide by the result.
std::array<double, 3> Ratios(const Ratio_OE_Struct* ratio) {
  if (!ratio) return {1, 1, 1};
  const auto usable = [](double r) { return r > 0 && std::isfinite(r) ? r : 1.0; };
  return {usable(ratio->red), usable(ratio->green), usable(ratio->blue)};
}

// The curve at a level between its entries.
double Interpolate(const std::uint8_t* curve, double level) {
  // A ratio below 1 pushes levels past 255, and these take the curve's last entry.
  level = std::clamp(level, 0.0, 255.0);
  const int below = static_cast<int>(level);
  // At level 255 there is no next entry, so the last one stands for both. Halfway between entries
  // of 100 and 102 the result is 101.
  const int above = std::min(below + 1, 255);
  return curve[below] + (curve[above] - curve[below]) * (level - below);
}

// The user's curves through `Entries` levels of a sample, the pass's extra exposure taken out, each entry scaled
// from 8 bits by `Scale`.
template <class Out, int Entries, int Scale, class Table>
std::int32_t MakeLUT(const DICEGammaStruct8* in, Table* out, const Ratio_OE_Struct* ratio) {
  if (!in || !out) return dice::kBadParameter;
  const auto from = Channels(*in);
  const auto to = Channels(*out);
  const auto ratios = Ratios(ratio);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < Entries; ++i) {
      // The first entry stands for level 0 and the last for 255, whatever the table's size. With a
      // ratio of 2, the last entry reads the curve at 127.5.
      const double level = Interpolate(from[c], i * 255.0 / (Entries - 1) / ratios[c]);
      // A scale of 257 takes 255 exactly to 65535, and 101 to 25957.
      to[c][i] = static_cast<Out>(level * Scale + 0.5);
    }
  }
  return dice::kDone;
}

// The sample of channel c of pixel x, as the row orders its channels.
template <class Image>
auto Sample(const Image& image, std::int64_t x, int c) {
  // Order 1 stores the channels reversed: channel 0 of pixel 4 is at index 14 instead of 12.
  return image.row[3 * x + (image.order == 1 ? 2 - c : c)];
}

// The output keeps the channel order of the input and needs room for three samples a pixel. A row
// of no pixels succeeds and writes nothing.
template <class Image, class Out, class Table, class Map>
std::int32_t LookUp(const Image* image, Out* out, const Table* table, Map map) {
  if (!image || !image->row || !out || !table || image->pixels < 0) return dice::kBadParameter;
  const auto channels = Channels(*table);
  for (std::int64_t x = 0; x < image->pixels; ++x) {
    for (int c = 0; c < 3; ++c) out[3 * x + (image->order == 1 ? 2 - c : c)] = map(channels[c], Sample(*image, x, c));
  }
  return dice::kDone;
}

// Writes one sample a pixel. Here the ratio must be given, unlike the exposure ratio of MakeLUT.
template <class Image, class Out, class Table, class Map>
std::int32_t ToMono(const Image* image, Out* out, const Table* table, const DICERGBRatioStruct* ratio, Map map) {
  if (!image || !image->row || !out || !table || !ratio || image->pixels < 0) return dice::kBadParameter;
  const auto channels = Channels(*table);
  // Weights that do not add up to more than zero are replaced by equal ones, which also keeps the
  // division by sum valid.
  const bool weighted = ratio->red + ratio->green + ratio->blue > 0;
  const double weights[] = {weighted ? ratio->red : 1.0, weighted ? ratio->green : 1.0, weighted ? ratio->blue : 1.0};
  const double sum = weights[0] + weights[1] + weights[2];
  for (std::int64_t x = 0; x < image->pixels; ++x) {
    double gray = 0;
    // Each channel goes through its curve before it is weighted. Entries of 100, 120 and 80 with
    // weights 1, 2 and 1 add up to 420, and dividing by 4 gives 105.
    for (int c = 0; c < 3; ++c) gray += weights[c] * map(channels[c], Sample(*image, x, c));
    out[x] = static_cast<Out>(gray / sum + 0.5);
  }
  return dice::kDone;
}

constexpr auto kAt8 = [](const std::uint8_t* curve, std::uint8_t sample) { return curve[sample]; };
// The upper 12 bits choose the entry, so 65535 reads entry 4095, the last one.
constexpr auto kAt12 = [](const std::uint16_t* curve, std::uint16_t sample) { return curve[sample >> 4]; };
// The shift undoes the scale of 257 for whole levels: 25957 >> 8 is 101 again.
constexpr auto kAt12To8 = [](const std::uint16_t* curve, std::uint16_t sample) {
  return static_cast<std::uint8_t>(curve[sample >> 4] >> 8);
};

}  // namespace

// The pass is exposed as the user's table asks, so the download table is the straight one.
std::int32_t DICEMakeOvLUT(const DICEGammaStruct8* in, DICEGammaStruct8* out, std::uint16_t* value,
                           Ratio_OE_Struct* ratio) {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t {
    // The user's table must be given, though its curves are not read here. The value is optional.
    if (!in || !out || !ratio) return dice::kBadParameter;
    for (std::uint8_t* curve : Channels(*out)) {
      for (int i = 0; i < 256; ++i) curve[i] = static_cast<std::uint8_t>(i);
    }
    *ratio = {};
    if (value) *value = 0;
    return dice::kDone;
  });
}

std::int32_t DICEMakeLUT8(const DICEGammaStruct8* in, DICEGammaStruct8* out, const Ratio_OE_Struct* ratio) {
  return platform::ExportGuard(dice::kNoMemory,
                               [&]() -> std::int32_t { return MakeLUT<std::uint8_t, 256, 1>(in, out, ratio); });
}

// The entries span the full 16 bits, as kAt12 and kAt12To8 expect.
std::int32_t DICEMakeLUT12(const DICEGammaStruct8* in, DICEGammaStruct12* out, const Ratio_OE_Struct* ratio) {
  return platform::ExportGuard(dice::kNoMemory,
                               [&]() -> std::int32_t { return MakeLUT<std::uint16_t, 4096, 257>(in, out, ratio); });
}

std::int32_t DICELookUp8(const DICEImageStruct8* image, std::uint8_t* out, const DICEGammaStruct8* table) {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t { return LookUp(image, out, table, kAt8); });
}

std::int32_t DICELookUp16(const DICEImageStruct16* image, std::uint16_t* out, const DICEGammaStruct12* table) {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t { return LookUp(image, out, table, kAt12); });
}

// Takes the same 4096-entry table as DICELookUp16 but keeps only the upper byte of each entry.
std::int32_t DICELookUp16_8(const DICEImageStruct16* image, std::uint8_t* out, const DICEGammaStruct12* table) {
  return platform::ExportGuard(dice::kNoMemory, [&]() -> std::int32_t { return LookUp(image, out, table, kAt12To8); });
}

std::int32_t DICEColorToMono8(const DICEImageStruct8* image, std::uint8_t* out, const DICEGammaStruct8* table,
                              const DICERGBRatioStruct* ratio) {
  return platform::ExportGuard(dice::kNoMemory,
                               [&]() -> std::int32_t { return ToMono(image, out, table, ratio, kAt8); });
}

std::int32_t DICEColorToMono16(const DICEImageStruct16* image, std::uint16_t* out, const DICEGammaStruct12* table,
                               const DICERGBRatioStruct* ratio) {
  return platform::ExportGuard(dice::kNoMemory,
                               [&]() -> std::int32_t { return ToMono(image, out, table, ratio, kAt12); });
}

// The channels are cut to 8 bits before they are weighted, so the grey is an average of 8-bit
// values.
std::int32_t DICEColorToMono16_8(const DICEImageStruct16* image, std::uint8_t* out, const DICEGammaStruct12* table,
                                 const DICERGBRatioStruct* ratio) {
  return platform::ExportGuard(dice::kNoMemory,
                               [&]() -> std::int32_t { return ToMono(image, out, table, ratio, kAt12To8); });
}
