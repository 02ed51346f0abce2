// Records and enumerations that cross between the TWAIN layer and the scan engine.
#pragma once

#include <array>
#include <cstdint>

#include "platform/twain/api/twain.h"
#include "scan/driver/api/hardware_info.h"
#include "scan/driver/api/records.h"

// Clockwise turns of the delivered page.
enum class RotateType : std::uint32_t { kNone = 0, k90 = 1, k180 = 2, k270 = 3 };

// Pixel type and depth in one code; it selects the palette of a bitmap.
enum class PixelDepthType : std::uint32_t {
  kBilevel = 0,
  kGray4 = 1,
  kGray8 = 2,
  kGray16 = 3,
  kColor4 = 4,
  kColor24 = 7,
  kColor48 = 8,
};

// Chocolate: the zero pixel is the darkest. Vanilla: it is the lightest.
enum class PixelFlavorType : std::uint32_t { kChocolate = 0, kVanilla = 1 };

// Bits per sample. Twelve and fourteen bits travel in sixteen.
enum class BitDepthType : std::uint32_t { k1 = 1, k8 = 2, k12 = 4, k14 = 8, k16 = 16 };

// Where a feeder page lies across the scan line.
enum class ScanAlignment : std::uint32_t {
  kNone = 0,
  kCenterPlusOffset = 1,
  kCenter = 2,  // only when no offset is requested
  kRight = 3,   // likewise
};

// Tone tables for red, green and blue: 768 bytes without gaps.
struct GammaStruct {
  std::array<std::array<std::uint8_t, 256>, 3> channel{};

  static constexpr GammaStruct Identity() {
    GammaStruct gamma;
    for (auto& table : gamma.channel)
      for (unsigned level = 0; level < 256; ++level) table[level] = static_cast<std::uint8_t>(level);
    return gamma;
  }
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(this); }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(this); }
  bool operator==(const GammaStruct&) const = default;
};
static_assert(sizeof(GammaStruct) == 768);

// A 3 x 3 colour matrix, row by row.
using ColorStruct = ColorMatrix;
inline constexpr ColorStruct kIdentityMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};

struct PhysicalFrame {
  double offsetX = 0, offsetY = 0, width = 0, height = 0;  // inches
  std::uint32_t resolutionX = 0, resolutionY = 0;
  std::uint32_t scaleX = 0, scaleY = 0;                 // percent
  double doubleResolutionX = 0, doubleResolutionY = 0;  // 0: not given
  std::int32_t offsetXPixel = 0, offsetYPixel = 0, widthPixel = 0, heightPixel = 0;
  std::uint32_t pixelValid = 0;  // 1 when the four pixel values hold the frame

  void ClearPixelFields() {
    offsetXPixel = offsetYPixel = widthPixel = heightPixel = 0;
    pixelValid = 0;
  }
};

// The place of the next image in a run of film frames.
struct FrameInfo {
  std::uint16_t frameCount = 0;
  std::uint16_t currentFrame = 0;  // counted from 1
};

struct AutoExposurePara {
  void* preview = nullptr;  // the host's pixel-map handle, 24-bit RGB
  std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint16_t filmCode = 0;         // 0 to 3
  std::uint16_t cmmCode = 0;          // 1 colour management on, 2 off
  std::uint16_t restorationCode = 0;  // 2 colour restoration on, 0 off
  double imageGamma = 0;
  double screenGamma = 0;
  std::uint16_t extra = 0;
};

struct ColorSmoothingPara {
  void* preview = nullptr;  // the host's pixel-map handle, 24-bit RGB
  std::array<std::int32_t, 8> parameters{};
};

// The caller fills the first three values, the engine the two records.
struct PM_USMInfo {
  std::uint16_t resolution = 0;
  std::uint16_t usmLevel = 0;
  std::uint16_t filmType = 0;
  PM_USMParam usm{};
  std::array<std::uint32_t, 5> reserved{};
  PM_ReviseBaseParam revise{};
};

struct PM_USMInfoEx {
  OptionType optionType{};
  PM_USMInfo info;
  PM_ClipCtlParm clip{};
};

// Where a tilted picture lies inside the rectangle that bounds it.
struct TWOL_LOCATIONDATA {
  std::uint16_t kind;  // bits per pixel in an extraction request
  std::uint16_t reserved;
  std::int32_t topPoint, leftPoint;
  std::int32_t frameWidth, frameHeight;
  std::int32_t actualWidth, actualHeight;
  std::int32_t tangentX, tangentY;
  TW_FIX32 theta;  // radians
};
static_assert(sizeof(TWOL_LOCATIONDATA) == 40);

// A picture in the host's memory.
struct TWOL_DETECTIONDATA {
  void* pixels;
  std::uint16_t kind;  // 0 or 1: 24 bits per pixel, 2: 32 bits
  std::uint32_t width, height, rowBytes, resolution;
};

// Cuts a located picture out of a source image and straightens it.
struct TWOL_EXTRACTIMAGE {
  using Image = TWOL_DETECTIONDATA;

  TWOL_LOCATIONDATA location;
  Image source;
  std::uint32_t targetRowBytes, targetSize;
  Image target;         // the caller gives the pixels, the engine the rest
  std::int32_t status;  // 0, or -1 after a failure
  std::int32_t reserved;
};

// Laid out by the correction libraries; the engine and the TWAIN layer mostly pass them on.
struct Glimra3_PARA;
struct TWOL_AUTOLOCATE;
struct TWOL_CALCMARGIN;
struct TWOL_DETECTFILMHOLDER;
struct TWOL_DETECTIMAGEINFO;
