/*
 * Turns the host's byte stream into commands and answers them from the state of the machine.
 * Receive gathers bytes until a command, its parameters or an ACK is whole; BeginCommand looks the
 * command up, and Run calls its handler and sends the reply. After FS X or FS Y, bytes go to
 * ReceiveToken instead, until a "FIN " request ends the sequence. A started scan lives in
 * transfer_, which queues its blocks in the same output as the replies, so whatever ends a page
 * must clear both. Commands, settings of scans and complaints go into the record on the way.
 */
#include "sim/scanner/firmware.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "platform/core/api/bytes.h"
#include "sim/scanner/protocol.h"
#include "sim/scanner/settings.h"

namespace sim {
namespace {

using namespace protocol;
using platform::ByteReader;
using platform::ByteWriter;

// One bit for each level, so that a command can list the levels that know it. On a kD1 scanner the
// mask is 2, and a command marked kNotD1 (4 | 1 = 5) shares no bit with it and is unknown there.
constexpr unsigned Mask(Level level) { return 1u << static_cast<unsigned>(level); }
constexpr unsigned kFsOnly = Mask(Level::kFs);
constexpr unsigned kD1Only = Mask(Level::kD1);
constexpr unsigned kNotD1 = kFsOnly | Mask(Level::kEsc);
constexpr unsigned kAll = kNotD1 | kD1Only;

// A handler that returns no value refuses: Run then sends NAK and records a complaint. A handler
// that wants a NAK without a complaint returns the byte itself.
std::optional<Bytes> AckIf(bool accepted) { return accepted ? std::optional(Bytes{kAck}) : std::nullopt; }
Bytes Ack() { return {kAck}; }
bool IsFlag(std::uint8_t value) { return value <= 1; }
bool IsAnything(std::uint8_t) { return true; }

std::string NameOf(std::span<const std::uint8_t> command) {
  if (command.size() == 2) {
    // A second byte that does not print is named by its hexadecimal digits: 1B 40 is "ESC @",
    // while 1B E1 is "ESC E1", the name under which the command table has it.
    const std::string letter = std::isgraph(command[1]) ? std::string(1, command[1]) : Hex(command.last(1));
    return (command[0] == kEsc ? "ESC " : "FS ") + letter;
  }
  switch (command[0]) {
    case kEot: return "EOT";
    case kEject: return "FF";
    case kFeed: return "EM";
    case kCancel: return "CAN";
    default: return Hex(command);
  }
}

// Tokens: a four-character code as it stands, numbers as text behind a letter, data behind its length.
constexpr std::size_t kRequestBytes = 12;
constexpr std::size_t kReplyHeaderBytes = 64;
constexpr std::size_t kMostDataBytes = 0xFFF;
// The largest length that the seven digits of a token can express.
constexpr std::uint32_t kOversizedData = 0xFFFFFFF;

std::string HexToken(std::uint32_t value) {
  // Room for the "x", seven digits and the closing zero, so a value must not exceed 0xFFFFFFF. 52
  // becomes "x0000034".
  char token[9];
  std::snprintf(token, sizeof token, "x%07X", value);
  return token;
}

void AppendData(Bytes& out, std::string_view text) {
  text = text.substr(0, kMostDataBytes);
  char length[5];
  std::snprintf(length, sizeof length, "h%03zX", text.size());
  out.insert(out.end(), length, length + 4);
  out.insert(out.end(), text.begin(), text.end());
  // Zero bytes fill the text up to a multiple of four, but the length in front does not count
  // them: "SIM0000001" is sent as "h00A", its ten characters and two zeros.
  out.resize(out.size() + (4 - text.size() % 4) % 4, 0);
}

// `parameters` are four-character codes, one after another.
Bytes ReplyHeader(std::string_view code, std::uint32_t dataBytes, std::string_view parameters = {}) {
  const std::string header = std::string(code) + HexToken(dataBytes) + std::string(parameters) + "#---";
  Bytes bytes(header.begin(), header.end());
  // The header has the same size whatever it says. Code, length and end mark take 16 bytes, which
  // leaves 48 for parameters; more would cut off the end mark.
  bytes.resize(kReplyHeaderBytes, 0);
  return bytes;
}

// The parameters' length, from "x" and seven hexadecimal digits.
std::optional<std::uint32_t> RequestLength(std::span<const std::uint8_t> token) {
  // Checking every digit first keeps std::stoul from throwing or from stopping early at a stray
  // character. Seven digits always fit into 32 bits.
  if (token[0] != 'x' || !std::all_of(token.begin() + 1, token.end(), [](std::uint8_t c) { return std::isxdigit(c); }))
    return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(std::string(token.begin() + 1, token.end()), nullptr, 16));
}

}  // namespace

