// ProtocolCmd: the exchanges, and the commands outside a page.
#include "scan/driver/commands/protocol_cmd.h"

#include <algorithm>
#include <limits>

#include "scan/driver/pixels/color_matrix.h"

namespace PMDD {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kAccessGranted = 0x80;
constexpr std::uint8_t kAccessTaken = 0x40;

constexpr std::int32_t kFocusOnGlass = 0x40;  // position 0 on the wire
constexpr std::uint8_t kFocusAutomatically = 0xFF;
constexpr std::uint8_t kFocusFailed = 0x01;
constexpr auto kAutoFocusTime = 30s;

constexpr std::uint8_t kOneSidedSheetCounter = 7;
constexpr std::uint8_t kDuplexSheetCounter = 8;
constexpr std::uint8_t kPickRollerCounter = 12;

// This model keeps one gamma table for gray scans.
constexpr std::uint16_t kModelWithMonoGamma = 26;

std::uint32_t ButtonEvent(std::uint8_t buttons) {
  switch (buttons & 0x07) {
    case 0x01: return kPMEventStartButton;
    case 0x04: return kPMEventSecondButton;
    default: return kPMEventNone;
  }
}

}  // namespace

ProtocolCmd::ProtocolCmd(const Model& model, std::unique_ptr<CommandLink> link)
    : GeneralCmd(model), link_(std::move(link)) {}

bool ProtocolCmd::OpenScanner(HardwareInfo* info) {
  if (opened_) return true;
  if (!info) return error_.Fail(kPMErrRefused);
  block_.resize(link_->GetSizeOfBuffer() + 1);  // with a status byte
  *info = {};
  const bool linked = link_->Open();
  info->dwInterfaceType = link_->GetInterfaceType();
  if (!linked) return false;

  info_ = info;
  opened_ = true;
  currentOption_ = OptionType::kFlatbed;
  if (!BuildScannerInfo()) {
    CloseScanner();
    return false;
  }
  if (DerivesUIModes()) SetUIMode();
  return true;
}

void ProtocolCmd::CloseScanner() {
  if (!opened_) return;
  link_->Close();
  DetachHardwareInfo();
  opened_ = scanStarted_ = false;
  hostLineBytes_ = 0;
  unread_ = line_ = {};
  block_ = Bytes();
}

bool ProtocolCmd::ResetScanner() {
  if (IsHeldBack()) return true;
  dataEnded_ = true;
  return SendCommand(command::kReset);
}

bool ProtocolCmd::SendCommand(Command command) { return IsHeldBack() || (link_->Send(command) && link_->CheckAck()); }

bool ProtocolCmd::SendParameters(Command command, ByteSpan parameters) {
  return IsHeldBack() || link_->SendWithParameters(command, parameters);
}

bool ProtocolCmd::SendESCParam(Command command, std::uint8_t value) { return SendParameters(command, {&value, 1}); }

bool ProtocolCmd::SendESCParamW(Command command, std::initializer_list<std::int64_t> words) {
  platform::ByteWriter out(std::endian::little);
  for (const std::int64_t word : words) {
    if (word < 0 || word > std::numeric_limits<std::uint16_t>::max()) return error_.Fail(kPMErrAreaRange);
    out.U16(static_cast<std::uint16_t>(word));
  }
  return SendParameters(command, out.Written());
}

bool ProtocolCmd::SendControl(std::uint8_t control) { return IsHeldBack() || link_->SendControl(control); }

bool ProtocolCmd::Ask(Command command, std::span<std::uint8_t> reply) {
  return link_->Send(command) && link_->Read(reply);
}

std::optional<EscReply> ProtocolCmd::AskWithHeader(Command command) {
  std::array<std::uint8_t, 4> header{};
  if (!Ask(command, header)) return std::nullopt;
  platform::ByteReader in(header, std::endian::little);
  in.Skip(1);
  EscReply reply{.status = in.U8()};
  const std::size_t length = in.U16();
  if (length > EscReply::kMaxDataBytes) {
    FailMalformed();
    return std::nullopt;
  }
  reply.data.resize(length);
  if (length > 0 && !link_->Read(reply.data)) return std::nullopt;
  return reply;
}

std::optional<std::uint8_t> ProtocolCmd::AskForAccess(Command command) {
  std::uint8_t answer = 0;
  return Ask(command, {&answer, 1}) ? std::optional(answer) : std::nullopt;
}

bool ProtocolCmd::CaptureScanner() {
  if (IsHeldBack()) return true;
  const auto answer = AskForAccess(command::kCapture);
  if (answer == kAccessTaken) return error_.Fail(kPMErrInUse);
  if (answer == kNak) return error_.Fail(kPMErrCaptureUnsupported);
  return answer == kAccessGranted;
}

bool ProtocolCmd::ReleaseScanner() {
  if (IsHeldBack()) return true;
  const auto answer = AskForAccess(command::kRelease);
  return answer == kAccessGranted || answer == kNak;
}

bool ProtocolCmd::SelectOption(OptionType option) {
  constexpr std::uint8_t kUnitOfOption[] = {0, 1, 2, 1};
  if (option > OptionType::kFilm) return false;
  const bool nothingToSwitch = option == OptionType::kFlatbed && info_->wOptionFlags == 0;
  if (!IsHeldBack() && !nothingToSwitch &&
      !SendESCParam(command::kSelectUnit, kUnitOfOption[static_cast<std::size_t>(option)])) {
    return false;
  }
  currentOption_ = option;
  return true;
}

bool ProtocolCmd::RequireCurrentUnit(OptionType option) {
  return option == currentOption_ || (IsFeeder(option) && IsFeeder(currentOption_)) || error_.Fail(kPMErrWrongUnit);
}

