/*
 * Runs a fringe-corrected film frame through two work files and hands it out in bands.
 * DoSetupTransfer settles whether a frame is corrected; an uncorrected one goes the way of
 * CScanner. The first AcquireImageData scans the whole frame and has the library write the
 * corrected file, and each call then takes rows from that file, making grey there if the caller
 * asked for it. fcRowsDelivered_ ties the calls together: zero starts the scan, and later values
 * mark how far the caller has got. DoEndTransfer ends a library run that was broken off and
 * deletes the files.
 */
#include "scan/core/multipass/fc_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scan/core/api/units.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/dialogs/progress.h"

// Set at the start of each corrected frame from that frame's parameters. The library's progress
// function takes a percentage and nothing else, so the adapters below have to find the callback
// here.
PMProgressProc g_pProgressCallback = nullptr;

// True asks the running step to stop. With no callback set the answer is false and the work goes
// on.
bool CallBackFCScanProcessForFullAuto(DialogType kind, std::int32_t percent) {
  return g_pProgressCallback && g_pProgressCallback(kind, percent);
}
int CallBackFCProcessForFullAuto(int percent) {
  return CallBackFCScanProcessForFullAuto(DialogType::kProgress, percent);
}
int CallBackFCTransferProcessForFullAuto(int percent) {
  return CallBackFCScanProcessForFullAuto(DialogType::kProgress, percent);
}

namespace {

constexpr char kInputName[] = "FCIn.raw";
constexpr char kOutputName[] = "FC.raw";
constexpr std::size_t kLongestWorkPath = 255;
constexpr std::int32_t kFCMode = 5;

bool IsFilmOption(OptionType option) {
  return option == OptionType::kFilm || option == OptionType::kFilmLoader || option == OptionType::kFilmLidArea;
}

template <class Sample>
Sample ReadSample(const std::uint8_t* row, std::size_t index) {
  // The row is a plain byte buffer, so a 16-bit sample is copied out; reading it through a cast
  // pointer would break the aliasing rules.
  Sample sample;
  std::memcpy(&sample, row + index * sizeof(Sample), sizeof(Sample));
  return sample;
}

template <class Sample>
void WriteSample(std::uint8_t* row, std::size_t index, Sample sample) {
  std::memcpy(row + index * sizeof(Sample), &sample, sizeof(Sample));
}

// Grey weighted as the scanner weighs its own channels.
template <class Sample>
void ToGray(const std::uint8_t* rgb, std::uint8_t* gray, std::uint32_t pixels, const PM_RGBCompositeRatio& ratio) {
  // A weighted mean: with weights 3, 6 and 1 the pixel 100, 200, 50 gives (300 + 1200 + 50) / 10 =
  // 155. Weights that add up to zero give black instead of a division by zero.
  const double sum = double(ratio.wRed) + ratio.wGreen + ratio.wBlue;
  // The complement is taken as an int and gives -1; the cast back makes it the largest sample, 255
  // or 65535.
  constexpr double kTop = Sample(~Sample{0});
  for (std::uint32_t x = 0; x < pixels; ++x) {
    double value = 0;
    if (sum != 0) {
      value = (ratio.wRed * double(ReadSample<Sample>(rgb, 3 * x)) + ratio.wGreen * ReadSample<Sample>(rgb, 3 * x + 1) +
               ratio.wBlue * double(ReadSample<Sample>(rgb, 3 * x + 2))) /
              sum;
    }
    WriteSample<Sample>(gray, x, static_cast<Sample>(std::clamp(std::round(value), 0.0, kTop)));
  }
}

}  // namespace

CFCScanner::~CFCScanner() {
  fringe_.reset();
  if (fcFile_) {
    // During destruction the virtual DeleteFCWorkFile resolves to this class's own version, not to
    // that of a derived layer.
    RemoveFCWorkFiles();
    fcFile_->FileClose();
  }
}