const Firmware::Request* Firmware::FindRequest(std::string_view code) {
  using F = Firmware;
  // The flag tells whether the request is also answered in the sequence that FS X opens; the one
  // of FS Y answers them all.
  static constexpr Request kRequests[] = {
      {"INFO", false, &F::Information},
      {"FIN ", true, &F::Finish},
  };
  const auto* found = std::ranges::find(kRequests, code, &Request::code);
  return found == std::end(kRequests) ? nullptr : found;
}

const Firmware::Command* Firmware::Find(std::string_view name) {
  using F = Firmware;
  using S = ScanSettings;
  using enum Framing;
  // Each row gives the name as NameOf forms it, the levels that know the command, the number of
  // parameter bytes that follow its ACK, and the handler. Handlers may index their parameters
  // without a check, because Receive calls them only with exactly that many bytes.
  static constexpr Command kCommands[] = {
      {"ESC @", kAll, 0, &F::Reset},
      {"ESC ?", kAll, 0, &F::Describe<&Machine::Inquiry, kStandard>},
      {"ESC I", kAll, 0, &F::Describe<&Machine::Identity, kStandard>},
      {"ESC i", kD1Only, 0, &F::Describe<&Machine::SensorIdentity, kStandard>},
      {"ESC f", kAll, 0, &F::ReportStatus<&Machine::Status, kStandard>},
      {"ESC e", kAll, 1, &F::SelectUnit},
      {"ESC C", kAll, 1, &F::Set<&S::colorMode, IsColorMode>},
      {"ESC D", kAll, 1, &F::Set<&S::depth, IsDepth>},
      {"ESC N", kAll, 1, &F::Set<&S::negativeFilm, IsFlag>},
      {"ESC t", kAll, 1, &F::Set<&S::threshold, IsAnything>},
      {"ESC Z", kAll, 1, &F::Set<&S::gammaMode, IsAnything>},
      {"ESC g", kAll, 1, &F::Set<&S::speed, IsFlag>},
      {"ESC d", kAll, 1, &F::Set<&S::linesPerBlock, IsAnything>},
      {"ESC R", kAll, 4, &F::SetResolution},
      {"ESC A", kAll, 8, &F::SetArea},
      {"ESC z", kAll, 257, &F::SetGammaTable},
      {"ESC M", kNotD1, 1, &F::Set<&S::colorCorrection, IsAnything>},
      {"ESC s", kNotD1, 1, &F::Set<&S::segmentation, IsFlag>},
      {"ESC B", kNotD1, 1, &F::Set<&S::halftone, IsAnything>},
      {"ESC L", kNotD1, 1, &F::Set<&S::brightness, IsAnything>},
      {"ESC K", kNotD1, 1, &F::Set<&S::mirror, IsFlag>},
      {"ESC Q", kNotD1, 1, &F::Set<&S::sharpness, IsAnything>},
      {"ESC H", kNotD1, 2, &F::SetZoom},
      {"ESC m", kNotD1, 9, &F::SetColorMatrix},
      {"ESC G", kAll, 0, &F::Start<kStandard>},
      {"ESC p", kAll, 1, &F::SetFocus},
      {"ESC q", kAll, 0, &F::GetFocus},
      {"ESC w", kAll, 0, &F::CancelWarmUp},
      {"ESC !", kAll, 0, &F::GetButton},
      {"ESC (", kAll, 0, &F::Capture},
      {"ESC )", kAll, 0, &F::Release},
      {"ESC E1", kAll, 6, &F::SetCounter},
      {"ESC E2", kAll, 2, &F::GetCounter},
      {"FS I", kFsOnly, 0, &F::Describe<&Machine::ExtendedIdentity, kExtended>},
      {"FS F", kFsOnly, 0, &F::ReportStatus<&Machine::ExtendedStatus, kExtended>},
      {"FS W", kFsOnly, kParameterBlockBytes, &F::SetParameterBlock},
      {"FS S", kFsOnly, 0, &F::GetParameterBlock},
      {"FS G", kFsOnly, 0, &F::Start<kExtended>},
      {"FS X", kAll, 0, &F::BeginSequence<Sequence::kControl>},
      {"FS Y", kAll, 0, &F::BeginSequence<Sequence::kInquiry>},
      {"EM", kAll, 0, &F::Feed},
      {"FF", kAll, 0, &F::Eject},
      {"EOT", kAll, 0, &F::EndPage},
      {"CAN", kAll, 0, &F::Cancel},
  };
  const auto* found = std::ranges::find(kCommands, name, &Command::name);
  return found == std::end(kCommands) ? nullptr : found;
}