bool ProtocolCmd::HasFocusControl() { return info_->wFocusMin != 0 || error_.Fail(kPMErrWrongUnit); }

bool ProtocolCmd::SetFocus(std::int32_t position) {
  if (!HasFocusControl()) return false;
  if (SendESCParam(command::kSetFocus, static_cast<std::uint8_t>(std::int64_t{position} + kFocusOnGlass))) return true;
  if (error_.GetError() == kPMErrRefused) error_.SetError(kPMErrFocusPosition);
  return false;
}

bool ProtocolCmd::SetAutoFocus(PMAFParameter* area) {
  if (IsHeldBack()) return true;
  if (!HasFocusControl()) return false;
  if (!area) return true;
  if (!SendFocusArea(*area)) return false;
  // The outcome shows when the position is read.
  SendESCParam(command::kSetFocus, kFocusAutomatically);
  return true;
}

bool ProtocolCmd::StartAutoFocus(std::int32_t* position) {
  if (!position) return error_.Fail(kPMErrRefused);
  if (IsHeldBack()) return true;
  const auto reply = AskWithHeader(command::kGetFocus);
  if (!reply) return false;
  if (reply->data.size() < 2) return FailMalformed();
  if (reply->data[0] & kFocusFailed) return error_.Fail(kPMErrFocus);
  *position = reply->data[1] - kFocusOnGlass;
  return true;
}

bool ProtocolCmd::GetFocus(std::int32_t* position, PMAFParameter* area) {
  if (IsHeldBack()) return true;
  if (!SetAutoFocus(area)) return false;
  if (area) platform::SleepFor(kAutoFocusTime);
  return StartAutoFocus(position);
}

bool ProtocolCmd::GetEventStatus(std::uint16_t, void* event) {
  if (IsHeldBack() || !info_->bPushButtons) return true;
  if (!event) return error_.Fail(kPMErrRefused);
  std::array<std::uint8_t, 4> header{};
  std::uint8_t buttons = 0;
  if (platform::Now() >= nextEventPoll_) {
    nextEventPoll_ = platform::Now() + 1s;
    if (!Ask(command::kGetButtons, header) || !link_->Read({&buttons, 1})) return false;
  }
  *static_cast<std::uint32_t*>(event) = ButtonEvent(buttons);
  return true;
}

bool ProtocolCmd::ResetMaintenanceCount(EMaintenanceCount counter) {
  constexpr std::uint8_t kSetRollerToZero[] = {kPickRollerCounter, 0, 0, 0, 0, 0};
  return counter == EMaintenanceCount::kPickRoller && SendParameters(command::kResetCounter, kSetRollerToZero);
}

bool ProtocolCmd::ReadCounter(std::uint8_t id, std::uint32_t& sum) {
  if (IsHeldBack()) return true;
  const std::uint8_t question[] = {id, 0};
  std::array<std::uint8_t, 4> reply{};
  if (!link_->SendQuestion(command::kGetCounter, question) || !link_->Read(reply)) return false;
  sum += platform::ByteReader(reply, std::endian::little).U32();
  return true;
}

bool ProtocolCmd::GetMaintenanceCount(EMaintenanceCount counter, std::uint32_t* count) {
  if (!count) return false;
  *count = 0;
  if (counter == EMaintenanceCount::kPickRoller) return ReadCounter(kPickRollerCounter, *count);
  return counter == EMaintenanceCount::kTotal && ReadCounter(kOneSidedSheetCounter, *count) &&
         ReadCounter(kDuplexSheetCounter, *count);
}

bool ProtocolCmd::SendGammaTables(std::string_view channels) {
  constexpr std::size_t kTableBytes = kPMGammaTableBytes / 3;
  platform::ByteReader tables(request_.gamma);
  return std::ranges::all_of(channels, [&](char channel) {
    return SendParameters(command::kGammaTable,
                          platform::ByteWriter().U8(channel).Put(tables.Take(kTableBytes)).Take());
  });
}

bool ProtocolCmd::SendGammaTables() {
  return SendGammaTables(description_.wModelCode == kModelWithMonoGamma && !format_.IsColor() ? "M" : "RGB");
}

bool ProtocolCmd::SendColorMatrix() {
  return SendParameters(command::kColorMatrix, GetColorCoeffFromProfileMatrix(request_.matrix));
}

bool ProtocolCmd::CheckWramUp() {
  constexpr int kLongestWarmUp = 280;  // polls, a second apart
  for (int poll = 0; poll < kLongestWarmUp; ++poll) {
    const auto status = ReadLampStatus();
    if (!status) return false;
    if (*status & (kMainFatal | kMainNotReady)) return error_.Fail(kPMErrFatal);
    if (!(*status & kMainWarmingUp)) return true;
    if (!WaitForLamp()) return false;
  }
  return error_.Fail(kPMStatusFatal);
}

bool ProtocolCmd::PauseForLamp(std::int32_t progressValue) {
  for (int step = 0; step < (progress_ ? 9 : 10); ++step) {
    if (!ReportProgress(DialogType::kWarmUp, progressValue)) return false;
    platform::SleepFor(kPollInterval);
  }
  return true;
}

void ProtocolCmd::StoreFirmwareVersion(std::string_view version) {
  version.copy(info_->szFirmwareVersion.data(), info_->szFirmwareVersion.size());
}

void ProtocolCmd::StoreArea(Area area, std::uint32_t baseResolution, std::uint32_t& width,
                            std::uint32_t& height) const {
  constexpr double kLargest = std::numeric_limits<std::uint32_t>::max();
  const double ratio = static_cast<double>(description_.dwMaxResolution) / baseResolution;
  width = static_cast<std::uint32_t>(std::min(area.width * ratio, kLargest));
  height = static_cast<std::uint32_t>(std::min(area.height * ratio, kLargest));
}

}  // namespace PMDD
