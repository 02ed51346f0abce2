#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/core/api/clock.h"
#include "scan/driver/testing/api/loaded_driver.h"
#include "sim/scanner/api/plugged_scanner.h"

namespace test {

// The office scanner as a model of the given command type, with a page of noise on its glass.
struct Bench {
  static constexpr std::int32_t kDpi = 300;

  explicit Bench(int commandType = 1, sim::ScannerConfig config = {}, const std::string& overrides = "")
      : scanner(ForCommandType(std::move(config), commandType)),
        driver("wCommandType = " + std::to_string(commandType) + "\n" + overrides) {
    // At the real pace, as in a process of its own, whatever an earlier case of the process set.
    platform::SetClockSpeed(1);
    scanner.PlaceOnGlass(page);
  }

  static sim::ScannerConfig ForCommandType(sim::ScannerConfig config, int commandType) {
    config.level = commandType == 0 ? sim::Level::kEsc : commandType == 2 ? sim::Level::kD1 : sim::Level::kFs;
    return config;
  }

  // Several blocks in every command set.
  static PMScanParameter WholePage() { return ScanOf(0, 0, 1001, 700, kDpi); }

  void ExpectWholePageScans() {
    const ScannedPage scanned = driver.Scan(WholePage());
    EXPECT_EQ(scanned.error, kPMNoError);
    EXPECT_EQ(scanned.image, page.Image());
  }

  std::uint32_t Status(OptionType option) {
    std::uint32_t status = 0xBAD;
    EXPECT_TRUE(driver->IPMGetScannerStatus(option, &status)) << std::hex << driver.Error();
    return status;
  }

  long Count(std::string_view command) const { return std::ranges::count(scanner.Recorded().commands, command); }

  sim::Page page = sim::NoisePage(1001, 700, kDpi);
  sim::PluggedScanner scanner;
  LoadedDriver driver;
};

}  // namespace test

#define EXPECT_NO_COMPLAINTS(bench) EXPECT_THAT((bench).scanner.Recorded().complaints, testing::IsEmpty())
