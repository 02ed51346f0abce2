/*
 * Runs the driver plug-in as a host would, so that tests see the calls and error words a host
 * sees. The constructor loads the bundle and asks it for the driver object, and Open puts Init
 * before the opening of the scanner. Scan then arms a page, collects it band by band, and returns
 * the rows it got together with the error.
 */
#include "scan/driver/testing/api/loaded_driver.h"

#include <algorithm>
#include <stdexcept>

namespace test {

PMScanParameter ScanOf(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, std::int32_t dpi) {
  return {.lOffsetX = left,
          .lOffsetY = top,
          .lWidth = width,
          .lHeight = height,
          .lResolutionX = dpi,
          .lResolutionY = dpi,
          .lScaleX = 100,
          .lScaleY = 100,
          .dwBitDepth = kPMDepth8,
          .eFilmType = FilmType::kReflective,
          .dwThreshold = 128};
}

LoadedDriver::LoadedDriver(std::string_view overrides, std::string_view model)
    : source(model, overrides), bundle(source.PlugIn(kDevCommandBundleName)) {
  decltype(&PMQueryInterface) query = nullptr;
  if (bundle->Bind("PMQueryInterface", query)) driver_ = query();
  if (!driver_) throw std::runtime_error("DevCommand has no driver object");
}

LoadedDriver::~LoadedDriver() { bundle->Unload(); }

bool LoadedDriver::Init() {
  char address[256] = {};
  return driver_->IPMInit(source.Reg(), &interfaceType, address);
}

bool LoadedDriver::Open() { return Init() && driver_->IPMOpenScanner(&info); }

ScannedPage LoadedDriver::Scan(PMScanParameter request, PMProgressProc progress, std::uint32_t bandLines) {
  if (!driver_->IPMInitAcquire(&request, progress)) return {.error = Error()};
  // One bit needs monochrome as well: a colour request of kPMDepth1 gets a picture of 8 bits a
  // sample.
  const int depth = request.dwBitDepth == kPMDepth1 && request.dwMonochrome ? 1
                    : request.dwBitDepth <= kPMDepth8                       ? 8
                                                                            : 16;
  ScannedPage page{picture::Picture(request.lWidth, request.lHeight, request.dwMonochrome ? 1 : 3, depth)};
  while (page.lines < page.image.Height()) {
    // The last band is cut to the rows left, so that the driver is not offered room past the
    // picture: 90 rows in bands of 32 go as 32, 32 and 26.
    const std::uint32_t bytes = std::min(bandLines, page.image.Height() - page.lines) * page.image.RowBytes();
    PMImageInfo band;
    if (!driver_->IPMAcquireImage(page.image.Row(page.lines).data(), bytes, &band)) {
      page.error = Error();
      if (page.error == kPMNoError) throw std::runtime_error("IPMAcquireImage failed without an error word");
      break;
    }
    // A band of no lines would keep the loop going forever, and part of a line would shift the
    // rows after it.
    if (band.dwLines == 0 || band.dwBytes != band.dwLines * page.image.RowBytes()) {
      throw std::runtime_error("IPMAcquireImage succeeded without whole lines");
    }
    page.lines += band.dwLines;
  }
  return page;
}

}  // namespace test
