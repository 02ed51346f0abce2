/*
 * Talks to a scanner in requests and replies whose headers are runs of tokens, and uses this to
 * read its firmware version. RunSequence packs a request with the constructor class, sends it,
 * unpacks the reply with the enumerator and repeats while the scanner is busy. It needs a mode,
 * kept in sequence_, which SetSequence enters first; Open does so and fetches the INFO block, and
 * Close leaves the mode again. The two functions at the end open a transport by USB location or by
 * address and run that whole course once.
 */
#include "update/devices/api/wxci2.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/events/api/power.h"
#include "platform/events/api/run_loop.h"
#include "update/devices/api/scanner_transport.h"
#include "update/engine/api/text.h"

namespace update {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kFs = 0x1C;
constexpr std::uint8_t kAck = 0x06;
constexpr std::size_t kReplyHeaderBytes = 64;
constexpr std::int32_t kModeNone = 0;
constexpr std::int32_t kModeControl = 1;
constexpr std::int32_t kModeInquiry = 2;
// How often a wait that nothing else wakes looks at the caller's cancel.
constexpr platform::Duration kCancelPoll = std::chrono::milliseconds(100);

// Text tokens are four bytes long, so shorter codes carry their trailing blanks here; a key "PE"
// would match no token.
const std::map<std::string_view, std::int16_t>& FactorStatuses() {
  static const std::map<std::string_view, std::int16_t> table{
      {"PE  ", kWxciPaperEmpty},   {"PJ  ", kWxciPaperJam},   {"DFED", kWxciDoubleFeed}, {"OPN ", kWxciCoverOpen},
      {"DTCL", kWxciDetachedUnit}, {"LOCK", kWxciLocked},     {"LTF ", kWxciLampTime},   {"AUTH", kWxciAuthentication},
      {"PERM", kWxciPermission},   {"BTLO", kWxciBatteryLow},
  };
  return table;
}

// How many value tokens follow each header key that is kept.
std::size_t ValueCount(std::string_view key) {
  // For a key with 0 the caller keeps nothing and then looks at its values as if they were keys,
  // which drops them too.
  if (key == "#nrd" || key == "#typ" || key == "#par" || key == "#atn" || key == "#lft") return 1;
  if (key == "#pen" || key == "#err") return 2;
  if (key == "#pst") return 3;
  return 0;
}

// strtoll stops at the first character that is no digit of the base and gives 0 when there is
// none, so "012" is 12 and "1 2" is 1. It accepts a sign: "-000005" gives -5.
std::int64_t Number(std::span<const std::uint8_t> digits, int base) {
  const std::string text(digits.begin(), digits.end());
  return std::strtoll(text.c_str(), nullptr, base);
}

const std::string* TextOf(const WxciToken& token) { return std::get_if<std::string>(&token); }

}  // namespace

// The first character lands in the highest byte: "INFO" becomes 0x494E464F. The cast keeps
// characters above 0x7F from spreading their sign over the bytes already packed.
std::uint32_t FourCharCode(std::string_view text) {
  if (text.size() != 4) return 0;
  std::uint32_t code = 0;
  for (char c : text) code = (code << 8) | static_cast<std::uint8_t>(c);
  return code;
}

std::string StringWithFourCharCode(std::uint32_t code) {
  std::string text(4, '\0');
  for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>(code >> (24 - 8 * i));
  return text;
}

// Fills short codes with blanks and cuts long ones, so "PE" goes out as "PE  " and the next token
// starts four bytes on.
void WXCI2DataConstructor::AppendFourCharString(std::string_view code) {
  data_.insert(data_.end(), code.begin(), code.begin() + std::min<std::size_t>(code.size(), 4));
  data_.resize(data_.size() + (4 - std::min<std::size_t>(code.size(), 4)), ' ');
}

// Only three digits fit, so 1234 goes out as "d234".
void WXCI2DataConstructor::AppendDecimal(std::uint32_t value) {
  char token[5];
  std::snprintf(token, sizeof token, "d%03u", value % 1000);
  data_.insert(data_.end(), token, token + 4);
}

void WXCI2DataConstructor::AppendInteger(std::int32_t value) {
  char token[16];
  std::snprintf(token, sizeof token, "i%07d", value);
  data_.insert(data_.end(), token, token + 8);
}

void WXCI2DataConstructor::AppendHex(std::uint32_t value) {
  char token[16];
  std::snprintf(token, sizeof token, "x%07X", value & 0xFFFFFFF);
  data_.insert(data_.end(), token, token + 8);
}

