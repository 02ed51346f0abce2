// Drives the built bundle as its callers do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "imaging/filters/api/filter_kit.h"

// One of the bundle's exports, with its declared type.
#define KIT(name) reinterpret_cast<decltype(&name)>(kit::Export(#name))

namespace kit {

// Loads a private copy of the bundle, so that a test may change the parameter file beside it.
void* Export(const char* name);
std::filesystem::path ParameterFile();

struct Image {
  Image(int width, int lines, int bitsPerPixel, int padding = 0);
  bool operator==(const Image&) const = default;

  int Channels() const { return bitsPerPixel >= 24 ? 3 : 1; }
  int Bits() const { return bitsPerPixel / Channels(); }
  // Positions beyond an edge give the edge.
  int At(int x, int y, int channel = 0) const;
  void Set(int x, int y, int channel, int value);

  int width;
  int lines;
  int bitsPerPixel;
  std::uint32_t bytesPerLine;
  std::vector<std::uint8_t> bytes;
};

using Painter = std::function<int(int x, int y, int channel)>;
Image Painted(Image image, const Painter& paint);
// Flat patches with slight noise, hard edges and wild specks, the same every time.
Image Speckled(Image image);

tagIMAGE_SETTING Setting(const Image& in, const Image& out);

struct Filter {
  std::function<std::int32_t(tagIMAGE_INFO*, tagIMAGE_INFO*)> run;
  std::function<std::int64_t(std::int64_t)> ask;
};

// The heights of the bands wanted, used in turn.
using Bands = std::vector<int>;
inline const Bands kWhole = {1 << 30};
inline const std::vector<Bands> kBandings = {kWhole, {1}, {7}, {1, 9, 2, 20, 3}};

// Feeds `in` through the filter in bands that have buffers of exactly their size, and expects each call to deliver
// exactly what was wanted. Returns the first result that is not 0.
std::int32_t Run(const Filter& filter, const Image& in, Image& out, const Bands& bands = kWhole);

}  // namespace kit
