// FilterKit: filters that take an image band by band.
//
// An Init function creates one filter for one image. For each band the caller asks GetSendInLine how many input lines
// the wanted output lines take, and hands in exactly those. The Close function of the same kind destroys the filter.
#pragma once

#include <cstdint>

namespace imgflt {

inline constexpr char kBundleName[] = "FilterKit.bundle";
inline constexpr char kBundleIdentifier[] = "com.olvex.scan.imgflt";
inline constexpr std::int32_t kVersion = 0x440;

// Results of the filter operations. DDEEnhance alone answers kBadSize for bad parameters and kBadParameter for a
// pixel format that it does not serve.
inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kNoMemory = 1;
inline constexpr std::int32_t kBadFormat = 2;
inline constexpr std::int32_t kBadSize = 3;
inline constexpr std::int32_t kBadParameter = 4;
inline constexpr std::int32_t kStageFailed = 5;

// Modes of Focus; moire removal takes the last two.
inline constexpr std::uint8_t kUnsharpMask = 1;
inline constexpr std::uint8_t kSmoothing = 2;
inline constexpr std::uint8_t kBilateral = 3;

// Methods of Resize.
inline constexpr std::uint8_t kNearest = 1;
inline constexpr std::uint8_t kBilinear = 2;
inline constexpr std::uint8_t kCubic = 3;
inline constexpr std::uint8_t kCubicForMoire = 4;  // The same as kCubic.

}  // namespace imgflt

// The whole image. `bitsPerPixel` is 8, 12, 14 or 16 for grey and three times that for colour; samples deeper than
// 8 bits are 16-bit words in the machine's byte order. 1 is bilevel, leftmost pixel in the highest bit.
struct tagIMAGE_SETTING {
  std::int64_t inWidth;
  std::int64_t inLines;
  std::uint32_t inBytesPerLine;
  std::int64_t outWidth;
  std::int64_t outLines;
  std::uint32_t outBytesPerLine;
  std::int16_t bitsPerPixel;
};

// One band. In an output band `lines` is the number wanted; Focus, moire removal and Resize replace it by the number
// delivered and fill in the layout, while the document filters only read the record.
struct tagIMAGE_INFO {
  std::uint8_t* data;
  std::int64_t width;
  std::int64_t lines;
  std::uint32_t bytesPerLine;
  std::int16_t bitsPerPixel;
};

struct tagFILTER_SETTING {
  std::uint32_t amount;      // Unsharp mask: percent, up to 800. Bilateral: edge preservation, 1 to 40.
  std::uint32_t filterSize;  // 3 to 50; bilateral also 51 and 52.
  std::uint32_t threshold;   // Unsharp mask: 8-bit levels. Bilateral: the variance at which an edge begins.
};

// The tones that the unsharp mask sharpens: its gain rises from level 0 to level 1 and falls from level 2 to level 3.
struct tagREVISE_PARMS {
  std::uint16_t levels[3][4];  // Red, green, blue. The filter applies red's to all three.
  std::uint16_t gain;
};

struct tagDDEBININFO {
  std::uint32_t paramId;      // The set in the parameter file.
  std::uint32_t strengthKey;  // The resolution, at which the set's smoothing strength is interpolated.
  std::uint32_t adjustMode;   // 0, or 1 for a gentler result.
};

struct tagTXTENHSINFO {
  std::uint32_t paramId;
  std::uint32_t strengthKey;
  std::uint32_t adjustMode;
};

struct tagDDEAASINFO {
  std::uint32_t paramId;
  std::uint32_t strengthKey;
};

struct tagCOLOR_SETTING {
  std::uint32_t paramId;
  std::uint8_t colorMode;      // 0 drops the hues of `hueMask0` out, 1 enhances those of `hueMask1`.
  std::uint8_t grayWeightSet;  // 0 or 1.
  std::uint8_t hueMask0;       // A bit for each of the six hue ranges.
  std::uint8_t hueMask1;
  std::uint32_t reserved;
  std::uint32_t threshold;  // 0 to 255, for bilevel output.
  std::uint8_t outputMode;  // 0 bilevel, 1 grey.
};

// Sharpening and smoothing.
class vFocus {
 public:
  virtual std::int32_t FocusFilter(tagIMAGE_INFO* in, tagIMAGE_INFO* out) = 0;
  virtual std::int64_t GetSendInLine(std::int64_t wanted) = 0;
  virtual std::int32_t ReviseUSM(const tagREVISE_PARMS* revise) = 0;
  // `curves` is three tone curves of 256 bytes, one after the other.
  virtual std::int32_t MakeClippingTable(const std::uint8_t* curves, std::uint32_t numerator, std::uint32_t denominator,
                                         std::uint32_t threshold) = 0;
  // `points` is six words: lowValue, lowFactor, highValue, highFactor, one unused, aboveFactor. Factors are in 1/10000.
  virtual std::int32_t MakeLimitParam(const std::uint32_t* points, std::uint32_t value) = 0;