// The length tells the bytes without their padding: five bytes go out as "h005", the bytes and
// three zeros, twelve in all. Input past 4095 bytes is cut off, as three hexadecimal digits can
// count no further.
void WXCI2DataConstructor::AppendData(std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min<std::size_t>(bytes.size(), 0xFFF));
  char token[8];
  std::snprintf(token, sizeof token, "h%03zX", bytes.size());
  data_.insert(data_.end(), token, token + 4);
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  data_.resize(data_.size() + (4 - bytes.size() % 4) % 4, 0);
}

// Serves the bytes at hand first and asks the source only for the rest, so a token may start in
// one and end in the other. A count below the size asked for means that the data has ended.
std::size_t WXCI2DataEnumerator::Read(std::span<std::uint8_t> bytes) {
  const std::size_t own = std::min(bytes.size(), data_.size() - at_);
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_), own, bytes.begin());
  at_ += own;
  if (own == bytes.size() || !source_) return own;
  return own + source_(bytes.subspan(own));
}

// Gives a number for d, i and x, bytes for h, and a string for any other first letter. The empty
// result stands for the end of the data as well as for a token cut short or with a bad length, so
// a caller that must tell these apart needs a sign of its own, as ReceiveReply has.
std::optional<WxciToken> WXCI2DataEnumerator::NextObject() {
  std::uint8_t head[4];
  if (Read(head) != sizeof head) return std::nullopt;
  switch (head[0]) {
    case 'd': return Number(std::span(head).subspan(1), 10);
    case 'i':
    case 'x': {
      std::uint8_t rest[4];
      if (Read(rest) != sizeof rest) return std::nullopt;
      std::uint8_t digits[7] = {head[1], head[2], head[3], rest[0], rest[1], rest[2], rest[3]};
      return Number(digits, head[0] == 'i' ? 10 : 16);
    }
    case 'h': {
      // Three hexadecimal digits and nothing else: a sign or a blank would make no length.
      if (!std::all_of(head + 1, head + 4, [](std::uint8_t c) { return std::isxdigit(c) != 0; })) return std::nullopt;
      const auto length = static_cast<std::size_t>(Number(std::span(head).subspan(1), 16));
      // The padding is read along, or the next token would start inside it: a length of 5 reads 8
      // bytes and keeps 5.
      platform::Bytes data((length + 3) / 4 * 4);
      if (Read(data) != data.size()) return std::nullopt;
      data.resize(length);
      return data;
    }
    default: return std::string(head, head + 4);
  }
}

WXCI2Scanner::WXCI2Scanner(Interface& transport) : interface_(transport) {
  power_ = std::make_unique<platform::PowerObserver>(
      [this](platform::PowerEvent event) { inSleep_ = event == platform::PowerEvent::kWillSleep; });
}

WXCI2Scanner::~WXCI2Scanner() = default;

// inSleep_ follows the last power event. A cancel ends the wait with the flag still set, and the
// read or write that asked for it then goes on to the transport.
void WXCI2Scanner::WaitWhileAsleep() {
  if (!inSleep_) return;
  // The machine's wake is waited for as long as it takes; a cancel is looked for between the loop's turns.
  while (inSleep_ && !interface_.Cancelled()) platform::RunLoop::Current()->RunOnce(kCancelPoll);
}

std::int16_t WXCI2Scanner::Write(std::span<const std::uint8_t> bytes) {
  WaitWhileAsleep();
  return interface_.Write(bytes) == kTransportOk ? kWxciOk : kWxciWriteFailed;
}

std::int16_t WXCI2Scanner::Read(std::span<std::uint8_t> buffer) {
  WaitWhileAsleep();
  return interface_.Read(buffer) == kTransportOk ? kWxciOk : kWxciReadFailed;
}

// Twelve bytes go first, the code and the parameter size, then the parameters in a write of their
// own. INFO without parameters is just "INFOx0000000".
std::int16_t WXCI2Scanner::SendRequest(std::string_view code, std::span<const std::uint8_t> parameters) {
  WXCI2DataConstructor request;
  request.AppendFourCharString(code);
  request.AppendHex(static_cast<std::uint32_t>(parameters.size()));
  if (const std::int16_t status = Write(request.Data()); status != kWxciOk) return status;
  return parameters.empty() ? kWxciOk : Write(parameters);
}

