// ExtScanCmd: identity, units and status.
#include "scan/driver/commands/ext_scan_cmd.h"

namespace PMDD {
namespace {

constexpr std::uint8_t kSecondFilmAreaUnit = 5;

// This model's areas depend on the paper that its feeder senses.
constexpr std::uint16_t kModelWithChangingAreas = 5;

bool IsSecondFilmArea(OptionType option) {
  return option == OptionType::kFilmLoader || option == OptionType::kFilmLidArea;
}

std::uint32_t PhotoFeederCondition(std::uint8_t feeder) {
  if (feeder & kUnitCoverOpen) return kPMStatusPhotoFeederCoverOpen;
  if (feeder & kUnitJam) return kPMStatusPhotoFeederJam;
  return feeder & kUnitEmpty ? kPMStatusPhotoFeederEmpty : kPMStatusReady;
}

std::uint32_t FilmUnitCondition(const FsStatus& status) {
  if (!(status.film & kUnitEnabled)) return kPMStatusReady;
  if (status.main2 & kMain2LidOpen) return kPMStatusLidOpen;
  if (status.film & kUnitCoverOpen) return kPMStatusFilmCoverOpen;
  return status.film & kUnitLampError ? kPMStatusFilmLampError : kPMStatusReady;
}

std::uint32_t FilmLoaderCondition(std::uint8_t loader) {
  if (!(loader & kUnitEnabled)) return kPMStatusReady;
  if (loader & kUnitLampError) return kPMStatusFilmLampError;
  if (loader & kUnitCoverOpen) return kPMStatusLoaderCoverOpen;
  if (loader & kUnitJam) return kPMStatusLoaderJam;
  return loader & kUnitEmpty ? kPMStatusLoaderEmpty : kPMStatusReady;
}

bool IsDocumentFeederEnabled(std::uint8_t feeder) { return feeder & kUnitEnabled && !(feeder & kUnitPhotoFeeder); }

}  // namespace

bool ExtScanCmd::ResetScanner() {
  const bool heldBack = IsHeldBack();
  error_.ResetError();
  if (!heldBack && !ProtocolCmd::ResetScanner()) return false;
  paperEmptySeen_ = ejected_ = feederErrorLatched_ = false;
  return true;
}

bool ExtScanCmd::ReadIdentity() {
  if (IsHeldBack()) return true;
  std::array<std::uint8_t, FsIdentity::kBytes> reply{};
  if (!Ask(command::kExtIdentity, reply)) return false;
  FsIdentity identity = FsIdentity::Parse(reply);
  if (identity.baseResolution == 0) return error_.Fail(kPMErrGeneral);
  identity_ = std::move(identity);
  return true;
}

bool ExtScanCmd::GetStatusBuffer() {
  if (IsHeldBack()) return true;
  std::array<std::uint8_t, FsStatus::kBytes> reply{};
  if (!Ask(command::kExtStatus, reply)) return false;
  status_ = FsStatus::Parse(reply);
  return true;
}

bool ExtScanCmd::BuildScannerInfo() {
  ForgetMeasuredPage();
  if (!ResetScanner() || !ReadIdentity()) return false;
  StoreFirmwareVersion(identity_.firmware);
  if (IsOnNetwork() && !CheckProductName(identity_.product)) return error_.Fail(kPMErrGeneral);
  if (!FillScannerCapability()) return error_.Fail(kPMErrGeneral);
  info_->dwMaxBufferSize = identity_.maxLinePixels;

  if (!GetStatusBuffer()) return false;
  // A misplaced film holder counts as fatal too, but the user can put that right.
  const bool excused = !IsOnNetwork() && status_.holder & kHolderError;
  if (status_.main & kMainFatal && !excused) return error_.Fail(kPMStatusFatal);
  warmUpCancellable_ = status_.main & kMainWarmUpCancellable;

  StoreArea(identity_.flatbed, identity_.baseResolution, info_->dwFlatbedWidth, info_->dwFlatbedHeight);
  if (status_.feeder & kUnitInstalled) {
    DescribeFeeder();
  } else if (status_.film & kUnitInstalled) {
    DescribeFilmUnit();
  }
  if (identity_.capabilities & kHasLidUnit) info_->wOptionFlags |= kOptionLidUnit;
  info_->bFlatbedSizeSensors = status_.flatbedSize != 0;
  info_->bPushButtons = identity_.capabilities & kHasPushButtons;
  info_->bDetectsDocumentEnd = identity_.detectsDocumentEnd;
  info_->bQuietMode = identity_.quietMode;
  return true;
}

void ExtScanCmd::DescribeFeeder() {
  info_->wOptionFlags = FeederFlags(identity_.capabilities);
  const bool photo = !IsOnNetwork() && status_.feeder & kUnitPhotoFeeder;
  info_->wFeederType = photo ? kFeederTypePhoto : kFeederTypeDocument;
  optionArea_ = description_.wADFAreaFlag ? Area{description_.dwADFWidth, description_.dwADFHeight} : identity_.feeder;
  StoreArea(optionArea_, identity_.baseResolution, info_->dwADFWidth, info_->dwADFHeight);
  if (status_.feederSize != 0 && !IsOnNetwork()) info_->bFeederSizeSensors = true;
}

void ExtScanCmd::DescribeFilmUnit() {
  const std::uint32_t base = identity_.baseResolution;
  info_->wOptionFlags = FilmUnitFlags(identity_.capabilities);
  optionArea_ = identity_.film;
  StoreArea(optionArea_, base, info_->dwTPUWidth, info_->dwTPUHeight);
  if (!(status_.secondFilm & kUnitInstalled) || IsOnNetwork()) {
    info_->wTPUKind = kTPUKindPlain;
  } else if (description_.wHolderKind == kHolderKindLid) {
    info_->wTPUKind = kTPUKindLid;
    StoreArea(identity_.secondFilm, base, info_->dwTPUHolderWidth, info_->dwTPUHolderHeight);
  } else {
    info_->wTPUKind = kTPUKindFilmLoader;
    StoreArea(identity_.secondFilm, base, info_->dwTPU2Width, info_->dwTPU2Height);
    StoreArea({description_.dwTPU2OwnWidth, description_.dwTPU2OwnHeight}, base, info_->dwTPU2Width2,
              info_->dwTPU2Height2);
  }
}

bool ExtScanCmd::SelectOption(OptionType option) {
  if (!IsSecondFilmArea(option)) return ProtocolCmd::SelectOption(option);
  // ESC e cannot name this unit, so the smallest valid scan is set up on it.
  const SCANPARAMSTRUCT dummy{.resolutionX = identity_.baseResolution,
                              .resolutionY = identity_.baseResolution,
                              .width = 8,
                              .height = 1,
                              .bitsPerSample = 1,
                              .unit = kSecondFilmAreaUnit,
                              .gammaMode = 3,
                              .threshold = 128};
  if (!SendScanParameter(dummy)) return false;
  currentOption_ = option;
  return true;
}

bool ExtScanCmd::EjectPage() {
  const bool leftToScanner = identity_.ejectsByItself && !preview_ && !paperEmptySeen_ && !abortRequested_;
  if (leftToScanner) return true;
  if (!ProtocolCmd::EjectPage()) return false;
  ejected_ = true;
  return true;
}

bool ExtScanCmd::GetScannerStatus(OptionType option, std::uint32_t* status) {
  *status = kPMStatusReady;
  return GetStatusBuffer() && DecodeScannerStatus(option, *status);
}

bool ExtScanCmd::DecodeScannerStatus(OptionType option, std::uint32_t& condition) {
  const bool wasEmpty = std::exchange(paperEmptySeen_, false);
  condition = kPMStatusReady;
  if (option == OptionType::kFlatbed) {
    condition = LidCondition(status_.main2);
  } else if (IsFeeder(option)) {
    condition = FeederCondition(wasEmpty);
    if (paperError_ && IsDocumentFeederEnabled(status_.feeder)) return error_.Fail(kPMErrInUse);
  } else if (option == OptionType::kFilm) {
    condition = FilmUnitCondition(status_);
  } else if (option == OptionType::kFilmLoader) {
    condition = FilmLoaderCondition(status_.secondFilm);
  }
  if (info_->bHolderCheck && status_.holder & kHolderError) condition = kPMStatusHolderError;

  if (condition == kPMStatusReady && status_.main & kMainNotReady) return error_.Fail(NotReadyError(status_.main2));
  if (condition == kPMStatusReady && status_.main & kMainFatal) {
    condition = kPMStatusFatal;
    if (!CheckAFLJamError(option, condition)) return false;
  }
  NoteEjectedLastSheet(condition);
  return true;
}

bool ExtScanCmd::GetPaperStatus(OptionType option, std::uint32_t* status) {
  *status = kPMStatusReady;
  if (!GetStatusBuffer()) return false;
  const bool wasEmpty = std::exchange(paperEmptySeen_, false);
  paperError_ = false;
  if (IsFeeder(option)) {
    const bool latched = feederErrorLatched_;
    *status = FeederCondition(wasEmpty);
    paperError_ = IsDocumentFeederEnabled(status_.feeder) && status_.main & kMainNotReady;
    if (paperError_ && !(latched && *status == kPMStatusFatal)) *status = kPMErrInUse;
  }
  if (*status == kPMStatusReady && status_.main & kMainFatal) *status = kPMStatusFatal;
  NoteEjectedLastSheet(*status);
  return true;
}

std::uint32_t ExtScanCmd::FeederCondition(bool wasEmpty) {
  const std::uint32_t condition = status_.feeder & kUnitPhotoFeeder ? PhotoFeederCondition(status_.feeder)
                                                                    : DocumentFeederCondition(status_.feeder);
  if (condition == kPMStatusPaperEmpty) {
    paperEmptySeen_ = true;
    if (wasEmpty) ejected_ = false;
  }
  // A fatal block that neither a jam nor an open cover explains is reported, once.
  const bool explained = condition == kPMStatusPaperJam || condition == kPMStatusFeederCoverOpen;
  return std::exchange(feederErrorLatched_, false) && !explained ? kPMStatusFatal : condition;
}

// A feeder that ejects by itself is only ever told to at the end of a job, which therefore counts as out of paper.
void ExtScanCmd::NoteEjectedLastSheet(std::uint32_t& condition) {
  if (identity_.ejectsByItself && !paperEmptySeen_ && ejected_) {
    condition = kPMStatusPaperEmpty;
    ejected_ = false;
  }
}

// A jammed film loader makes every unit report a fatal error, and owns up only while it is selected.
bool ExtScanCmd::CheckAFLJamError(OptionType option, std::uint32_t& condition) {
  constexpr std::uint16_t kLoaderFlags = kOptionFilmUnit | kFilmUnitSecondArea;
  if ((info_->wOptionFlags & kLoaderFlags) != kLoaderFlags || !(info_->wTPUKind & kTPUKindFilmLoader)) return true;
  if (!SelectOption(OptionType::kFilmLoader)) return false;
  const bool read = GetStatusBuffer();
  if (read && status_.secondFilm & kUnitEnabled && status_.secondFilm & kUnitJam) condition = kPMStatusLoaderJam;
  return SelectOption(option) && read;
}

bool ExtScanCmd::GetHolderType(std::uint16_t* type) {
  constexpr std::uint8_t kHighestHolderType = 5;
  *type = 0;
  if (!GetStatusBuffer() || status_.holder == 0) return false;
  if (const std::uint8_t holder = status_.holder & ~kHolderError; holder <= kHighestHolderType) *type = holder;
  return true;
}

bool ExtScanCmd::RefreshAreas() {
  return description_.wModelCode != kModelWithChangingAreas || !info_->bFeederSizeSensors || ReadIdentity();
}

std::optional<Area> ExtScanCmd::CurrentUnitArea(OptionType option) {
  if (option > OptionType::kFilm && (!IsSecondFilmArea(option) || IsOnNetwork())) {
    error_.SetError(kPMErrRefused);
    return std::nullopt;
  }
  if (!RequireCurrentUnit(option)) return std::nullopt;
  if (option == OptionType::kFlatbed) return identity_.flatbed;
  if (IsFeeder(option)) return identity_.feeder;
  return option == OptionType::kFilm ? identity_.film : identity_.secondFilm;
}

bool ExtScanCmd::GetCurrentMaxSize(OptionType option, std::uint32_t* width, std::uint32_t* height) {
  if (!RefreshAreas()) return false;
  const auto area = option == OptionType::kFlatbed ? identity_.flatbed : CurrentUnitArea(option);
  if (!area) return false;
  *width = area->width;
  *height = area->height;
  return true;
}

}  // namespace PMDD