 protected:
  ~vFocus() = default;
};

// Moire removal: smoothing, then resizing.
class vUMOIRE {
 public:
  virtual std::int32_t RemoveMoire(tagIMAGE_INFO* in, tagIMAGE_INFO* out) = 0;
  virtual std::int64_t GetSendInLine(std::int64_t wanted) = 0;

 protected:
  ~vUMOIRE() = default;
};

class vResize {
 public:
  virtual std::int32_t Zoom(tagIMAGE_INFO* in, tagIMAGE_INFO* out) = 0;
  virtual std::int64_t GetSendInLine(std::int64_t wanted) = 0;

 protected:
  ~vResize() = default;
};

// What the four document filters have in common.
class vDocumentFilter {
 public:
  virtual std::int32_t Filter(tagIMAGE_INFO* in, tagIMAGE_INFO* out) = 0;
  virtual std::int64_t GetSendInLine(std::int64_t wanted) = 0;

 protected:
  ~vDocumentFilter() = default;
};

class vDDEBin : public vDocumentFilter {};      // Prepares 8-bit grey for binarisation.
class vDDEAas : public vDocumentFilter {};      // Prepares 8-bit grey for area segmentation.
class vDDEEnhance : public vDocumentFilter {};  // Enhances text in 8-bit grey or 24-bit colour.
class vDDEColor : public vDocumentFilter {};    // Drops out or enhances hues: 24-bit colour to grey or bilevel.

// The exports, declared so that a loader can take their types with decltype. An Init function answers 0, or 1 when it
// is out of memory; any other fault is reported by the filter's first operation. It also stores the filter as the one
// of its kind on which the dispatch functions, and a Close function given null, act.
extern "C" {
#pragma GCC visibility push(default)

std::int32_t IMGFLT_GetVersion();

std::int32_t IMGFLT_InitFocus(const tagIMAGE_SETTING*, const tagFILTER_SETTING*, std::uint8_t mode, vFocus**);
std::int32_t IMGFLT_InitMoire(const tagIMAGE_SETTING*, const tagFILTER_SETTING*, std::uint8_t mode,
                              std::int64_t firstLimit, std::int64_t secondLimit, vUMOIRE**);
std::int32_t IMGFLT_InitResize(const tagIMAGE_SETTING*, std::uint8_t method, vResize**);
std::int32_t IMGFLT_InitDDEColor(const tagIMAGE_SETTING*, const tagCOLOR_SETTING*, vDDEColor**);
std::int32_t IMGFLT_InitDDEEnhance(const tagIMAGE_SETTING*, const tagTXTENHSINFO*, vDDEEnhance**);
std::int32_t IMGFLT_InitDDEBin(const tagIMAGE_SETTING*, const tagDDEBININFO*, vDDEBin**);
std::int32_t IMGFLT_InitDDEAas(const tagIMAGE_SETTING*, const tagDDEAASINFO*, vDDEAas**);

std::int32_t IMGFLT_CloseFocus(vFocus*);
std::int32_t IMGFLT_CloseMoire(vUMOIRE*);
std::int32_t IMGFLT_CloseResize(vResize*);
std::int32_t IMGFLT_CloseDDEColor(vDDEColor*);
std::int32_t IMGFLT_CloseDDEEnhance(vDDEEnhance*);
std::int32_t IMGFLT_CloseDDEBin(vDDEBin*);
std::int32_t IMGFLT_CloseDDEAas(vDDEAas*);

std::int32_t IMGFLT_Focus_FocusFilter(tagIMAGE_INFO* in, tagIMAGE_INFO* out);
std::int64_t IMGFLT_Focus_GetSendInLine(std::int64_t wanted);
std::int32_t IMGFLT_Focus_ReviseUSM(const tagREVISE_PARMS*);
std::int32_t IMGFLT_Focus_MakeClippingTable(const std::uint8_t* curves, std::uint32_t numerator,
                                            std::uint32_t denominator, std::uint32_t threshold);
std::int32_t IMGFLT_Focus_MakeLimitParam(const std::uint32_t* points, std::uint32_t value);
std::int32_t IMGFLT_Moire_RemoveMoire(tagIMAGE_INFO* in, tagIMAGE_INFO* out);
std::int64_t IMGFLT_Moire_GetSendInLine(std::int64_t wanted);
std::int32_t IMGFLT_Resize_Zoom(tagIMAGE_INFO* in, tagIMAGE_INFO* out);
std::int64_t IMGFLT_Resize_GetSendInLine(std::int64_t wanted);

#pragma GCC visibility pop
}
