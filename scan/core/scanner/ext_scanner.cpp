#include "scan/core/scanner/ext_scanner.h"

#include <algorithm>
#include <new>

#include "scan/core/api/units.h"
#include "scan/core/dialogs/progress.h"
#include "scan/imageproc/api/filter_library.h"
#include "scan/imageproc/api/pix_map.h"
#include "scan/imageproc/api/work_area.h"
#include "scan/shared/api/bundle_location.h"

namespace {

constexpr std::int32_t kAnalyzeWholePreview = 2;

// Memory that the auto-exposure library works in, from its analysis to the last table.
struct ExposureWorkAreas {
  void LendTo(Glimra3_PARA& para) {
    para.analysisArea = analysis.data();
    para.tableArea = table.data();
  }

  alignas(double) std::array<std::uint8_t, glimra::kAnalysisAreaBytes> analysis{};
  alignas(double) std::array<std::uint8_t, glimra::kTableAreaBytes> table{};
};

FilmType FilmOfExposureCode(std::uint16_t code) {
  switch (code) {
    case glimra::kColorNegative: return FilmType::kColorNegative;
    case glimra::kPositiveFilm: return FilmType::kPositive;
    case glimra::kMonoNegative: return FilmType::kMonoNegative;
    default: return FilmType::kReflective;
  }
}

const PixMap* PixMapOf(void* handle) { return handle ? *static_cast<PixMapHandle>(handle) : nullptr; }

bool HoldsRgbRows(const PixMap& preview) {
  return preview.baseAddr && preview.Width() > 0 && preview.Height() > 0 && preview.RowBytes() >= 3 * preview.Width();
}

// The corners come from the host, and are kept inside the picture.
void SetSampleArea(Glimra3_BmpInfo& image, Glimra3_BmpInfo::Corner first, Glimra3_BmpInfo::Corner opposite) {
  const auto inside = [&](Glimra3_BmpInfo::Corner corner) {
    return Glimra3_BmpInfo::Corner{std::clamp(corner.x, 0, image.width - 1), std::clamp(corner.y, 0, image.height - 1)};
  };
  image.first = image.firstAgain = inside(first);
  image.opposite = image.oppositeAgain = inside(opposite);
}

}  // namespace

CExtScanner::~CExtScanner() {
  // The chain may be using the colour-reduction object.
  imgProcessMgr_.reset();
  DeleteColReduction();
}

bool CExtScanner::LoadPmddLib() {
  driverBundle_ = SiblingBundle(kDevCommandBundleName);
  decltype(&PMQueryInterface) query = nullptr;
  if (!driverBundle_ || !driverBundle_->Bind("PMQueryInterface", query)) return false;
  pmdd_ = query();
  return pmdd_ != nullptr;
}

bool CExtScanner::LoadGlimra3Lib() {
  if (glimra_) return true;
  glimra_ = std::make_unique<CWxGlimra3>();
  return glimra_->Glimra3_Init(g_MyRefNum);
}

bool CExtScanner::LoadWXVARTOLib() {
  if (varto_) return true;
  varto_ = std::make_unique<CWxExtVarto>();
  return varto_->VARTO_Init(g_MyRefNum);
}

bool CExtScanner::CheckFilesExist() {
  const bool present = LoadWXVARTOLib() && LoadGlimra3Lib() && CWxImFl().Init(g_MyRefNum) && LoadPmddLib() &&
                       LoadWXVarto2Lib(true) == kScOk;
  FreeWXVARTOLib();
  FreeGlimra3Lib();
  FreePmddLib();
  FreeWXVarto2Lib();
  return present;
}

CScanner::Memory CExtScanner::CreateMemory(std::size_t size) { return Memory(new (std::nothrow) std::uint8_t[size]); }

std::uint32_t CExtScanner::GetBytesPerRow(std::uint32_t width, std::uint32_t bitsPerPixel,
                                          ImageAlignment alignment) const {
  return static_cast<std::uint32_t>(imaging::RowBytes(width, bitsPerPixel, alignment));
}

bool CExtScanner::KillProgress() {
  if (g_pProgress) g_pProgress->KillProgressDlg();
  return g_pProgress != nullptr;
}

void CExtScanner::DeleteTempFolder() {
  FSSpec folder{};
  if (CWXPrefs(GetModelCode()).GetWorkAreaFSSpec(&folder) == platform::kNoErr) ::DeleteTempFolder(&folder, false);
}

bool CExtScanner::SetExposureLevel(std::uint16_t level) {
  exposureLevel_ = level;
  return true;
}

Glimra3_PARA CExtScanner::ExposureRequest(const AutoExposurePara& request) const {
  return {.filmCode = request.filmCode,
          .restorationCode = request.restorationCode,
          .cmmCode = request.cmmCode,
          .commandTypeFlag = IsThreadedCommandSet(),
          .screenGamma10 = TruncateToInt32(request.screenGamma * 10)};
}

ColorStruct CExtScanner::RedCorrection(FilmType film) const {
  ColorStruct matrix = kIdentityMatrix;
  GetRedCorrectionMatrix(film, matrix.data());
  return matrix;
}