ScErrCode CFCScanner::Init(const RegInfo* reg, char* message) {
  if (!reg || !message) return kScInternal;
  const ScErrCode base = CScanner::Init(reg, message);
  // kScServerNewer counts as a usable start: the library object is still made, and the code is
  // passed on to the caller.
  if (base != kScOk && base != kScServerNewer) return base;
  if (fringe_) return kScInternal;
  fringe_ = std::make_unique<CFringe>();
  return base;
}

ScErrCode CFCScanner::OpenScanner(HardwareInfo* hw) {
  if (!hw) return kScInternal;
  const ScErrCode base = CScanner::OpenScanner(hw);
  if (base != kScOk || !hw->bFringeCorrection) return base;
  if (!fringe_) return kScInternal;
  fcWanted_ = fcAvailable_ = true;
  return fringe_->Initialize() && fringe_->IsFileExist() ? base : kScLibraryMissing;
}

bool CFCScanner::IsFCFrame(const CScanPara& para) const {
  return para.ColorPara->PixelType != TWPT_BW && IsFilmOption(para.OptionType);
}

ScErrCode CFCScanner::DoSetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) {
  if (!para || !info || !g_pErrMsg) return kScInternal;
  // Zero makes the next AcquireImageData scan anew; a count left from the frame before would skip
  // the scan.
  fcRowsDelivered_ = 0;
  if (fcAvailable_) fcWanted_ = IsFCFrame(*para);
  if (!fcWanted_) return CScanner::DoSetupTransfer(para, info);

  if (const ScErrCode code = BeginSetup(para, info)) return code;
  optionType_ = exScanPara_->GetOptionType();
  if (const ScErrCode code = ApplyFocus()) return code;
  if (const ScErrCode code = PrepareChain()) return code;
  BeginPage();
  // A later frame only closes the reader that the last one may have left open. The first also
  // clears away old work files, and the object is made before that because DeleteFCWorkFile skips
  // the input file while fcFile_ is null.
  if (fcFile_) {
    fcFile_->FileClose();
  } else {
    fcFile_ = std::make_unique<CFile>();
    RemoveFCWorkFiles();
  }
  return kScOk;
}

ScErrCode CFCScanner::BuildScanParameter(PMScanParameter* request) {
  if (!exScanPara_ || !request) return kScInternal;
  const ScErrCode code = CScanner::BuildScanParameter(request);
  if (fcWanted_) {
    // The library corrects colour; grey is made from it afterwards.
    request->dwMonochrome = 0;
    request->dwReserved1 = 0;
  }
  return code;
}

ScErrCode CFCScanner::AcquireImageData(void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!exScanPara_ || !buffer || !info) return kScInternal;
  if (!fcWanted_) return CScanner::AcquireImageData(buffer, size, info);
  if (fcRowsDelivered_ == 0) {
    // The base version keeps the caller's wish for grey, which the override would clear.
    // fcCorrection_ gets the override's colour form and describes the work files; GetDataFromFile
    // needs both.
    if (const ScErrCode code = CScanner::BuildScanParameter(&fcRequested_)) return code;
    if (const ScErrCode code = AcquireAllImageDataAndFCProcessing(&fcCorrection_)) return code;
  }
  std::string output;
  if (const ScErrCode code = GetFileName(output, FCFileType::kOutput)) return code;
  // The qualified name keeps the call in this class. CICEScanner has a GetDataFromFile of the same
  // signature that reads diceFile_, and a virtual call would end up there.
  return CFCScanner::GetDataFromFile(output, &fcRequested_, &fcCorrection_, buffer, size, info);
}

