// The corrections that work on the whole buffered page: dust removal, binarisation and background removal.

#include "scan/core/api/units.h"
#include "scan/core/scanner/scanner.h"
#include "scan/imageproc/api/correction_libraries.h"

namespace {

bool IsNegative(FilmType film) { return film == FilmType::kColorNegative || film == FilmType::kMonoNegative; }

std::uint16_t DustFilmKind(FilmType film) {
  if (IsNegative(film)) return ddc::kNegativeFilm;
  return film == FilmType::kPositive ? ddc::kPositiveFilm : ddc::kReflective;
}

}  // namespace

bool CScanner::IsDustRemovePermitted() const {
  return exScanPara_->IsDustRemove() && !exScanPara_->IsColorSmooth() && imageInfo_.BitsPerPixel != 1 &&
         (!dustRemove_ || dustRemove_->IsFileExist());
}

bool CScanner::IsDDEBinPermitted() const {
  return exScanPara_->GetKemriType() != 0 && imageInfo_.BitsPerPixel == 1 && ddeManager_;
}

ScErrCode CScanner::CorrectPage(bool binarize) {
  if (const ScErrCode code = DoDustRemove()) return code;
  if (GetAbort()) return kScCancelled;
  if (binarize) return DoDDEBinarization();
  return IsTextEnhance() ? DoBackgroundRemove() : kScOk;
}

bool CScanner::SetDustRemoveParamDirectly(DustRemoveLevel level, FilmType film, PM_DustRemoveParam* out) {
  // Each level doubles the size of what counts as dust, which film magnifies four times.
  const std::uint32_t forLevel = level == DustRemoveLevel::kLow ? 1 : level == DustRemoveLevel::kHigh ? 4 : 2;
  const std::uint32_t factor = forLevel * (DustFilmKind(film) == ddc::kReflective ? 1 : 4);
  const std::uint32_t contrast = film == FilmType::kPositive ? 6 : 10, size = 125 * factor / 2;
  out->dwValues = {contrast, 100, size, 125, size, 25 * factor, 2, 8};
  return true;
}

ScErrCode CScanner::InitDustLibrary(PixelSize size, std::uint16_t bitsPerPixel, FilmType film) {
  const std::uint32_t resolution = exScanPara_->GetEffectiveResolutionX();
  dustImageInfo_ = {.filmKind = DustFilmKind(film),
                    .width = size.width,
                    .height = size.height,
                    .rowBytes = GetBytesPerRow(size.width, bitsPerPixel),
                    .resolution = resolution,
                    .bitsPerPixel = bitsPerPixel,
                    .right = size.width - 1,
                    .bottom = size.height - 1};

  PM_DustRemoveParam param;
  if (!GetDustRemoveParam(exScanPara_->GetDustRemoveLevel(), film, &param))
    SetDustRemoveParamDirectly(exScanPara_->GetDustRemoveLevel(), film, &param);
  const auto& p = param.dwValues;
  const auto narrow = [](std::uint32_t value) { return static_cast<std::uint16_t>(value); };
  const std::uint32_t margin = resolution > 3600 ? p[7] : resolution > 1800 ? p[6] : 0;
  dustParmInfo_ = {narrow(p[0]), narrow(p[1]), p[2], narrow(p[3]), p[4], p[5], narrow(margin)};
  return dustRemove_->CallLibInit(&dustImageInfo_, &dustParmInfo_);
}

ScErrCode CScanner::PrepareDustRemove() {
  if (!IsDustRemovePermitted()) return kScOk;
  const bool paper = exScanPara_->GetOptionType() <= OptionType::kFeederDuplex;
  return InitDustLibrary(StoredSize(), imageInfo_.BitsPerPixel,
                         paper ? FilmType::kReflective : exScanPara_->GetFilmType());
}

// A feeder page that is measured by scanning it has no size yet. Asking the library about the largest possible one
// finds out before the paper moves whether it can cope.
ScErrCode CScanner::PrepareDustRemoveInOEOT() {
  if (!exScanPara_ || !dustRemove_) return kScInternal;
  const CExScanPara& para = *exScanPara_;
  PhysicalFrame frame;
  if (!IsDustRemovePermitted() || !IsFeeder(para.GetOptionType()) ||
      GetPossibleMaxPaperSize(para.GetOptionType(), &frame) != kScOk)
    return kScOk;
  if (para.GetPixelType() != TWPT_GRAY && para.GetPixelType() != TWPT_RGB) return kScOk;

  const auto pixels = [](double inches, double resolution, double scale) {
    return TruncateToUint32(inches * (resolution * scale / 100.0) + 0.5);
  };
  const int bits = (para.GetPixelType() == TWPT_RGB ? 3 : 1) * (para.GetBitDepth() > BitDepthType::k8 ? 16 : 8);
  return InitDustLibrary({pixels(frame.width, para.GetResolutionX(), para.GetScaleX()),
                          pixels(frame.height, para.GetResolutionY(), para.GetScaleY())},
                         static_cast<std::uint16_t>(bits), FilmType::kReflective);
}

ScErrCode CScanner::DoDustRemove() {
  if (!IsDustRemovePermitted()) return kScOk;
  // The library needs the page in memory.
  CFileMapping copy;
  const bool inPlace = pageBuffer_.Memory() != nullptr;
  if (!inPlace)
    if (const ScErrCode code = PrepareRotatedImage(copy)) return code;
  dustImageInfo_.pixels = inPlace ? pageBuffer_.Memory() : copy.GetMemory();
  if (const ScErrCode code = dustRemove_->RemoveDust()) return code;
  return inPlace || pageBuffer_.Write(0, copy.GetMemory(), GetRotatedImageInfo().Size()) ? kScOk : kScWorkFileIo;
}

ScErrCode CScanner::FinishDustRemove() {
  if (!IsDustRemovePermitted()) return kScOk;
  const ScErrCode code = dustRemove_->CallLibEnd();
  dustImageInfo_ = {};
  return code;
}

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
    case dde::kDone: return pageBuffer_.Write(0, output.get(), page.Size()) ? kScOk : kScInternal;
    case dde::kNoMemory: return kScNoMemory;
    default: return kScInternal;
  }
}

ScErrCode CScanner::DoBackgroundRemove() {
  return pageBuffer_.Memory() ? DoBackgroundRemove(&imageInfo_, pageBuffer_.Memory(), nullptr) : kScNoMemory;
}
