#pragma once

#include <gtest/gtest.h>

#include "platform/core/api/bundle.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/dialog.h"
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

}  // namespace platform