// Makes the corrected file of one frame: begin the library run, scan into the input file, correct
// it into the output file, end the run, delete the input. The run begins before the scan because
// its answer decides which file the scan goes to.
ScErrCode CFCScanner::AcquireAllImageDataAndFCProcessing(PMScanParameter* request) {
  if (!request || !exScanPara_ || !fringe_ || fcRowsDelivered_ != 0 || !fcWanted_) return kScInternal;
  const CExScanPara& para = *exScanPara_;
  g_pProgressCallback = para.GetProgressCallback();
  if (g_pProgress)
    if (const ScErrCode code = OpenProgress(para.GetPageCount())) return code;
  if (const ScErrCode code = BuildScanParameter(request)) return code;

  FCInfo fc{.lines = request->lHeight, .pixels = request->lWidth, .resolution = request->lResolutionX, .mode = kFCMode};
  if (GetFCBitDepthValue(request->dwBitDepth, &fc.bits) != kScOk) return kScInternal;
  if (const ScErrCode code = GetFCFilmTypeValue(para.GetOptionType(), para.GetFilmType(), &fc.film)) return code;

  // A preview gets no progress from the library. Otherwise the engine's own window goes before the
  // caller's callback.
  const bool window = para.IsIndicator() && !para.IsPreview();
  FCProgressProc progress = nullptr;
  if (window)
    progress = CallBackFCProcess;
  else if (g_pProgressCallback && !para.IsPreview())
    progress = CallBackFCProcessForFullAuto;
  const std::int32_t begun = fringe_->DoFCBegin(&fc, progress);
  // Raised before the steps that can return early, so that DoEndTransfer ends a run left open by a
  // failed or cancelled scan.
  fcRunOpen_ = true;

  std::string input, output;
  if (const ScErrCode code = GetFileName(input, FCFileType::kInput)) return code;
  if (const ScErrCode code = GetFileName(output, FCFileType::kOutput)) return code;
  // A negative answer is no error here. The scan then goes straight to the output path, so
  // GetDataFromFile finds its rows under the same name in both cases.
  if (begun >= 0) {
    if (const ScErrCode code = FCScan(input, request)) return code;
    // Asked between the two steps, so that a cancel is noticed before the correction starts.
    if (window && CallBackFCProcess(0)) return kScCancelled;
    if (const std::int32_t result = fringe_->DoFCProcess(output.c_str(), input.c_str()); result < 0)
      return ConvertFCErrorCode(result);
    if (const std::int32_t result = fringe_->DoFCEnd(); result < 0) return ConvertFCErrorCode(result);
  } else if (const ScErrCode code = FCScan(output, request)) {
    // The library refused the frame, which then goes to the caller as it was scanned.
    return code;
  }
  fcRunOpen_ = false;
  // The output file stays, as the bands are still to be read from it.
  return DeleteFCWorkFile();
}

ScErrCode CFCScanner::FCScan(const std::string& path, PMScanParameter* request) {
  if (!request || !exScanPara_) return kScInternal;
  // Unlike the correction step, the scan reports its progress for a preview as well.
  PMProgressProc progress = nullptr;
  if (exScanPara_->IsIndicator())
    progress = CallBackFCScanProcess;
  else if (g_pProgressCallback)
    progress = CallBackFCScanProcessForFullAuto;
  return ScanPass(path, request, progress);
}

ScErrCode CFCScanner::ScanPass(const std::string& path, PMScanParameter* request, PMProgressProc progress) {
  if (!InitAcquire(request, progress)) return GetRefusal();
  const bool mono = request->dwMonochrome != 0;
  std::uint32_t bits = 0;
  // Bits a pixel, not a sample: 8-bit colour is 3 x 8 = 24. A depth that is not listed leaves 0
  // and is refused.
  if (request->dwBitDepth == kPMDepth8) bits = mono ? 8 : 24;
  if (request->dwBitDepth == kPMDepth16) bits = mono ? 16 : 48;
  if (bits == 0) return kScInternal;
  // A negative size becomes 0; cast as it is, it would turn into billions of rows.
  const auto lines = static_cast<std::uint32_t>(std::max(request->lHeight, 0));
  const std::uint32_t rowBytes = GetBytesPerRow(static_cast<std::uint32_t>(std::max(request->lWidth, 0)), bits);

  CFile file;
  const FileInformation layout{rowBytes, lines, 0};
  if (file.FileStart(path.c_str(), &layout) != kPMNoError) return kScWorkFileIo;
  // The band has to hold at least one whole row, however wide the frame is.
  const std::uint32_t bandBytes = std::max(kBandBytes, rowBytes);
  const Memory band = CreateMemory(bandBytes);
  if (!band) {
    file.FileEnd();
    return kScNoMemory;
  }
  std::fill_n(band.get(), bandBytes, 0);

  ScErrCode code = kScOk;
  for (std::uint32_t received = 0; code == kScOk && received != lines;) {
    // The loop ends only on an exact match, so a band that overshoots the announced height has to
    // be caught here.
    if (received > lines) {
      code = kScInternal;
      break;
    }
    PMImageInfo info;
    // The base has to be named: for a corrected frame this class's override would find
    // fcRowsDelivered_ at 0 and start the whole frame again from within.
    code = CScanner::AcquireImageData(band.get(), bandBytes, &info);
    // Inside a run of frames the frame's last band says so.
    if (code == kScEndOfPage && received + info.dwLines >= lines) code = kScOk;
    if (code != kScOk) break;
    // An empty band with a good code would leave the count where it is and keep the loop running
    // for ever.
    if (info.dwLines == 0) {
      code = kScNoLines;
      break;
    }
    const ImageInformation block{info.dwLines, info.dwBytes};
    if (file.FileProcess(band.get(), &block) != kPMNoError) code = kScWorkFileIo;
    received += info.dwLines;
  }
  file.FileEnd();
  return code;
}

