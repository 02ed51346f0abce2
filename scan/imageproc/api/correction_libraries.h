// The engine's bindings of the correction libraries. Each has a holder, which makes the calls and never calls an entry
// that is not bound, and a loader derived from it.
#pragma once

#include <cstdint>

#include "platform/core/api/bytes.h"
#include "scan/core/api/errors.h"
#include "scan/imageproc/api/bound_library.h"
#include "scan/imageproc/api/libraries/binarizer.h"
#include "scan/imageproc/api/libraries/dust.h"
#include "scan/imageproc/api/libraries/glimra.h"
#include "scan/imageproc/api/libraries/kemri.h"
#include "scan/imageproc/api/libraries/varto.h"
#include "scan/imageproc/api/libraries/varto2.h"

// Auto exposure.

struct GlimraEntries {
  // Load opens the bundle by this name, and MakeFileSpec uses it to find files beside the library.
  static constexpr const char* kName = glimra::kBundleName;

  // The type is taken from the library's own declaration, so the two cannot drift apart. Each
  // member must bear its entry's exact name, because OLVEX_BIND uses one word both as the text to
  // look up and as the pointer to fill.
  decltype(&::Glimra3) Glimra3;
  decltype(&::GetGrayBalance) GetGrayBalance;
  decltype(&::MakeGlimra3LUT) MakeGlimra3LUT;
  decltype(&::ValueOfScreenGammaConv) ValueOfScreenGammaConv;
  decltype(&::MakeGlimra3LUTEx) MakeGlimra3LUTEx;
  decltype(&::ColorMatrixConv) ColorMatrixConv;
  decltype(&::GetGlimra3Version) GetGlimra3Version;

  // The answer becomes IsBound. Pointers that were found stay set after a false, so a caller still
  // has to test the single entry that it uses.
  bool Bind(platform::Bundle& bundle);
};

// The methods share their names with the entries. Inside the class a bare Glimra3 is the method,
// and the library's function is reached as entries_.Glimra3.
class CGlimra : public BoundLibrary<GlimraEntries> {
 public:
  // Keeps a successful analysis as the last result.
  bool Glimra3(const Glimra3_BmpInfo* image, Glimra3_PARA* para, const double* matrix);
  bool GetGrayBalance(Glimra3_GrayBalance color, Glimra3_PARA* para) const;
  bool MakeGlimra3LUT(Glimra3_PARA* para, std::uint8_t* table) const;
  std::int32_t ValueOfScreenGammaConv(std::int32_t level, Glimra3_PARA* para) const;
  bool MakeGlimra3LUTEx(Glimra3_PARA* para, const double* matrix, std::uint8_t* table) const;
  bool ColorMatrixConv(Glimra3_PARA* para, const double* in, double* out) const;
  bool GetGlimra3Version(std::int32_t* major, std::int32_t* minor) const;

  // False when there is none. It outlives the library.
  bool GetLastAutoExposureResult(Glimra3_PARA* para) const;
  bool SaveLastAutoExposureResult(const Glimra3_PARA* para);
  void ClearLastAutoExposureResult();

 private:
  // Means something only while hasLastResult_ is true. Free in the base class resets the entries,
  // the bundle and the bound flag but not these two members, which is how the result survives
  // unloading.
  Glimra3_PARA lastResult_;
  bool hasLastResult_ = false;
};

class CWxGlimra3 : public CGlimra {
 public:
  bool Glimra3_Init(platform::ResFileRef resourceFile);
  // Load begins with Free, so a second call binds afresh and nothing is counted: a single
  // FreeGlimra3 undoes any number of loads. After a false, IsHeld may still be true.
  bool LoadGlimra3() { return Load(); }
  void FreeGlimra3() { Free(); }
  static OSErr MakeGlimra3FSSpec(FSSpec* file) { return MakeFileSpec("Olvex Scan Glimra Lib", file); }
};

// Skew correction and colour reduction.

struct VartoEntries {
  static constexpr const char* kName = varto::kBundleName;

  decltype(&::IPC_GetVersion) IPC_GetVersion;
  decltype(&::IPC_SKInit) IPC_SKInit;
  decltype(&::IPC_SKClose) IPC_SKClose;
  decltype(&::IPC_CRInit) IPC_CRInit;
  decltype(&::IPC_CRClose) IPC_CRClose;

  // None is required.
  bool Bind(platform::Bundle& bundle);
};

// The library's status, or kSkEntryMissing.
class CWxVarto : public BoundLibrary<VartoEntries> {
 public:
  std::int32_t IPC_GetVersion() const;
  std::int32_t IPC_SKInit(SKDataType type, std::uint8_t bitsPerPixel, const LOCATION_DATA* location, ISkew** skew);
  std::int32_t IPC_SKClose(ISkew* skew);
  std::int32_t IPC_CRInit(std::int32_t a, std::int32_t b, std::int32_t c, double d, double e, IColReduction** reducer);
  std::int32_t IPC_CRClose(IColReduction* reducer);

