/*
 * Calls the image correction libraries through entry points bound at run time, and turns their
 * answers into the engine's own results. Each Bind looks up one library's functions; the wrappers
 * then either pass a fallback to CallOr or test IsBound before they call. Glimra's wrapper also
 * remembers its last exposure result, and Varto's the objects it has opened. Dust removal,
 * binarization and Kemri's page enhancement run as fixed sequences of start, work and end, in
 * which what was started has to be ended on failure too.
 */
#include "scan/imageproc/api/correction_libraries.h"

#include <memory>

#include "platform/core/api/files.h"

namespace {

// The correction library's tables, installed beside it.
constexpr std::uint64_t kKemriTablesMostBytes = 64 << 20;

// Glimra's answers are one byte wide.
template <class Entry, class... Arguments>
bool Succeeds(Entry* entry, Arguments... arguments) {
  return CallOr<std::uint8_t>(0, entry, arguments...) != 0;
}

// Without a `condition` the library is not called at all. A missing entry gives kFailure with
// kLowMemory as the condition, so callers find a reason even though no library code ran to write
// one.
template <class Entry, class... Arguments>
std::uint16_t CallWithCondition(Entry* entry, std::uint16_t* condition, Arguments... arguments) {
  if (!condition) return varto2::kFailure;
  if (!entry) *condition = varto2::kLowMemory;
  return CallOr(varto2::kFailure, entry, condition, arguments...);
}

// Only lack of memory has a code of its own; other failures of the library all become kScInternal.
ScErrCode DustResult(std::int16_t status) {
  if (status == ddc::kDone) return kScOk;
  return status == ddc::kNoMemory ? kScDustRemovalFailed : kScInternal;
}

// The spec makers fail for a missing file, so their error alone answers the question and the spec
// is thrown away.
bool Exists(OSErr (*makeSpec)(FSSpec*)) {
  FSSpec file{};
  return makeSpec(&file) == platform::kNoErr;
}

using KemriObject = std::unique_ptr<void, std::int32_t (*)(void*)>;

}  // namespace

// The braces evaluate every bind before AllOf sees the results, so one missing name does not keep
// the later ones from being looked up, as a chain of && would.
bool GlimraEntries::Bind(platform::Bundle& bundle) {
  return AllOf({OLVEX_BIND(bundle, Glimra3), OLVEX_BIND(bundle, GetGrayBalance), OLVEX_BIND(bundle, MakeGlimra3LUT),
                OLVEX_BIND(bundle, ValueOfScreenGammaConv), OLVEX_BIND(bundle, MakeGlimra3LUTEx),
                OLVEX_BIND(bundle, ColorMatrixConv), OLVEX_BIND(bundle, GetGlimra3Version)});
}

// The result is saved only after the answer 1. After any other, the record of the last successful
// run stays as it was.
bool CGlimra::Glimra3(const Glimra3_BmpInfo* image, Glimra3_PARA* para, const double* matrix) {
  return CallOr<std::uint8_t>(0, entries_.Glimra3, image, para, matrix) == 1 && SaveLastAutoExposureResult(para);
}

bool CGlimra::GetGrayBalance(Glimra3_GrayBalance color, Glimra3_PARA* para) const {
  return Succeeds(entries_.GetGrayBalance, color, para);
}

bool CGlimra::MakeGlimra3LUT(Glimra3_PARA* para, std::uint8_t* table) const {
  return Succeeds(entries_.MakeGlimra3LUT, para, table);
}

std::int32_t CGlimra::ValueOfScreenGammaConv(std::int32_t level, Glimra3_PARA* para) const {
  return CallOr(0, entries_.ValueOfScreenGammaConv, level, para);
}

bool CGlimra::MakeGlimra3LUTEx(Glimra3_PARA* para, const double* matrix, std::uint8_t* table) const {
  return Succeeds(entries_.MakeGlimra3LUTEx, para, matrix, table);
}

bool CGlimra::ColorMatrixConv(Glimra3_PARA* para, const double* in, double* out) const {
  return Succeeds(entries_.ColorMatrixConv, para, in, out);
}

bool CGlimra::GetGlimra3Version(std::int32_t* major, std::int32_t* minor) const {
  return Succeeds(entries_.GetGlimra3Version, major, minor);
}

// The record is copied out even when none has been saved; it is then blank, and only the return
// value tells the difference.
bool CGlimra::GetLastAutoExposureResult(Glimra3_PARA* para) const {
  if (!para) return false;
  *para = lastResult_;
  return hasLastResult_;
}

bool CGlimra::SaveLastAutoExposureResult(const Glimra3_PARA* para) {
  if (!para) return false;
  lastResult_ = *para;
  lastResult_.analysisArea = lastResult_.tableArea = nullptr;  // They were lent for one call.
  hasLastResult_ = true;
  return true;
}

