#include "imaging/tone/widgets/image.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "imaging/tone/core/resource_guard.h"
#include "imaging/tone/widgets/draw_guards.h"

namespace tone {

int CImage::CreateImage(std::int32_t width, std::int32_t height) {
  DeleteImage();
  if (width <= 0 || height <= 0) return 0;
  m_Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kWhite);
  m_nWidth = width;
  m_nHeight = height;
  m_World.pixMap = {.baseAddr = nullptr,
                    .rowPixels = width,
                    .bounds = {0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)}};
  return 1;
}

bool CImage::LockPixMap() const {
  if (!HasWorld()) return false;
  ++m_World.locks;
  m_World.pixMap.baseAddr = const_cast<std::uint32_t*>(m_Pixels.data());
  return true;
}

void CImage::UnlockPixMap() const {
  if (!HasWorld() || m_World.locks == 0) return;
  if (--m_World.locks == 0) m_World.pixMap.baseAddr = nullptr;
}

void CImage::DeleteImage() {
  m_World = {};
  m_Pixels.clear();
  m_Pixels.shrink_to_fit();
  m_Icon.clear();
  m_Icon.shrink_to_fit();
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
  const PixelsLock locked(*this);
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
  const PixelsLock locked(*this);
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
  const PixelsLock locked(*this), sourceLocked(source);
  for (std::int32_t y = 0; y < cyd; ++y) {
    const std::int32_t sy = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * source.m_nHeight / cyd);
    for (std::int32_t x = 0; x < cxd; ++x) {
      const std::int32_t sx = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * source.m_nWidth / cxd);
      Plot(xd + x, yd + y, source.Pixel(sx, sy));
    }
  }
  return 1;
}

namespace {

// 0xAARRGGBB without its alpha, as 0x00BBGGRR.
std::uint32_t ColourOf(std::uint32_t argb) { return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16); }

std::uint32_t Blend(std::uint32_t under, std::uint32_t argb) {
  const std::uint32_t alpha = argb >> 24;
  if (alpha == 0xFF) return ColourOf(argb);
  if (alpha == 0) return under;
  const std::uint32_t over = ColourOf(argb);
  std::uint32_t result = 0;
  for (const int shift : {0, 8, 16}) {
    const std::uint32_t a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
    result |= ((b * alpha + a * (255 - alpha) + 127) / 255) << shift;
  }
  return result;
}

std::optional<platform::Picture> LoadPicture(std::int16_t id, OSType type) {
  const CAutoSetResource plugInResources(1);
  return platform::Picture::Load(id, type);
}

}  // namespace

int CImage::LoadBitmapFromResource(std::int16_t id) {
  const std::optional<platform::Picture> picture = LoadPicture(id, 'PICT');
  if (!picture) return 0;
  const std::int32_t width = picture->frame.right - picture->frame.left;
  const std::int32_t height = picture->frame.bottom - picture->frame.top;
  if (!CreateImage(width, height)) return 0;
  m_nResID = id;
  const std::vector<std::uint32_t> pixels =
      platform::PicturePixels(*picture, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  for (std::size_t i = 0; i < pixels.size() && i < m_Pixels.size(); ++i) m_Pixels[i] = Blend(kWhite, pixels[i]);
  return 1;
}

int CImage::LoadIconFromResource(std::int16_t id) {
  DeleteImage();
  const std::optional<platform::Picture> icon = LoadPicture(id, 'cicn');
  if (!icon) return 0;
  const std::int32_t width = icon->frame.right - icon->frame.left, height = icon->frame.bottom - icon->frame.top;
  m_Icon = platform::PicturePixels(*icon, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  if (m_Icon.empty()) return 0;
  m_nWidth = width;
  m_nHeight = height;
  m_nResID = id;
  return 1;
}

int CImage::DrawIcon(CImage* target, std::int32_t x, std::int32_t y) const {
  return DrawIconEx(target, x, y, m_nWidth, m_nHeight);
}

int CImage::DrawIconEx(CImage* target, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy) const {
  if (!HasIcon() || !target || !target->HasWorld() || cx <= 0 || cy <= 0) return 0;
  const PixelsLock locked(*target);
  for (std::int32_t row = 0; row < cy; ++row) {
    const std::int32_t sy = static_cast<std::int32_t>(static_cast<std::int64_t>(row) * m_nHeight / cy);
    for (std::int32_t column = 0; column < cx; ++column) {
      const std::int32_t sx = static_cast<std::int32_t>(static_cast<std::int64_t>(column) * m_nWidth / cx);
      const std::int32_t tx = x + column, ty = y + row;
      if (tx < 0 || ty < 0 || tx >= target->m_nWidth || ty >= target->m_nHeight) continue;
      std::uint32_t& pixel = target->m_Pixels[static_cast<std::size_t>(ty) * target->m_nWidth + tx];
      pixel = Blend(pixel, m_Icon[static_cast<std::size_t>(sy) * m_nWidth + sx]);
    }
  }
  return 1;
}

std::uint32_t TransferPixel(std::uint32_t source, std::uint32_t destination, std::int16_t mode) {
  constexpr std::uint32_t kAll = 0xFFFFFF;
  source &= kAll;
  destination &= kAll;
  // The modes work on ink, which is the inverse of the colour: black is all ink, white none.
  const std::uint32_t ink = (mode >= notSrcCopy && mode <= notSrcBic ? source : ~source) & kAll;
  switch (mode) {
    case srcOr:
    case notSrcOr: return destination & ~ink & kAll;
    case srcXor:
    case notSrcXor: return destination ^ ink;
    case srcBic:
    case notSrcBic: return destination | ink;
    case notSrcCopy: return ~source & kAll;
    default: return source;
  }
}

namespace {

std::uint32_t ColourOfPort(const platform::RGBColor& colour) {
  return static_cast<std::uint32_t>(colour.red >> 8) | static_cast<std::uint32_t>(colour.green >> 8) << 8 |
         static_cast<std::uint32_t>(colour.blue >> 8) << 16;
}

// The source column or row that a destination one shows, nearest below.
std::int32_t SourceOf(std::int32_t at, std::int32_t destinationSize, std::int32_t sourceSize) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(at) * sourceSize / destinationSize);
}

}  // namespace

