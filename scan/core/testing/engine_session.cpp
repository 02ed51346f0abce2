/*
 * Runs the engine through its exported functions and turns the results into pictures that a test
 * can compare. A ScanRequest describes both the scan and the image expected from it. The session
 * loads the engine at first use, and each scan goes through SetUp, a transfer and Finish, which
 * also notes whether further pages are pending. Engine errors come back as codes, while a broken
 * promise of the interface throws.
 */
#include "scan/core/testing/api/engine_session.h"

#include <algorithm>
#include <stdexcept>

#include "scan/imageproc/api/native_picture.h"

namespace test {
namespace {

void Require(bool holds, const char* what) {
  if (!holds) throw std::logic_error(what);
}

// The lookup goes by name, so `Function` must match the real signature of the export.
template <typename Function>
Function Export(platform::Bundle& bundle, const char* name) {
  Function function = nullptr;
  Require(bundle.Bind(name, function), name);
  return function;
}

}  // namespace

ScanRequest::ScanRequest(std::int32_t width, std::int32_t height, int bitsPerPixel, std::uint32_t dpi)
    : bitsPerPixel_(bitsPerPixel) {
  CScanPara::CreateInstance();
  Require(CScanPara::Initialize(), "no memory for a request");
  Indicator = false;
  const double exact = dpi;
  // Half a pixel more, because inches are rounded down to pixels.
  *SizePara = {0, 0, (width + 0.5) / dpi, (height + 0.5) / dpi, dpi, dpi, 100, 100, exact, exact, 0, 0, width, height};

  using enum PixelDepthType;
  // Multiples of 16 count as deep, so 16 and 48 do, while 1, 8 and 24 do not.
  const bool color = bitsPerPixel >= 24, deep = bitsPerPixel % 16 == 0;
  ColorPara->PixelType = color ? TWPT_RGB : bitsPerPixel == 1 ? TWPT_BW : TWPT_GRAY;
  ColorPara->BitDepth = deep ? BitDepthType::k16 : bitsPerPixel == 1 ? BitDepthType::k1 : BitDepthType::k8;
  ColorPara->PixelDepth = color ? (deep ? kColor48 : kColor24) : deep ? kGray16 : bitsPerPixel == 1 ? kBilevel : kGray8;
  if (bitsPerPixel == 1) ColorPara->Threshold = 128;
}

// A deskewed image has the size that the skew settings name. The swap for a quarter turn comes
// after that choice, so it applies to both sizes.
TW_IMAGEINFO ScanRequest::ImageInfo() const {
  const ::SkewPara& skew = *IPPara->SkewPara;
  TW_IMAGEINFO info{.ImageWidth = skew.SKSkew ? skew.SKActualImgW : SizePara->ScanAreaXPixel,
                    .ImageLength = skew.SKSkew ? skew.SKActualImgH : SizePara->ScanAreaYPixel};
  const RotateType turn = IPPara->OrientationPara->RotateType;
  if (turn == RotateType::k90 || turn == RotateType::k270) std::swap(info.ImageWidth, info.ImageLength);
  FloatToFix32(SizePara->ResolutionX, &info.XResolution);
  FloatToFix32(SizePara->ResolutionY, &info.YResolution);
  info.SamplesPerPixel = bitsPerPixel_ >= 24 ? 3 : 1;
  std::fill_n(info.BitsPerSample, info.SamplesPerPixel, bitsPerPixel_ / info.SamplesPerPixel);
  info.BitsPerPixel = static_cast<std::int16_t>(bitsPerPixel_);
  info.PixelType = static_cast<std::int16_t>(ColorPara->PixelType);
  return info;
}

EngineSession::EngineSession(std::string_view overrides, std::string_view model) : source_(model, overrides) {}

// A session that never used its engine has nothing to close. Otherwise the scanner is closed
// before the engine, while bundle_ is still held.
EngineSession::~EngineSession() {
  if (!engine_) return;
  engine_->ISICloseScanner(false);
  Export<SICloseProc>(*bundle_, "SIClose")();
}

// engine_ is set last, so when loading or SIInit throws it stays null and the destructor calls
// nothing.
IScanImg* EngineSession::operator->() {
  if (engine_) return engine_;
  bundle_ = source_.PlugIn(kScanCoreBundleName);
  Require(Export<SIInitProc>(*bundle_, "SIInit")(), "SIInit failed");
  return engine_ = Export<SIQueryInterfaceProc>(*bundle_, "SIQueryInterface")();
}

// A call that answered false must have left an error, or the test fails here.
ScErrCode EngineSession::Failure() {
  const ScErrCode code = engine_->ISIGetLastError();
  Require(code != kScOk, "a failure without a reason");
  return code;
}

// The first call goes through operator->, which loads the engine; after it engine_ can be used
// directly.
ScErrCode EngineSession::Open() {
  return ErrorOf((*this)->ISIInitialize(source_.Reg(), nullptr) && engine_->ISIOpenScanner(&hardware_));
}

// While a job has pages pending, the fitting is skipped and only the setup runs.
ScErrCode EngineSession::SetUp(ScanRequest& request) {
  const PhysicalFrame wanted{.width = request.SizePara->ScanAreaX, .height = request.SizePara->ScanAreaY};
  PhysicalFrame fitted;
  TW_IMAGEINFO info = request.ImageInfo();
  return ErrorOf((inJob_ || engine_->ISIGetScanningPhysicalFrame(&wanted, &fitted, request.OptionType, false, true,
                                                                 ScanAlignment::kNone, &request, nullptr)) &&
                 engine_->ISISetupTransfer(&request, &info));
}

// Ends the transfer after failures too, since the engine must be told either way. The first error
// wins, and an error in ending shows only after a good scan.
ScanResult EngineSession::Finish(ScanResult result) {
  const ScErrCode ending = ErrorOf(engine_->ISIEndXferHandling(&result.pending, true, result.error == kScOk));
  inJob_ = result.pending != 0;
  if (result.error == kScOk) result.error = ending;
  return result;
}

// Sizes of 1000 and 5000 give the calls 1000, 5000, 1000 and so on. The list must not be empty,
// because the call number is taken modulo its length.
ScanResult EngineSession::Scan(ScanRequest& request, const std::vector<std::uint32_t>& bufferSizes) {
  if (const ScErrCode code = SetUp(request)) return Finish({code});
  const TW_IMAGEINFO info = request.ImageInfo();
  std::vector<std::uint8_t> rows;
  std::uint32_t rowCount = 0;
  bool done = false;
  for (std::size_t call = 0; !done; ++call) {
    std::vector<std::uint8_t> buffer(bufferSizes[call % bufferSizes.size()]);
    TW_IMAGEMEMXFER xfer{.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(buffer.size()), buffer.data()}};
    if (!engine_->ISIDoMemoryTransfer(&xfer, done)) return Finish({Failure()});
    // Each strip must start where the last ended, hold at least one row and span the full width. A
    // strip without rows would otherwise keep the loop running.
    Require(xfer.YOffset == rowCount && xfer.Rows > 0 && xfer.BytesWritten == xfer.Rows * xfer.BytesPerRow &&
                xfer.Columns == static_cast<TW_UINT32>(info.ImageWidth),
            "a strip that does not follow the last");
    rows.insert(rows.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
    rowCount += xfer.Rows;
  }
  picture::Picture page(info.ImageWidth, info.ImageLength, info.SamplesPerPixel, info.BitsPerSample[0]);
  Require(rows.size() == page.Bytes().size(), "an image of the wrong size");
  std::ranges::copy(rows, page.Bytes().begin());
  return Finish({.picture = std::move(page)});
}

ScanResult EngineSession::ScanNative(ScanRequest& request) {
  if (const ScErrCode code = SetUp(request)) return Finish({code});
  Handle handle = nullptr;
  if (!engine_->ISIDoNativeTransfer(&handle)) {
    // A failed transfer must leave the handle null, or the picture would have no owner.
    Require(!handle, "a picture from a failed transfer");
    return Finish({Failure()});
  }
  const platform::OwnedHandle owner(handle);
  // value() throws when the picture cannot be read, which fails the test.
  const NativePicture native = ReadNativePicture(owner.Bytes()).value();
  picture::Picture page(native.width, native.height, native.samplesPerPixel, native.bitsPerSample);
  std::ranges::copy(native.rows, page.Bytes().begin());
  return Finish({.picture = std::move(page)});
}

}  // namespace test