// Serves one band. The file is opened for the first band and read on from there, so the calls for
// a frame have to follow one another. `scanned` gives the layout of the file, `requested` the form
// that the caller wants.
ScErrCode CFCScanner::GetDataFromFile(const std::string& path, PMScanParameter* requested, PMScanParameter* scanned,
                                      void* buffer, std::uint32_t size, PMImageInfo* info) {
  if (!requested || !scanned || !buffer || !info || !fcFile_) return kScInternal;
  const auto lines = static_cast<std::uint32_t>(std::max(scanned->lHeight, 0));
  if (fcRowsDelivered_ >= lines) return kScInternal;
  // The work files hold three samples a pixel even for a grey request, so only 24 and 48 can
  // occur.
  std::uint32_t fileBits = 0;
  if (scanned->dwBitDepth == kPMDepth8) fileBits = 24;
  if (scanned->dwBitDepth == kPMDepth16) fileBits = 48;
  if (fileBits == 0) return kScInternal;
  const auto pixels = static_cast<std::uint32_t>(std::max(scanned->lWidth, 0));
  const std::uint32_t fileRowBytes = GetBytesPerRow(pixels, fileBits);
  const std::uint32_t outRowBytes = GetBytesPerRow(pixels, imageInfo_.BitsPerPixel);
  // Whole rows only: a buffer of 10000 bytes takes 3 rows of 3000, and the last 1000 bytes stay
  // unused. A buffer too small for one row is refused.
  std::uint32_t rows = outRowBytes == 0 ? 0 : size / outRowBytes;
  if (rows == 0) return kScImageTooLarge;

  const CExScanPara& para = *exScanPara_;
  const bool window = g_pProgress && para.IsIndicator();
  const bool ownCallback = !window && g_pProgressCallback && !para.IsPreview();
  if (fcRowsDelivered_ == 0) {
    const FileInformation layout{fileRowBytes, lines, 0};
    if (fcFile_->FileOpen(path.c_str(), &layout) != kPMNoError) return kScWorkFileIo;
    if (window && CallBackFCTransferProcess(0)) return kScCancelled;
    if (ownCallback && CallBackFCTransferProcessForFullAuto(0)) return kScCancelled;
  }
  // The last band gets what is left: of 95 rows served 10 at a time, it receives 5.
  rows = std::min(rows, lines - fcRowsDelivered_);
  // The 64-bit factor keeps the product from overflowing; 500 of 2000 rows report 25.
  if (window && CallBackFCTransferProcess(static_cast<int>((fcRowsDelivered_ + rows) * 100ull / lines)))
    return kScCancelled;
  if (ownCallback && CallBackFCTransferProcessForFullAuto(100)) return kScCancelled;

  const Memory row = CreateMemory(fileRowBytes);
  if (!row) return kScNoMemory;
  auto* out = static_cast<std::uint8_t*>(buffer);
  ScErrCode code = kScOk;
  for (std::uint32_t y = 0; y < rows; ++y, out += outRowBytes) {
    if (fcFile_->FileGetRowData(row.get(), fileRowBytes) != kPMNoError) {
      code = kScWorkFileIo;
      break;
    }
    if (requested->dwMonochrome == 0)
      std::copy_n(row.get(), std::min(outRowBytes, fileRowBytes), out);
    else if (fileBits == 24)
      ToGray<std::uint8_t>(row.get(), out, pixels, rgbCompositeRatio_);
    else
      ToGray<std::uint16_t>(row.get(), out, pixels, rgbCompositeRatio_);
  }
  *info = {rows, rows * outRowBytes};
  fcRowsDelivered_ += rows;
  return code;
}