int CImage::DrawFrom(const platform::Port& port, std::int32_t xs, std::int32_t ys, std::int32_t cx, std::int32_t cy,
                     std::int32_t xd, std::int32_t yd, std::int16_t mode) {
  if (!HasWorld()) return 0;
  const PixelsLock locked(*this);
  for (std::int32_t row = 0; row < cy; ++row) {
    for (std::int32_t column = 0; column < cx; ++column) {
      const std::int32_t x = xd + column, y = yd + row;
      if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) continue;
      const std::optional<platform::RGBColor> colour =
          port.Pixel({static_cast<std::int16_t>(ys + row), static_cast<std::int16_t>(xs + column)});
      if (!colour) continue;
      std::uint32_t& pixel = m_Pixels[static_cast<std::size_t>(y) * m_nWidth + x];
      pixel = TransferPixel(ColourOfPort(*colour), pixel, mode);
    }
  }
  return 1;
}

int CImage::StretchDrawTo(CImage* target, std::int32_t xd, std::int32_t yd, std::int32_t cxd, std::int32_t cyd,
                          std::int32_t xs, std::int32_t ys, std::int32_t cxs, std::int32_t cys,
                          std::int16_t mode) const {
  if (!HasWorld() || !target || !target->HasWorld()) return 0;
  const PixelsLock locked(*this), targetLocked(*target);
  if (cxd <= 0 || cyd <= 0 || cxs <= 0 || cys <= 0) return 1;
  for (std::int32_t row = 0; row < cyd; ++row) {
    const std::int32_t sy = ys + SourceOf(row, cyd, cys), ty = yd + row;
    if (sy < 0 || sy >= m_nHeight || ty < 0 || ty >= target->m_nHeight) continue;
    for (std::int32_t column = 0; column < cxd; ++column) {
      const std::int32_t sx = xs + SourceOf(column, cxd, cxs), tx = xd + column;
      if (sx < 0 || sx >= m_nWidth || tx < 0 || tx >= target->m_nWidth) continue;
      std::uint32_t& pixel = target->m_Pixels[static_cast<std::size_t>(ty) * target->m_nWidth + tx];
      pixel = TransferPixel(m_Pixels[static_cast<std::size_t>(sy) * m_nWidth + sx], pixel, mode);
    }
  }
  return 1;
}

int CImage::StretchDrawTo(platform::Port* port, std::int32_t xd, std::int32_t yd, std::int32_t cxd, std::int32_t cyd,
                          std::int32_t xs, std::int32_t ys, std::int32_t cxs, std::int32_t cys,
                          std::int16_t mode) const {
  if (!HasWorld() || !port) return 0;
  const PixelsLock locked(*this);
  if (cxd <= 0 || cyd <= 0 || cxs <= 0 || cys <= 0) return 1;
  const CAutoSetGWorld world(port);
  CAutoSetPenState pen(*port);
  pen.PenNormal();
  CAutoSetColor colours(*port);
  // Runs of one colour go to the port as one rectangle each; only the modes that mix with what the port shows read
  // it first.
  const bool copies = mode < srcOr || mode > notSrcBic || mode == notSrcCopy;
  std::vector<std::uint32_t> line(static_cast<std::size_t>(cxd));
  std::vector<bool> inside(static_cast<std::size_t>(cxd));
  for (std::int32_t row = 0; row < cyd; ++row) {
    const std::int32_t sy = ys + SourceOf(row, cyd, cys);
    if (sy < 0 || sy >= m_nHeight) continue;
    const auto ty = static_cast<std::int16_t>(yd + row);
    for (std::int32_t column = 0; column < cxd; ++column) {
      const std::int32_t sx = xs + SourceOf(column, cxd, cxs);
      inside[column] = sx >= 0 && sx < m_nWidth;
      if (!inside[column]) continue;
      const std::uint32_t source = m_Pixels[static_cast<std::size_t>(sy) * m_nWidth + sx];
      std::uint32_t under = kWhite;
      if (!copies) {
        const std::optional<platform::RGBColor> shown = port->Pixel({ty, static_cast<std::int16_t>(xd + column)});
        if (shown) under = ColourOfPort(*shown);
      }
      line[column] = TransferPixel(source, under, mode);
    }
    for (std::int32_t x = 0; x < cxd;) {
      if (!inside[x]) {
        ++x;
        continue;
      }
      std::int32_t end = x + 1;
      while (end < cxd && inside[end] && line[end] == line[x]) ++end;
      const RGBColor colour = Convert8BitColorTo16BitColor(line[x]);
      colours.SetColor({colour.red, colour.green, colour.blue}, platform::kWhite);
      port->PaintRect({ty, static_cast<std::int16_t>(xd + x), static_cast<std::int16_t>(ty + 1),
                       static_cast<std::int16_t>(xd + end)});
      x = end;
    }
  }
  return 1;
}

}  // namespace tone
