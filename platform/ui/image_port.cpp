/*
 * Draws into a QImage that stands either alone or behind a window. Pen shapes are turned into a
 * QRegion and go through FillWithPen, which like the text, picture and erasing calls ends in
 * Paint; that sets origin, clip, colour and mode from `state`, and asks the window to repaint.
 * Clear and the pointer from PixelRow go past Paint, so neither clip nor mode holds there. Region
 * arithmetic is done by turning the rectangles into a QRegion and back. Ports enter themselves in
 * a set of living ports, against which a new current port is checked.
 */
#include "platform/ui/image_port.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/core/api/bytes.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/picture.h"
#include "platform/ui/qt_types.h"

namespace platform {

// QRegion merges what overlaps, so a Region that comes back through FromQt holds rectangles that
// share no pixel, even if the one that went in had overlapping ones.
struct RegionConversion {
  static QRegion ToQt(const Region& region) {
    QRegion result;
    for (const Rect& rect : region.rects_) result += platform::ToQt(rect);
    return result;
  }

  static Region FromQt(const QRegion& region) {
    Region result;
    for (const QRect& rect : region) result.rects_.push_back(platform::FromQt(rect));
    return result;
  }
};

namespace {

// Null or a living port: SetCurrent lets nothing else in, and the destructor of the current port
// clears it.
Port* currentPort = nullptr;

// So that a port which was saved as the previous one, and destroyed since, does not become current again.
std::set<const Port*>& LivingPorts() {
  // Never freed, so that a port destroyed while the program exits still finds the set to take
  // itself out of.
  static auto* const ports = new std::set<const Port*>;
  return *ports;
}

}  // namespace

QFont ToQt(const Font& font) {
  QFont result =
      font.id == Font::kFixedWidth ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
  // A size of 0 or less keeps the size of the system's or the application's font.
  if (font.size > 0) result.setPointSize(font.size);
  result.setBold(font.face & Font::kBold);
  result.setItalic(font.face & Font::kItalic);
  result.setUnderline(font.face & Font::kUnderline);
  return result;
}

Region::Region(const Rect& rect) {
  // An empty rectangle leaves the region without rectangles, so empty has one form only.
  if (!ToQt(rect).isEmpty()) rects_.push_back(rect);
}

Region Region::Intersected(const Region& other) const {
  return RegionConversion::FromQt(RegionConversion::ToQt(*this) & RegionConversion::ToQt(other));
}

Region Region::Subtracted(const Region& other) const {
  return RegionConversion::FromQt(RegionConversion::ToQt(*this) - RegionConversion::ToQt(other));
}

Rect Region::Bounds() const { return FromQt(RegionConversion::ToQt(*this).boundingRect()); }

Region Region::Polygon(std::span<const Point> corners) {
  if (corners.size() < 3) return {};
  auto [top, bottom] =
      std::minmax_element(corners.begin(), corners.end(), [](const Point& a, const Point& b) { return a.v < b.v; });
  QRegion result;
  std::vector<double> crossings;
  // Rows run from the topmost corner up to, but not including, the lowest. For the corners (0,0),
  // (4,0), (0,4), given as h and v, row 0 has its centre at 0.5 and crossings at 0 and 3.5, which
  // gives left 0 and right 3: pixels 0, 1 and 2.
  for (int y = top->v; y < bottom->v; ++y) {
    // Where the outline crosses the row's centre line; a pixel counts when its centre lies between a pair.
    const double centre = y + 0.5;
    crossings.clear();
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
      const double yi = corners[i].v, yj = corners[j].v;
      // Keeps only edges with one end on each side of the centre line. Level edges drop out here,
      // so the division below never has a zero divisor, and a closed outline gives an even number
      // of crossings.
      if ((yi > centre) == (yj > centre)) continue;
      crossings.push_back(corners[i].h + (corners[j].h - corners[i].h) * (centre - yi) / (yj - yi));
    }
    std::sort(crossings.begin(), crossings.end());
    // Sorted crossings pair up as enter and leave, so a part that the outline goes round twice is
    // left out as a hole.
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // Centres x + 0.5 with crossings[k] <= x + 0.5 < crossings[k + 1].
      const int left = static_cast<int>(std::ceil(crossings[k] - 0.5));
      const int right = static_cast<int>(std::ceil(crossings[k + 1] - 0.5));
      if (left < right) result += QRect(left, y, right - left, 1);
    }
  }
  return RegionConversion::FromQt(result);
}

