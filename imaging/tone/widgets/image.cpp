#include "imaging/tone/widgets/image.h"

#include <algorithm>
#include <cstdlib>

namespace tone {

int CImage::CreateImage(std::int32_t width, std::int32_t height) {
  DeleteImage();
  if (width <= 0 || height <= 0) return 0;
  m_Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kWhite);
  m_nWidth = width;
  m_nHeight = height;
  return 1;
}

void CImage::DeleteImage() {
  m_Pixels.clear();
  m_Pixels.shrink_to_fit();
  m_nResID = 0;
}

std::uint32_t CImage::Pixel(std::int32_t x, std::int32_t y) const {
  if (!HasWorld() || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return kWhite;
  return m_Pixels[static_cast<std::size_t>(y) * m_nWidth + x];
}

std::span<const std::uint32_t> CImage::Row(std::int32_t y) const {
  if (!HasWorld() || y < 0 || y >= m_nHeight) return {};
  return {m_Pixels.data() + static_cast<std::size_t>(y) * m_nWidth, static_cast<std::size_t>(m_nWidth)};
}

std::span<std::uint32_t> CImage::MutableRow(std::int32_t y) {
  if (!HasWorld() || y < 0 || y >= m_nHeight) return {};
  return {m_Pixels.data() + static_cast<std::size_t>(y) * m_nWidth, static_cast<std::size_t>(m_nWidth)};
}

void CImage::Plot(std::int32_t x, std::int32_t y, std::uint32_t colour) {
  if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
  m_Pixels[static_cast<std::size_t>(y) * m_nWidth + x] = colour;
}

int CImage::FillSolidRect(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, std::uint32_t colour) {
  if (!HasWorld()) return 0;
  const std::int32_t left = std::max(x, 0), right = std::min(x + cx, m_nWidth);
  const std::int32_t top = std::max(y, 0), bottom = std::min(y + cy, m_nHeight);
  if (left >= right) return 1;
  for (std::int32_t row = top; row < bottom; ++row) {
    std::fill(m_Pixels.begin() + static_cast<std::ptrdiff_t>(row) * m_nWidth + left,
              m_Pixels.begin() + static_cast<std::ptrdiff_t>(row) * m_nWidth + right, colour);
  }
  return 1;
}

int CImage::Rectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::uint32_t frame,
                      std::uint32_t fill) {
  if (!HasWorld()) return 0;
  FillSolidRect(left, top, right - left, bottom - top, fill);
  if (right <= left || bottom <= top) return 1;
  FillSolidRect(left, top, right - left, 1, frame);
  FillSolidRect(left, bottom - 1, right - left, 1, frame);
  FillSolidRect(left, top, 1, bottom - top, frame);
  FillSolidRect(right - 1, top, 1, bottom - top, frame);
  return 1;
}

int CImage::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t penWidth,
                     std::int32_t penHeight, std::uint32_t colour, const Pattern* pattern) {
  if (!HasWorld()) return 0;
  if (penWidth <= 0 || penHeight <= 0) return 1;
  const std::int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const std::int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  std::int32_t error = dx + dy;
  for (std::int32_t x = x1, y = y1;;) {
    for (std::int32_t py = y; py < y + penHeight; ++py) {
      for (std::int32_t px = x; px < x + penWidth; ++px) {
        if (pattern && !((*pattern)[py & 7] & (0x80 >> (px & 7)))) continue;
        Plot(px, py, colour);
      }
    }
    if (x == x2 && y == y2) break;
    const std::int32_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
  return 1;
}

int CImage::Polyline(const tagPOINT* points, std::int32_t count, std::uint32_t colour) {
  if (!HasWorld() || !points || count < 2) return 0;
  for (std::int32_t i = 1; i < count; ++i) DrawLine(points[i - 1], points[i], 3, colour);
  return 1;
}

int CImage::DrawEdge(Rect* rect, std::uint32_t, std::uint32_t) {
  if (!HasWorld() || !rect) return 0;
  --rect->right;
  --rect->bottom;
  const Rect r = *rect;
  constexpr std::uint32_t kLight = 0xC0C0C0, kDark = 0x404040;
  DrawLine(r.left, r.top, r.right, r.top, 1, kLight);
  DrawLine(r.left, r.top, r.left, r.bottom, 1, kLight);
  DrawLine(r.right, r.top, r.right, r.bottom, 1, kDark);
  DrawLine(r.left, r.bottom, r.right, r.bottom, 1, kDark);
  return 0;
}

int CImage::DrawEdge(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::uint32_t edge,
                     std::uint32_t flags) {
  Rect rect{static_cast<std::int16_t>(top), static_cast<std::int16_t>(left), static_cast<std::int16_t>(bottom),
            static_cast<std::int16_t>(right)};
  return DrawEdge(&rect, edge, flags);
}

int CImage::StretchFrom(const CImage& source, std::int32_t xd, std::int32_t yd, std::int32_t cxd, std::int32_t cyd) {
  if (!HasWorld() || !source.HasWorld() || cxd <= 0 || cyd <= 0) return 0;
  for (std::int32_t y = 0; y < cyd; ++y) {
    const std::int32_t sy = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * source.m_nHeight / cyd);
    for (std::int32_t x = 0; x < cxd; ++x) {
      const std::int32_t sx = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * source.m_nWidth / cxd);
      Plot(xd + x, yd + y, source.Pixel(sx, sy));
    }
  }
  return 1;
}

}  // namespace tone
