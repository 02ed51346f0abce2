#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/core/api/bundle.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/dialog.h"
#include "platform/ui/api/port.h"
#include "platform/ui/testing/scripted_user.h"
#include "tests/support/api/folders.h"

namespace platform {

// Makes the resources of samples.res current.
class Samples : public testing::Test {
 protected:
  static constexpr std::int16_t kSettings = 128, kMoreItems = 129, kBevelItems = 131, kAlert = 200;
  enum SettingsItem : std::int16_t {
    kLabel = 3,
    kCopies,
    kFeeder,
    kBothSides,
    kStack,
    kMode,
    kArea,
    kProgress,
    kSlider,
    kPassword,
    kClock,
    kFlag,
    kTabs,
    kList,
    kScrollBar,
  };
  static constexpr std::int16_t kBevel = kFlag + 1;  // Of kBevelItems, appended alone.
  static constexpr RGBColor kRed{0xFFFF, 0, 0}, kBlue{0, 0, 0xFFFF};

  Samples() { UseResFile(OpenBundle(test::TestBundle("SampleDialogs.bundle"))->OpenResourceMap()); }

  // The items that the dialog reports, up to and with the first of its two buttons.
  static std::vector<int> RunToTheEnd(Dialog& dialog) {
    std::vector<int> hits;
    do hits.push_back(dialog.RunModal());
    while (hits.back() > kCancelItem);
    return hits;
  }
};

// A port's picture, one character for each pixel: '#' black, '.' white, '?' any other; a space ends each row.
inline std::string Sketch(const Port& port) {
  const Rect bounds = port.Bounds();
  std::string sketch;
  for (std::int16_t v = bounds.top; v < bounds.bottom; ++v, sketch += ' ') {
    for (std::int16_t h = bounds.left; h < bounds.right; ++h) {
      sketch += port.Pixel({v, h}) == kBlack ? '#' : port.Pixel({v, h}) == kWhite ? '.' : '?';
    }
  }
  return sketch;
}

}  // namespace platform
