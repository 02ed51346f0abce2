// The records of the TWAIN standard, in natural alignment, and the entry of the source manager.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/api/handle.h"
#include "platform/twain/api/constants.h"

using TW_INT8 = std::int8_t;
using TW_INT16 = std::int16_t;
using TW_INT32 = std::int32_t;
using TW_UINT8 = std::uint8_t;
using TW_BOOL = std::uint16_t;
using TW_MEMREF = void*;
using TW_HANDLE = platform::Handle;

// Length-prefixed, unless a capability says otherwise.
using TW_STR32 = unsigned char[34];
using TW_STR64 = unsigned char[66];
using TW_STR128 = unsigned char[130];
using TW_STR255 = unsigned char[256];

struct TW_FIX32 {
  TW_INT16 Whole;
  TW_UINT16 Frac;  // in 1/65536, always added

  bool operator==(const TW_FIX32&) const = default;
};

struct TW_FRAME {
  TW_FIX32 Left, Top, Right, Bottom;

  bool operator==(const TW_FRAME&) const = default;
};

struct TW_VERSION {
  TW_UINT16 MajorNum, MinorNum;
  TW_UINT16 Language, Country;
  TW_STR32 Info;
};

struct TW_IDENTITY {
  TW_UINT32 Id;  // given by the source manager
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor, ProtocolMinor;
  TW_UINT32 SupportedGroups;
  TW_STR32 Manufacturer, ProductFamily, ProductName;
};
static_assert(sizeof(TW_IDENTITY) == 160 && offsetof(TW_IDENTITY, ProductName) == 124);

// Whoever makes the container, the application disposes of it.
struct TW_CAPABILITY {
  TW_UINT16 Cap;
  TW_UINT16 ConType;
  TW_HANDLE hContainer;
};

// An item of more than four bytes runs on past the end.
struct TW_ONEVALUE {
  TW_UINT16 ItemType;
  TW_UINT32 Item;
};

struct TW_ENUMERATION {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems, CurrentIndex, DefaultIndex;
  TW_UINT8 ItemList[1];
};

struct TW_ARRAY {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  TW_UINT8 ItemList[1];
};

struct TW_RANGE {
  TW_UINT16 ItemType;
  TW_UINT32 MinValue, MaxValue, StepSize, DefaultValue, CurrentValue;
};

struct TW_STATUS {
  TW_UINT16 ConditionCode;
  TW_UINT16 Reserved;
};

struct TW_EVENT {
  TW_MEMREF pEvent;  // an EventRecord, or null
  TW_UINT16 TWMessage;
};

struct TW_USERINTERFACE {
  TW_BOOL ShowUI;
  TW_BOOL ModalUI;
  TW_MEMREF hParent;
};

struct TW_PENDINGXFERS {
  TW_UINT16 Count;  // 0xFFFF: at least one more
  TW_UINT32 EOJ;
};

struct TW_SETUPMEMXFER {
  TW_UINT32 MinBufSize, MaxBufSize, Preferred;
};

struct TW_IMAGEINFO {
  TW_FIX32 XResolution, YResolution;
  TW_INT32 ImageWidth, ImageLength;
  TW_INT16 SamplesPerPixel;
  TW_INT16 BitsPerSample[8];
  TW_INT16 BitsPerPixel;
  TW_BOOL Planar;
  TW_INT16 PixelType;
  TW_UINT16 Compression;
};

struct TW_IMAGELAYOUT {
  TW_FRAME Frame;
  TW_UINT32 DocumentNumber, PageNumber, FrameNumber;
};

struct TW_MEMORY {
  TW_UINT32 Flags;
  TW_UINT32 Length;
  TW_MEMREF TheMem;
};

struct TW_IMAGEMEMXFER {
  TW_UINT16 Compression;
  TW_UINT32 BytesPerRow;
  TW_UINT32 Columns, Rows;
  TW_UINT32 XOffset, YOffset;
  TW_UINT32 BytesWritten;
  TW_MEMORY Memory;
};

struct TW_ELEMENT8 {
  TW_UINT8 Index, Channel1, Channel2, Channel3;
};

struct TW_PALETTE8 {
  TW_UINT16 NumColors;
  TW_UINT16 PaletteType;
  TW_ELEMENT8 Colors[256];
};

struct TW_RGBRESPONSE {
  TW_ELEMENT8 Response[256];
};

// The entry of a data source, exported as DS_Entry.
using DSENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

// The entry of the source manager. An application's callback has the same form: it is called with the source as
// `origin`, DG_CONTROL, DAT_NULL, the source's message, and the RefCon that it was registered with as `data`.
using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                   TW_MEMREF data);

struct TW_CALLBACK {
  DSMENTRYPROC CallBackProc;
  TW_MEMREF RefCon;
  TW_UINT16 Message;
};

// The source manager; README.md beside this folder lists what it answers. Call it from one thread only.
extern "C" TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               TW_MEMREF data);

inline float Fix32ToFloat(const TW_FIX32* value) {
  return static_cast<float>(value->Whole) + static_cast<float>(value->Frac / 65536.0);
}

// Rounds half away from zero. What does not fit gives the nearest bound, not-a-number gives 0.
inline void FloatToFix32(float value, TW_FIX32* out) {
  if (!out) return;
  const double scaled = value == value ? value * 65536.0 + (value < 0 ? -0.5 : 0.5) : 0.0;
  const auto bits = static_cast<std::int32_t>(std::clamp<double>(scaled, INT32_MIN, INT32_MAX));
  *out = {static_cast<TW_INT16>(bits >> 16), static_cast<TW_UINT16>(bits)};
}

namespace twain {

inline constexpr char kDataSourceFolder[] = "/Library/Image Capture/TWAIN Data Sources";

inline float ToFloat(TW_FIX32 value) { return Fix32ToFloat(&value); }

inline TW_FIX32 ToFix32(double value) {
  TW_FIX32 result{};
  FloatToFix32(static_cast<float>(value), &result);
  return result;
}

// The characters of a length-prefixed string, cut to the field whatever its length byte claims.
template <std::size_t N>
std::string_view Text(const unsigned char (&field)[N]) {
  return {reinterpret_cast<const char*>(field) + 1, std::min<std::size_t>(field[0], N - 1)};
}

template <std::size_t N>
void SetText(unsigned char (&field)[N], std::string_view text) {
  text = text.substr(0, N - 1);
  std::fill(field, field + N, 0);
  field[0] = static_cast<unsigned char>(text.size());
  std::copy(text.begin(), text.end(), field + 1);
}

}  // namespace twain
