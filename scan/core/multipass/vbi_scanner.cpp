/*
 * Corrects a document page with the MBC library between one scan and the delivery of its bands.
 * The setup calls decide vbiWanted_, and with it false the work goes to CICEScanner. Otherwise the
 * first AcquireImageData scans the whole page to a work file and has the library write a corrected
 * one; that call and the later ones read rows from the result. vbiRowsDelivered_ ties this
 * together: zero starts the scan, and its growth marks the place in the file. DoEndTransfer closes
 * the run and removes the files.
 */
#include "scan/core/multipass/vbi_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scan/core/api/units.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/progress.h"
#include "scan/core/dialogs/scan_time.h"

namespace {

// Indexed by VBIFileType, so the order must stay input, output, mask.
constexpr const char* kFileNames[] = {"MBCIn.raw", "MBC.raw", "Mask.raw"};
constexpr std::uint32_t kGammaFromTable = 2;
constexpr std::int32_t kMBCMode = 3;
// The largest page that the library takes.
constexpr std::int32_t kWidestPage = 10500, kLongestPage = 30000;

bool TakesMBC(OptionType option) { return option == OptionType::kFlatbed || IsFeeder(option); }

}  // namespace

CVBIScanner::~CVBIScanner() {
  // Dropping the holder frees the MBC library, as its base class does that in the destructor.
  vbi_.reset();
  if (vbiFile_) vbiFile_->FileClose();
  vbiFile_.reset();
  g_pScanTime.reset();
}

ScErrCode CVBIScanner::Init(const RegInfo* reg, char* message) {
  if (!reg || !message) return kScInternal;
  const ScErrCode base = CICEScanner::Init(reg, message);
  // kScServerNewer does not stop the setup: the holder is still made, and the code is returned so
  // that the caller learns of it.
  if (base != kScOk && base != kScServerNewer) return base;
  // The holder is made once only; a second Init on the same object ends in kScInternal.
  if (vbi_) return kScInternal;
  vbi_ = std::make_unique<CVBI>();
  return base;
}

ScErrCode CVBIScanner::OpenScanner(HardwareInfo* hw) {
  if (!hw) return kScInternal;
  const ScErrCode base = CICEScanner::OpenScanner(hw);
  // Without multi-pass correction the libraries are not asked for, and a missing one is no error.
  if (base != kScOk || !hw->bMultiPassCorrection) return base;
  if (!vbi_) return kScInternal;
  if (!vbi_->Initialize() || !vbi_->IsFileExist()) return kScLibraryMissing;
  if (!diceLut_ || !maskFile_) return kScInternal;
  // MBC relies on the look-up library for its gamma tables and on the mask library for tilted
  // pages, so both must be held besides its own. They are only checked here, not loaded.
  return diceLut_->IsFileExist() && maskFile_->IsFileExist() ? base : kScLibraryMissing;
}

// The 16-bit depth is required because the pass for MBC is made at that depth, whatever depth the
// user asked for.
bool CVBIScanner::Wants(const CScanPara& para) const {
  return TakesMBC(para.OptionType) && (hardwareInfo_.dwBitDepths & kDepth16Bit) != 0;
}

ScErrCode CVBIScanner::SetIsVBINeeded(CScanPara* para) {
  if (!para || !para->IPPara || !para->IPPara->VBIPara) return kScInternal;
  VBIPara& request = *para->IPPara->VBIPara;
  vbiWanted_ = request.VBI && Wants(*para);
  // Clearing the flag tells the owner of the request that MBC will not be applied. The const
  // overload reaches the same decision but leaves the request alone.
  if (!vbiWanted_) request.VBI = false;
  return kScOk;
}

ScErrCode CVBIScanner::SetIsVBINeeded(const CScanPara* para) {
  if (!para || !para->IPPara || !para->IPPara->VBIPara) return kScInternal;
  vbiWanted_ = para->IPPara->VBIPara->VBI && Wants(*para);
  return kScOk;
}