Firmware::Firmware(Machine& machine, Record& record) : machine_(machine), record_(record), output_(record.transcript) {
  PowerUp();
}

void Firmware::PowerUp() {
  // The ACK that Reset returns is dropped here, since no host has asked for it.
  Reset({});
  input_.clear();
  awaitingParameters_ = nullptr;
  machine_.captured = false;
  machine_.connected = true;
  sequence_ = Sequence::kNone;
}

void Firmware::Receive(std::uint8_t byte) {
  input_.push_back(byte);
  if (sequence_ != Sequence::kNone) return ReceiveToken();
  const bool prefixed = input_.front() == kEsc || input_.front() == kFs;
  // Parameters are counted by the command that waits for them, whatever their first byte is, so a
  // parameter of 1B is not taken for the start of a command. Otherwise ESC and FS need a second
  // byte and anything else stands alone.
  if (input_.size() < (awaitingParameters_ ? awaitingParameters_->parameterBytes : prefixed ? 2 : 1)) return;

  record_.transcript.push_back("> " + Hex(input_));
  if (awaitingParameters_) {
    // The waiting command is taken out before it runs, so the next byte starts a new command even
    // when these parameters are refused.
    Run(*std::exchange(awaitingParameters_, nullptr), input_);
  } else if (input_.front() == kAck) {
    AnswerBlock();
  } else {
    BeginCommand();
  }
  // Only now, because the handler's parameters are a view into this buffer.
  input_.clear();
}

void Firmware::ReceiveToken() {
  if (input_.size() < kRequestBytes) return;
  const auto length = RequestLength(std::span(input_).subspan(4, 8));
  // Without a length nobody can tell where the request ends, so its twelve bytes are dropped with
  // no reply and the next byte is taken for the start of a new request.
  if (!length) {
    record_.transcript.push_back("> " + Hex(input_));
    commandName_ = std::string(input_.begin(), input_.begin() + 4);
    Complain("a request without a length");
    return input_.clear();
  }
  // Parameters that come with a request are awaited and recorded, but the handlers do not get
  // them.
  if (input_.size() < kRequestBytes + *length) return;

  record_.transcript.push_back("> " + Hex(input_));
  commandName_.assign(input_.begin(), input_.begin() + 4);
  record_.commands.push_back(commandName_);
  input_.clear();
  const Request* request = FindRequest(commandName_);
  if (!request || (sequence_ == Sequence::kControl && !request->inControl)) {
    Complain("unknown");
    return Send(ReplyHeader(commandName_, 0, "#errCMD UNKN"));
  }
  Send((this->*request->handler)());
}

void Firmware::AnswerBlock() {
  // An ACK counts only once the host has read the image data of the block before; one that comes
  // early is a complaint and does not bring the next block forward.
  if (transfer_ && transfer_->AwaitsAnswer() && !output_.HoldsImage()) return transfer_->QueueNextBlock();
  record_.complaints.emplace_back("ACK: no block was waiting for it");
}

