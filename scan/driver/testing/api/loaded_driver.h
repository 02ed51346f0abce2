// The built DevCommand, loaded from a private copy of a data source and driven as the scan engine does it. Link
// driver_test_support, and name the data source's target under NEEDS.
#pragma once

#include <cstdint>
#include <string_view>

#include "companions/picture/api/picture.h"
#include "scan/driver/api/pmdd.h"
#include "scan/shared/testing/api/data_source_copy.h"

namespace test {

// A plain scan of that area at 100 %, in 8-bit colour unless changed.
PMScanParameter ScanOf(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, std::int32_t dpi);

struct ScannedPage {
  picture::Picture image;
  std::uint32_t lines = 0;  // that were delivered
  std::uint32_t error = kPMNoError;
};

class LoadedDriver {
 public:
  // `overrides` amend the model's hardware description.
  explicit LoadedDriver(std::string_view overrides = "", std::string_view model = "Sim Office");
  LoadedDriver(const LoadedDriver&) = delete;
  ~LoadedDriver();

  IPmdd* operator->() const { return driver_; }
  std::uint32_t Error() const { return driver_->IPMGetLastError(); }

  bool Init();
  // Initialises afresh, and opens the scanner.
  bool Open();

  // Arms a page and reads it in bands, until it is complete or a call fails.
  ScannedPage Scan(PMScanParameter request, PMProgressProc progress = nullptr, std::uint32_t bandLines = 37);

  DataSourceCopy source;
  platform::BundlePtr bundle;
  HardwareInfo info;
  std::uint32_t interfaceType = 0;

 private:
  IPmdd* driver_ = nullptr;
};

}  // namespace test