void CGlimra::ClearLastAutoExposureResult() {
  lastResult_ = {};
  hasLastResult_ = false;
}

bool CWxGlimra3::Glimra3_Init(platform::ResFileRef resourceFile) {
  ownFile_ = resourceFile;
  return LoadGlimra3();
}

// Missing names are tolerated here: the library counts as bound regardless, and a call to an
// absent entry answers kSkEntryMissing, or 0 for the version.
bool VartoEntries::Bind(platform::Bundle& bundle) {
  OLVEX_BIND(bundle, IPC_GetVersion);
  OLVEX_BIND(bundle, IPC_SKInit);
  OLVEX_BIND(bundle, IPC_SKClose);
  OLVEX_BIND(bundle, IPC_CRInit);
  OLVEX_BIND(bundle, IPC_CRClose);
  return true;
}

std::int32_t CWxVarto::IPC_GetVersion() const { return CallOr(0, entries_.IPC_GetVersion); }

std::int32_t CWxVarto::IPC_SKInit(SKDataType type, std::uint8_t bitsPerPixel, const LOCATION_DATA* location,
                                  ISkew** skew) {
  const auto status = CallOr<std::int32_t>(kSkEntryMissing, entries_.IPC_SKInit, type, bitsPerPixel, location, skew);
  // Remembered so that FreeWxVarto can close what the caller left open. There is one slot, so a
  // second object opened before the first is closed takes its place.
  if (status == kSkDone) skew_ = *skew;
  return status;
}

std::int32_t CWxVarto::IPC_SKClose(ISkew* skew) {
  // Forgotten before the call and whatever its status, so FreeWxVarto cannot close the same object
  // twice.
  skew_ = nullptr;
  return CallOr<std::int32_t>(kSkEntryMissing, entries_.IPC_SKClose, skew);
}

std::int32_t CWxVarto::IPC_CRInit(std::int32_t a, std::int32_t b, std::int32_t c, double d, double e,
                                  IColReduction** reducer) {
  const auto status = CallOr<std::int32_t>(kSkEntryMissing, entries_.IPC_CRInit, a, b, c, d, e, reducer);
  if (status == kSkDone) reducer_ = *reducer;
  return status;
}

std::int32_t CWxVarto::IPC_CRClose(IColReduction* reducer) {
  reducer_ = nullptr;
  return CallOr<std::int32_t>(kSkEntryMissing, entries_.IPC_CRClose, reducer);
}

bool CWxExtVarto::VARTO_Init(platform::ResFileRef resourceFile) {
  ownFile_ = resourceFile;
  return LoadWxVarto();
}

// Frees first, so objects made by a previously loaded library are closed by that library and not
// by its successor.
bool CWxExtVarto::LoadWxVarto() {
  FreeWxVarto();
  return Load();
}

// The order matters: closing calls into the library, so both objects must go before Free lets go
// of its code.
void CWxExtVarto::FreeWxVarto() {
  if (reducer_) IPC_CRClose(reducer_);
  if (skew_) IPC_SKClose(skew_);
  Free();
}

// Every entry is required, and the chain stops at the first one that is missing.
bool Varto2Entries::Bind(platform::Bundle& bundle) {
  return OLVEX_BIND(bundle, VARTO_Initialize) && OLVEX_BIND(bundle, VARTO_GetResolutionListNum) &&
         OLVEX_BIND(bundle, VARTO_GetResolutionList) && OLVEX_BIND(bundle, VARTO_DetectFilmHolder) &&
         OLVEX_BIND(bundle, VARTO_DetectImageInfo) && OLVEX_BIND(bundle, VARTO_GetImageLocation) &&
         OLVEX_BIND(bundle, VARTO_CalcMargin) && OLVEX_BIND(bundle, VARTO_AutoLocate);
}

// With `checkOnly` the library is loaded but not called, and success leaves `*condition`
// unwritten. When loading fails, the condition is kLibraryMissing in either mode.
std::uint16_t CWxVarto2::Initialize(std::uint16_t* condition, std::uint32_t modelId, bool checkOnly) {
  if (!condition) return varto2::kFailure;
  if (!Load()) {
    *condition = varto2::kLibraryMissing;
    return varto2::kFailure;
  }
  return checkOnly ? varto2::kSuccess : CallWithCondition(entries_.VARTO_Initialize, condition, modelId);
}

std::uint16_t CWxVarto2::GetResolutionListNum(std::uint16_t* condition, std::uint32_t modelId, std::uint16_t kind,
                                              std::uint32_t* count) const {
  return CallWithCondition(entries_.VARTO_GetResolutionListNum, condition, modelId, kind, count);
}

std::uint16_t CWxVarto2::GetResolutionList(std::uint16_t* condition, std::uint16_t kind, std::uint32_t count,
                                           TW_FIX32* list) const {
  return CallWithCondition(entries_.VARTO_GetResolutionList, condition, kind, count, list);
}

