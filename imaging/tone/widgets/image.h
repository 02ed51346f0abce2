// An offscreen image of 32-bit pixels that the plug-in's controls draw into and then copy to their windows. Colours
// are 0x00BBGGRR. Lines are drawn with a square pen that hangs below and right of each point of the line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/tone/api/tone_studio.h"
#include "platform/core/api/types.h"
#include "platform/ui/api/port.h"

namespace tone {

using Pattern = platform::Pattern;

constexpr std::uint8_t GetRValue(std::uint32_t colour) { return colour & 0xFF; }
constexpr std::uint8_t GetGValue(std::uint32_t colour) { return (colour >> 8) & 0xFF; }
constexpr std::uint8_t GetBValue(std::uint32_t colour) { return (colour >> 16) & 0xFF; }
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;

struct RGBColor {
  std::uint16_t red, green, blue;
  bool operator==(const RGBColor&) const = default;
};
constexpr RGBColor Convert8BitColorTo16BitColor(std::uint32_t colour) {
  return {static_cast<std::uint16_t>(GetRValue(colour) * 257), static_cast<std::uint16_t>(GetGValue(colour) * 257),
          static_cast<std::uint16_t>(GetBValue(colour) * 257)};
}

// Transfer modes of a copy between an image and a port, as QuickDraw numbers them. In each, the source's dark is its
// ink: or lays the ink over the destination, xor inverts the destination under it, bic clears it to white, and the
// not-source modes take the source's inverse. Any other number copies.
enum TransferMode : std::int16_t {
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  notSrcOr = 5,
  notSrcXor = 6,
  notSrcBic = 7,
};
// The destination pixel that a source pixel leaves in a mode; both 0x00BBGGRR.
std::uint32_t TransferPixel(std::uint32_t source, std::uint32_t destination, std::int16_t mode);

// The pixel map of an image's world: the address of its first row, the pixels from one row to the next, and its
// bounds. The address is given only while the map is locked, and holds only until the world is made anew or deleted.
struct PixMap {
  std::uint32_t* baseAddr = nullptr;
  std::int32_t rowPixels = 0;
  Rect bounds{};
};

class CImage {
 public:
  // An image's offscreen world: its pixel map, and how many hold the map locked.
  struct World {
    PixMap pixMap;
    std::int32_t locks = 0;
  };

  CImage() = default;
  virtual ~CImage() = default;

  // A white image; 0 when the size is not positive.
  int CreateImage(std::int32_t width, std::int32_t height);
  void DeleteImage();
  bool HasWorld() const { return !m_Pixels.empty(); }
  // The world and its pixel map; null without one.
  World* GetHDC() { return HasWorld() ? &m_World : nullptr; }
  PixMap* GetPixMapHandle() { return HasWorld() ? &m_World.pixMap : nullptr; }
  const PixMap* GetPortBitMapForCopyBits() const { return HasWorld() ? &m_World.pixMap : nullptr; }
  // Locks count: each lock wants its unlock, and the last unlock takes the address back. False, and nothing,
  // without a world. Every drawing operation holds a lock of its own while it works.
  bool LockPixMap() const;
  void UnlockPixMap() const;
  bool LockPortBits() const { return LockPixMap(); }
  void UnlockPortBits() const { UnlockPixMap(); }
  std::int32_t GetImageWidth() const { return m_nWidth; }
  std::int32_t GetImageHeight() const { return m_nHeight; }
  std::int16_t GetResourceId() const { return m_nResID; }
  void SetResourceId(std::int16_t id) { m_nResID = id; }

  // Outside the image: white.
  std::uint32_t Pixel(std::int32_t x, std::int32_t y) const;
  std::span<const std::uint32_t> Row(std::int32_t y) const;
  std::span<std::uint32_t> MutableRow(std::int32_t y);

