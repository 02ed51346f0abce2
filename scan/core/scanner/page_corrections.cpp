// The corrections that work on the whole buffered page: dust removal (held by PageDust), binarisation and background
// removal.

#include "scan/core/api/units.h"
#include "scan/core/scanner/scanner.h"
#include "scan/imageproc/api/correction_libraries.h"

// PrepareDustRemove, DoDustRemove and FinishDustRemove share this gate, so a page that it turns
// down passes through them as a success without the library being called. One-bit pages are turned
// down here.
bool CScanner::IsDustRemovePermitted() const {
  return exScanPara_->IsDustRemove() && !exScanPara_->IsColorSmooth() && imageInfo_.BitsPerPixel != 1 &&
         dust_.Available();
}

// Needs a one-bit result, which IsDustRemovePermitted rules out, so the two corrections exclude
// each other.
bool CScanner::IsDDEBinPermitted() const {
  return exScanPara_->GetKemriType() != 0 && imageInfo_.BitsPerPixel == 1 && ddeManager_;
}

// Dust comes first, so background removal works on cleaned pixels. An abort is looked for between
// the two steps, since each works on the whole page. With `binarize` set, background removal is
// left out.
ScErrCode CScanner::CorrectPage(bool binarize) {
  if (const ScErrCode code = DoDustRemove()) return code;
  if (GetAbort()) return kScCancelled;
  if (binarize) return DoDDEBinarization();
  return IsTextEnhance() ? DoBackgroundRemove() : kScOk;
}

bool CScanner::SetDustRemoveParamDirectly(DustRemoveLevel level, FilmType film, PM_DustRemoveParam* out) {
  *out = PageDust::DefaultParam(level, film);
  return true;
}

// The scanner's own values for the level and film take precedence; the defaults step in when it
// has none.
ScErrCode CScanner::InitDustLibrary(PixelSize size, std::uint16_t bitsPerPixel, FilmType film) {
  const DustRemoveLevel level = exScanPara_->GetDustRemoveLevel();
  PM_DustRemoveParam param;
  if (!GetDustRemoveParam(level, film, &param)) param = PageDust::DefaultParam(level, film);
  return dust_.Begin({size.width, size.height, bitsPerPixel, film, exScanPara_->GetEffectiveResolutionX()}, param);
}

ScErrCode CScanner::PrepareDustRemove() {
  if (!IsDustRemovePermitted()) return kScOk;
  // Relies on the order of OptionType: the values up to kFeederDuplex are the paper sources.
  const bool paper = exScanPara_->GetOptionType() <= OptionType::kFeederDuplex;
  return InitDustLibrary(StoredSize(), imageInfo_.BitsPerPixel,
                         paper ? FilmType::kReflective : exScanPara_->GetFilmType());
}

// A feeder page that is measured by scanning it has no size yet. Asking the library about the largest possible one
// finds out before the paper moves whether it can cope.
ScErrCode CScanner::PrepareDustRemoveInOEOT() {
  // IsDustRemovePermitted is also true before the library is bound, so being bound is checked here
  // separately.
  if (!exScanPara_ || !dust_.Loaded()) return kScInternal;
  const CExScanPara& para = *exScanPara_;
  PhysicalFrame frame;
  if (!IsDustRemovePermitted() || !IsFeeder(para.GetOptionType()) ||
      GetPossibleMaxPaperSize(para.GetOptionType(), &frame) != kScOk)
    return kScOk;
  if (para.GetPixelType() != TWPT_GRAY && para.GetPixelType() != TWPT_RGB) return kScOk;

  // Scale is in percent, and adding 0.5 rounds to the nearest pixel: 8.5 inches at 300 dpi and 50
  // % give 8.5 * 150 + 0.5 = 1275.5, cut to 1275.
  const auto pixels = [](double inches, double resolution, double scale) {
    return TruncateToUint32(inches * (resolution * scale / 100.0) + 0.5);
  };
  // Three samples for colour, one for grey, of 8 or 16 bits: deep colour is announced as 48.
  const int bits = (para.GetPixelType() == TWPT_RGB ? 3 : 1) * (para.GetBitDepth() > BitDepthType::k8 ? 16 : 8);
  return InitDustLibrary({pixels(frame.width, para.GetResolutionX(), para.GetScaleX()),
                          pixels(frame.height, para.GetResolutionY(), para.GetScaleY())},
                         static_cast<std::uint16_t>(bits), FilmType::kReflective);
}

ScErrCode CScanner::DoDustRemove() {
  return IsDustRemovePermitted() ? dust_.Remove(pageBuffer_, GetModelCode()) : kScOk;
}

ScErrCode CScanner::FinishDustRemove() { return IsDustRemovePermitted() ? dust_.End() : kScOk; }

// Turns the buffered page, read as eight bits a pixel, into one-bit rows. It needs the page in
// memory and makes no copy of one that is not.
ScErrCode CScanner::DoDDEBinarization() {
  const PageGeometry page = GetRotatedImageInfo();
  const Memory output = CreateMemory(page.Size());
  if (!pageBuffer_.Memory() || !output) return kScNoMemory;

  const std::uint32_t width = StoredSize().width;
  const DDEBinParm parm{pmdd_->IPMGetDDEParaID(), exScanPara_->GetEffectiveResolutionX()};
  const DDEBinInDataInfo sizes{.inWidth = width,
                               .inHeight = page.rows,
                               .inRowBytes = GetBytesPerRow(width, 8),
                               .outWidth = width,
                               .outHeight = page.rows,
                               .outRowBytes = page.rowBytes};
  switch (ddeManager_->DDEBinarization(pageBuffer_.Memory(), output.get(), &parm, &sizes)) {
    // The result was built in a block of its own and now goes over the start of the page buffer.
    case dde::kDone: return pageBuffer_.Write(0, output.get(), page.Size()) ? kScOk : kScInternal;
    case dde::kNoMemory: return kScNoMemory;
    default: return kScInternal;
  }
}

ScErrCode CScanner::DoBackgroundRemove() {
  return pageBuffer_.Memory() ? DoBackgroundRemove(&imageInfo_, pageBuffer_.Memory(), nullptr) : kScNoMemory;
}