void Firmware::BeginCommand() {
  commandName_ = NameOf(input_);
  record_.commands.push_back(commandName_);
  const Command* command = Find(commandName_);
  const auto handler = command ? command->handler : nullptr;
  // These three deal with a running page themselves. Any other command, even an unknown one, costs
  // the host its page and is then handled as usual. The page goes first, because AbandonPage looks
  // at the unit in the settings, which the command may change.
  if (Scanning() && handler != &Firmware::Reset && handler != &Firmware::Cancel && handler != &Firmware::EndPage) {
    Complain("sent amid a page");
    AbandonPage();
  }

  if (!command || !(command->levels & Mask(machine_.config.level))) {
    Complain("unknown");
    Send({kNak});
  } else if (command->parameterBytes == 0) {
    Run(*command, {});
  } else {
    // Set before the ACK is sent, because Send takes it back when a filter has turned the ACK into
    // something else.
    awaitingParameters_ = command;
    Send(Ack());
  }
}

void Firmware::Run(const Command& command, Parameters parameters) {
  Reply reply = (this->*command.handler)(parameters);
  if (!reply) Complain(parameters.empty() ? "refused" : "refused " + Hex(parameters));
  Send(std::move(reply).value_or(Bytes{kNak}));
}

void Firmware::Send(Bytes reply) {
  // A started scan has no reply of its own, as its blocks are queued by the transfer; the filter
  // is not asked about it either.
  if (reply.empty()) return;
  if (filter_) filter_(commandName_, reply);
  // A host that has been told no will not send the parameters.
  if (reply != Ack()) awaitingParameters_ = nullptr;
  output_.Queue(reply);
}

void Firmware::HostLeft() {
  // What is left of the old connection must go, or a half-sent command would swallow the first
  // bytes of the next host.
  AbandonPage();
  input_.clear();
  awaitingParameters_ = nullptr;
  sequence_ = Sequence::kNone;
}

void Firmware::Complain(std::string_view problem) {
  record_.complaints.push_back(commandName_ + ": " + std::string(problem));
}

void Firmware::AbandonPage() {
  // Sends the whole sheet out, so after a cancelled duplex front its back is not scanned either.
  if (Scanning() && UsesFeeder(machine_.settings.unit)) machine_.feeder.EjectSheet();
  output_.Clear();
  transfer_.reset();
}

Bytes Firmware::WithHeader(const Bytes& data) const {
  ByteWriter out(std::endian::little);
  // Four bytes go before the data: STX, the status and the length, low byte first. Two bytes of
  // data are announced as 02 00 and make a reply of six.
  out.U8(kStx).U8(machine_.HeaderStatus()).U16(data.size()).Put(data);
  return out.Take();
}

template <Bytes (Machine::*kDescribe)() const, Framing kFraming>
Firmware::Reply Firmware::Describe(Parameters) {
  const Bytes data = (machine_.*kDescribe)();
  return kFraming == Framing::kStandard ? WithHeader(data) : data;
}

template <Bytes (Machine::*kDescribe)() const, Framing kFraming>
Firmware::Reply Firmware::ReportStatus(Parameters) {
  Reply status = Describe<kDescribe, kFraming>({});
  // Counted down after the reply is built, so the last request of a warm-up still sees a count of
  // 1. kForever is never lowered.
  if (machine_.warmUpRequests > 0 && machine_.warmUpRequests != Scanner::kForever) --machine_.warmUpRequests;
  return status;
}

template <std::uint8_t ScanSettings::*kField, bool (*kValid)(std::uint8_t)>
Firmware::Reply Firmware::Set(Parameters parameters) {
  // A refused value leaves the setting as it was.
  if (!kValid(parameters[0])) return std::nullopt;
  machine_.settings.*kField = parameters[0];
  return Ack();
}