bool Region::Contains(Point point) const {
  return std::any_of(rects_.begin(), rects_.end(), [&](const Rect& r) {
    return point.h >= r.left && point.h < r.right && point.v >= r.top && point.v < r.bottom;
  });
}

// A positive distance shrinks and a negative one grows: columns 0 to 9 become 2 to 7 with a `dh`
// of 2, and -2 to 11 with -2. Every step is needed, since moving a one-pixel column by 3 alone
// would leave gaps between the copies, and shrinking in one jump would miss narrow holes.
Region Region::Inset(int dh, int dv) const {
  // Growing is the union of the region moved by every step up to the distance, shrinking their intersection; each
  // direction on its own.
  const auto spread = [](const QRegion& from, int distance, bool across) {
    QRegion result = from;
    for (int step = 1; step <= std::abs(distance); ++step) {
      const QPoint by = across ? QPoint(step, 0) : QPoint(0, step);
      if (distance < 0) {
        result += from.translated(by) + from.translated(-by);
      } else {
        result &= from.translated(by) & from.translated(-by);
      }
    }
    return result;
  };
  const QRegion across = spread(RegionConversion::ToQt(*this), dh, true);
  return RegionConversion::FromQt(spread(across, dv, false));
}

// The resource is a 16-bit count followed by eight bytes for each pattern, and `index` counts from
// 1: index 3 skips 16 bytes. A count that promises more than the data holds is caught by the last
// Overran.
std::optional<Pattern> GetIndPattern(std::int16_t id, std::int16_t index) {
  const Result<Bytes> list = GetResource('PAT#', id);
  if (!list || index < 1) return std::nullopt;
  ByteReader in(*list);
  const std::uint16_t count = in.U16();
  if (in.Overran() || index > count) return std::nullopt;
  Pattern pattern{};
  for (int skip = 0; skip < (index - 1) * 8; ++skip) in.U8();
  for (std::uint8_t& row : pattern) row = in.U8();
  return in.Overran() ? std::nullopt : std::optional(pattern);
}

// The window system has to be up first. Empty bounds give a null image, and so a null port.
std::unique_ptr<Port> Port::NewOffscreen(const Rect& bounds) {
  if (!StartWindowSystem()) return nullptr;
  auto port = std::make_unique<ImagePort>(bounds);
  if (port->Image().isNull()) return nullptr;
  return port;
}

Port* Port::Current() { return currentPort; }

// Only the address is looked up and `port` is not followed, so a pointer to a destroyed port may
// be passed. Null, or a port no longer in the set, leaves no current port.
void Port::SetCurrent(Port* port) { currentPort = LivingPorts().contains(port) ? port : nullptr; }

Port::Port() { LivingPorts().insert(this); }

Port::~Port() {
  LivingPorts().erase(this);
  if (currentPort == this) currentPort = nullptr;
}

// `origin_` is the local coordinate of the image's top left pixel: with bounds that start at h 10,
// local h 12 is column 2. The fill is needed because a new QImage holds undefined pixels.
ImagePort::ImagePort(const Rect& bounds)
    : image_(ToQt(bounds).size(), QImage::Format_RGB32), origin_(ToQt(bounds).topLeft()) {
  image_.fill(Qt::white);
}

ImagePort::ImagePort(QWidget& window) : window_(&window) {
  state.foreColor = FromQt(window.palette().color(QPalette::WindowText));
  state.backColor = FromQt(window.palette().color(QPalette::Window));
  FitWindow();
}

// The image is kept in device pixels: a window of 200 by 100 at scale 2 gets 400 by 200. The ratio
// is set before the old image is drawn, so that both are measured in the window's units. Newly
// gained area shows the background.
void ImagePort::FitWindow() {
  const qreal scale = window_->devicePixelRatio();
  QImage fitted(window_->size() * scale, QImage::Format_RGB32);
  fitted.setDevicePixelRatio(scale);
  fitted.fill(window_->palette().color(QPalette::Window));
  if (!fitted.isNull()) QPainter(&fitted).drawImage(0, 0, image_);
  image_ = fitted;
}

// `area` is in the window's coordinates, not the port's, and the port must have a window.
void ImagePort::Clear(const QRect& area) {
  QPainter(&image_).fillRect(area, window_->palette().window());
  window_->update(area);
}

