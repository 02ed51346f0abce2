// CNetClientIS4ISD: the sequence of each command, and its exchanges as records of the driver bundle.
#include "scan/driver/network/is_client.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/core/api/clock.h"
#include "scan/driver/error_handler.h"

namespace PMDD {
namespace {

// Two leading bytes and three 32-bit numbers, read at offsets 2, 6 and 10: 2 + 3 * 4 = 14.
constexpr std::uint32_t kShortestFsHeader = 14;
// Two leading bytes and two 16-bit numbers, whose product is the size of the data: 2 + 2 * 2 = 6.
constexpr std::uint32_t kShortestEscHeader = 6;
constexpr std::size_t kDiscardPiece = 256;
// After a cancel, the image records that the server had already sent come before its answer, as many as it had sent
// ahead: they are passed over. A server that never stops sending them is given up after this long.
constexpr auto kLongestOverrun = std::chrono::seconds(30);

bool In(std::string_view letters, std::uint8_t command) {
  return command != 0 && letters.find(static_cast<char>(command)) != std::string_view::npos;
}

std::uint32_t LittleU32(ByteSpan bytes) { return platform::ByteReader(bytes, std::endian::little).U32(); }

// One request of an extended image: the two counts, then the bytes to send.
void AddExchange(platform::ByteWriter& out, std::uint32_t receive, ByteSpan send) {
  out.U32(static_cast<std::uint32_t>(send.size())).U32(receive).Put(send);
}

}  // namespace

// The prefix is tested first because a letter can follow a different sequence under each: 'I' is
// kFixedReply after kFs but kWithHeader after kEsc. kFormFeed and kLoadPaper are whole commands,
// so their command byte is ignored.
ISSequencePattern GetISSequencePattern(std::uint8_t prefix, std::uint8_t command) {
  using enum ISSequencePattern;
  if (prefix == kFormFeed || prefix == kLoadPaper) return kAck;
  if (prefix == kFs) {
    if (command == 'W') return kParameters;
    if (In("FIS", command)) return kFixedReply;
    return command == 'G' ? kImage : kUnsupported;
  }
  if (prefix != kEsc) return kUnsupported;
  if (In("()@w", command)) return kAck;
  if (In("#ABCDHKLMNQRZdegmpstz", command)) return kParameters;
  if (In("!?ISfiq", command)) return kWithHeader;
  if (command == 'F') return kFixedReply;
  return command == 'G' ? kImage : kUnsupported;
}

// Reading the error also clears it, so a second call gives kPMNoError; GetCurrentError looks
// without clearing.
std::uint32_t CNetClientIS4ISD::GetLastError() {
  return CErrorHandler::MapOldNetError(std::exchange(lastError_, net::kOk));
}

std::uint32_t CNetClientIS4ISD::GetCurrentError() { return CErrorHandler::MapOldNetError(lastError_); }

void CNetClientIS4ISD::InitCapabilities(std::uint32_t flags) {
  // The word is shared by the whole driver. Once it is set, the flags of a later connection change
  // nothing.
  if (net::g_lScanServerSupportFunction != 0) return;
  constexpr std::uint32_t kOffersExtendedImages = 1;
  net::g_lScanServerSupportFunction = net::kKeepAlive | net::kScanControl | net::kExtendedCommands |
                                      (flags & kOffersExtendedImages ? net::kExtendedImages : 0);
}

bool CNetClientIS4ISD::Open() {
  if (!device_) return Done(net::kNoTransport);
  outOfStep_ = false;
  std::uint32_t flags = 0;
  isd::UserInfoList users{};
  const std::uint32_t result = device_->Open(&flags, &users);
  // A newer server is accepted like a matching one; from here on, the result of the job start
  // command decides whether Open succeeds.
  if (result == net::kOk || result == net::kNewerServer) {
    InitCapabilities(flags);
    return Done(device_->SendJobStartCommand(clientTimeout_));
  }
  if (result == net::kInUse) {
    users_ = {};
    if (users.count == 0) return Done(net::kRefusedAck);
    users_ = users;
    // The server's count is capped so that a later walk through users_ stays within the array.
    users_.count = std::min(users.count, isd::kMaxUsers);
  }
  return Done(result);
}

void CNetClientIS4ISD::Close() {
  if (device_) device_->Close();
}

// Gives the raw network result instead of a driver word and leaves lastError_ at kOk, so the
// caller must use the return value. Text is written only when the scanner is in use and the first
// user has a name of 1 to 63 bytes.
std::uint32_t CNetClientIS4ISD::NetworkConnect(char* text) {
  lastError_ = net::kOk;
  if (!device_) return net::kNoTransport;
  std::uint32_t flags = 0;
  isd::UserInfoList users{};
  const std::uint32_t result = device_->Open(&flags, &users);
  if (result == net::kOk || result == net::kNewerServer || result == net::kOlderServer) InitCapabilities(flags);
  if (result == net::kInUse && text && users.count > 0) {
    const isd::UserInfo& user = users.users[0];
    // strnlen bounds the search, as a full field may have no terminator.
    const std::size_t name = strnlen(user.name, sizeof user.name);
    const std::size_t host = strnlen(user.host, sizeof user.host);
    if (name >= 1 && name <= 63) {
      std::string holder(user.name, name);
      if (host >= 1 && host <= 255) holder.append("  ").append(user.host, host);
      // The caller's buffer must hold 256 bytes. A name of 63, two spaces and a host of 255 make
      // 320, which is cut to 255 before the terminator is added.
      holder.resize(std::min<std::size_t>(holder.size(), 255));
      std::memcpy(text, holder.c_str(), holder.size() + 1);
    }
  }
  return result;
}

bool CNetClientIS4ISD::ImageScanControl(stScanServerControlFormat* record) {
  if (!record) return false;
  control_ = record->control;
  return true;
}

bool CNetClientIS4ISD::SendKeepConnect() {
  if (!device_) return Done(net::kFailed);
  lastError_ = net::kOk;
  // The flag is armed by SetKeepConnect and disarmed by each pass-through command, so a keep-alive
  // goes out only if no such command has been sent since. Having nothing to send counts as
  // success.
  if (!net::ServerCan(net::kKeepAlive) || !keepAliveArmed_) return true;
  const isd::WriteData record{.type = isd::kKeepAlive};
  keepAliveArmed_ = false;
  return Done(device_->Write(&record));
}

// False covers both a waiting event and a failed check. Callers that must tell them apart look at
// lastError_, so it has to be kOk beforehand.
bool CNetClientIS4ISD::NoEventPending() {
  std::uint32_t event = kPMEventNone;
  return CheckTrigger(&event) && event == kPMEventNone;
}

bool CNetClientIS4ISD::SendEscCode(std::uint8_t command, ByteSpan parameters) {
  lastError_ = net::kOk;
  // The mode outlasts this call: Read, SendAck and the image header code use it to know which
  // prefix the running command had.
  fsMode_ = false;
  return Done(SendCommandAtPattern(kEsc, command, parameters));
}

bool CNetClientIS4ISD::SendFSCode(std::uint8_t command, ByteSpan parameters) {
  lastError_ = net::kOk;
  fsMode_ = true;
  return Done(SendCommandAtPattern(kFs, command, parameters));
}

bool CNetClientIS4ISD::SendControl(std::uint8_t control) {
  lastError_ = net::kOk;
  if (const std::uint32_t result = SendCommandAtPattern(control, 0, {}); result != net::kOk) return Done(result);
  return Done(CheckScannerAckFromNetwork());
}

// Starts a command and takes it as far as the point where the caller has something to read. The
// return value is a raw result, which the callers store through Done.
std::uint32_t CNetClientIS4ISD::SendCommandAtPattern(std::uint8_t prefix, std::uint8_t command, ByteSpan parameters) {
  using enum ISSequencePattern;
  // lastCommand_ keeps the letter until the next command, while currentCommand_ drops to 0 once
  // the data behind a header has been asked for. Zero therefore tells Read that plain data comes
  // next.
  currentCommand_ = lastCommand_ = command;
  const std::uint8_t bytes[] = {prefix, command};
  // An event alone does not hold the command back; only an error found during the check does.
  if (!NoEventPending() && lastError_ != net::kOk) return lastError_;
  switch (GetISSequencePattern(prefix, command)) {
    case kAck: return SendPassThroughCmd(1, bytes);
    case kParameters: {
      if (const std::uint32_t result = SendPassThroughCmd(1, bytes); result != net::kOk) return result;
      // The scanner must accept the command before its parameters go out. The acknowledgement of
      // the parameters is requested below but left for the caller's CheckAck.
      if (const std::uint32_t result = CheckScannerAckFromNetwork(); result != net::kOk) return result;
      if (!NoEventPending() && lastError_ != net::kOk) return lastError_;
      return SendPassThroughCmd(1, parameters);
    }
    // Only the 4-byte header is asked for; Read requests the rest once it knows the announced
    // length.
    case kWithHeader: return SendPassThroughCmd(4, bytes);
    case kFixedReply: {
      if (prefix == kEsc) return SendPassThroughCmd(4, bytes);
      return SendPassThroughCmd(command == 'I' ? 80 : command == 'S' ? 64 : 16, bytes);
    }
    case kImage: return SendPassThroughCmd(prefix == kEsc ? kShortestEscHeader : kShortestFsHeader, bytes);
    case kUnsupported: break;
  }
  return net::kUnsupportedCommand;
}

// One exchange: the server passes the bytes on and then reads back receive bytes. Empty bytes make
// it a pure read, which is how the data behind a header is fetched.
std::uint32_t CNetClientIS4ISD::SendPassThroughCmd(std::uint32_t receive, ByteSpan bytes) {
  if (!device_) return net::kFailed;
  if (outOfStep_) return net::kWrongLength;
  const isd::WriteData record{.type = isd::kPassThrough,
                              .firstCount = static_cast<std::uint32_t>(bytes.size()),
                              .dataLength = static_cast<std::uint32_t>(bytes.size()),
                              .data = bytes.data(),
                              .secondCount = receive};
  keepAliveArmed_ = false;
  return device_->Write(&record);
}

// Asks for the whole image in one record: the block count, then the first, the repeated and the
// last exchange. Each asks for one byte more than its block. With blockBytes 1000, blocks 3 and
// lastBytes 200 it holds 3, then 1001 with nothing to send, 1001 with an ack and 201 with an ack.
std::uint32_t CNetClientIS4ISD::SendExtImageReqCmd(std::uint32_t blockBytes, std::uint32_t blocks,
                                                   std::uint32_t lastBytes) {
  if (blockBytes == 0 && blocks == 0 && lastBytes == 0) return net::kOk;
  if (!device_) return net::kFailed;
  platform::ByteWriter out;
  out.U32(blocks);
  const std::uint8_t ack[] = {kAck};
  AddExchange(out, blocks != 0 ? blockBytes + 1 : 0, {});
  if (blocks >= 2) {
    AddExchange(out, blockBytes + 1, ack);
  } else {
    // The record has a fixed number of exchanges, so an unused one is written with zero counts
    // instead of being left out.
    AddExchange(out, 0, {});
  }
  // With no full blocks the last block is also the first, so there is nothing before it to
  // acknowledge.
  AddExchange(out, lastBytes + 1, blocks != 0 ? ByteSpan(ack) : ByteSpan());
  const std::uint32_t length = static_cast<std::uint32_t>(out.Position());
  const isd::WriteData record{
      .type = isd::kImageRequest, .firstCount = length, .dataLength = length, .data = out.Written().data()};
  return device_->Write(&record);
}

std::uint32_t CNetClientIS4ISD::SendExtImageControl(std::uint8_t control) {
  if (!device_) return net::kFailed;
  const isd::WriteData record{
      .type = isd::kImageControl, .firstCount = 4, .dataLength = 1, .data = &control, .secondCount = 1};
  return device_->Write(&record);
}

// Counts down the full blocks and then gives the last one. For blocks 2, blockBytes 1000 and
// lastBytes 200, successive calls give 1001, 1001 and 201. Each call uses up a block, so it must
// be made once per request.
std::uint32_t CNetClientIS4ISD::NextBlockBytes() {
  if (!imageInfo_) return 1;
  const auto [blockBytes, blocks, lastBytes] = *imageInfo_;
  if (remainingBlocks_ == 0) return lastBytes + 1;
  --remainingBlocks_;
  return blockBytes + 1;
}

bool CNetClientIS4ISD::SendAck(std::uint8_t answer) {
  lastError_ = net::kOk;
  const bool extended = IsExtImageMode();
  // An extended image is acknowledged inside its request record, so only the step-by-step mode
  // checks for an event before asking for more.
  if (answer == kAck && !extended) {
    std::uint32_t event = kPMEventNone;
    if (!CheckTrigger(&event) || event != kPMEventNone) {
      if (event == 19) return Done(net::kStoppedAtScanner);
      return Done(lastError_ != net::kOk ? lastError_ : net::kUnexpectedPacket);
    }
  }
  if (extended) {
    // The request already carries the acknowledgements, so there is nothing to send unless the
    // image is cancelled.
    if (answer != kCan) return Done(net::kOk);
    if (const std::uint32_t result = SendExtImageControl(kCan); result != net::kOk) return Done(result);
    return Done(CheckScannerAckByType(isd::kImageEnd));
  }
  // A cancel is answered by one acknowledgement byte; any other answer also requests the next
  // piece of the image.
  std::uint32_t receive = 1;
  if (answer != kCan) {
    if (fsMode_) {
      receive = NextBlockBytes();
    } else {
      receive = kShortestEscHeader;
      currentCommand_ = 'G';  // the next block's header follows
    }
  }
  if (const std::uint32_t result = SendPassThroughCmd(receive, ByteSpan(&answer, 1)); result != net::kOk) {
    return Done(result);
  }
  // After a cancel the acknowledgement is read here. Otherwise the requested data waits for the
  // caller's Read.
  return Done(answer == kCan ? CheckScannerAckFromNetwork() : net::kOk);
}

bool CNetClientIS4ISD::SendEOT() {
  lastError_ = net::kOk;
  if (IsExtImageMode()) {
    if (const std::uint32_t result = SendExtImageControl(kEot); result != net::kOk) return Done(result);
    return Done(CheckScannerAckByType(isd::kImageData));
  }
  const std::uint8_t eot[] = {kEot};
  if (const std::uint32_t result = SendPassThroughCmd(1, eot); result != net::kOk) return Done(result);
  return Done(CheckScannerAckFromNetwork());
}

// Empties an oversized record so that the next read starts at a new one. If each read fills the
// piece, 600 bytes take three reads: 256, 256 and 88.
std::uint32_t CNetClientIS4ISD::ThrowReceivedData(std::uint32_t count) {
  if (count == 0 || !device_) return net::kUnexpectedPacket;
  std::array<std::uint8_t, kDiscardPiece> piece{};
  for (std::uint32_t dropped = 0; dropped < count;) {
    isd::ReadData record{.bufferSize = static_cast<std::uint32_t>(piece.size()), .buffer = piece.data()};
    std::uint32_t rest = 0;
    if (const std::uint32_t result = device_->Read(false, &record, &rest); result != net::kOk) return result;
    // A driver that hands out nothing would keep this loop going for ever.
    if (record.dataLength == 0) return net::kWrongLength;
    dropped += record.dataLength;
  }
  return net::kOk;
}

// Notes an event that arrived in place of a reply. kOk lets the caller go on waiting, and Read
// then reports lastTrigger_ after the reply has come; any other result ends the wait at once.
std::uint32_t CNetClientIS4ISD::SetTriggerData(std::span<const std::uint8_t> data) {
  if (data.empty()) return net::kWrongLength;
  switch (data[0]) {
    case 1:
      // The start button counts only while the last ImageScanControl record set control 2;
      // otherwise the event is swallowed.
      if (control_ == 2) lastTrigger_ = net::kStartButton;
      return net::kOk;
    case 2:
      if (data.size() < 2) {
        lastTrigger_ = net::kTrigger2;
        return net::kOk;
      }
      lastTrigger_ = data[1] == 1 ? 152 : net::kRefusedAck;
      return data[1] == 1 ? net::kOk : net::kRefusedAck;
    case 3:
      // A stop matters only to an image command; for others the event is passed over.
      if (lastCommand_ == 'G') lastTrigger_ = net::kStoppedAtScanner;
      return net::kOk;
    case 4: lastTrigger_ = net::kTrigger16; return net::kOk;
    case 5: lastTrigger_ = net::kTrigger17; return net::kTrigger17;
    default: lastTrigger_ = net::kRefusedAck; return net::kRefusedAck;
  }
}

std::uint32_t CNetClientIS4ISD::ReadDataByPacketType(std::uint32_t type, std::span<std::uint8_t> buffer,
                                                     std::uint32_t& length) {
  if (!device_ || buffer.empty()) return net::kFailed;
  if (type != isd::kReadBack && type != isd::kImageData && type != isd::kImageEnd) return net::kFailed;
  // The deadline spans the whole loop, so a stream of events cannot prolong the wait without end.
  for (const platform::Deadline deadline(net::kLongestReplyWait);;) {
    // The reply did not come in time: the connection is dropped as after a failed read, so that the steps that
    // follow fail at once instead of waiting as long again.
    if (deadline.Passed()) {
      device_->Close();
      return net::kTimedOut;
    }
    // Bytes beyond a short reply read as zero instead of leftovers from an event.
    std::ranges::fill(buffer, 0);
    isd::ReadData record{.bufferSize = static_cast<std::uint32_t>(buffer.size()), .buffer = buffer.data()};
    std::uint32_t rest = 0;
    if (const std::uint32_t result = device_->Read(false, &record, &rest); result != net::kOk) return result;
    const std::uint32_t received =
        std::min<std::uint32_t>(record.dataLength, static_cast<std::uint32_t>(buffer.size()));
    // Tested before the record type, so an oversized record of any type is drained and reported as
    // kWrongLength. CheckScannerAckByType relies on that to pass over image data.
    if (rest > 0) {
      const std::uint32_t dropped = ThrowReceivedData(rest);
      return dropped != net::kOk ? dropped : net::kWrongLength;
    }
    if (record.type == isd::kEvent) {
      if (const std::uint32_t result = SetTriggerData(buffer.first(received)); result != net::kOk) return result;
      continue;
    }
    // The closing record of an image also satisfies a wait for image data, but not the other way
    // round.
    if (record.type == type || (type == isd::kImageData && record.type == isd::kImageEnd)) {
      length = received;
      return net::kOk;
    }
    return net::kUnexpectedPacket;
  }
}

// The 4-byte buffer is deliberately small: a longer image record does not fit, comes back as
// kWrongLength and is skipped by trying again. A record that fits ends the loop, and must then be
// exactly one byte long.
std::uint32_t CNetClientIS4ISD::CheckScannerAckByType(std::uint32_t type) {
  std::array<std::uint8_t, 4> ack{};
  std::uint32_t length = 0;
  std::uint32_t result = net::kWrongLength;
  for (const platform::Deadline deadline(kLongestOverrun); result == net::kWrongLength && !deadline.Passed();) {
    result = ReadDataByPacketType(type, ack, length);
  }
  if (result != net::kOk) return result;
  if (length != 1) return net::kWrongLength;
  return ack[0] == kAck ? net::kOk : net::kRefusedAck;
}

// True means that the check itself worked, not that there is no event; the caller must look at
// event too.
bool CNetClientIS4ISD::CheckTrigger(std::uint32_t* event) {
  lastTrigger_ = kPMEventNone;
  if (!device_ || !event) return Done(net::kFailed);
  *event = kPMEventNone;
  std::array<std::uint8_t, 4> buffer{};
  isd::ReadData record{.bufferSize = static_cast<std::uint32_t>(buffer.size()), .buffer = buffer.data()};
  std::uint32_t rest = 0;
  const std::uint32_t result = device_->Read(true, &record, &rest);
  // A lost connection is reported as an event as well as an error, so this path answers true with
  // lastError_ set.
  if (result == net::kConnectionLost) {
    lastError_ = result;
    *event = lastTrigger_ = CErrorHandler::MapOldNetError(result);
    return true;
  }
  if (result != net::kOk) return Done(result);
  if (rest > 0) {
    const std::uint32_t dropped = ThrowReceivedData(rest);
    lastError_ = dropped != net::kOk ? dropped : net::kUnexpectedPacket;
    return false;
  }
  std::uint32_t code = kPMEventNone;
  // The buffer starts as zeros, so a one-byte event passes 0 as its second byte.
  if (record.dataLength > 0) code = CNetDeviceIS::ConvISDEventToPMEvent(buffer[0], buffer[1]);
  if (code == 21) lastError_ = net::kTrigger17;
  *event = lastTrigger_ = code;
  return true;
}

bool CNetClientIS4ISD::Read(std::span<std::uint8_t> reply) {
  using enum ISSequencePattern;
  lastError_ = net::kOk;
  if (reply.empty() || !device_) return Done(net::kReadUnusable);
  if (outOfStep_) return Done(net::kWrongLength);
  // Once the scanner has been stopped at its own panel, the image that was still to come is not waited for; any
  // other reply clears the stop.
  if (errors_ && errors_->GetError() == CErrorHandler::MapOldNetError(net::kStoppedAtScanner)) {
    // The caller gets success with its buffer untouched.
    if (lastCommand_ == 'G') return true;
    errors_->ResetError();
  }
  // Image records are expected only after the header has been handled; the header itself still
  // arrives as a kReadBack record.
  const bool wantsImage =
      net::ServerCan(net::kExtendedImages) && currentCommand_ == 0 && fsMode_ && lastCommand_ == 'G';
  lastTrigger_ = kPMEventNone;
  std::uint32_t length = 0;
  const std::uint32_t type = wantsImage ? isd::kImageData : isd::kReadBack;
  if (const std::uint32_t result = ReadDataByPacketType(type, reply, length); result != net::kOk) return Done(result);
  // The reply has arrived, but an event noted while waiting for it makes the read fail with that
  // event as the error.
  if (lastTrigger_ != kPMEventNone) return Done(lastTrigger_);
  // Image data must come whole; a short reply to anything else is the scanner's to give.
  const bool imageData = currentCommand_ == 0 && lastCommand_ == 'G';
  if (imageData && length < reply.size()) return Done(net::kWrongLength);

  // A header is followed up at once: the request for its data goes out before this call returns,
  // and the next Read collects that data.
  const ISSequencePattern pattern =
      currentCommand_ == 0 ? kUnsupported : GetISSequencePattern(fsMode_ ? kFs : kEsc, currentCommand_);
  if (pattern != kWithHeader && pattern != kImage) return true;
  return Done(SendPassthroughAtSequencePtnByReceivedData(pattern, reply.first(length)));
}

std::uint32_t CNetClientIS4ISD::SendPassthroughAtSequencePtnByReceivedData(ISSequencePattern pattern, ByteSpan data) {
  if (data.empty()) return net::kUnexpectedPacket;
  if (pattern == ISSequencePattern::kImage) return SendPassthroughAtGetImageData(data);
  if (pattern != ISSequencePattern::kWithHeader) return net::kFailed;
  if (data.size() < 4) return net::kUnexpectedPacket;
  // The length stands in bytes 2 and 3, low byte first: 0x10 0x01 announces 272 bytes.
  const std::uint32_t announced = platform::ByteReader(data.subspan(2), std::endian::little).U16();
  // The caller's reply buffer takes no more.
  if (announced > EscReply::kMaxDataBytes) return OutOfStep();
  if (!NoEventPending()) return lastError_;
  const std::uint32_t result = SendPassThroughCmd(announced, {});
  // Cleared only after the request has gone out; otherwise the next Read would take the data for
  // another header.
  if (result == net::kOk) currentCommand_ = 0;
  return result;
}

// The refused data is never fetched, so pass-through commands and reads fail with kWrongLength
// until Open clears the flag.
std::uint32_t CNetClientIS4ISD::OutOfStep() {
  outOfStep_ = true;
  return net::kWrongLength;
}

std::uint32_t CNetClientIS4ISD::SendPassthroughAtGetImageData(ByteSpan header) {
  constexpr std::uint8_t kNoData = 0x80;
  constexpr std::uint32_t kLargestBlock = 65520;
  if (header.size() < 2) return net::kUnexpectedPacket;
  // The header says that no data follows, so none is requested.
  if (header[1] & kNoData) return net::kOk;
  std::uint64_t size = 0;
  if (fsMode_) {
    if (header.size() < kShortestFsHeader) return net::kUnexpectedPacket;
    const std::uint32_t blockBytes = LittleU32(header.subspan(2));
    const std::uint32_t blocks = LittleU32(header.subspan(6));
    const std::uint32_t lastBytes = LittleU32(header.subspan(10));
    // Nothing is asked for that no buffer of the driver would take.
    if ((blocks > 0 && blockBytes > kLargestBlock) || lastBytes > kLargestBlock) return OutOfStep();
    imageInfo_ = {blockBytes, blocks, lastBytes};
    if (net::ServerCan(net::kExtendedImages)) {
      const std::uint32_t result = SendExtImageReqCmd(blockBytes, blocks, lastBytes);
      if (result == net::kOk) currentCommand_ = 0;
      return result;
    }
    // The count must be set before NextBlockBytes, which takes the first block off it; SendAck
    // requests the others one at a time.
    remainingBlocks_ = blocks;
    size = NextBlockBytes();
  } else {
    if (header.size() < kShortestEscHeader) return net::kUnexpectedPacket;
    platform::ByteReader in(header.subspan(2), std::endian::little);
    // Widening the first factor keeps the product from overflowing: 65535 * 65535 is 4294836225,
    // too large for a signed 32-bit int. The two reads may be evaluated in either order, which a
    // product does not notice.
    size = std::uint64_t{in.U16()} * in.U16();
    if (size > kLargestBlock) return OutOfStep();
  }
  const std::uint32_t result = SendPassThroughCmd(static_cast<std::uint32_t>(size), {});
  if (result == net::kOk) currentCommand_ = 0;
  return result;
}

}  // namespace PMDD
