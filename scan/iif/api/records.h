// The values and records that IIF's operations take. Those that equal the data source's own are the same types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "scan/twain/api/ol_twain.h"

inline constexpr std::size_t kSourceNameSize = 34;

// A document-source or image-type code is a class in the high half and a detail in the low one.
constexpr std::uint32_t CodeClass(std::uint32_t code) { return code & 0xFFFF0000; }
constexpr std::uint16_t CodeDetail(std::uint32_t code) { return static_cast<std::uint16_t>(code); }

// Document sources. A feeder is listed once, with the best that it can do, and may be set with less.
inline constexpr std::uint32_t kDocFlatbed = 0;
inline constexpr std::uint32_t kDocFeeder = 0x10000, kDocFeederOnePassDuplex = 0x10001,
                               kDocFeederTwoPassDuplex = 0x10002;
inline constexpr std::uint32_t kDocFilmUnit = 0x20000, kDocFilmLoader = 0x30000;  // Each with one of the next.
inline constexpr std::uint16_t kDocPositiveFilm = 3, kDocNegativeFilm = 4, kDocMonoNegativeFilm = 5, kDocOtherFilm = 6;
inline constexpr std::uint32_t kDocPhotoFeeder = 0x40000;

// Image types; the detail is the bits per sample. The list pairs every class with every depth of the scanner, but
// only kImageBW can be set with 1 bit, and with nothing else.
inline constexpr std::uint32_t kImageBW = 0x10000, kImageGray = 0x20000, kImageColor = 0x30000;

using tag_EF_FIX32 = TW_FIX32;
using tag_EF_FRECT = TW_FRAME;
using tag_EF_ARRAY = TW_ARRAY;
using tag_EF_EVENT = TW_EVENT;
using tag_EF_SETTINGFRAME = TWOL_SETTINGFRAME;
using tag_EF_USMPARAM = TWOL_USMPARAM;
using tag_EF_RGBRATIO = TWOL_RGBCOMPOSITERATIO;
using tag_EF_COLORSMOOTHING = TWOL_COLORSMOOTHING;
using tag_EF_DETECTIONDATA = TWOL_DETECTIONDATA;

// A set takes only the current value.
struct tag_EF_RANGE {
  double MinValue, MaxValue, StepSize, CurrentValue, DefaultValue;

  bool operator==(const tag_EF_RANGE&) const = default;
};

struct tag_EF_RECT {
  double Left, Top, Right, Bottom;

  bool operator==(const tag_EF_RECT&) const = default;
};

// The head of a list's handle. The items follow it.
struct tag_EF_ENUMUINT32 {
  std::uint32_t NumItems, CurrentIndex, DefaultIndex;
};

inline const tag_EF_ENUMUINT32& ListHead(Handle list) { return *reinterpret_cast<const tag_EF_ENUMUINT32*>(*list); }

template <class Item = std::uint32_t>
std::span<const Item> ListItems(Handle list) {
  if (!list) return {};
  return {reinterpret_cast<const Item*>(*list + sizeof(tag_EF_ENUMUINT32)), ListHead(list).NumItems};
}

struct tag_EF_UIMODE {
  bool Valid[2];
  Handle Modes;  // A list, for the caller to dispose of.
};

struct tag_EF_EF_REVISEBASEPARM {
  std::uint16_t Values[9];
};

struct EF_CLIPPINGPARM {
  std::uint32_t ClipCtl, ClipRev;
  std::uint32_t Pairs[3][2];
};

struct tag_EF_COLORFILTERARRAY {
  std::int32_t NumEntries;  // The first five count.
  const TWOL_COLORFILTER::Entry* Entries;
};

// As TWOL_AUTOEXPOSURE.
struct EF_AUTOEXPOSURE {
  void* Preview;
  std::int16_t Area[4];
  std::uint16_t FilmKind, GammaEncoded;
  double ScreenGamma;
  std::uint16_t Extra, Reserved;
};

// As TWOL_VARTOPREVIEWINFO.
struct tag_EF_VARTOPREVIEWINFO {
  std::uint32_t ModelID;
  std::uint16_t ConnectedUnit, ScannedUnit;
  std::uint16_t DocumentSource, HolderType;
  std::uint16_t LightPath, AutoLayout;
  std::int32_t Status;
};
static_assert(sizeof(tag_EF_VARTOPREVIEWINFO) == 20);

// The doubles of these three lie on multiples of four: copy them, and bind no reference to one.
#pragma pack(push, 4)

struct EF_EDGEFILLAREA {
  std::uint16_t Mode;  // A set sends one less, but for 0; a get answers the source's own.
  double Values[6];
};
static_assert(sizeof(EF_EDGEFILLAREA) == 52);

