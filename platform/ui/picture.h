#pragma once

#include <QImage>

#include "platform/ui/api/port.h"

namespace platform {

// A drawing is rendered afresh at that size, so it stays sharp.
QImage RenderPicture(const Picture& picture, QSize size);

}  // namespace platform