std::uint16_t CWxVarto2::DetectFilmHolder(std::uint16_t* condition, TWOL_DETECTFILMHOLDER* request) const {
  return CallWithCondition(entries_.VARTO_DetectFilmHolder, condition, request);
}

std::uint16_t CWxVarto2::DetectImageInfo(std::uint16_t* condition, TWOL_DETECTIMAGEINFO* request, const double* matrix,
                                         std::int32_t* count) const {
  return CallWithCondition(entries_.VARTO_DetectImageInfo, condition, request, matrix, count);
}

std::uint16_t CWxVarto2::GetImageLocation(std::uint16_t* condition, std::int32_t count,
                                          TWOL_DETECTIONINFO* records) const {
  return CallWithCondition(entries_.VARTO_GetImageLocation, condition, count, records);
}

std::uint16_t CWxVarto2::CalcMargin(std::uint16_t* condition, TWOL_CALCMARGIN* request, std::uint32_t areaWidth,
                                    std::uint32_t areaHeight) const {
  return CallWithCondition(entries_.VARTO_CalcMargin, condition, request, areaWidth, areaHeight);
}

std::uint16_t CWxVarto2::DoAutoLocate(std::uint16_t* condition, TWOL_AUTOLOCATE* request) const {
  return CallWithCondition(entries_.VARTO_AutoLocate, condition, request);
}

bool DustEntries::Bind(platform::Bundle& bundle) {
  return AllOf({OLVEX_BIND(bundle, DustCorrectionInit), OLVEX_BIND(bundle, DustCorrection),
                OLVEX_BIND(bundle, DustCorrectionEnd)});
}

// Keeps the two pointers, not copies, so the caller's records must outlive every RemoveDust up to
// CallLibEnd. They are kept even when the library refuses them.
ScErrCode CDustRemove::CallLibInit(const DDC_IMAGE_INFO* image, const DDC_PARM_INFO* parm) {
  if (!image || !parm || !IsBound()) return kScInternal;
  image_ = image;
  parm_ = parm;
  return DustResult(entries_.DustCorrectionInit(image, parm));
}

ScErrCode CDustRemove::RemoveDust() const {
  if (!image_ || !IsBound()) return kScInternal;
  // Lives on the stack, so the library may use it only during this call.
  DDC_PROGRESS_INFO context;
  return DustResult(entries_.DustCorrection(image_, parm_, progress_, &context));
}

ScErrCode CDustRemove::CallLibEnd() {
  image_ = nullptr;
  parm_ = nullptr;
  return IsBound() ? DustResult(entries_.DustCorrectionEnd()) : kScInternal;
}

// The end call is made even after a failed start, which also drops the borrowed pointers before
// the caller's records can go away.
ScErrCode CDustRemove::RemoveDust(const DDC_IMAGE_INFO* image, const DDC_PARM_INFO* parm) {
  ScErrCode result = CallLibInit(image, parm);
  if (result == kScOk) result = RemoveDust();
  const ScErrCode ended = CallLibEnd();
  return ended != kScOk ? ended : result;
}

bool CExtDustRemove::IsFileExist() { return Exists(MakeLibSpec); }

bool BinarizerEntries::Bind(platform::Bundle& bundle) {
  return OLVEX_BIND(bundle, DDEBinNew) && OLVEX_BIND(bundle, DDEBinDo) && OLVEX_BIND(bundle, DDEBinDelete);
}

bool CDDEManager::InitializeDDE() {
  // A load that fails part way is undone, so the object is either fully bound or empty.
  if (!Load()) Free();
  return IsBound();
}

std::int32_t CDDEManager::DDEBinarization(const std::uint8_t* in, std::uint8_t* out, const DDEBinParm* parm,
                                          const DDEBinInDataInfo* info) const {
  if (!IsBound()) return dde::kNotBound;
  // When New fails there is nothing to delete, hence the early return. Once it has succeeded,
  // Delete runs whatever Do answers, and the first failure of the two is reported.
  if (const std::int32_t status = entries_.DDEBinNew(parm, 0); status != dde::kDone) return status;
  const std::int32_t status = entries_.DDEBinDo(in, out, info);
  const std::int32_t deleted = entries_.DDEBinDelete();
  return status != dde::kDone ? status : deleted;
}

// Answers by loading, not by looking for a file: unless this object holds the library already, a
// temporary manager tries it and is gone at the end of the expression.
bool CExtDDEManager::IsDDEFileExist() const { return IsHeld() || CExtDDEManager().LoadDDELib(); }