template <Framing kFraming>
Firmware::Reply Firmware::Start(Parameters) {
  const ScanSettings& settings = machine_.settings;
  // The standard header has 16 bits for the bytes of a line, so a line of 65536 bytes can be
  // scanned only with the extended command.
  const bool lineFitsHeader = kFraming == Framing::kExtended || LineBytes(settings) <= 0xFFFF;
  if (!CanScan(machine_.config, settings) || !lineFitsHeader) {
    Complain("the settings do not make a scan");
    return Refusal(kFraming, kNotReady);
  }
  if (!machine_.Ready()) return Refusal(kFraming, kNotReady);

  const auto due = [](const PlannedFault& planned) { return planned.point.afterScans <= 0; };
  const auto runsOut = [&](const PlannedFault& planned) { return due(planned) && planned.fault == Fault::kPaperOut; };
  if (UsesFeeder(settings.unit)) {
    Feeder& feeder = machine_.feeder;
    // The fault is used up here and takes the waiting page along with the stack. Next() is then
    // null, so an empty feeder is not also blamed on a host that fed no page.
    if (std::erase_if(faults_, runsOut) > 0) feeder.RemoveAll();
    machine_.misfed = machine_.config.feeder->pageFed && feeder.Next() && !feeder.PageWaiting();
    if (machine_.misfed) Complain("no page was fed");
  }
  if (machine_.NeedsAttention()) return Refusal(kFraming, kTrouble);

  // Refused starts have returned by now, so only scans that really begin count. A fault with
  // afterScans 2 goes to 1 and 0 at the next two starts and strikes in the third scan.
  std::vector<PlannedFault> striking;
  std::ranges::copy_if(faults_, std::back_inserter(striking), due);
  std::erase_if(faults_, due);
  for (PlannedFault& planned : faults_) --planned.point.afterScans;

  record_.scans.push_back(settings);
  // TakePage moves paper and raises counters, so it must not run before every refusal is behind.
  transfer_.emplace(machine_, output_, kFraming, TakePage(), std::move(striking));
  return Bytes{};
}

Page Firmware::TakePage() {
  const Unit unit = machine_.settings.unit;
  // Glass and film are copied and stay in place for the next scan; a page from the feeder is used
  // up.
  if (unit == Unit::kGlass) return machine_.glass;
  if (UsesFilm(unit)) return unit == Unit::kFilmInfrared ? machine_.filmInfrared : machine_.film;

  Feeder& feeder = machine_.feeder;
  const bool duplex = unit == Unit::kDuplexFeeder;
  // Sheets are counted at their fronts: three duplex sheets take six scans but raise both counters
  // by 3.
  if (!feeder.BackIsNext()) {
    ++machine_.counters[duplex ? Machine::kDuplexSheets : Machine::kOneSidedSheets];
    ++machine_.counters[Machine::kRollerSheets];
  }
  // Does nothing when a page already waits. There must be a page by now, since Scan takes it
  // without looking.
  feeder.Feed();
  return feeder.Scan(duplex);
}

Firmware::Reply Firmware::Reset(Parameters) {
  // Must come before the settings are replaced: it needs the old unit to know whether a sheet has
  // to be ejected.
  AbandonPage();
  if (machine_.feeder.BackIsNext()) machine_.feeder.EjectSheet();  // Every job starts with a front.
  const std::uint32_t base = machine_.config.baseResolution;
  // All that is not named returns to its default, so the unit is the glass again and the area is
  // empty until the host sets one.
  machine_.settings = {.resolutionX = base, .resolutionY = base};
  machine_.toneTables = IdentityTables();
  machine_.misfed = false;
  machine_.conditions.erase(Condition::kFatal);
  return Ack();
}

Firmware::Reply Firmware::SelectUnit(Parameters parameters) {
  const auto unit = UnitOfCode(machine_.config, parameters[0]);
  if (unit) machine_.settings.unit = *unit;
  return AckIf(unit.has_value());
}

Firmware::Reply Firmware::SetResolution(Parameters parameters) {
  ByteReader in(parameters, std::endian::little);
  const std::uint16_t x = in.U16();
  const std::uint16_t y = in.U16();
  // Both are checked before either is stored, so a refusal never leaves half a change.
  if (!HasResolution(machine_.config, x) || !HasResolution(machine_.config, y)) return std::nullopt;
  machine_.settings.resolutionX = x;
  machine_.settings.resolutionY = y;
  return Ack();
}

