/*
 * Rotates a bitmap in place by asking, for each pixel of the result, which old pixel belongs
 * there. Finished rows wait in a ring buffer until the old rows beneath them are no longer needed,
 * and are then written back. DeskewImage and MySkewImage work on a workspace and measure the angle
 * when given none, while SkewImageDIB takes a bare bitmap; the turning itself is done by
 * InclineImage2C.
 */
#include "scan/imageproc/deskew/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "scan/imageproc/deskew/skew_angle.h"

namespace deskew {
namespace {

// Maps a pixel of the result to the one that it is taken from.
class Turn {
 public:
  struct Point {
    std::int64_t x, y;
  };

  Turn(const Region& region, double angle)
      : sin_(std::sin(angle * std::numbers::pi / 1800)), cos_(std::cos(angle * std::numbers::pi / 1800)) {
    const Point center{(region.x0 + region.x1) / 2, (region.y0 + region.y1) / 2};
    // offset_ is still zero here, so this is the plain rotation about the origin. The difference
    // kept below makes the centre map to itself.
    const Point moved = CalcCoordinates(center.x, center.y);
    offset_ = {moved.x - center.x, moved.y - center.y};
  }

  Point CalcCoordinates(std::int64_t column, std::int64_t row) const {
    const auto x = static_cast<double>(column), y = static_cast<double>(row);
    return {static_cast<std::int64_t>(sin_ * y + x * cos_) - offset_.x,
            static_cast<std::int64_t>(y * cos_ - sin_ * x) - offset_.y};
  }

  // How many finished rows have to wait before the rows that they replace are no longer read.
  std::int64_t RowsToHold(const Region& region) const {
    std::int64_t reach = 0;
    for (const std::int32_t x : {region.x0, region.x1}) {
      for (const std::int32_t y : {region.y0, region.y1}) reach = std::max(reach, y - CalcCoordinates(x, y).y);
    }
    constexpr int kRounding = 3;
    return std::min<std::int64_t>(reach + kRounding, region.y1 - region.y0 + 1);
  }

 private:
  double sin_, cos_;
  Point offset_{};
};

// The byte that fills a row with the lightest colour that is close to grey.
std::uint8_t SpaceColor(DibView dib) {
  const int bitCount = DIBBitCount(dib.data());
  if (bitCount > 8) return 0xFF;
  std::uint32_t best = 0;
  int bestSum = 0;
  for (std::uint32_t i = 0; i < std::min(DIBNumColors(dib.data()), 1u << bitCount); ++i) {
    const tagRGBQUAD color = PaletteEntry(dib, i);
    const int sum = color.rgbBlue + color.rgbGreen + color.rgbRed;
    if (sum > bestSum && std::min({color.rgbBlue, color.rgbGreen, color.rgbRed}) > sum / 4) {
      best = i;
      bestSum = sum;
    }
  }
  return static_cast<std::uint8_t>(bitCount == 4 ? best * 0x11 : best);
}

void CopyPixel(int bitCount, const std::uint8_t* from, std::int64_t fromX, std::uint8_t* to, std::int64_t toX) {
  if (bitCount == 4) return SetPixel<4>(to, toX, PixelAt<4>(from, fromX));
  const int bytes = bitCount / 8;
  std::memcpy(to + toX * bytes, from + fromX * bytes, bytes);
}

}  // namespace

void InclineImage2C(std::span<std::uint8_t> dib, const Region& region, double angle) {
  const DibLayout layout(dib);
  if (layout.bitCount < 4 || DIBCompression(dib.data()) != 0) return;
  const Turn turn(region, angle);
  const std::uint8_t space = SpaceColor(dib);
  const std::int64_t held = turn.RowsToHold(region);
  std::vector<std::uint8_t> ring(held * layout.stride);

  // The extra rounds after the last row compute nothing and just empty the ring.
  for (std::int64_t y = region.y0; y <= region.y1 + held; ++y) {
    std::uint8_t* row = &ring[y % held * layout.stride];
    // Writing back comes before the slot is refilled, because row y uses the slot of row y - held.
    // Pixels beside the region are not copied, so they stay as they were.
    for (std::int64_t x = region.x0; x <= region.x1 && y - held >= region.y0; ++x) {
      CopyPixel(layout.bitCount, row, x, &dib[layout.Row(y - held)], x);
    }
    if (y > region.y1) continue;
    std::memset(row, space, layout.stride);
    for (std::int64_t x = region.x0; x <= region.x1; ++x) {
      const Turn::Point from = turn.CalcCoordinates(x, y);
      if (region.Contains(from.x, from.y)) CopyPixel(layout.bitCount, &dib[layout.Row(from.y)], from.x, row, x);
    }
  }
}

bool SkewImageDIB(std::span<std::uint8_t> dib, int angle) {
  if (angle == 0 || !IsWhole(dib)) return false;
  const DibLayout layout(dib);
  // Stored rows of a bitmap with negative height run from the top, which mirrors the turn, so the
  // angle changes its sign.
  InclineImage2C(dib, {0, layout.width - 1, 0, layout.height - 1}, DIBHeight(dib.data()) < 0 ? -angle : angle);
  return true;
}

// Turns the source bitmap and leaves the black-and-white bits as they are. The answer tells
// whether there was an angle, even for a page without a source.
bool DeskewImage(Workspace& workspace, int angle) {
  if (angle == 0) angle = GetDeskewAngle(workspace);
  if (angle != 0 && !workspace.page.source.empty()) InclineImage2C(workspace.page.source, workspace.region, angle);
  return angle != 0;
}

bool MySkewImage(double degrees, Workspace& workspace) {
  // Written as a negation so that a value that is not a number is refused as well.
  if (!(std::abs(degrees) <= 45) || workspace.page.bits.empty()) return false;
  workspace.region = workspace.page.Whole();
  DeskewImage(workspace, static_cast<int>(10 * degrees));
  return true;
}

}  // namespace deskew