// The returned code tells of a check that could not be made, while problem carries what the check
// found. A full disk or too large a page is reported to the user here and then returned as a
// cancel.
ScErrCode CVBIScanner::SetAllFrameInformation(CScanPara* first, bool estimate) {
  if (!first || !g_pErrMsg || SetIsVBINeeded(first) != kScOk) return kScInternal;
  if (!vbiWanted_) return CICEScanner::SetAllFrameInformation(first, estimate);
  vbiRowsDelivered_ = 0;
  ScErrCode problem = kScOk;
  if (const ScErrCode code = CheckFrameForVBI(first, &problem)) return code;
  if (problem == kScDiskFull || problem == kScImageTooLarge) {
    g_pErrMsg->Report(problem, false);
    return kScCancelled;
  }
  return estimate ? EstimateScanTime(first) : kScOk;
}

// vbiWanted_ was decided from the first frame and holds for the whole chain. One measuring object
// is reused for all frames, and the problem of a later frame replaces that of an earlier one.
ScErrCode CVBIScanner::CheckFrameForVBI(CScanPara* first, ScErrCode* problem) {
  if (!vbiWanted_ || !first || !problem) return kScInternal;
  *problem = kScOk;
  auto measure = std::make_unique<CExScanPara>();
  measure->CreateInstance();
  if (!measure->Initialize()) return kScInternal;
  for (CScanPara* frame = first; frame; frame = frame->NextFrame.get()) {
    *measure = *frame;
    if (!vbiWanted_) continue;
    ScErrCode frameProblem = kScOk;
    if (const ScErrCode code = CheckResourceAndFrameSizeForVBI(measure.get(), &frameProblem)) return code;
    if (frameProblem == kScDiskFull || frameProblem == kScImageTooLarge) *problem = frameProblem;
  }
  return kScOk;
}

// Checks the free space where the input file will lie, then the page limits. Too little space is
// reported ahead of too large a page when both apply.
ScErrCode CVBIScanner::CheckResourceAndFrameSizeForVBI(CExScanPara* para, ScErrCode* problem) {
  if (!para || !problem || !setting_ || !vbiWanted_) return kScInternal;
  *problem = kScOk;
  std::string input;
  if (const ScErrCode code = GetFileName(input, VBIFileType::kInput)) return code;
  IMGSIZE size;
  if (const ScErrCode code = GetFrameSizeForVBI(para, &size, VBIFileType::kOutput)) return code;
  // Multiplied in 64 bits, since the largest page allowed, 10500 by 30000 at 6 bytes a pixel,
  // already takes 1,890,000,000 bytes and bigger ones get here before they are refused. Negative
  // sizes count as zero.
  const std::uint64_t image = std::uint64_t(std::max(size.inHeight, 0)) * std::uint64_t(std::max(size.inRowBytes, 0));
  std::uint64_t mask = 0;
  if (para->IsSKSkew()) {
    if (const ScErrCode code = GetFrameSizeForVBI(para, &size, VBIFileType::kMask)) return code;
    mask = std::uint64_t(std::max(size.inHeight, 0)) * std::uint64_t(std::max(size.inRowBytes, 0));
  }
  // The input and the corrected page have the same size and lie on the disk together, hence twice
  // the image. With 15,300 bytes a row and 3,300 rows that is 100,980,000 bytes, plus the mask of
  // a tilted page.
  if (setting_->GetDiskFreeSpace(input.c_str()) < 2 * image + mask)
    *problem = kScDiskFull;
  else if (size.inWidth > kWidestPage || size.inHeight > kLongestPage)
    *problem = kScImageTooLarge;
  return kScOk;
}

ScErrCode CVBIScanner::GetFrameSizeForVBI(CExScanPara* para, IMGSIZE* size, VBIFileType type) {
  if (!para || !size || !vbiWanted_) return kScInternal;
  PM_ResoInfo scanned;
  // The mask has one bit a pixel; input and output both hold three 16-bit channels.
  return WorkFrameSize(*para, *size, type == VBIFileType::kMask ? 1 : 48, scanned);
}

