// A picture that follows the pointer while something is dragged inside a window: a small window of its own above all
// others, half transparent where the desktop can show that, that takes neither clicks nor keys.
#pragma once

#include <memory>

#include "platform/ui/api/port.h"

namespace platform {

class DragPicture {
 public:
  // A copy of the offscreen port's pixels, hidden at first. Null without a window system.
  static std::unique_ptr<DragPicture> Create(const Port& picture);
  virtual ~DragPicture() = default;

  // The picture's top left corner, on the screen.
  virtual void MoveTo(Point topLeft) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  // On the screen.
  virtual Rect Bounds() const = 0;
};

}  // namespace platform
