// Whole pages in a handle: the picture of a native transfer, and the bitmap on which a page is straightened.
#pragma once

#include <cstdint>

#include "imaging/api/pixels.h"
#include "platform/core/api/handle.h"
#include "scan/core/api/records.h"
#include "scan/imageproc/api/dib.h"

// Builds the picture that native_picture.h describes, band by band.
class CNativeImage {
 public:
  // False for an empty image, a depth that a picture cannot hold, or lack of memory.
  bool CreateMemory(const TW_IMAGEINFO& info, PixelDepthType depth, PixelFlavorType flavor);
  bool CreateHeader(const TW_IMAGEINFO& info);

  // Appends the whole rows among the bytes; false when the picture has no room for them.
  bool CopyImage(const std::uint8_t* rows, std::uint64_t byteCount);
  // Ends the picture; no more rows are taken.
  void FinishNative() { finished_ = true; }

  Handle GetHandle() const { return image_.Get(); }
  // Leaves the handle to whoever took it from GetHandle. Otherwise it goes with this object.
  void ClearHandle() { static_cast<void>(image_.Release()); }

  // The first row, or null.
  std::uint8_t* LockImage() const;
  void UnlockImage() {}

  static std::int64_t CalcRowBytes(std::int64_t width, std::int64_t bits) { return imaging::RowBytes(width, bits); }

  // A picture has no palette, and takes rows as they are scanned.
  static bool UpsideDown(std::uint8_t*, std::int64_t, std::int64_t) { return true; }
  static void RGBToBGR(std::uint8_t*, std::int64_t, std::int64_t) {}
  static std::uint64_t PaletteSize(const void*) { return 0; }

 protected:
  TW_IMAGEINFO info_{.ImageWidth = -1, .ImageLength = -1};
  platform::OwnedHandle image_;
  std::uint64_t rowsOffset_ = 0;

 private:
  PixelFlavorType flavor_{};
  std::int64_t rowsCopied_ = 0;
  bool finished_ = false;
};

// Holds a bitmap as dib.h describes it.
class CNativeImageEx : public CNativeImage {
 public:
  // `depth` chooses the palette, and must suit the bits per pixel.
  bool CreateMemory(const TW_IMAGEINFO& info, PixelDepthType depth, PixelFlavorType flavor);
  // Header and palette without the rows.
  bool CreateHeader(const TW_IMAGEINFO& info, PixelDepthType depth, PixelFlavorType flavor);
  void FreeImage() { image_ = {}; }

  CNativeImageEx& operator=(const TW_IMAGEINFO& info);

  std::int32_t GetImageWidth() const { return info_.ImageWidth; }
  std::int32_t GetImageHeight() const { return info_.ImageLength; }
  std::int64_t GetImageSize() const { return imageSize_; }
  bool GetDibInfo(tagBITMAPINFOHEADER* header) const;

  static std::uint32_t GetNumColors(const void* header) { return DIBNumColors(header); }
  static std::uint64_t PaletteSize(const void* header) { return ::PaletteSize(header); }
  static bool UpsideDown(std::uint8_t* rows, std::int64_t rowBytes, std::int64_t rowCount);
  static void RGBToBGR(std::uint8_t* rows, std::int64_t rowBytes, std::int64_t rowCount);

 private:
  std::int64_t imageSize_ = 0;
};

class GeneralPalette {
 public:
  static std::uint16_t PaletteSize(PixelDepthType depth);
  void MakePalette(PixelDepthType depth, PixelFlavorType flavor);

 protected:
  ~GeneralPalette() = default;
  virtual void SetEntry(std::uint16_t index, std::uint8_t blue, std::uint8_t green, std::uint8_t red) = 0;
};

class CDibPalette final : public GeneralPalette {
 public:
  explicit CDibPalette(tagRGBQUAD* entries) : entries_(entries) {}

 private:
  void SetEntry(std::uint16_t index, std::uint8_t blue, std::uint8_t green, std::uint8_t red) override {
    entries_[index] = {blue, green, red};
  }

  tagRGBQUAD* entries_;
};

// The handle, or null when its block cannot be resized.
Handle GlobalReAlloc(Handle handle, std::uint64_t size, int flags);