ScErrCode CVBIScanner::DoSetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) {
  if (!para || !info || !g_pErrMsg || SetIsVBINeeded(para) != kScOk) return kScInternal;
  if (!vbiWanted_) return CICEScanner::DoSetupTransfer(para, info);
  if (!setting_ || !vbi_) return kScInternal;
  if (const ScErrCode code = BeginSetup(para, info)) return code;
  // Fringe correction is switched off for this page, so only MBC works on it.
  SetFCWanted(false);
  // The page is scanned once, for MBC; it cannot go through the infrared passes as well.
  exScanPara_->IPPara->DICEPara->DICEType = 0;
  // Has to be zero before the first band, or AcquireImageData would skip the scan and read a file
  // that does not belong to this page.
  vbiRowsDelivered_ = 0;
  if (const ScErrCode code = RefuseInvalidDeskew()) return code;
  optionType_ = exScanPara_->GetOptionType();
  // The back of a duplex sheet may arrive upside down. Flipping bit 2 of the rotation undoes that:
  // 0 and 2 change places, as do 1 and 3.
  if (optionType_ == OptionType::kFeederDuplex && IsBackSidePage() && exScanPara_->GetBackSideImgUpsideDown())
    exScanPara_->SetRotateType(static_cast<RotateType>(static_cast<std::uint32_t>(exScanPara_->GetRotateType()) ^ 2));
  return StartFramePage(vbiFile_);
}

// Builds the request for the pass, not for the delivered image. Mono, sharpness, mirroring and the
// colour matrix are set to neutral so that the library gets plain 16-bit colour; GetDataFromFile
// applies the user's mono setting and matrix afterwards from userRequest_.
ScErrCode CVBIScanner::BuildScanParameter(PMScanParameter* request) {
  if (!exScanPara_ || !request) return kScInternal;
  if (!vbiWanted_) return CICEScanner::BuildScanParameter(request);
  if (const ScErrCode code = CScanner::BuildScanParameter(request)) return code;
  const CExScanPara& para = *exScanPara_;
  request->dwReserved1 = 0;
  request->eScanSpeed = para.GetScanSpeedType();
  request->dwGammaMode = kGammaFromTable;
  request->eFilmType = para.GetFilmType();
  GammaStruct user, download;
  // Takes the user's curve from userRequest_, which AcquireImageData fills before it starts the
  // pass.
  std::copy_n(userRequest_.gamma.data(), sizeof user, user.data());
  Ratio_OE_Struct ratio;
  if (const ScErrCode code =
          BuildDownloadLUTForDICE(user, download, &ratio, para.GetScanSpeedType(), para.GetFilmType(), pass_))
    return code;
  std::copy_n(download.data(), sizeof download, request->lpGammaTable);
  request->dwBitDepth = GetBitDepthForVBI();
  request->eOptionType = para.GetOptionType();
  request->dwMonochrome = 0;
  request->lSharpness = 0;
  request->lBrightness = para.GetBrightness();
  request->bMirror = false;
  request->dwReserved2 = request->dwReserved3 = request->dwColorCorrection = 0;
  std::ranges::copy(kIdentityMatrix, request->lpColorMatrix);
  request->dwMonoOption = request->dwHalftone = request->dwDropOut = 0;
  request->dwReserved5 = request->dwThreshold = 0;
  return kScOk;
}

ScErrCode CVBIScanner::AcquireImageData(void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!exScanPara_ || !buffer || !info) return kScInternal;
  if (!vbiWanted_) return CICEScanner::AcquireImageData(buffer, size, info);
  if (vbiRowsDelivered_ == 0) {
    // The qualified call bypasses the override in this class, so userRequest_ keeps what the user
    // asked for instead of the neutral settings of the pass. Both requests are needed later: this
    // one describes the bands, vbiRequest_ the rows in the file.
    if (const ScErrCode code = CScanner::BuildScanParameter(&userRequest_)) return code;
    if (const ScErrCode code = AcquireAllImageDataAndVBIProcessing(&vbiRequest_)) return code;
  }
  std::string output;
  if (const ScErrCode code = GetFileName(output, VBIFileType::kOutput)) return code;
  return CVBIScanner::GetDataFromFile(output, &userRequest_, &vbiRequest_, buffer, size, info);
}