Firmware::Reply Firmware::SetZoom(Parameters parameters) {
  constexpr int kLeast = 50, kMost = 200;
  if (std::ranges::min(parameters) < kLeast || std::ranges::max(parameters) > kMost) return std::nullopt;
  machine_.settings.zoomX = parameters[0];
  machine_.settings.zoomY = parameters[1];
  return Ack();
}

Firmware::Reply Firmware::SetArea(Parameters parameters) {
  ByteReader in(parameters, std::endian::little);
  // Works on a copy, so that a refused area changes nothing. The width must be a multiple of 8:
  // 5096 passes this test, 5100 does not.
  ScanSettings wanted = machine_.settings;
  for (auto* field : {&wanted.left, &wanted.top, &wanted.width, &wanted.height}) *field = in.U16();
  if (wanted.width % 8 != 0 || !AreaFits(machine_.config, wanted)) return std::nullopt;
  machine_.settings = wanted;
  return Ack();
}

Firmware::Reply Firmware::SetParameterBlock(Parameters parameters) {
  const auto wanted = ParseParameterBlock(machine_.config, parameters);
  if (wanted) machine_.settings = *wanted;
  return AckIf(wanted.has_value());
}

Firmware::Reply Firmware::GetParameterBlock(Parameters) { return ParameterBlock(machine_.settings); }

Firmware::Reply Firmware::SetGammaTable(Parameters parameters) {
  const char channel = parameters[0];
  const auto table = ToneTableOf(channel);
  if (!table) return std::nullopt;
  // The first byte is the channel's letter, the other 256 are the table.
  std::ranges::copy(parameters.subspan(1), machine_.toneTables[*table].begin());
  record_.gammaTables[channel] = machine_.toneTables[*table];
  return Ack();
}

Firmware::Reply Firmware::SetColorMatrix(Parameters parameters) {
  std::ranges::copy(parameters, record_.colorMatrix.emplace().begin());
  return Ack();
}

Firmware::Reply Firmware::SetFocus(Parameters parameters) {
  const auto& lens = machine_.config.focus;
  if (!lens) return std::nullopt;
  // Automatic focusing without a sharpest point gives no value. That is still acknowledged: the
  // lens stays where it was and GetFocus reports the failure. A position out of range, in
  // contrast, is refused.
  const std::optional<int> wanted = parameters[0] == kAutoFocus ? lens->sharpest : parameters[0] - kFocusBias;
  if (wanted && (*wanted < lens->nearest || *wanted > lens->farthest)) return std::nullopt;
  machine_.focus = wanted.value_or(machine_.focus);
  machine_.focusFailed = !wanted;
  return Ack();
}

Firmware::Reply Firmware::GetFocus(Parameters) {
  return WithHeader({machine_.focusFailed, static_cast<std::uint8_t>(machine_.focus + kFocusBias)});
}

Firmware::Reply Firmware::CancelWarmUp(Parameters) {
  if (machine_.config.cancellableWarmUp) machine_.warmUpRequests = 0;
  return AckIf(machine_.config.cancellableWarmUp);
}

Firmware::Reply Firmware::GetButton(Parameters) {
  if (!machine_.config.buttons) return std::nullopt;
  // Reading the button forgets the press, so it is told once; 0 means that none was pressed.
  return WithHeader({std::exchange(machine_.button, std::nullopt).value_or(0)});
}

// NAK is the regular answer of a scanner that cannot be captured, so the host is not to blame for asking.
Firmware::Reply Firmware::Capture(Parameters) {
  if (!machine_.config.capture) return Bytes{kNak};
  machine_.captured = !machine_.Has(Condition::kBusy);
  return Bytes{machine_.captured ? kGranted : kTaken};
}

Firmware::Reply Firmware::Release(Parameters) {
  machine_.captured = false;
  return Bytes{machine_.config.capture ? kGranted : kNak};
}

Firmware::Reply Firmware::SetCounter(Parameters parameters) {
  ByteReader in(parameters, std::endian::little);
  // Only counters that already exist can be set; an unknown number is refused rather than added.
  const auto counter = machine_.counters.find(in.U16());
  if (counter == machine_.counters.end()) return std::nullopt;
  counter->second = in.U32();
  return Ack();
}