// Cleans up only when `done` is set, while the base is told in either case. If both fail, the
// base's code is the one returned.
ScErrCode CFCScanner::DoEndTransfer(ScErrCode code, bool done) {
  ScErrCode result = kScOk;
  if (done) {
    if (fcFile_) fcFile_->FileClose();
    if (fcWanted_ && fcFile_) RemoveFCWorkFiles();
    // Still set only when the frame broke off before AcquireAllImageDataAndFCProcessing had
    // finished.
    if (fcRunOpen_ && fringe_) {
      if (const std::int32_t ended = fringe_->DoFCEnd(); ended < 0) result = ConvertFCErrorCode(ended);
      fcRunOpen_ = false;
    }
  }
  const ScErrCode base = CScanner::DoEndTransfer(code, done);
  return base != kScOk ? base : result;
}

ScErrCode CFCScanner::WorkFilePath(std::string& path, const char* name) {
  if (!setting_) return kScInternal;
  std::string folder;
  if (!setting_->GetWorkArea(GetModelCode(), folder)) {
    // A failure with a code is reported here, and the caller then sees a cancel in place of that
    // code.
    if (setting_->GetFMErr() == kScOk) return kScInternal;
    if (g_pErrMsg) g_pErrMsg->Report(setting_->GetFMErr(), false);
    return kScCancelled;
  }
  // The 1 counts the closing null: with the 8 characters of FCIn.raw the folder may have up to
  // 246.
  if (folder.size() + std::strlen(name) + 1 > kLongestWorkPath) return kScInternal;
  // Nothing is put between the two, so the folder has to end in its separator.
  path = folder + name;
  return kScOk;
}

ScErrCode CFCScanner::WorkFrameSize(CExScanPara& para, IMGSIZE& size, std::uint16_t bits, PM_ResoInfo& scanned) {
  const std::uint32_t x = para.GetEffectiveResolutionX(), y = para.GetEffectiveResolutionY();
  PM_ResoInfo wanted{0, para.GetOptionType(), 2, para.GetFilmType(), x, y};
  if (!GetResolution(&wanted, &scanned, para.GetScanSpeedType())) return GetRefusal();
  para.SetResizeResolutionX(scanned.dwResolutionX);
  para.SetResizeResolutionY(scanned.dwResolutionY);
  // If the scanner offers exactly the resolution asked for, a frame that has a pixel size of its
  // own keeps it; otherwise the area is worked out at the offered resolution.
  const bool same = scanned.dwResolutionX == x && scanned.dwResolutionY == y;
  const PixelSize scan = same && para.HasPixelFrame() ? DeliveredArea(para, false)
                                                      : AreaAt(para, scanned.dwResolutionX, scanned.dwResolutionY);
  SetSizes(size, scan, DeliveredArea(para, false), bits);
  return kScOk;
}

ScErrCode CFCScanner::GetFileName(std::string& path, FCFileType type) {
  return WorkFilePath(path, type == FCFileType::kInput ? kInputName : kOutputName);
}

void CFCScanner::RemoveFCWorkFiles() {
  DeleteFCWorkFile();
  std::string output;
  if (GetFileName(output, FCFileType::kOutput) == kScOk) CFile::RemoveFile(output.c_str());
}