bool KemriEntries::Bind(platform::Bundle& bundle) {
  return AllOf({OLVEX_BIND(bundle, AutoDocSampNew), OLVEX_BIND(bundle, AutoDocSampSetResource),
                OLVEX_BIND(bundle, AutoDocSampDo), OLVEX_BIND(bundle, AutoDocSampDone),
                OLVEX_BIND(bundle, AutoDocSampDelete), OLVEX_BIND(bundle, AutoDocEnhNew),
                OLVEX_BIND(bundle, AutoDocEnhSetResource), OLVEX_BIND(bundle, AutoDocEnhDo),
                OLVEX_BIND(bundle, AutoDocEnhDelete), OLVEX_BIND(bundle, AutoDocEnhFlash)});
}

// Two passes over the page: the first only reads it to gather a sample, the second rewrites it in
// place with the help of that sample. Output and input sizes are equal, so nothing is scaled. A
// false from the second pass can leave the page partly rewritten.
bool CKemriManager::EnhanceDocument(const Kemri_Parameter* parameter, const Kemri_ImageInfo* image) const {
  if (!IsBound() || !parameter || !image || !image->data) return false;
  if (image->bitsPerPixel != 8 && image->bitsPerPixel != 24) return false;
  const kemri::Settings settings{.mode = parameter->mode == 1 ? 2 : 0,
                                 .color = image->bitsPerPixel == 24,
                                 .inWidth = image->width,
                                 .inLines = image->lines,
                                 .outWidth = image->width,
                                 .outLines = image->lines};
  // `resource` points into this buffer, so it must stay alive and unchanged through both passes.
  // If the tables cannot be read, the library is given null and its answer decides.
  platform::Bytes tables;
  const void* resource = ReadKemriResFile(&tables) ? tables.data() : nullptr;
  kemri::Sample sample{};
  return SamplePage(settings, resource, *image, sample) && EnhancePage(settings, resource, *image, sample);
}

bool CKemriManager::SamplePage(const kemri::Settings& settings, const void* resource, const Kemri_ImageInfo& image,
                               kemri::Sample& sample) const {
  std::int32_t detail = 0;
  void* made = nullptr;
  if (entries_.AutoDocSampNew(&settings, 0, &detail, &made) != 0) return false;
  // Deletes the sampler on each early return. The last line releases it and calls Delete by hand,
  // because the status of that call counts towards the result and a unique_ptr would discard it.
  KemriObject sampler(made, entries_.AutoDocSampDelete);
  if (entries_.AutoDocSampSetResource(made, resource, &detail) != 0) return false;
  // The 64-bit counter keeps the offset from overflowing: 40000 lines of 60000 bytes make 2.4
  // billion, more than 32 signed bits hold.
  for (std::int64_t y = 0; y < image.lines; ++y) {
    if (entries_.AutoDocSampDo(made, image.data + y * image.rowBytes, image.width) != 0) return false;
  }
  return entries_.AutoDocSampDone(made, &sample) == 0 && entries_.AutoDocSampDelete(sampler.release()) == 0;
}

// The output lags behind the input, which is what lets both share the page.
bool CKemriManager::EnhancePage(const kemri::Settings& settings, const void* resource, const Kemri_ImageInfo& image,
                                const kemri::Sample& sample) const {
  std::int32_t detail = 0;
  void* made = nullptr;
  if (entries_.AutoDocEnhNew(&settings, 0, &sample, &detail, &made) != 0) return false;
  KemriObject enhancer(made, entries_.AutoDocEnhDelete);
  if (entries_.AutoDocEnhSetResource(made, resource, &detail) != 0) return false;

  const auto line = [&](std::int64_t y) { return image.data + y * image.rowBytes; };
  std::int32_t written = 0;
  for (std::int32_t y = 0; y < image.lines; ++y) {
    std::int32_t produced = 0;
    if (entries_.AutoDocEnhDo(made, line(y), line(written), image.width, 0, y, &produced) != 0) return false;
    if (produced != 0) ++written;
  }
  // Fetches the lines the library still holds back, in that example 8 and 9, so that the page is
  // filled to its last line.
  for (; written < image.lines; ++written) {
    if (entries_.AutoDocEnhFlash(made, line(written), &detail) != 0) return false;
  }
  return entries_.AutoDocEnhDelete(enhancer.release()) == 0;
}

bool CKemriManager::ReadKemriResFile(platform::Bytes* contents) {
  FSSpec file{};
  if (!contents || MakeKemriResSpec(&file) != platform::kNoErr) return false;
  // The size limit passed here is 64 MiB, or 67108864 bytes. `*contents` is replaced even when
  // reading fails, so it means something only after true.
  platform::Result<platform::Bytes> read = platform::ReadFile(file, kKemriTablesMostBytes);
  *contents = std::move(read.value);
  return read.error == platform::kNoErr;
}

bool CExtKemriManager::IsKemriLibExist() { return Exists(MakeKemriLibSpec); }

bool CExtKemriManager::IsKemriResExist() { return Exists(MakeKemriResSpec); }