void ImagePort::Paint(DrawMode mode, const std::function<void(QPainter&)>& draw) {
  QPainter painter(&image_);
  painter.translate(-origin_);
  // Set after the translation, so that the clip is read in the port's coordinates. Without a clip
  // of its own the port is clipped to its bounds.
  painter.setClipRegion(RegionConversion::ToQt(state.clip.value_or(Region(Bounds()))));
  // The difference from white inverts each channel, 0x20 to 0xDF, and a second pass brings the old
  // pixel back. The foreground colour plays no part in it.
  const QColor color = mode == DrawMode::kXor ? Qt::white : ToQt(state.foreColor);
  if (mode == DrawMode::kXor) painter.setCompositionMode(QPainter::CompositionMode_Difference);
  painter.setPen(color);
  painter.setBrush(color);
  draw(painter);
  if (window_) window_->update();
}

// A region touches each pixel once, which matters to a pen that inverts.
void ImagePort::FillWithPen(const QRegion& region) {
  Paint(state.penMode, [&](QPainter& painter) {
    // Any pattern but solid black becomes a tile of 8 by 8, the highest bit leftmost: a row of
    // 0xAA paints columns 0, 2, 4 and 6. Clear bits take the background colour when copying, and
    // leave the pixel alone in other modes. The tile starts at the port's (0, 0), not at the
    // shape, so patterns of neighbouring shapes meet without a seam.
    if (state.penPattern != kBlackPattern) {
      QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
      const QColor clear = state.penMode == DrawMode::kCopy ? ToQt(state.backColor) : QColor(Qt::transparent);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
          tile.setPixelColor(x, y, state.penPattern[y] & (0x80 >> x) ? painter.pen().color() : clear);
      }
      painter.setBrush(QBrush(tile));
      painter.setBrushOrigin(0, 0);
    }
    for (const QRect& rect : region) painter.fillRect(rect, painter.brush());
  });
}

Rect ImagePort::Bounds() const { return FromQt(QRect(origin_, image_.deviceIndependentSize().toSize())); }

// Pixels already drawn stay where they are; Bounds and later drawing use the new coordinates.
void ImagePort::SetOrigin(Point origin) { origin_ = ToQt(origin); }

// A window's face may lie inside it, moved by scrolling.
QPoint ImagePort::GlobalOffset() const {
  // An image without a window has no place on the screen, so its top left pixel counts as global
  // (0, 0).
  if (!window_) return -origin_;
  return window_->window()->geometry().topLeft() + window_->mapTo(window_->window(), QPoint()) - origin_;
}

Point ImagePort::LocalToGlobal(Point local) const { return FromQt(ToQt(local) + GlobalOffset()); }

Point ImagePort::GlobalToLocal(Point global) const { return FromQt(ToQt(global) - GlobalOffset()); }

// The pen hangs to the right of and below its point. A level or upright line is one rectangle over
// both ends; a slanted one is the union of the pen at each step along the longer axis, so (0,0) to
// (4,2) takes four steps and passes (2,1). A pen without width or height draws nothing, yet still
// moves.
void ImagePort::LineTo(Point to) {
  const QPoint start = ToQt(state.pen);
  const QPoint run = ToQt(to) - start;
  const QSize pen(state.penSize.h, state.penSize.v);
  QRegion line = QRegion(QRect(start, pen));
  if (run.x() == 0 || run.y() == 0) {
    line = QRect(start, pen).united(QRect(start + run, pen));
  } else {
    const int steps = std::max(std::abs(run.x()), std::abs(run.y()));
    for (int step = 1; step <= steps; ++step) line += QRect(start + run * (qreal(step) / steps), pen);
  }
  if (!pen.isEmpty()) FillWithPen(line);
  state.pen = to;
}

// The frame lies inside the rectangle: with a pen 2 wide, a width of 10 leaves 6 open in the
// middle. Where the pen's two sides meet nothing stays open, and the whole rectangle is painted.
void ImagePort::FrameRect(const Rect& rect) {
  const QRect outer = ToQt(rect);
  const auto [height, width] = state.penSize;
  FillWithPen(QRegion(outer) - outer.adjusted(width, height, -width, -height));
}

void ImagePort::PaintRect(const Rect& rect) { FillWithPen(ToQt(rect)); }

void ImagePort::EraseRect(const Rect& rect) {
  Paint(DrawMode::kCopy, [&](QPainter& painter) { painter.fillRect(ToQt(rect), ToQt(state.backColor)); });
}

void ImagePort::PaintRegion(const Region& region) { FillWithPen(RegionConversion::ToQt(region)); }

void ImagePort::FrameRegion(const Region& region) {
  const auto [height, width] = state.penSize;
  FillWithPen(RegionConversion::ToQt(region) - RegionConversion::ToQt(region.Inset(width, height)));
}