// Reads 64 bytes, takes the code and the data length as the first two tokens, and collects the
// kept keys up to "#---". Whatever follows that mark in the bytes already read is ignored; the
// data block comes with a read of its own. One deadline covers header and block together.
std::int16_t WXCI2Scanner::ReceiveReply(std::string& code, WxciHeader& header, platform::Bytes& dataBlock) {
  const platform::Deadline whole(kLongestReply);
  platform::Bytes bytes(kReplyHeaderBytes);
  if (const std::int16_t status = Read(bytes); status != kWxciOk) return status;
  WXCI2DataEnumerator tokens(std::move(bytes));
  bool sourceFailed = false;
  std::size_t beyond = 0;
  // A header that goes on without its end, slowly or fast, ends at the bounds instead of holding the inquiry.
  tokens.SetDataSource([&](std::span<std::uint8_t> more) -> std::size_t {
    beyond += more.size();
    if (beyond <= kMostHeaderBytes && !whole.Passed() && Read(more) == kWxciOk) return more.size();
    sourceFailed = true;
    return 0;
  });
  const auto first = tokens.NextObject();
  const auto length = tokens.NextObject();
  if (!first || !TextOf(*first) || !length || !std::holds_alternative<std::int64_t>(*length)) {
    return kWxciReadFailed;
  }
  code = *TextOf(*first);
  while (const auto token = tokens.NextObject()) {
    const std::string* key = TextOf(*token);
    if (!key) continue;
    if (*key == "#---") break;
    const std::size_t count = ValueCount(*key);
    if (count == 0) continue;
    WxciHeaderValue value;
    for (std::size_t i = 0; i < count; ++i) {
      auto next = tokens.NextObject();
      if (!next) break;
      value.values.push_back(std::move(*next));
    }
    // A key sent twice keeps its last values. When the tokens run out early it is stored with the
    // values that came, so readers have to check how many there are.
    header[*key] = std::move(value);
  }
  // The loop above ends alike at "#---" and when the tokens run out; this flag marks a header that
  // a failed read or the bounds cut short.
  if (sourceFailed) return kWxciReadFailed;
  const std::int64_t announced = std::get<std::int64_t>(*length);
  // The length comes from the device: a block larger than any reply is refused before anything is allocated.
  if (announced < 0 || announced > kMostDataBlock) return kWxciReadFailed;
  dataBlock.assign(static_cast<std::size_t>(announced), 0);
  if (dataBlock.empty()) return kWxciOk;
  return whole.Passed() ? kWxciReadFailed : Read(dataBlock);
}

// The lock is held over all tries, so the bytes of two calls do not mix. The out parameters are
// filled once the reply code matches, hence also when an error is returned, and a further try
// overwrites them.
std::int16_t WXCI2Scanner::RunSequence(std::string_view code, std::span<const std::uint8_t> parameters,
                                       WxciHeader* headerOut, platform::Bytes* dataBlockOut) {
  if (sequence_ == kModeNone) return kWxciNoSequence;
  const std::lock_guard lock(lock_);
  const platform::Deadline retrying(kMostRetrying);
  for (;;) {
    if (const std::int16_t status = SendRequest(code, parameters); status != kWxciOk) return status;
    std::string replyCode;
    WxciHeader header;
    platform::Bytes dataBlock;
    if (const std::int16_t status = ReceiveReply(replyCode, header, dataBlock); status != kWxciOk) return status;
    if (replyCode != code) return kWxciWrongReply;
    if (headerOut) *headerOut = header;
    if (dataBlockOut) *dataBlockOut = dataBlock;
    if (const auto error = header.find("#err"); error != header.end()) {
      // The second value of "#err" names the cause: "PE  " there gives kWxciPaperEmpty. A cause
      // that is absent, no text or not in the table gives kWxciScannerError.
      const std::string* factor = error->second.values.size() > 1 ? TextOf(error->second.values[1]) : nullptr;
      const auto known = factor ? FactorStatuses().find(*factor) : FactorStatuses().end();
      return known != FactorStatuses().end() ? known->second : kWxciScannerError;
    }
    const auto notReady = header.find("#nrd");
    if (notReady == header.end()) return kWxciOk;
    const std::string* reason = notReady->second.values.empty() ? nullptr : TextOf(notReady->second.values[0]);
    if (reason && (*reason == "BUSY" || *reason == "WUP ")) {
      // A scanner that stays busy is not waited for without end.
      if (!retry_ || retrying.Passed() || interface_.Cancelled()) return kWxciScannerError;
      platform::RunLoop::Current()->RunFor(kRetryInterval);
      continue;
    }
    // Of the reasons that are not retried only RSVD is reported; any other counts as success.
    return reason && *reason == "RSVD" ? kWxciReserved : kWxciOk;
  }
}

// A mode is entered with two raw bytes instead of tokens, 1C 58 for control and 1C 59 for inquiry,
// and the scanner answers with the single byte ACK.
std::int16_t WXCI2Scanner::RequestEscape(std::uint8_t letter) {
  const std::uint8_t request[] = {kFs, letter};
  if (const std::int16_t status = Write(request); status != kWxciOk) return status;
  std::uint8_t answer[1];
  if (const std::int16_t status = Read(answer); status != kWxciOk) return status;
  return answer[0] == kAck ? kWxciOk : kWxciWrongReply;
}