 protected:
  // The objects come from the library and go back through IPC_SKClose and IPC_CRClose. They must
  // therefore be closed while those entries are still bound.
  ISkew* skew_ = nullptr;
  IColReduction* reducer_ = nullptr;
};

// Closes the last object of each kind when it lets go of the library.
class CWxExtVarto : public CWxVarto {
 public:
  // Has to happen in this destructor: the base class's own destructor closes no objects, and by
  // the time it runs this class's part is gone.
  ~CWxExtVarto() { FreeWxVarto(); }

  bool VARTO_Init(platform::ResFileRef resourceFile);
  bool LoadWxVarto();
  // The order matters: objects first, then Free, which sets the pointers to the closing entries to
  // null. Load calls Free too, so objects left open across a plain Load could no longer be closed
  // through this holder.
  void FreeWxVarto();
  static OSErr MakeWxVartoFSSpec(FSSpec* file) { return MakeFileSpec("Olvex Scan Varto Lib", file); }
};

// Film-area detection.

struct Varto2Entries {
  static constexpr const char* kName = varto2::kBundleName;

  decltype(&::VARTO_Initialize) VARTO_Initialize;
  decltype(&::VARTO_GetResolutionListNum) VARTO_GetResolutionListNum;
  decltype(&::VARTO_GetResolutionList) VARTO_GetResolutionList;
  decltype(&::VARTO_DetectFilmHolder) VARTO_DetectFilmHolder;
  decltype(&::VARTO_DetectImageInfo) VARTO_DetectImageInfo;
  decltype(&::VARTO_GetImageLocation) VARTO_GetImageLocation;
  decltype(&::VARTO_CalcMargin) VARTO_CalcMargin;
  decltype(&::VARTO_AutoLocate) VARTO_AutoLocate;

  bool Bind(platform::Bundle& bundle);
};

// Each answers 0, or 1 and a condition: varto2::kLowMemory for a missing entry.
class CWxVarto2 : public BoundLibrary<Varto2Entries> {
 public:
  // Loads the library, and unless `checkOnly` starts it.
  std::uint16_t Initialize(std::uint16_t* condition, std::uint32_t modelId, bool checkOnly);
  std::uint16_t GetResolutionListNum(std::uint16_t* condition, std::uint32_t modelId, std::uint16_t kind,
                                     std::uint32_t* count) const;
  // The caller supplies the array, and `count` is all that the call is told about its length.
  std::uint16_t GetResolutionList(std::uint16_t* condition, std::uint16_t kind, std::uint32_t count,
                                  TW_FIX32* list) const;
  std::uint16_t DetectFilmHolder(std::uint16_t* condition, TWOL_DETECTFILMHOLDER* request) const;
  std::uint16_t DetectImageInfo(std::uint16_t* condition, TWOL_DETECTIMAGEINFO* request, const double* matrix,
                                std::int32_t* count) const;
  std::uint16_t GetImageLocation(std::uint16_t* condition, std::int32_t count, TWOL_DETECTIONINFO* records) const;
  std::uint16_t CalcMargin(std::uint16_t* condition, TWOL_CALCMARGIN* request, std::uint32_t areaWidth,
                           std::uint32_t areaHeight) const;
  std::uint16_t DoAutoLocate(std::uint16_t* condition, TWOL_AUTOLOCATE* request) const;
};

class CWxExtVarto2 : public CWxVarto2 {
 public:
  // Opens and binds only, and answers with a flag and no condition. Starting the library is left
  // to Initialize.
  bool Load_WxVarto2() { return Load(); }
  void Unload_WxVarto2() { Free(); }
};

// Dust removal.

struct DustEntries {
  static constexpr const char* kName = ddc::kBundleName;

  decltype(&::DustCorrectionInit) DustCorrectionInit;
  decltype(&::DustCorrection) DustCorrection;
  decltype(&::DustCorrectionEnd) DustCorrectionEnd;

  bool Bind(platform::Bundle& bundle);
};

// The library's lack of memory is kScDustRemovalFailed, every other failure kScInternal.
class CDustRemove : public BoundLibrary<DustEntries> {
 public:
  // The default is null, for a caller that wants no progress. CExtDustRemove inherits this
  // constructor.
  explicit CDustRemove(DDCProgressProc progress = nullptr) : progress_(progress) {}

  bool Initialize() { return Load(); }
  void Terminate() { Free(); }

  // The records must live until RemoveDust has run.
  ScErrCode CallLibInit(const DDC_IMAGE_INFO* image, const DDC_PARM_INFO* parm);
  // Takes no records because it works on those kept by CallLibInit. The order is Initialize,
  // CallLibInit, RemoveDust, CallLibEnd, Terminate.
  ScErrCode RemoveDust() const;
  ScErrCode CallLibEnd();
  // All three steps.
  ScErrCode RemoveDust(const DDC_IMAGE_INFO* image, const DDC_PARM_INFO* parm);

