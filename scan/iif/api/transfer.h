// How IIF::StartScan hands images to its caller.
#pragma once

#include <cstdint>

#include "platform/twain/api/twain.h"

// The comments give the callback's two arguments. Where they say "stops", an answer of false ends the job.
enum class StripCode : std::uint32_t {
  kImageStart = 0,  // tag_EF_IMAGEINFO, tag_EF_PALETTE; stops
  kStrip = 1,       // the pixels, which last only for the call, and tag_EF_IMAGEMEMXFER; stops
  kImageEnd = 2,    // TW_PENDINGXFERS, whose count may be changed; stops
  kAbort = 3,       // null after a transfer that broke; a true bool at the end of a job that delivered an image

  kNextImage = 16,       // tag_EF_IMAGEINFO; stops
  kHighResolution = 17,  // above 1200 dpi, or for film above the native resolution; stops
  kFirstOfPair = 18,     // before the first, third, ... image
  kSecondOfPair = 19,
  kRunStart = 20,
  kRunEnd = 21,
};

using StripCallback = bool (*)(StripCode code, void* a, void* b);

struct tag_EF_IMAGEINFO {
  double XResolution, YResolution;
  std::int32_t ImageWidth, ImageLength;
  std::int32_t SamplesPerPixel;
  std::int32_t BitsPerSample[8];
  std::int32_t BitsPerPixel;
  bool Planar;
  std::uint32_t PixelType;    // The class of an image-type code.
  std::uint32_t Compression;  // TWCP_...
  std::uint32_t ImageNumber;  // With kNextImage only; counted from 1.
  double ScreenGamma;         // With kImageStart only, and not from TwainUiBridge.
};
static_assert(sizeof(tag_EF_IMAGEINFO) == 88);

struct tag_EF_PALETTE {
  std::uint32_t NumColors;
  std::uint32_t PaletteType;  // TWPA_...
  TW_ELEMENT8 Colors[256];
};
static_assert(sizeof(tag_EF_PALETTE) == 1032);

struct tag_EF_IMAGEMEMXFER {
  std::uint32_t Compression;
  std::uint32_t BytesPerRow;
  std::uint32_t Columns, Rows;
  std::uint32_t XOffset, YOffset;
  std::uint32_t BytesWritten;
  std::uint32_t MemoryFlags;  // One TWMF_ flag, or 0 for several.
  std::uint32_t MemoryLength;
  void* Memory;
};
