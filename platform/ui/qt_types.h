// Between the platform's types and Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/api/port.h"

namespace platform {

// Out of range values stop at the nearest limit: 40000 becomes 32767, where a bare cast would wrap
// it to -25536.
inline std::int16_t Coordinate(int value) { return static_cast<std::int16_t>(std::clamp(value, INT16_MIN, INT16_MAX)); }

inline QPoint ToQt(Point point) { return {point.h, point.v}; }
inline Point FromQt(QPoint point) { return {.v = Coordinate(point.y()), .h = Coordinate(point.x())}; }

inline QRect ToQt(const Rect& rect) {
  // An inverted rectangle becomes an empty one at its left and top, never one of negative size.
  return {rect.left, rect.top, std::max(0, rect.right - rect.left), std::max(0, rect.bottom - rect.top)};
}
inline Rect FromQt(const QRect& rect) {
  // Right and bottom lie one past the last pixel, so they are summed here: for x 10 and width 20,
  // QRect::right() would give 29, not 30.
  return {.top = Coordinate(rect.y()),
          .left = Coordinate(rect.x()),
          .bottom = Coordinate(rect.y() + rect.height()),
          .right = Coordinate(rect.x() + rect.width())};
}

inline QColor ToQt(const RGBColor& color) { return {color.red >> 8, color.green >> 8, color.blue >> 8}; }
inline RGBColor FromQt(const QColor& color) {
  // Sixteen bits a channel: 0x12 widens to 0x1212, which ToQt's shift takes back to 0x12. Alpha is
  // dropped.
  const QRgba64 wide = color.rgba64();
  return {wide.red(), wide.green(), wide.blue()};
}

inline QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), std::ssize(text)); }

// For the widgets that would take an ampersand for the mark of a shortcut.
inline QString Caption(std::string_view text) { return ToQt(text).replace('&', "&&"); }

QFont ToQt(const Font& font);

}  // namespace platform