// Runs scan and correction for the whole page, so it may only start while no row has been
// delivered. The corrected file stays behind for GetDataFromFile.
ScErrCode CVBIScanner::AcquireAllImageDataAndVBIProcessing(PMScanParameter* request) {
  if (!request || !exScanPara_ || !vbi_ || vbiRowsDelivered_ != 0 || !vbiWanted_) return kScInternal;
  const CExScanPara& para = *exScanPara_;
  // BuildScanParameter passes pass_ on to the table builder, so it is set before the run is
  // opened.
  pass_ = PassScanType::kPrintLamp1;
  bool shown = false;
  std::string mask;
  if (const ScErrCode code = OpenFrameRun(request, kFileNames[std::size_t(VBIFileType::kMask)], mask, shown))
    return code;

  MBCInfo info{.lines = request->lHeight,
               .pixels = request->lWidth,
               .resolution = request->lResolutionX,
               .mode = kMBCMode,
               .xOffset = request->lOffsetX};
  if (GetVBIBitDepthValue(request->dwBitDepth, &info.bits) != kScOk) return kScInternal;
  const std::int32_t begun = vbi_->DoVBIBegin(&info, shown ? CallBackVBIProcess : nullptr);
  // Set before the result is looked at, so that DoEndTransfer also ends a run whose begin failed.
  vbiRunOpen_ = true;
  if (begun < 0) return ConvertVBIErrorCode(begun);

  std::string input, output;
  if (const ScErrCode code = GetFileName(input, VBIFileType::kInput)) return code;
  if (const ScErrCode code = VBIScan(input, request)) return code;
  if (const ScErrCode code = GetFileName(output, VBIFileType::kOutput)) return code;
  // A straight page is corrected without a mask.
  const char* maskPath = para.IsSKSkew() && !mask.empty() ? mask.c_str() : nullptr;
  // A true answer from the callback is the user's cancel; asking here avoids starting the library
  // for nothing.
  if (shown && CallBackVBIProcess(0)) return kScCancelled;
  if (const std::int32_t result = vbi_->DoVBIProcess(output.c_str(), input.c_str(), maskPath); result < 0)
    return ConvertVBIErrorCode(result);
  if (const std::int32_t result = vbi_->DoVBIEnd(); result < 0) return ConvertVBIErrorCode(result);
  vbiRunOpen_ = false;
  // The input and mask have served their purpose once the library is done, so their space is given
  // back before delivery.
  return DeleteVBIWorkFile();
}

ScErrCode CVBIScanner::VBIScan(const std::string& path, PMScanParameter* request) {
  if (!request || !exScanPara_) return kScInternal;
  return ScanPass(path, request, exScanPara_->IsIndicator() ? CallBackVBIScanProcess : nullptr);
}

