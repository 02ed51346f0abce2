#pragma once

#include <QImage>
#include <functional>

#include "platform/ui/api/port.h"

class QPainter;
class QWidget;

namespace platform {

class ImagePort final : public Port {
 public:
  // An offscreen world; its image is null when it is empty or memory is short.
  explicit ImagePort(const Rect& bounds);
  // The port of a window, which paints Image() and is told when that changes.
  explicit ImagePort(QWidget& window);

  const QImage& Image() const { return image_; }
  // Follows the window's size, keeping what is drawn.
  void FitWindow();
  // Back to the window's background, whatever the clip and the origin are.
  void Clear(const QRect& area);

  Rect Bounds() const override;
  void SetOrigin(Point origin) override;
  Point LocalToGlobal(Point local) const override;
  Point GlobalToLocal(Point global) const override;
  void LineTo(Point to) override;
  void FrameRect(const Rect& rect) override;
  void PaintRect(const Rect& rect) override;
  void EraseRect(const Rect& rect) override;
  void PaintRegion(const Region& region) override;
  void FrameRegion(const Region& region) override;
  void EraseRegion(const Region& region) override;
  void ClearRegion(const Region& region) override;
  void InvertRoundRect(const Rect& rect, int ovalWidth, int ovalHeight) override;
  void DrawGroupBox(const Rect& rect, GroupBoxStyle style, bool active) override;
  void DrawPicture(const Picture& picture, const Rect& into) override;
  void CopyFrom(const Port& source, const Rect& from, const Rect& into) override;
  void DrawString(std::string_view text) override;
  int StringWidth(std::string_view text) const override;
  FontInfo GetFontInfo() const override;
  std::optional<RGBColor> Pixel(Point at) const override;
  std::uint32_t* PixelRow(std::int16_t row) override;

 private:
  // Calls `draw` with a painter in the port's coordinates, clipped, whose pen and brush give the foreground in `mode`.
  void Paint(DrawMode mode, const std::function<void(QPainter&)>& draw);
  void FillWithPen(const QRegion& region);
  QPoint GlobalOffset() const;

  QWidget* window_ = nullptr;
  QImage image_;
  QPoint origin_;
};

}  // namespace platform