// Having nothing to delete is no error. The file goes only while fcWanted_ is set, so clearing
// that flag before the cleanup would leave it on disk.
ScErrCode CFCScanner::DeleteFCWorkFile() {
  if (!exScanPara_) return kScInternal;
  std::string input;
  if (fcWanted_ && fcFile_ && GetFileName(input, FCFileType::kInput) == kScOk) CFile::RemoveFile(input.c_str());
  return kScOk;
}

// `problem` is written only for a full disk, so the caller has to start it at kScOk. The returned
// code stays good in that case.
ScErrCode CFCScanner::CheckResourceAndFrameSizeForFC(CExScanPara* para, ScErrCode* problem, bool* possible) {
  if (!para || !problem || !possible || !setting_ || !fcWanted_) return kScInternal;
  std::string input;
  if (const ScErrCode code = GetFileName(input, FCFileType::kInput)) return code;
  IMGSIZE size;
  if (const ScErrCode code = GetFrameSizeForFC(para, &size, possible)) return code;
  // Input and output file are of one size: 3000 rows of 6000 bytes need 36,000,000 bytes free.
  const std::uint64_t needed = 2 * std::uint64_t(std::max(size.inHeight, 0)) * std::max(size.inRowBytes, 0);
  if (setting_->GetDiskFreeSpace(input.c_str()) < needed) *problem = kScDiskFull;
  return kScOk;
}

// Learns whether the library takes the frame by beginning a run with its sizes and ending it at
// once; nothing is scanned. WorkFrameSize changes the resize resolution of `para` on the way.
ScErrCode CFCScanner::GetFrameSizeForFC(CExScanPara* para, IMGSIZE* size, bool* possible) {
  if (!para || !size || !possible || !fcWanted_) return kScInternal;
  const std::uint16_t bits = para->GetBitDepth() == BitDepthType::k8 ? 24 : 48;
  PM_ResoInfo scanned;
  if (const ScErrCode code = WorkFrameSize(*para, *size, bits, scanned)) return code;

  FCInfo probe{.lines = size->inHeight, .pixels = size->inWidth, .resolution = std::int32_t(scanned.dwResolutionX)};
  // The file counts bits a pixel, the library bits a sample: 24 / 3 = 8 and 48 / 3 = 16.
  probe.bits = bits / 3;
  if (const ScErrCode code = GetFCFilmTypeValue(para->GetOptionType(), para->GetFilmType(), &probe.film)) return code;
  *possible = fringe_ && fringe_->DoFCBegin(&probe, nullptr) >= 0;
  if (*possible) {
    if (const std::int32_t ended = fringe_->DoFCEnd(); ended < 0) {
      *possible = false;
      return ConvertFCErrorCode(ended);
    }
  }
  return kScOk;
}

// Any result that is not listed, a positive one included, becomes kScInternal.
ScErrCode CFCScanner::ConvertFCErrorCode(std::int32_t result) {
  switch (result) {
    case 0: return kScOk;
    case fc::kNoMemory: return kScNoMemory;
    case fc::kFileFailed: return kScLibraryMissing;
    case fc::kCancelled: return kScCancelled;
    default: return kScInternal;
  }
}

// Positive film is 1; the other film types and the flatbed are 2. Any other option is refused.
ScErrCode CFCScanner::GetFCFilmTypeValue(OptionType option, FilmType film, std::int32_t* value) {
  if (!value) return kScInternal;
  if (IsFilmOption(option))
    *value = film == FilmType::kPositive ? 1 : 2;
  else if (option == OptionType::kFlatbed)
    *value = 2;
  else
    return kScInternal;
  return kScOk;
}

// Bits a sample, unlike the counts a pixel in GetDataFromFile: kPMDepth8 is 8 here and 24 there.
ScErrCode CFCScanner::GetFCBitDepthValue(std::uint32_t depth, std::int32_t* value) {
  if (!value) return kScInternal;
  if (depth == kPMDepth8)
    *value = 8;
  else if (depth == kPMDepth16)
    *value = 16;
  else
    return kScInternal;
  return kScOk;
}