// Turns the next rows of the corrected file into the user's format: gamma table first, then the
// colour matrix, or a threshold for 1-bit output. Rows are read one after another, so the bands
// have to be fetched in order.
ScErrCode CVBIScanner::GetDataFromFile(const std::string& path, PMScanParameter* requested, PMScanParameter* scanned,
                                       void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!requested || !scanned || !buffer || !info || !vbiFile_ || !exScanPara_) return kScInternal;
  const auto lines = static_cast<std::uint32_t>(std::max(scanned->lHeight, 0));
  const auto pixels = static_cast<std::uint32_t>(std::max(scanned->lWidth, 0));
  // Asking for more after the last row is an error, as is a page without lines.
  if (vbiRowsDelivered_ >= lines) return kScInternal;
  const std::uint32_t fileRowBytes = GetBytesPerRow(pixels, 48);
  std::uint32_t outBits = 0;
  const bool mono = requested->dwMonochrome != 0;
  if (!mono)
    outBits = requested->dwBitDepth == kPMDepth16 ? 48 : 24;
  else
    outBits = requested->dwBitDepth == kPMDepth1 ? 1 : requested->dwBitDepth == kPMDepth16 ? 16 : 8;
  const std::uint32_t outRowBytes = GetBytesPerRow(pixels, outBits);
  std::uint32_t rows = outRowBytes == 0 ? 0 : size / outRowBytes;
  // The buffer cannot hold even one row, so no progress would ever be made.
  if (rows == 0) return kScImageTooLarge;

  const bool shown = g_pProgress && exScanPara_->IsIndicator();
  // The file is opened and the tables are made with the first band only; later bands go on with
  // both. DoEndTransfer closes the file.
  if (vbiRowsDelivered_ == 0) {
    const FileInformation layout{fileRowBytes, lines, 0};
    if (vbiFile_->FileOpen(path.c_str(), &layout) != kPMNoError) return kScWorkFileIo;
    if (const ScErrCode code = MakeLUTforDICE(requested, scanned)) return code;
    if (shown && CallBackVBITransferProcess(0)) return kScCancelled;
  }
  // The last band is cut to what remains: with 100 lines, 90 of them delivered and room for 32, it
  // has 10 rows.
  rows = std::min(rows, lines - vbiRowsDelivered_);
  // Gives the percentage reached once this band is done: 1650 rows delivered and 330 more out of
  // 3300 make 60. The 64-bit factor keeps the product from overflowing.
  if (shown && CallBackVBITransferProcess(static_cast<int>((vbiRowsDelivered_ + rows) * 100ull / lines)))
    return kScCancelled;

  auto* out = static_cast<std::uint8_t*>(buffer);
  // The 1-bit branch only sets bits, so the buffer must start out as zeros.
  std::fill_n(out, size, 0);
  // Both buffers have the width of a 48-bit row, the widest of the formats handled here.
  const Memory first = CreateMemory(fileRowBytes), second = CreateMemory(fileRowBytes);
  if (!first || !second) return kScNoMemory;
  const auto threshold = static_cast<std::uint32_t>(std::max(exScanPara_->GetThreshold(), 0));
  ScErrCode code = kScOk;
  for (std::uint32_t y = 0; y < rows; ++y, out += outRowBytes) {
    if (vbiFile_->FileGetRowData(first.get(), fileRowBytes) != kPMNoError) {
      code = kScWorkFileIo;
      break;
    }
    const LookUpDataInfo source = RowOf(*scanned, first.get(), fileRowBytes);
    LookUpDataInfo target = RowOf(*requested, second.get(), fileRowBytes);
    target.pixels = pixels;
    // The look-up yields 8-bit samples for 1-bit output, as the threshold below needs grey values
    // to compare.
    if (imageInfo_.BitsPerPixel == 1) target.bitDepth = kPMDepth8;
    if ((code = LookUpImageDataAndBitConversion(&source, &target)) != kScOk) break;
    if (!mono) {
      // The matrix step writes back into the first buffer, whose raw row is no longer needed after
      // the look-up.
      const auto* matrix = reinterpret_cast<const ColorStruct*>(requested->lpColorMatrix);
      if ((code = DoColorCorrection(matrix, requested->dwBitDepth, 0, second.get(), pixels, first.get(),
                                    fileRowBytes)) != kScOk)
        break;
      std::copy_n(first.get(), outRowBytes, out);
    } else if (outBits == 1) {
      // Pixels are packed from the highest bit down: x = 10 sets 0x20 in byte 1. A sample equal to
      // the threshold counts as set.
      for (std::uint32_t x = 0; x < pixels; ++x)
        if (second[x] >= threshold) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    } else {
      std::copy_n(second.get(), outRowBytes, out);
    }
  }
  *info = {rows, rows * outRowBytes};
  // A count above zero also keeps the next AcquireImageData from scanning the page again.
  vbiRowsDelivered_ += rows;
  return code;
}