void ImagePort::EraseRegion(const Region& region) {
  Paint(DrawMode::kCopy, [&](QPainter& painter) {
    for (const QRect& rect : RegionConversion::ToQt(region)) painter.fillRect(rect, ToQt(state.backColor));
  });
}

// A window's port goes back to the window's background, past the clip; an offscreen one has none
// and is erased to its background colour. Clear wants the window's coordinates, hence the
// translation.
void ImagePort::ClearRegion(const Region& region) {
  if (!window_) return EraseRegion(region);
  const QRegion area = RegionConversion::ToQt(region).translated(-origin_);
  for (const QRect& rect : area) Clear(rect);
}

void ImagePort::InvertRoundRect(const Rect& rect, int ovalWidth, int ovalHeight) {
  Paint(DrawMode::kXor, [&](QPainter& painter) {
    // An outline would invert the pixels it shares with the fill a second time, and so undo them.
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(ToQt(rect), ovalWidth / 2.0, ovalHeight / 2.0);
  });
}

void ImagePort::DrawGroupBox(const Rect& rect, GroupBoxStyle style, bool active) {
  const QPalette palette = QApplication::palette();
  const QPalette::ColorRole role = style == GroupBoxStyle::kPrimary && active ? QPalette::Dark : QPalette::Mid;
  QColor color = palette.color(active ? QPalette::Active : QPalette::Disabled, role);
  if (!active) color.setAlphaF(0.5);
  Paint(DrawMode::kCopy, [&](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    // The half pixel puts the middle of the one-unit line on pixel centres; on the edges between
    // pixels, antialiasing would spread it over two.
    painter.drawRoundedRect(QRectF(ToQt(rect)).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  });
}

void ImagePort::DrawPicture(const Picture& picture, const Rect& into) {
  Paint(DrawMode::kCopy, [&](QPainter& painter) {
    // Rendered in device pixels: at scale 2, a rectangle of 50 by 40 asks for a picture of 100 by
    // 80.
    painter.drawImage(ToQt(into), RenderPicture(picture, ToQt(into).size() * image_.devicePixelRatio()));
  });
}

// `source` must be an ImagePort, as the cast is not checked. The part to copy is given to Qt in
// the image's own pixels, the target in port units: at scale 2, 20 by 10 at (10,5) is read as 40
// by 20 at (20,10).
void ImagePort::CopyFrom(const Port& source, const Rect& from, const Rect& into) {
  const auto& other = static_cast<const ImagePort&>(source);
  // A copy of the image, which parts from the original when both are this port's.
  const QImage pixels = other.image_;
  const QRectF area = ToQt(from).translated(-other.origin_);
  const qreal scale = pixels.devicePixelRatio();
  Paint(DrawMode::kCopy, [&](QPainter& painter) {
    painter.drawImage(QRectF(ToQt(into)), pixels, QRectF(area.topLeft() * scale, area.size() * scale));
  });
}

void ImagePort::DrawString(std::string_view text) {
  Paint(state.textMode, [&](QPainter& painter) {
    painter.setFont(ToQt(state.font));
    painter.drawText(ToQt(state.pen), ToQt(text));
  });
  // Moves the pen by the width measured with the same font, so that the next string joins on.
  state.pen.h = Coordinate(state.pen.h + StringWidth(text));
}

int ImagePort::StringWidth(std::string_view text) const {
  return QFontMetrics(ToQt(state.font), &image_).horizontalAdvance(ToQt(text));
}

FontInfo ImagePort::GetFontInfo() const {
  const QFontMetrics metrics(ToQt(state.font), &image_);
  return {Coordinate(metrics.ascent()), Coordinate(metrics.descent()), Coordinate(std::max(metrics.leading(), 0))};
}

// At scale 2 a point covers four pixels, and the top left one answers. Null outside the image.
std::optional<RGBColor> ImagePort::Pixel(Point at) const {
  const QPoint pixel = (ToQt(at) - origin_) * image_.devicePixelRatio();
  if (!image_.valid(pixel)) return std::nullopt;
  return FromQt(image_.pixelColor(pixel));
}

std::uint32_t* ImagePort::PixelRow(std::int16_t row) {
  const int y = row - origin_.y();
  if (window_ || image_.isNull() || y < 0 || y >= image_.height()) return nullptr;
  return reinterpret_cast<std::uint32_t*>(image_.scanLine(y));  // Format_RGB32: 0xffRRGGBB words.
}

}  // namespace platform