Firmware::Reply Firmware::GetCounter(Parameters parameters) {
  const auto counter = machine_.counters.find(ByteReader(parameters, std::endian::little).U16());
  if (counter == machine_.counters.end()) return std::nullopt;
  ByteWriter out(std::endian::little);
  out.U32(counter->second);
  return out.Take();
}

Firmware::Reply Firmware::Feed(Parameters) {
  // The host has done its part even when a jam keeps the page from moving.
  machine_.misfed = false;
  if (!machine_.jammed) machine_.feeder.Feed();
  return AckIf(machine_.config.feeder.has_value());
}

// The host of a sheet-fed feeder ejects after every page, fronts included; that of a page-fed one, only to stop.
Firmware::Reply Firmware::Eject(Parameters) {
  const auto& feeder = machine_.config.feeder;
  // FinishPage keeps the unscanned back of a duplex sheet at the first call and ejects the sheet
  // at a second; EjectSheet drops the back at once. A film loader only gets its ACK.
  if (feeder) feeder->pageFed ? machine_.feeder.EjectSheet() : machine_.feeder.FinishPage();
  return AckIf(feeder || (machine_.config.filmUnit && machine_.config.filmUnit->loader));
}

// The page is complete, however many blocks were still to come, and the parameter block now tells its length.
Firmware::Reply Firmware::EndPage(Parameters) {
  // Must be read before the transfer is gone. Unlike a cancel, this ejects nothing, so a back can
  // still be scanned.
  if (transfer_) machine_.settings.height = transfer_->LinesOfPage();
  output_.Clear();
  transfer_.reset();
  return Ack();
}

Firmware::Reply Firmware::Cancel(Parameters) {
  AbandonPage();
  return Ack();
}

template <Firmware::Sequence kSequence>
Firmware::Reply Firmware::BeginSequence(Parameters) {
  // From the next byte on, Receive hands everything to ReceiveToken, until Finish.
  sequence_ = kSequence;
  return Ack();
}

Bytes Firmware::Information() {
  auto& planned = machine_.inquiryFault;
  std::optional<InquiryFault> fault;
  if (planned && planned->replies > 0) {
    fault = planned->fault;
    if (planned->replies != Scanner::kForever) --planned->replies;
  }
  using enum InquiryFault;
  // Without a fault, kNoVersion merely leads to the default branch; the test further down looks at
  // the fault itself, so the version is still sent.
  switch (fault.value_or(kNoVersion)) {
    case kBusy: return ReplyHeader("INFO", 0, "#nrdBUSY");
    case kWarmingUp: return ReplyHeader("INFO", 0, "#nrdWUP ");
    case kError: return ReplyHeader("INFO", 0, "#errSCN " + planned->factor);
    // Only the code is wrong: the sequence stays open, as Finish has not run.
    case kWrongCode: return ReplyHeader("FIN ", 0);
    case kOversized: return ReplyHeader("INFO", kOversizedData);
    default: break;
  }

  const sim::Information& given = machine_.information;
  Bytes block;
  block.insert(block.end(), {'#', 'P', 'R', 'D'});
  AppendData(block, given.product.value_or(machine_.config.product));
  block.insert(block.end(), {'#', 'S', '/', 'N'});
  AppendData(block, given.serial.value_or("SIM0000001"));
  if (fault != kNoVersion) {
    block.insert(block.end(), {'#', 'V', 'E', 'R'});
    AppendData(block, given.version.value_or(machine_.config.firmware));
  }
  Bytes reply = ReplyHeader("INFO", block.size());
  // The header has announced the whole block. With the default texts that is 20 + 20 + 12 = 52
  // bytes, of which kSilence sends 26 and leaves the host waiting for the rest.
  const std::size_t sent = fault == kSilence ? block.size() / 2 : block.size();
  reply.insert(reply.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(sent));
  return reply;
}

Bytes Firmware::Finish() {
  sequence_ = Sequence::kNone;
  return ReplyHeader("FIN ", 0);
}

}  // namespace sim