// Cleans up only when the transfer is done; between bands just the base class is called. An error
// from the base class takes precedence over one from ending the library run.
ScErrCode CVBIScanner::DoEndTransfer(ScErrCode code, bool done) {
  ScErrCode result = kScOk;
  if (done) {
    // Closed before the corrected page is removed below, as this object reads from that file.
    if (vbiFile_) vbiFile_->FileClose();
    if (vbiWanted_ && vbiFile_) {
      DeleteVBIWorkFile();
      std::string output;
      if (GetFileName(output, VBIFileType::kOutput) == kScOk) CFile::RemoveFile(output.c_str());
    }
    // Still open only when the acquisition stopped early, for instance after a cancel or a failed
    // scan.
    if (vbiRunOpen_ && vbi_) {
      if (const std::int32_t ended = vbi_->DoVBIEnd(); ended < 0) result = ConvertVBIErrorCode(ended);
      vbiRunOpen_ = false;
    }
  }
  const ScErrCode base = CICEScanner::DoEndTransfer(code, done);
  return base != kScOk ? base : result;
}

ScErrCode CVBIScanner::GetFileName(std::string& path, VBIFileType type) {
  const auto index = static_cast<std::size_t>(type);
  if (index >= std::size(kFileNames)) return kScInternal;
  return WorkFilePath(path, kFileNames[index]);
}

ScErrCode CVBIScanner::DeleteVBIWorkFile() {
  if (!exScanPara_) return kScInternal;
  if (!vbiWanted_ || !vbiFile_) return kScOk;
  // The output is not in this list because the bands are still to be read from it; DoEndTransfer
  // removes it.
  for (const VBIFileType type : {VBIFileType::kInput, VBIFileType::kMask}) {
    std::string path;
    if (GetFileName(path, type) == kScOk) CFile::RemoveFile(path.c_str());
  }
  return kScOk;
}

ScErrCode CVBIScanner::MakeMaskFile(const std::string& path) {
  if (!exScanPara_ || path.empty() || !maskFile_) return kScInternal;
  if (!vbiWanted_) return CICEScanner::MakeMaskFile(path);
  const CExScanPara& para = *exScanPara_;
  // Only a tilted page has a mask, so being asked for one on a straight page is an internal error.
  if (!para.IsSKSkew()) return kScInternal;
  const std::uint32_t x = para.GetEffectiveResolutionX(), y = para.GetEffectiveResolutionY();
  // The resolution is looked up as for the flatbed, even when the page comes through the feeder.
  PM_ResoInfo wanted{0, OptionType::kFlatbed, 0, para.GetFilmType(), x, y}, scanned;
  if (!GetResolution(&wanted, &scanned, para.GetScanSpeedType())) return GetRefusal();
  // The mask must match the scanned pixels, not the requested ones: 200 asked for and 300 scanned
  // give 1.5. A zero resolution gives 0 instead of a division by zero.
  const double ratio = x == 0 ? 0 : double(scanned.dwResolutionX) / x;
  return WriteMaskFile(path, ratio, true);
}

// Callers convert negative results only and take zero or more as success. A code not listed, such
// as that of an unbound entry, falls to kScInternal unless it equals one of the library's own.
ScErrCode CVBIScanner::ConvertVBIErrorCode(std::int32_t result) {
  switch (result) {
    case 0: return kScOk;
    case fc::kNoMemory: return kScNoMemory;
    case fc::kBadParameter: return kScBadResolution;
    case fc::kCancelled: return kScCancelled;
    default: return kScInternal;
  }
}

ScErrCode CVBIScanner::GetVBIBitDepthValue(std::uint32_t depth, std::int32_t* value) {
  // MBC takes its bit depth in the same coding as fringe correction, so the two must change
  // together.
  return GetFCBitDepthValue(depth, value);
}
