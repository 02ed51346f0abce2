// Drawing at any time, not only inside paint events. A port draws into an image; a dialog shows its port's image
// behind its controls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/api/types.h"

namespace platform {

struct RGBColor {
  std::uint16_t red = 0, green = 0, blue = 0;
  bool operator==(const RGBColor&) const = default;
};
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

struct Font {
  static constexpr std::int16_t kFixedWidth = 4;
  static constexpr std::uint8_t kBold = 1, kItalic = 2, kUnderline = 4;

  std::int16_t id = 0;    // Every id but kFixedWidth is the desktop's font.
  std::int16_t size = 0;  // Points; 0 is the desktop's size.
  std::uint8_t face = 0;
};

struct FontInfo {
  std::int16_t ascent = 0, descent = 0, leading = 0;
};

// A set of pixels.
class Region {
 public:
  Region() = default;
  explicit Region(const Rect& rect);
  // The pixels whose centres lie inside the outline that runs from the first corner through the others and back.
  static Region Polygon(std::span<const Point> corners);

  bool Contains(Point point) const;
  bool Empty() const { return rects_.empty(); }
  // Shrinks by `dh` at the left and right and `dv` at the top and bottom; negative values grow it.
  Region Inset(int dh, int dv) const;
  Region Intersected(const Region& other) const;
  Region Subtracted(const Region& other) const;
  Rect Bounds() const;
  const std::vector<Rect>& Rects() const { return rects_; }

 private:
  friend struct RegionConversion;
  std::vector<Rect> rects_;
};

// The contents of a picture file (SVG, PNG or XPM), which can be drawn at any size.
struct Picture {
  // That resource of the current chain; nothing when it is missing or no picture.
  static std::optional<Picture> Load(std::int16_t id, OSType type = 'PICT');

  Rect frame{};
  std::vector<std::uint8_t> file;
};

// The picture drawn at a size of its frame's, as rows of words 0xAARRGGBB whose colour is not weighted by the alpha;
// empty when it cannot be drawn or the size is not positive.
std::vector<std::uint32_t> PicturePixels(const Picture& picture, std::int16_t width, std::int16_t height);

// Eight rows of eight pixels, bit 7 leftmost, repeated from the port's point (0, 0).
using Pattern = std::array<std::uint8_t, 8>;
constexpr Pattern kBlackPattern{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Pattern `index`, counted from 1, of the 'PAT#' list `id` in the current chain; nothing when either is missing.
std::optional<Pattern> GetIndPattern(std::int16_t id, std::int16_t index);

enum class DrawMode : std::int16_t { kCopy = 0, kOr = 1, kXor = 2 };  // Only kXor differs: it inverts.

// All that decides how a port draws. Save it by copying, restore it by assigning.
struct DrawState {
  Point pen{};
  Point penSize{1, 1};
  DrawMode penMode = DrawMode::kCopy;
  // The pen's clear bits take the back colour when it copies, and are left alone when it ors or inverts.
  Pattern penPattern = kBlackPattern;
  Font font;
  DrawMode textMode = DrawMode::kOr;
  RGBColor foreColor = kBlack;
  RGBColor backColor = kWhite;
  std::optional<Region> clip;  // In the port's coordinates; none is no limit.
};

enum class GroupBoxStyle { kPrimary, kSecondary };

class Port {
 public:
  // An offscreen world of 32 bits per pixel, white, whose coordinates are those of `bounds`. Null on failure.
  static std::unique_ptr<Port> NewOffscreen(const Rect& bounds);

  // The port that routines without a port argument draw into. Null at first, and once that port is destroyed.
  static Port* Current();
  static void SetCurrent(Port* port);

  virtual ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  DrawState state;

  virtual Rect Bounds() const = 0;
  // Gives the top left pixel these coordinates.
  virtual void SetOrigin(Point origin) = 0;
  virtual Point LocalToGlobal(Point local) const = 0;
  virtual Point GlobalToLocal(Point global) const = 0;

  // From the pen's position, which it moves. The pen hangs below and to the right of its position.
  virtual void LineTo(Point to) = 0;
  virtual void FrameRect(const Rect& rect) = 0;  // Inside the rectangle.
  virtual void PaintRect(const Rect& rect) = 0;
  virtual void EraseRect(const Rect& rect) = 0;
  virtual void PaintRegion(const Region& region) = 0;
  virtual void FrameRegion(const Region& region) = 0;  // Inside the region, as deep as the pen.
  virtual void EraseRegion(const Region& region) = 0;
  // Back to what lies behind the drawing: the window's own background in a window's port, the back colour elsewhere.
  virtual void ClearRegion(const Region& region) { EraseRegion(region); }
  virtual void InvertRoundRect(const Rect& rect, int ovalWidth, int ovalHeight) = 0;
  virtual void DrawGroupBox(const Rect& rect, GroupBoxStyle style, bool active) = 0;
  virtual void DrawPicture(const Picture& picture, const Rect& into) = 0;
  virtual void CopyFrom(const Port& source, const Rect& from, const Rect& into) = 0;

  // On the baseline at the pen's position, which moves to the text's end.
  virtual void DrawString(std::string_view text) = 0;
  virtual int StringWidth(std::string_view text) const = 0;
  virtual FontInfo GetFontInfo() const = 0;

  virtual std::optional<RGBColor> Pixel(Point at) const = 0;

  // One row of an offscreen port's pixels, left to right, as words 0xAARRGGBB, to read and write in place; null for
  // a row outside the port and for a window's port. The row is as wide as the port.
  virtual std::uint32_t* PixelRow(std::int16_t /*row*/) { return nullptr; }

 protected:
  Port();
};

using GWorldPtr = Port*;

// Makes a port current for a scope.
class PortScope {
 public:
  explicit PortScope(Port& port) { Port::SetCurrent(&port); }
  ~PortScope() { Port::SetCurrent(previous_); }
  PortScope(const PortScope&) = delete;
  PortScope& operator=(const PortScope&) = delete;

 private:
  Port* previous_ = Port::Current();
};

}  // namespace platform