 private:
  DDCProgressProc progress_;
  // Borrowed from the caller: only the addresses are kept, and nothing here deletes the records.
  const DDC_IMAGE_INFO* image_ = nullptr;
  const DDC_PARM_INFO* parm_ = nullptr;
};

class CExtDustRemove : public CDustRemove {
 public:
  using CDustRemove::CDustRemove;

  // Static, so it can be asked before any holder exists. IsLibLoaded is about the bundle that this
  // holder has open.
  static bool IsFileExist();
  // True as soon as the bundle is found, even when an entry is missing. Only the answer of LoadLib
  // tells whether the required entries are there.
  bool IsLibLoaded() const { return IsHeld(); }
  bool LoadLib() { return Load(); }
  void ReleaseLib() { Free(); }
  static OSErr MakeLibSpec(FSSpec* file) { return MakeFileSpec("WxDDC", file); }
};

// Document binarisation. The library is optional.

struct BinarizerEntries {
  static constexpr const char* kName = dde::kBundleName;

  decltype(&::DDEBinNew) DDEBinNew;
  decltype(&::DDEBinDo) DDEBinDo;
  decltype(&::DDEBinDelete) DDEBinDelete;

  bool Bind(platform::Bundle& bundle);
};

class CDDEManager : public BoundLibrary<BinarizerEntries> {
 public:
  // Holds no bundle that lacks an entry.
  bool InitializeDDE();
  void TerminateDDE() { Free(); }

  // The library's first failure, or dde::kNotBound.
  std::int32_t DDEBinarization(const std::uint8_t* in, std::uint8_t* out, const DDEBinParm* parm,
                               const DDEBinInDataInfo* info) const;
};

class CExtDDEManager : public CDDEManager {
 public:
  bool IsDDEFileExist() const;
  // Asking for the bundle is enough here, because InitializeDDE keeps none that is incomplete.
  bool IsDDELibLoaded() const { return IsHeld(); }
  // Goes through InitializeDDE and not the plain Load, which would keep a bundle with a missing
  // entry and so make IsDDELibLoaded true for it.
  bool LoadDDELib() { return InitializeDDE(); }
  void ReleaseDDELib() { Free(); }
};

// Document enhancement.

struct KemriEntries {
  static constexpr const char* kName = kemri::kBundleName;

  decltype(&::AutoDocSampNew) AutoDocSampNew;
  decltype(&::AutoDocSampSetResource) AutoDocSampSetResource;
  decltype(&::AutoDocSampDo) AutoDocSampDo;
  decltype(&::AutoDocSampDone) AutoDocSampDone;
  decltype(&::AutoDocSampDelete) AutoDocSampDelete;
  decltype(&::AutoDocEnhNew) AutoDocEnhNew;
  decltype(&::AutoDocEnhSetResource) AutoDocEnhSetResource;
  decltype(&::AutoDocEnhDo) AutoDocEnhDo;
  decltype(&::AutoDocEnhDelete) AutoDocEnhDelete;
  decltype(&::AutoDocEnhFlash) AutoDocEnhFlash;

  bool Bind(platform::Bundle& bundle);
};

class CKemriManager : public BoundLibrary<KemriEntries> {
 public:
  // Has the same effect as LoadKemriLib in the derived class. Calling both loads afresh and does
  // not nest, so one Free ends either.
  bool InitializeKemri() { return Load(); }
  void TerminateKemri() { Free(); }

  // In place, on a page of 8 or 24 bits per pixel.
  bool EnhanceDocument(const Kemri_Parameter* parameter, const Kemri_ImageInfo* image) const;

  // Names the data file beside the library, while MakeKemriLibSpec names another file in the same
  // place. Both are static and need no loaded library.
  static OSErr MakeKemriResSpec(FSSpec* file) { return MakeFileSpec("KEMRI001.BIN", file); }
  static bool ReadKemriResFile(platform::Bytes* contents);

 private:
  // The first of two passes: it fills the sample, which EnhancePage then only reads.
  bool SamplePage(const kemri::Settings&, const void* resource, const Kemri_ImageInfo&, kemri::Sample&) const;
  bool EnhancePage(const kemri::Settings&, const void* resource, const Kemri_ImageInfo&, const kemri::Sample&) const;
};

class CExtKemriManager : public CKemriManager {
 public:
  // Both files must be there: a library without its data file counts as absent. The data file is
  // looked for only when the library was found.
  static bool IsKemriFileExist() { return IsKemriLibExist() && IsKemriResExist(); }
  static bool IsKemriLibExist();
  static bool IsKemriResExist();
  bool IsKemriLibLoaded() const { return IsHeld(); }
  // Looks at the bundle and its entries only, so true says nothing about the data file.
  // IsKemriFileExist covers that.
  bool LoadKemriLib() { return Load(); }
  void ReleaseKemriLib() { Free(); }
  static OSErr MakeKemriLibSpec(FSSpec* file) { return MakeFileSpec("Kemri", file); }
};
