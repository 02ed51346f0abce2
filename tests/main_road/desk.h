// A simulated office scanner, plugged in, with the installed suite between it and the test.
#pragma once

#include <gmock/gmock.h>

#include "platform/core/api/clock.h"
#include "sim/scanner/api/plugged_scanner.h"

class Desk : public testing::Test {
 protected:
  static constexpr int kDpi = 300;

  Desk() { platform::SetClockSpeed(200); }

  // One inch wide and two long, which makes several bands. No two are alike.
  static std::vector<sim::Page> Pages(int count) {
    std::vector<sim::Page> pages;
    for (int seed = 1; seed <= count; ++seed) pages.push_back(sim::NoisePage(kDpi, 2 * kDpi, kDpi, seed));
    return pages;
  }

  static std::vector<picture::Picture> Images(const std::vector<sim::Page>& pages, std::initializer_list<int> indices) {
    std::vector<picture::Picture> images;
    for (const int index : indices) images.push_back(pages[index].Image());
    return images;
  }

  sim::PluggedScanner scanner;
};