  int FillSolidRect(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, std::uint32_t colour);
  int Rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::uint32_t frame,
                std::uint32_t fill);
  int EraseRect(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy) {
    return FillSolidRect(x, y, cx, cy, kWhite);
  }
  int DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t width,
               std::uint32_t colour) {
    return DrawLine(x1, y1, x2, y2, width, width, colour, nullptr);
  }
  int DrawLine(tagPOINT from, tagPOINT to, std::int32_t width, std::uint32_t colour) {
    return DrawLine(from.x, from.y, to.x, to.y, width, colour);
  }
  // With a pattern, only the pixels whose bit is set are painted (bit 7 of row y % 8 is column 0 of each 8).
  int DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t penWidth,
               std::int32_t penHeight, std::uint32_t colour, const Pattern* pattern);
  // Segments between successive points with a pen of 3; at least two points.
  int Polyline(const tagPOINT* points, std::int32_t count, std::uint32_t colour);
  // Moves the rectangle's right and bottom one pixel in, then draws a light top and left and a dark right and
  // bottom. Answers 0.
  int DrawEdge(Rect* rect, std::uint32_t edge, std::uint32_t flags);
  int DrawEdge(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::uint32_t edge,
               std::uint32_t flags);
  // Copies a part of another image (a picture or an icon) into this one, scaled to the destination.
  int StretchFrom(const CImage& source, std::int32_t xd, std::int32_t yd, std::int32_t cxd, std::int32_t cyd);

  // A picture ('PICT') of the plug-in's resources drawn into a new white world of its own size. 0, and the image as
  // it was, when there is no such picture.
  int LoadBitmapFromResource(std::int16_t id);
  // A colour icon ('cicn') of the plug-in's resources. The image then holds the icon, with its transparency, and no
  // world: drawing into it does nothing. 0 when there is no such icon.
  int LoadIconFromResource(std::int16_t id);
  bool HasIcon() const { return !m_Icon.empty(); }
  // The icon over another image's world, at its own size or scaled to cx by cy.
  int DrawIcon(CImage* target, std::int32_t x, std::int32_t y) const;
  int DrawIconEx(CImage* target, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy) const;
  // Copies cx by cy pixels of a port from (xs, ys) into this image's world at (xd, yd).
  int DrawFrom(const platform::Port& port, std::int32_t xs, std::int32_t ys, std::int32_t cx, std::int32_t cy,
               std::int32_t xd, std::int32_t yd, std::int16_t mode = srcCopy);
  // The source rectangle (xs, ys, cxs by cys) of this image's world into the destination rectangle (xd, yd, cxd by
  // cyd) of a port or of another image's world, scaled when the sizes differ. Only what lies inside both is touched.
  // 0 without a world or a target.
  int StretchDrawTo(platform::Port* port, std::int32_t xd, std::int32_t yd, std::int32_t cxd, std::int32_t cyd,
                    std::int32_t xs, std::int32_t ys, std::int32_t cxs, std::int32_t cys, std::int16_t mode) const;
  int StretchDrawTo(CImage* target, std::int32_t xd, std::int32_t yd, std::int32_t cxd, std::int32_t cyd,
                    std::int32_t xs, std::int32_t ys, std::int32_t cxs, std::int32_t cys, std::int16_t mode) const;
  int DrawTo(platform::Port* port, std::int32_t xd, std::int32_t yd, std::int32_t cx, std::int32_t cy, std::int32_t xs,
             std::int32_t ys, std::int16_t mode) const {
    return StretchDrawTo(port, xd, yd, cx, cy, xs, ys, cx, cy, mode);
  }
  int DrawTo(CImage* target, std::int32_t xd, std::int32_t yd, std::int32_t cx, std::int32_t cy, std::int32_t xs,
             std::int32_t ys, std::int16_t mode) const {
    return StretchDrawTo(target, xd, yd, cx, cy, xs, ys, cx, cy, mode);
  }

 private:
  void Plot(std::int32_t x, std::int32_t y, std::uint32_t colour);

  // Holds the world's pixel map locked for one scope.
  class PixelsLock {
   public:
    explicit PixelsLock(const CImage& image) : m_Image(image), m_bHeld(image.LockPixMap()) {}
    PixelsLock(const PixelsLock&) = delete;
    PixelsLock& operator=(const PixelsLock&) = delete;
    ~PixelsLock() {
      if (m_bHeld) m_Image.UnlockPixMap();
    }

   private:
    const CImage& m_Image;
    bool m_bHeld;
  };

  std::vector<std::uint32_t> m_Pixels;
  mutable World m_World;
  std::vector<std::uint32_t> m_Icon;  // 0xAARRGGBB, row by row
  std::int16_t m_nResID = 0;
  std::int32_t m_nWidth = 0;
  std::int32_t m_nHeight = 0;
};

}  // namespace tone
