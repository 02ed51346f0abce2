// The downloader's offer window in Qt.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plugins/care/downloader/banner_window.h"

class QWidget;

namespace downloader {

// Texts come from `localize`, key to text; a key without one shows as itself.
std::unique_ptr<RlxWindowController> MakeBannerWindow(std::function<std::string(std::string_view)> localize);

// The window's top widget, for tests; null before LoadNib.
QWidget* BannerWindowWidget(RlxWindowController& window);

}  // namespace downloader