ScErrCode CExtScanner::DoMakeGlimra3LUT(const AutoExposurePara* request, std::uint8_t* table, std::int16_t blcLevel) {
  if (!LoadGlimra3Lib() || !request || !table) return kScInternal;
  const PixMap* preview = PixMapOf(request->preview);
  if (!preview) return kScNoMemory;
  if (!HoldsRgbRows(*preview)) return kScInternal;
  Glimra3_BmpInfo image{.pixels = preview->baseAddr,
                        .width = preview->Width(),
                        .height = preview->Height(),
                        .rowBytes = preview->RowBytes(),
                        .areaMode = glimra::kSampleArea};
  SetSampleArea(image, {request->x0, request->y0}, {request->x1, request->y1});

  // A monochrome negative is analysed as a positive, and reversed only in the final table.
  Glimra3_PARA para = ExposureRequest(*request);
  if (para.filmCode == glimra::kMonoNegative) para.filmCode = glimra::kPositiveFilm;
  para.exposureLevel = exposureLevel_;
  para.blcLevel = blcLevel;
  ExposureWorkAreas areas;
  areas.LendTo(para);
  const ColorStruct matrix = RedCorrection(FilmOfExposureCode(request->filmCode));
  if (!glimra_->Glimra3(&image, &para, matrix.data())) return kScInternal;

  if (para.tableFromAnalysis == 1) {
    para.analysisArea = areas.analysis.data();
    if (!glimra_->MakeGlimra3LUTEx(&para, matrix.data(), table)) return kScNoMemory;
    if (!glimra_->MakeGlimra3LUT(&para, table)) return kScInternal;
  }
  para.filmCode = request->filmCode;
  const bool made = glimra_->MakeGlimra3LUTEx(&para, matrix.data(), table) || glimra_->MakeGlimra3LUT(&para, table);
  return made ? kScOk : kScInternal;
}

ScErrCode CExtScanner::DoColorMatrixConv(const AutoExposurePara* request, double* in, double* out) {
  if (!LoadGlimra3Lib()) return kScLibraryMissing;
  if (!request) return kScInternal;
  Glimra3_PARA para = ExposureRequest(*request);
  return glimra_->ColorMatrixConv(&para, in, out) ? kScOk : kScInternal;
}

ScErrCode CExtScanner::DoGetLastAutoExposureResult(Glimra3_PARA* result) {
  if (!result) return kScInternal;
  if (!LoadGlimra3Lib()) return kScLibraryMissing;
  return glimra_->GetLastAutoExposureResult(result) ? kScOk : kScInternal;
}

ScErrCode CExtScanner::DoBackgroundRemove(const TW_IMAGEINFO* info, std::uint8_t* image, const GammaStruct*) {
  if (info->BitsPerPixel != 8 && info->BitsPerPixel != 24) return kScInternal;
  if (!LoadGlimra3Lib()) return kScLibraryMissing;
  const auto [width, lines] = StoredSize();
  const std::size_t channels = info->BitsPerPixel / 8, pixels = std::size_t{width} * lines;

  // The library reads colour only.
  CFileMapping colorCopy;
  if (channels == 1) {
    std::uint8_t* const rgb = colorCopy.AllocMemory(3 * pixels, true);
    if (!rgb) return kScNoMemory;
    for (std::size_t i = 0; i < pixels; ++i) std::fill_n(rgb + 3 * i, 3, image[i]);
  }
  Glimra3_BmpInfo sample{.pixels = channels == 1 ? colorCopy.GetMemory() : image,
                         .width = static_cast<std::int32_t>(width),
                         .height = static_cast<std::int32_t>(lines),
                         .rowBytes = static_cast<std::int32_t>(GetBytesPerRow(width, 24))};
  SetSampleArea(sample, {0, 0}, {sample.width, sample.height});

  const CExScanPara& scan = *exScanPara_;
  Glimra3_PARA para = ExposureRequest({.filmCode = glimra::kReflective,
                                       .cmmCode = glimra::kCmmOff,
                                       .restorationCode = glimra::kRemoveBackground,
                                       .screenGamma = scan.GetScreenGamma()});
  para.brightness = scan.GetBrightness();
  para.contrast = scan.GetContrast();
  para.exposureLevel = scan.GetExposureLevel();
  para.blcLevel = static_cast<std::int32_t>(scan.GetBLCLevel());
  ExposureWorkAreas areas;
  areas.LendTo(para);
  const ColorStruct matrix = RedCorrection(FilmType::kReflective);
  GammaStruct table;
  if (!glimra_->Glimra3(&sample, &para, matrix.data()) ||
      !glimra_->MakeGlimra3LUTEx(&para, matrix.data(), table.data()))
    return kScInternal;

  for (std::uint8_t* pixel = image; pixel != image + pixels * channels; pixel += channels)
    for (std::size_t c = 0; c < channels; ++c) pixel[c] = table.channel[c][pixel[c]];
  return kScOk;
}

ScErrCode CExtScanner::DoSetColorSmoothing(const ColorSmoothingPara* request) {
  DeleteColReduction();
  if (!LoadWXVARTOLib() || !request || !request->preview) return kScInternal;
  const PixMap* preview = PixMapOf(request->preview);
  if (!preview) return kScNoMemory;
  PM_ClrSmoothParam device;
  if (!HoldsRgbRows(*preview) || !GetColorSmoothingParam(&device)) return kScInternal;

  const auto& [a, b, c] = device.dwValues;
  if (varto_->IPC_CRInit(a, b, c, device.dValues[0], device.dValues[1], &colorReducer_) != 0) return kScNoMemory;
  if (!colorReducer_) return kScInternal;
  const ColR_Image image{preview->baseAddr, preview->Width(), preview->Height(), preview->RowBytes(), 24};
  switch (colorReducer_->Analyze(&image, kAnalyzeWholePreview, request->parameters)) {
    case varto::kReductionDone: return kScOk;
    case varto::kReductionNoMemory: return kScNoMemory;
    default: return kScInternal;
  }
}

void CExtScanner::DeleteColReduction() {
  if (varto_ && colorReducer_) varto_->IPC_CRClose(colorReducer_);
  colorReducer_ = nullptr;
}
