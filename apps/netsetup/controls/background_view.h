// A view that paints a colour, a picture over it, or both, behind the views that it holds.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

namespace netsetup {

class OVBackgroundView : public QWidget {
 public:
  explicit OVBackgroundView(QWidget* parent = nullptr);

  void SetColor(std::optional<QColor> color);
  void SetImage(QImage image);  // a null image for none
  const std::optional<QColor>& Color() const { return color_; }
  const QImage& Image() const { return image_; }
  bool IsOpaque() const { return color_ || !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> color_;
  QImage image_;
};

// The area of a movie page in which the movie plays. It takes no click or wheel, and never the focus, so that nothing
// reaches the movie; the page goes on being worked with the keyboard around it.
class OVMovieView : public QWidget {
 public:
  explicit OVMovieView(QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace netsetup