// As TWOL_LOCATIONDATA.
struct tag_EF_LOCATIONDATA {
  std::uint16_t BitsPerPixel;
  std::int32_t TopPoint, LeftPoint;
  std::int32_t FrameWidth, FrameHeight;
  std::int32_t ActualWidth, ActualHeight;
  std::int32_t TangentX, TangentY;
  double Theta;
};
static_assert(sizeof(tag_EF_LOCATIONDATA) == 44);

// As TWOL_HARDWAREINFO, with all texts zero-terminated.
struct tag_EF_HARDWAREINFO {
  std::uint32_t ModelID;
  char ProductName[34];
  std::uint32_t XNativeResolution, YNativeResolution;
  std::uint32_t MinResolution, MaxResolution;
  std::uint32_t FlatbedWidth, FlatbedHeight;
  std::uint32_t ADFWidth, ADFHeight;
  std::uint32_t TPUWidth, TPUHeight;
  std::uint32_t BitDepths;
  std::uint16_t OptionFlags, FocusKind;
  float FocusMin, FocusMax;
  char ReflectiveProfile[34], FilmProfile[34];
  double ColorMatrix[3][9];
  char FirmwareVersion[34];
};
static_assert(sizeof(tag_EF_HARDWAREINFO) == 416 && offsetof(tag_EF_HARDWAREINFO, ColorMatrix) == 164);

#pragma pack(pop)

// The second image of a dual-image scan. What the numbered values mean is the data source's affair.
struct EF_DUALIMAGEDATA {
  std::uint32_t Kind;
  std::uint32_t ImageType;
  std::int32_t Resolution;
  std::uint32_t Switches[3];
  std::uint32_t Filter;     // 0 to 6
  std::uint32_t Colors[2];  // 0 to 7, or 65535
  std::int32_t Levels[3];
  std::uint8_t EdgeFill;
  EF_EDGEFILLAREA EdgeFillArea;
  tag_EF_COLORFILTERARRAY ColorFilter;
  std::uint8_t Options[2];
};
static_assert(offsetof(EF_DUALIMAGEDATA, ColorFilter) == 104);

// The requests of film-area detection. scan/imageproc/api/libraries/varto2.h says what their fields mean.

struct tag_EF_DETECTFILMHOLDER {
  tag_EF_DETECTIONDATA Preview;
  std::uint32_t Parameter;
  std::uint16_t HolderKind;
  bool Detected;
  std::uint32_t Result;
};

struct tag_EF_DETECTIMAGEINFO {
  tag_EF_DETECTIONDATA Preview;
  std::uint32_t Parameter;
  std::uint16_t Options[3];
  std::uint16_t Feedback;  // Comes back as the library leaves it.
  std::uint16_t Selector;
  std::uint16_t MoreOptions[4];
  std::uint16_t Selected;  // Travels, both ways, only with a selector of 0 or 1.
  Handle Detections;       // A 32-bit count and that many tag_EF_DETECTIONINFO, for the caller to dispose of.
  std::uint32_t Result;    // With 2 nothing else comes back.
};

struct tag_EF_DETECTIONINFO {
  tag_EF_LOCATIONDATA Location;
  std::uint16_t Left, Top;
  std::uint32_t Value;
  std::uint32_t Reserved;
};
static_assert(sizeof(tag_EF_DETECTIONINFO) == 56);

struct tag_EF_CALCMARGIN {
  std::uint32_t Parameter;
  std::uint16_t Options[2];
  std::uint16_t Selector, Selected;
  std::uint32_t Position[3];
  std::uint16_t Mode;
  tag_EF_FRECT Wanted;
  tag_EF_FRECT Margins;
  tag_EF_LOCATIONDATA Location;
  std::uint32_t Result;
};
static_assert(sizeof(tag_EF_CALCMARGIN) == 108 && offsetof(tag_EF_CALCMARGIN, Margins) == 42);

struct tag_EF_SETUPEXTRACTIMAGE {
  tag_EF_LOCATIONDATA Location;
  std::uint32_t BytesPerRow;  // Raised to what a row needs.
  std::uint32_t BufferSize;
  std::int32_t Status;
};
static_assert(sizeof(tag_EF_SETUPEXTRACTIMAGE) == 56);

struct tag_EF_EXTRACTIMAGE {
  tag_EF_LOCATIONDATA Location;
  tag_EF_DETECTIONDATA Source;
  std::uint32_t TargetRowBytes, TargetSize;
  tag_EF_DETECTIONDATA Target;  // The caller gives the pixels, the source the rest.
  std::int32_t Status;
};

struct tag_EF_AUTOLOCATION {
  tag_EF_DETECTIONDATA Preview;
  std::uint32_t Parameter;
  std::uint8_t Switches[2];
  std::uint32_t Options[9];
  std::uint16_t Mode;
  std::int32_t Area[4];  // Left, top, width, height. Stays as it is with a result of 1 or 2.
  std::uint32_t Result;
};
