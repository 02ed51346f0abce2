// The program's style as the platform changes it. It is built on a fresh copy of the style in use, so that the look
// stays and the old style can go when the application replaces it.
#pragma once

#include <QProxyStyle>
#include <cstdint>
#include <optional>

namespace platform {

class PlatformStyle final : public QProxyStyle {
 public:
  explicit PlatformStyle(const QString& base) : QProxyStyle(base) {}

  // The wait before a help tag shows; the base style's while none is set.
  std::optional<std::int32_t> tagDelay;

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override;
  // A push button that the keyboard gave the focus shows a ring inside its frame. A cell of a list or a table, and an
  // item of a menu or of a pop-up's list, draws its text without direction controls.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  // The text of a label, a button, a header or a pop-up, without direction controls.
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole role = QPalette::NoRole) const override;
};

// The application's, made its style first where it is not yet. Null without a QApplication.
PlatformStyle* ThePlatformStyle();

}  // namespace platform
