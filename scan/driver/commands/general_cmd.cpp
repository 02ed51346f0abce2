/*
 * Turns the hardware description into the capability record a caller sees, and paces and reports
 * the wait after a page. FillScannerCapability writes the record through info_, one helper for
 * each group of fields, and SetUIMode then corrects two of them once the feeder is known.
 * DetachHardwareInfo ends the use of the caller's record by moving its contents into the object's
 * own, so info_ can still be read afterwards. WaitAfterScan reads the feeder type from that same
 * record and passes through ReportProgress, where a cancel reaches the shared error word.
 */
#include "scan/driver/commands/general_cmd.h"

#include <algorithm>

#include "platform/core/api/clock.h"
#include "scan/shared/api/file_io_hrd.h"

namespace PMDD {
namespace {

using namespace std::chrono_literals;

// The array starts out zeroed, and the length limit is one below its size because a Pascal string
// spends its first byte on the length.
HardwareInfo::PascalName ToName(const HwName& name) {
  HardwareInfo::PascalName copy{};
  platform::CopyToPascal(name.View(), copy.data(), copy.size() - 1);
  return copy;
}

std::string_view WithoutScannerPrefix(std::string_view name) {
  constexpr std::string_view kPrefix = "SCANNER ";
  return name.find(kPrefix) == std::string_view::npos ? name : name.substr(kPrefix.size());
}

// The caller must have checked `variant` against kHwVariants, since it indexes the name arrays
// directly.
void CopyNames(const HwFileInfo& from, std::size_t variant, HardwareInfo& to) {
  to.szProductName = ToName(from.szProductName[variant]);
  to.szDeviceName = ToName(from.szDeviceName[variant]);
  to.szReflectiveProfile = from.szName3[variant][1];
  to.szFilmProfile = from.szName4[variant][1];
  to.szDescString1 = ToName(from.szDescString1[0]);
  to.szDescString2 = ToName(from.szDescString2[2]);
  to.szDescString3 = ToName(from.szDescString3[2]);
}

void CopyScanAbilities(const HwFileInfo& from, HardwareInfo& to) {
  to.dwModelCode = from.wModelCode;
  to.dwCommandType = from.wCommandType;
  to.dwOpticalResolutionX = from.dwOpticalResolutionX;
  to.dwOpticalResolutionY = from.dwOpticalResolutionY;
  to.dwMinResolution = from.dwBaseResolution2;
  to.dwMaxResolution = from.dwMaxResolution;
  to.dwBitDepths = from.dwDescValue1;
  to.wDescValue2 = from.wDescValue2;
  to.bHalftones = from.wCap12;
  // The groups count only together with wCap12: with wCap12 zero and wCap13 set, this stays false.
  to.bHalftoneGroupOfThree = from.wCap12 && from.wCap13;
  to.bHalftoneGroupOfFour = from.wCap12 && from.wCap14;
  to.bTenthHalftone = from.wCap12 && from.wCap15;
  to.bNinthHalftone = from.wCap12 && from.wCap16;
  to.bDropOut = from.wCap17;
  to.wExposureLevel = to.wDefaultExposureLevel = from.wDescValue6;
  to.wDraftMode = from.wDraftTables;
  // Only the exact value 1 turns this on; a 2 would not. The same holds for wCap28 and wCap29.
  to.bDraftScan = from.wCap27 == 1;
  to.wCaptureSupport = from.wDescValue20;
  to.bCap31 = from.wCap31;
  to.dwDescValue18 = from.dwDescValue18;
  to.wDescValue19 = from.wDescValue19;
}

void CopyUnits(const HwFileInfo& from, HardwareInfo& to) {
  to.wTableArrangement = from.wDescValue3;
  to.wFlatbedAlignment = from.wDescValue13;
  to.bFeederSizeSensors = from.wCap7;
  to.bFeederThumbnail = from.wCap20;
  to.wFeederAlignment = from.wDescValue5;
  to.dwFeederMinHeight = from.dwDescValue10;
  to.dwFeederMinWidth = from.dwDescValue11;
  to.dwDuplexLengthLimit = from.dwDescValue21;
  to.bFeederCancelMessage = from.wCap29 == 1;
  to.bRollerCounter = from.bDescValue14;
  to.dwRollerLimit = from.dwDescValue15;
  to.bPadCounter = from.bDescValue16;
  to.dwPadLimit = from.dwDescValue17;
  to.bNegativeMode = from.wCap18;
  to.bHolderCheck = from.wCap19;
  to.wFilmSize = from.wDescValue4;
  to.wHolderKind = from.wHolderKind;
}

void CopyProcessing(const HwFileInfo& from, HardwareInfo& to) {
  to.dwMaxMoireResolution = from.dwMaxMoireResolution;
  to.bPrintColorAccord = from.wCap5;
  // The word must match one worked out from the model code, so being nonzero is not enough.
  to.bDustRemoval = from.wFeatureCheck == FeatureCheckWord(from.wModelCode);
  to.bColorRestoration = from.wCap10;
  to.bInfraredCleaning = from.wCap11;
  to.dwMaxInfraredResolutionReflective = from.dwResolution5;
  to.dwMaxInfraredResolutionFilm = from.dwResolution6;
  to.bInfraredLevelReflective = from.wCap21;
  to.bInfraredLevelFilm = from.wCap22;
  to.bFringeCorrection = from.wCap24;
  to.bMultiPassCorrection = from.wCap30;
  to.dwDDEParaID = from.dwDDEParaID;
  to.wScreenGamma = from.wDescValue9;
}

void CopyUserInterface(const HwFileInfo& from, HardwareInfo& to) {
  // Modes 1 and 3 are masked because their words can also carry kUIModeDependsOnFeeder, which
  // SetUIMode settles later.
  to.bUIMode1 = from.wUIMode1 & kUIModeOffered;
  to.bUIMode2 = from.wUIMode2;
  to.bUIMode3 = from.wUIMode3 & kUIModeOffered;
  to.bUIMode4 = from.wUIMode4;
  // Each mode owns one bit, in list order: 1, 2, 4, 8. A reference-resolution mark on modes 1 and
  // 3 adds 1 | 4 = 5. The bits are only ever added, so what wExtCapFlags held before stays set.
  std::uint16_t flag = 1;
  for (const std::uint16_t mode : {from.wUIMode1, from.wUIMode2, from.wUIMode3, from.wUIMode4}) {
    if (mode & kUIModeReferenceResolution) to.wExtCapFlags |= flag;
    flag <<= 1;
  }
  to.bPreviewRotation = from.wCap26;
  to.bPdfEncryption = from.wCap28 == 1;
}

}  // namespace

GeneralCmd::GeneralCmd(const Model& model)
    : description_(model.description), tables_(model.tables), error_(model.error), variant_(model.variant) {}

bool GeneralCmd::FillScannerCapability() {
  // Both checks come before the first write, so a refused description leaves *info_ as it was.
  if (variant_ >= kHwVariants || description_.dwOpticalResolutionX == 0) return false;
  CopyNames(description_, variant_, *info_);
  CopyScanAbilities(description_, *info_);
  CopyUnits(description_, *info_);
  CopyProcessing(description_, *info_);
  CopyUserInterface(description_, *info_);
  // A description without focus rows is no failure: the three focus fields then keep their earlier
  // values.
  if (const auto* focus = tables_.GetFocusRange(FocusType::kDefault); focus && !focus->rows.empty()) {
    info_->wFocusMin = focus->rows[0].minimum;
    info_->lFocusMin = static_cast<std::int32_t>(focus->rows[0].value1);
    info_->lFocusMax = static_cast<std::int32_t>(focus->rows[0].value2);
  }
  info_->dProfileMatrix = *tables_.GetProfileMatrix();
  info_->dRedProfileMatrix = *tables_.GetRedProfileMatrix();
  return true;
}

// Call it after FillScannerCapability, which would overwrite both modes, and once wOptionFlags and
// wFeederType are filled in, which that method does not do. It only switches modes on: mode 1 when
// there is no feeder or a photo feeder, mode 3 when there is a document feeder.
void GeneralCmd::SetUIMode() {
  const bool documentFeeder = info_->wOptionFlags & kOptionFeeder && info_->wFeederType != kFeederTypePhoto;
  if (description_.wUIMode1 & kUIModeDependsOnFeeder && !documentFeeder) info_->bUIMode1 = true;
  if (description_.wUIMode3 & kUIModeDependsOnFeeder && documentFeeder) info_->bUIMode3 = true;
}

void GeneralCmd::DetachHardwareInfo() {
  // The copy must come before the pointer moves, or the caller's values would be lost.
  lastInfo_ = *info_;
  info_ = &lastInfo_;
}

bool GeneralCmd::CheckProductName(std::string_view product) const {
  // Trailing blanks go first, so "SCANNER X1  " is compared as "X1". Text of blanks alone becomes
  // empty, as npos + 1 is 0.
  product = WithoutScannerPrefix(product.substr(0, product.find_last_not_of(' ') + 1));
  // The names of all variants are tried, not just the one this object goes by. Unused, empty
  // entries are passed over so that they cannot match an empty product text.
  return std::ranges::any_of(description_.szProductName, [&](const HwName& name) {
    return !name.empty() && platform::EqualIgnoringCase(product, WithoutScannerPrefix(name.View()));
  });
}

bool GeneralCmd::ReportProgress(DialogType kind, std::int32_t value) {
  // A true answer from the callback means cancel; only then is the last operand reached and the
  // error word set.
  return !progress_ || !progress_(kind, value) || error_.Fail(kPMErrCancelled);
}

bool GeneralCmd::WaitAfterScan(OptionType option, bool reportProgress) {
  const WaitTimeLabel feederLabel =
      info_->wFeederType == kFeederTypePhoto ? WaitTimeLabel::kAfterFeeder2 : WaitTimeLabel::kAfterFeeder;
  const WaitTimeRow* row = tables_.GetWaitTime(IsFeeder(option) ? feederLabel : WaitTimeLabel::kAfterFlatbed);
  // Applies only if the tables have no row. A row with 0 tenths means no wait at all, even for the
  // flatbed.
  const platform::Duration unlisted = IsFeeder(option) ? 0s : 3s;

  // With 12 tenths the deadline lies 1.2 s ahead and is reached in slices of at most 100 ms, so
  // the callback gets a chance to cancel about ten times a second. The last slice is cut to the
  // time remaining.
  for (const platform::Deadline end(row ? row->tenths * 100ms : unlisted); !end.Passed();) {
    if (reportProgress && !ReportProgress(DialogType::kProgress, 100)) return false;
    // A sleep that reports false ends the wait early but still counts as success.
    if (!platform::SleepFor(std::min<platform::Duration>(end.Remaining(), 100ms))) break;
  }
  return true;
}

}  // namespace PMDD
