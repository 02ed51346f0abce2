// Drives ScanCore through its exports, as the TWAIN layer does. Link scan_core_testing.
//
//   sim::PluggedScanner scanner;
//   test::EngineSession engine;
//   engine.Open();
//   test::ScanRequest request(300, 200, 24);
//   picture::Picture page = engine.Scan(request).picture;
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "companions/picture/api/picture.h"
#include "scan/core/api/scan_img.h"
#include "scan/shared/testing/api/data_source_copy.h"

namespace test {

// The top left corner of the flatbed, without a progress window.
class ScanRequest : public CScanPara {
 public:
  ScanRequest(std::int32_t width, std::int32_t height, int bitsPerPixel, std::uint32_t dpi = 300);

  // What the caller expects to get.
  TW_IMAGEINFO ImageInfo() const;

 private:
  int bitsPerPixel_;
};

struct ScanResult {
  ScErrCode error = kScOk;
  picture::Picture picture;  // empty after an error
  std::uint16_t pending = 0;
};

class EngineSession {
 public:
  // `overrides` amend the model's hardware description.
  explicit EngineSession(std::string_view overrides = "", std::string_view model = "Sim Office");
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  ~EngineSession();

  // May be changed until the engine is first used.
  DataSourceCopy& Source() { return source_; }
  IScanImg* operator->();
  // The engine's last error after an operation that has answered false.
  ScErrCode ErrorOf(bool succeeded) { return succeeded ? kScOk : Failure(); }

  ScErrCode Open();
  const HardwareInfo& Hardware() const { return hardware_; }

  // Each runs one image from fitting its frame to the end of its transfer. The buffers of a memory transfer take the
  // given sizes in turn, and are never larger, so that a sanitizer sees an overrun. A job's further pages are not
  // fitted.
  ScanResult Scan(ScanRequest& request, const std::vector<std::uint32_t>& bufferSizes = {kMaxTransferBytes});
  ScanResult ScanNative(ScanRequest& request);

  // The first step of those.
  ScErrCode SetUp(ScanRequest& request);

 private:
  ScErrCode Failure();
  ScanResult Finish(ScanResult result);

  DataSourceCopy source_;
  platform::BundlePtr bundle_;
  IScanImg* engine_ = nullptr;
  HardwareInfo hardware_;
  bool inJob_ = false;
};

}  // namespace test