// Going from control to inquiry sends FIN and then the new escape. FIN runs through RunSequence,
// which refuses to work without a mode, so sequence_ is cleared only after FIN has succeeded. If
// the escape then fails, sequence_ stays at kModeNone.
std::int16_t WXCI2Scanner::SetSequence(std::int32_t mode) {
  if (mode == sequence_) return kWxciOk;
  if (sequence_ == kModeControl || sequence_ == kModeInquiry) {
    if (const std::int16_t status = RunSequence("FIN ", {}, nullptr, nullptr); status != kWxciOk) return status;
    sequence_ = kModeNone;
  }
  if (mode == kModeControl || mode == kModeInquiry) {
    const std::int16_t status = RequestEscape(mode == kModeControl ? 'X' : 'Y');
    if (status != kWxciOk) return status;
  }
  sequence_ = mode;
  return kWxciOk;
}

// When no mode is active after SetSequence, RunSequence reports that as kWxciNoSequence.
// information_ is replaced only by a successful reply with a block; otherwise the earlier values
// stay.
std::int16_t WXCI2Scanner::GetInfo() {
  SetSequence(kModeInquiry);
  WxciHeader header;
  platform::Bytes block;
  const std::int16_t status = RunSequence("INFO", {}, &header, &block);
  if (status == kWxciOk && !block.empty()) information_ = ParseInfoData(block);
  return status;
}

std::int16_t WXCI2Scanner::Open() {
  const std::int16_t status = GetInfo();
  if (status == kWxciOk) isOpen_ = true;
  return status;
}

std::int16_t WXCI2Scanner::Close() {
  SetSequence(kModeNone);
  isOpen_ = false;
  return kWxciOk;
}

// The block pairs each key with an h token holding its text: "#VER", "h004", "1.02" gives "1.02".
// The token after a wanted key is used up whatever its type, and text that is not valid UTF-8
// leaves the key out.
std::map<std::string, std::string> WXCI2Scanner::ParseInfoData(const platform::Bytes& data) {
  std::map<std::string, std::string> information;
  WXCI2DataEnumerator tokens(data);
  while (const auto token = tokens.NextObject()) {
    const std::string* key = TextOf(*token);
    if (!key || (*key != "#PRD" && *key != "#S/N" && *key != "#VER")) continue;
    const auto value = tokens.NextObject();
    if (!value) break;
    const auto* bytes = std::get_if<platform::Bytes>(&*value);
    if (!bytes) continue;
    const std::string text(bytes->begin(), bytes->end());
    if (IsValidUtf8(text)) information[*key] = text;
  }
  return information;
}

std::optional<std::string> WXCI2Scanner::Field(const char* key) const {
  if (!information_) return std::nullopt;
  const auto found = information_->find(key);
  return found == information_->end() ? std::nullopt : std::optional(found->second);
}

namespace {

// The scanner is closed before the transport, because leaving the mode still sends FIN over it.
// This is done after a failed Open too, since the mode may have been entered before INFO failed.
// status receives the result of Open, not that of closing.
std::optional<std::string> ReadVersion(Interface& transport, std::int16_t* status) {
  WXCI2Scanner scanner(transport);
  const std::int16_t opened = scanner.Open();
  std::optional<std::string> version = opened == kWxciOk ? scanner.Version() : std::nullopt;
  scanner.Close();
  transport.Close();
  if (status) *status = opened;
  return version;
}

}  // namespace

// status receives a transport code when the opening fails and a WXCI code once the scanner has
// been asked.
std::optional<std::string> UsbScannerFirmwareVersion(std::uint32_t location, std::int16_t* status,
                                                     const std::atomic<bool>* cancel) {
  USBInterface transport;
  transport.SetCancel(cancel);
  if (const std::int16_t opened = transport.OpenWithLocationID(location); opened != kTransportOk) {
    if (status) *status = opened;
    return std::nullopt;
  }
  return ReadVersion(transport, status);
}

std::optional<std::string> IsScannerFirmwareVersion(const std::string& address, std::int16_t* status,
                                                    const std::atomic<bool>* cancel) {
  ISInterface transport;
  transport.SetCancel(cancel);
  if (const std::int16_t opened = transport.OpenWithAddress(address); opened != kTransportOk) {
    if (status) *status = opened;
    return std::nullopt;
  }
  return ReadVersion(transport, status);
}

}  // namespace update
