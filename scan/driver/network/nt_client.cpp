// NetClient: the NT packets, the reply cache, triggers and the connect exchange.
#include "scan/driver/network/nt_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/core/api/clock.h"
#include "scan/driver/error_handler.h"

namespace PMDD {
namespace {

constexpr std::size_t kHeaderBytes = 12;

enum Request : std::uint8_t {
  kEscRequest = 0x01,
  kParameterRequest = 0x02,
  kFsRequest = 0x08,
  kKeepAliveRequest = 0x10,
  kScanControlRequest = 0x11,
};

// An answer has the top bit set: 0x01 is answered by 0x81 and 0x08 by 0x88. Image data has codes
// of its own, so a page block can be told from a plain reply.
enum Reply : std::uint8_t {
  kEscReply = 0x81,
  kBlockStatusReply = 0x82,
  kEscImage = 0x83,
  kTriggerPacket = 0x84,
  kFsReply = 0x88,
  kFsImage = 0x89,
};

constexpr std::uint8_t kExtendedServer = 0x80;
constexpr std::uint16_t kClientVersion = 0x0103;
// The lowest four bits do not count when versions are compared: 0x0103 becomes 0x0100, so servers
// 0x0100 to 0x010F match this client, while 0x0110 is newer and 0x00FF older.
constexpr std::uint16_t kVersionMask = 0xFFF0;
constexpr std::size_t kShortestReply = 6;
constexpr std::size_t kLongestConnectReply = 131;
constexpr std::size_t kLongestAck = 2;
constexpr std::size_t kLongestControlReply = 14;
constexpr std::size_t kDiscardPiece = 32768;
constexpr std::uint8_t kReadCounter = 0xE2;

constexpr std::uint8_t kImageCommand = 'G';

bool IsValidTrigger(std::uint8_t value) {
  return value == 1 || value == 2 || value == 3 || value == 16 || value == 17 || value == 255;
}

// The length field counts the payload without the header: a two-byte command has length 2 and
// makes a packet of 14 bytes.
platform::Bytes Packet(std::uint8_t code, ByteSpan payload) {
  platform::ByteWriter out;
  out.U8('N').U8('T').U8(code).U8(0).U8(0).U8(kHeaderBytes);
  out.U32(static_cast<std::uint32_t>(payload.size())).U16(0).Put(payload);
  return out.Take();
}

void WriteAddress(char* text, ByteSpan bytes) {
  std::snprintf(text, 16, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

}  // namespace

std::uint32_t NetClient::GetLastTrigger() { return CErrorHandler::MapOldNetTrigger(lastError_); }

// A connection that is made anew begins with the server's connect reply, which must not be taken for the answer to
// the first command.
bool NetClient::Open() {
  if (!device_) return Done(net::kNoTransport);
  // A device that is already open has had its connect reply read, by NetworkConnect for instance,
  // so none is awaited here.
  if (device_->IsOpen()) return Done(net::kOk);
  if (const std::uint32_t result = device_->Open(); result != net::kOk) return Done(result);
  // The reply may append up to 255 characters to this text, so it must start out empty and hold
  // 256.
  std::array<char, 256> holder{};
  const std::uint32_t result = ReadConnectReply(holder.data());
  if (result != net::kOk && result != net::kNewerServer) device_->Close();
  return Done(result == net::kNewerServer ? net::kOk : result);
}

void NetClient::Close() {
  if (device_) device_->Close();
}

std::int16_t NetClient::GetInterfaceType() { return device_ ? device_->GetInterfaceType() : 0; }

// Reading the error clears it, so a second call reports none; GetCurrentError leaves it in place.
std::uint32_t NetClient::GetLastError() { return CErrorHandler::MapOldNetError(std::exchange(lastError_, net::kOk)); }

std::uint32_t NetClient::GetCurrentError() { return CErrorHandler::MapOldNetError(lastError_); }

std::uint32_t NetClient::BytesToMarden(ByteSpan bytes) {
  const std::uint32_t result = device_ ? device_->Write(bytes) : net::kNoTransport;
  // Any transfer in either direction, failed or not, disarms the keep-alive, and SendKeepConnect
  // then sends nothing until it is armed again.
  keepAliveArmed_ = false;
  return result;
}

std::uint32_t NetClient::BytesFromMarden(std::span<std::uint8_t> bytes) {
  const std::uint32_t result = device_ ? device_->Read(bytes) : net::kNoTransport;
  keepAliveArmed_ = false;
  return result;
}

std::uint32_t NetClient::BlindCommandToScanner(std::uint8_t code, ByteSpan payload) {
  return BytesToMarden(Packet(code, payload));
}

std::uint32_t NetClient::ReadHeader(Header& header, bool checkMagic) {
  std::array<std::uint8_t, kHeaderBytes> bytes{};
  if (const std::uint32_t result = BytesFromMarden(bytes); result != net::kOk) return result;
  platform::ByteReader in(bytes);
  const bool magic = in.U8() == 'N' && in.U8() == 'T';
  // The comparison above stops at a wrong first byte without reading the second, so the position
  // is set outright to keep the fields below aligned.
  in.Seek(2);
  header.code = in.U8();
  in.Skip(1);
  header.flags = in.U8();
  in.Skip(1);
  header.length = in.U32();
  return magic || !checkMagic ? net::kOk : OutOfStep(net::kWrongMagic);
}

std::uint32_t NetClient::ReadTrigger(const Header& header, std::uint8_t& value) {
  if (header.length != 1) return OutOfStep(net::kWrongLength);
  if (const std::uint32_t result = BytesFromMarden({&value, 1}); result != net::kOk) return result;
  // An unknown value is refused without breaking the connection, because the one-byte payload has
  // been read in full and the stream is still in step.
  return IsValidTrigger(value) ? net::kOk : net::kRefusedAck;
}

// Decides what a trigger means to someone waiting for another packet: kOk says to go on waiting,
// and any other result ends the wait.
std::uint32_t NetClient::TriggerResult(std::uint8_t value, bool awaitingImage) {
  switch (value) {
    case 1: {
      stScanServerControlFormat control{.control = 2};
      // The control request is a side step whose outcome must not replace the error of the command
      // under way, so lastError_ is put back. Control 2 has no reply to read, so the wait is not
      // disturbed.
      const std::uint32_t kept = lastError_;
      ImageScanControl(&control);
      lastError_ = kept;
      return net::kOk;
    }
    case 2: return net::kTrigger2;
    case 3: return awaitingImage ? net::kStoppedAtScanner : net::kOk;
    case 16: return net::kTrigger16;
    case 17: return net::kTrigger17;
    // Only 255 gets here, since ReadTrigger lets no unlisted value through.
    default: return net::kTrigger255;
  }
}

// Reads and drops a payload in pieces, so that no peer decides how much is held at once.
std::uint32_t NetClient::Discard(std::uint32_t length) {
  std::array<std::uint8_t, kDiscardPiece> piece;
  while (length > 0) {
    // A payload of 70000 bytes is read as 32768, 32768 and 4464.
    const std::uint32_t count = std::min<std::uint32_t>(length, piece.size());
    if (const std::uint32_t result = BytesFromMarden(std::span(piece).first(count)); result != net::kOk) return result;
    length -= count;
  }
  return net::kOk;
}

// The reply did not come in time: the stream is out of step, and the connection is broken off, so that the steps
// that follow fail at once instead of waiting as long again.
std::uint32_t NetClient::GiveUp() {
  if (device_) device_->Abort();
  return net::kTimedOut;
}

// A packet that was refused before its end was read leaves the stream out of step: what is left of it would be taken
// for the start of the answer to the next command, and a packet hidden in it for that answer. The connection is broken
// off, as after a reply that did not come in time.
std::uint32_t NetClient::OutOfStep(std::uint32_t result) {
  if (device_) device_->Abort();
  return result;
}

// Reads packets until the expected one comes, handling triggers on the way. Only the header of
// that packet is read; its payload is left for the caller. The deadline spans the whole wait, so a
// run of triggers cannot extend it.
std::uint32_t NetClient::AwaitPacket(std::uint8_t expected, bool awaitingImage, Header& header) {
  for (const platform::Deadline deadline(net::kLongestReplyWait);;) {
    if (deadline.Passed()) return GiveUp();
    if (const std::uint32_t result = ReadHeader(header); result != net::kOk) return result;
    if (header.code == expected) return net::kOk;
    if (header.code != kTriggerPacket) return OutOfStep(net::kUnexpectedPacket);
    std::uint8_t value = 0;
    if (const std::uint32_t result = ReadTrigger(header, value); result != net::kOk) return result;
    if (const std::uint32_t result = TriggerResult(value, awaitingImage); result != net::kOk) return result;
  }
}

std::uint32_t NetClient::NetworkProtocolRead(std::uint8_t command) {
  const bool image = command == kImageCommand;
  const std::uint8_t expected = fsMode_ ? (image ? kFsImage : kFsReply) : (image ? kEscImage : kEscReply);
  Header header;
  if (const std::uint32_t result = AwaitPacket(expected, image, header); result != net::kOk) return result;
  // The length is checked before the buffer is sized from it, so a peer cannot ask for more than
  // the largest payload.
  if (header.length < kShortestReply || header.length > net::kLargestPayload) return OutOfStep(net::kWrongLength);
  reply_.assign(header.length, 0);
  readPosition_ = 0;
  // The cache is marked as empty until the whole payload has come, so a read that breaks off
  // halfway never leaves a partial reply to be served.
  cachedCommand_ = 0;
  if (const std::uint32_t result = BytesFromMarden(reply_); result != net::kOk) return result;
  cachedCommand_ = command;
  return net::kOk;
}

// Waits for the acknowledgement and drops image packets that arrive before it, noting in the ESC
// commands whether one carried the end of the page. Triggers are handled as they come.
std::uint32_t NetClient::CheckScannerAckFromNetwork() {
  const std::uint8_t ackCode = fsMode_ ? kFsReply : kEscReply;
  const std::uint8_t dataCode = fsMode_ ? kFsImage : kEscImage;
  // The cancel mark holds for one acknowledgement only and is used up here, even if the wait then
  // fails.
  const bool afterCancel = std::exchange(cancelSent_, false);
  bool blockStatusEnd = false;
  for (const platform::Deadline deadline(net::kLongestReplyWait);;) {
    if (deadline.Passed()) return GiveUp();
    Header header;
    if (const std::uint32_t result = ReadHeader(header); result != net::kOk) return result;
    if (header.code == ackCode || header.code == kEscReply) {
      if (header.length == 0 || header.length > kLongestAck) return OutOfStep(net::kWrongLength);
      std::array<std::uint8_t, kLongestAck> ack{};
      if (const std::uint32_t result = BytesFromMarden(std::span(ack).first(header.length)); result != net::kOk) {
        return result;
      }
      // A NAK ends a page whose last block has come; in the extended commands it is the refusal of FS W. The
      // answer to CAN can be anything.
      bool accepted = ack[0] == kAck;
      if (blockStatusEnd) accepted = accepted || ack[0] == kNak;
      // FS commands judge by exclusion, so any byte but NAK passes, and after CAN a NAK passes
      // too. In ESC commands only ACK passes, or a NAK once a block with kBlockEnd was seen.
      if (fsMode_ && !blockStatusEnd) accepted = accepted || afterCancel || ack[0] != kNak;
      return accepted ? net::kOk : net::kRefusedAck;
    }
    if (header.code == kTriggerPacket) {
      std::uint8_t value = 0;
      if (const std::uint32_t result = ReadTrigger(header, value); result != net::kOk) return result;
      if (const std::uint32_t result = TriggerResult(value, false); result != net::kOk) return result;
      continue;
    }
    if (header.code != dataCode) return OutOfStep(net::kUnexpectedPacket);
    if (header.length > net::kLargestPayload) return OutOfStep(net::kWrongLength);
    std::uint32_t rest = header.length;
    // The second byte of a block's six-byte header holds its status. Of a 1000-byte payload, 6
    // bytes are read here and 994 discarded; a payload shorter than the header is dropped whole.
    if (!fsMode_ && rest >= kShortestReply) {
      std::array<std::uint8_t, kShortestReply> blockHeader{};
      if (const std::uint32_t result = BytesFromMarden(blockHeader); result != net::kOk) return result;
      if (blockHeader[1] & kBlockEnd) blockStatusEnd = true;
      rest -= kShortestReply;
    }
    if (const std::uint32_t result = Discard(rest); result != net::kOk) return result;
  }
}

std::uint32_t NetClient::CheckMardenTrigger() {
  Header header;
  if (const std::uint32_t result = ReadHeader(header); result != net::kOk) return result;
  if (header.code != kTriggerPacket) return OutOfStep(net::kUnexpectedPacket);
  std::uint8_t value = 0;
  if (const std::uint32_t result = ReadTrigger(header, value); result != net::kOk) return result;
  // Here the trigger itself is what the caller wants, so 1 and 3 are always reported.
  // TriggerResult would answer 1 with a control request and return kOk for both.
  switch (value) {
    case 1: return net::kStartButton;
    case 3: return net::kStoppedAtScanner;
    default: return TriggerResult(value, false);
  }
}

// Tells whether the reply to a command comes in a packet with a header and goes through the cache.
// Replies to other commands are read straight from the connection.
bool NetClient::IsFramed(std::uint8_t command) const {
  return command == kReadCounter ||
         (command != 0 && std::string_view("?FGIfq").find(static_cast<char>(command)) != std::string_view::npos);
}

bool NetClient::Read(std::span<std::uint8_t> reply) {
  lastError_ = net::kOk;
  // With no command outstanding there is nothing to wait for: the call succeeds and leaves the
  // buffer as it was.
  if (currentCommand_ == 0) return true;
  if (!IsFramed(currentCommand_)) return Done(BytesFromMarden(reply));
  // One reply can serve several reads. Of a 1007-byte image reply, a read of 6 and one of 1000
  // come from the same packet; the single byte then left does not count, and the next read fetches
  // a new packet.
  const bool cached = cachedCommand_ == currentCommand_ && reply_.size() > readPosition_ + 1;
  if (!cached) {
    if (const std::uint32_t result = NetworkProtocolRead(currentCommand_); result != net::kOk) {
      // After a failed image read the command is forgotten, so further reads return at once
      // instead of waiting for the same page.
      if (currentCommand_ == kImageCommand) currentCommand_ = 0;
      return Done(result);
    }
  }
  // Never more than the reply holds.
  if (reply.size() > reply_.size() - readPosition_) return Done(net::kWrongLength);
  std::copy_n(reply_.begin() + static_cast<std::ptrdiff_t>(readPosition_), reply.size(), reply.begin());
  readPosition_ += reply.size();
  return Done(net::kOk);
}

bool NetClient::Write(ByteSpan bytes) {
  if (buffering_) return Done(net::kOk);
  return Done(BytesToMarden(bytes));
}

// A command that starts the scan first sends the settings held back, and goes only if the scanner took them.
std::uint32_t NetClient::SendCommand(std::uint8_t request, std::uint8_t prefix, std::uint8_t command,
                                     ByteSpan parameters, bool flushBuffered) {
  if (flushBuffered) {
    buffering_ = false;
    currentCommand_ = 0;
    if (const std::uint32_t result = SendBufferingCommandToScanner(); result != net::kOk) return result;
    parameters_.Clear();
  }
  // The cached reply is dropped even if the same command is sent again; otherwise the next read
  // could be given the old answer.
  cachedCommand_ = 0;
  currentCommand_ = command;
  return BlindCommandToScanner(request, platform::ByteWriter().U8(prefix).U8(command).Put(parameters).Take());
}

bool NetClient::SendEscCode(std::uint8_t command, ByteSpan parameters) {
  fsMode_ = false;
  if (command == '@' || command == '(' || command == ')' || command == 'w') parameters_.Clear();
  // These commands are only recorded, and nothing reaches the scanner until a starting command
  // flushes them. CheckAck therefore succeeds without reading while buffering is on.
  if (NtParameterBlock::IsBuffered(command)) {
    buffering_ = true;
    currentCommand_ = command;
    return Done(parameters_.Register(command, parameters));
  }
  const bool flush = buffering_ && (command == kImageCommand || command == 'p');
  return Done(SendCommand(kEscRequest, kEsc, command, parameters, flush));
}

bool NetClient::SendFSCode(std::uint8_t command, ByteSpan parameters) {
  // The mode chooses which packet codes later reads and acknowledgements expect, so it has to be
  // set before the command is sent.
  fsMode_ = true;
  return Done(SendCommand(kFsRequest, kFs, command, parameters, buffering_ && command == 'W'));
}

bool NetClient::SendAck(std::uint8_t answer) {
  // The server answers the scanner's blocks itself.
  if (answer == kAck) return Done(net::kOk);
  currentCommand_ = 0;
  if (const std::uint32_t result = BlindCommandToScanner(kEscRequest, ByteSpan(&answer, 1)); result != net::kOk) {
    return Done(result);
  }
  if (answer != kCan) return Done(net::kOk);
  // The mark must be set before the wait, which uses it to accept whatever answer CAN gets. Other
  // answers, such as NAK, are sent without waiting.
  cancelSent_ = true;
  return Done(CheckScannerAckFromNetwork());
}

bool NetClient::CheckAck() {
  // Buffered commands are acknowledged by the client itself.
  if (buffering_) return Done(net::kOk);
  return Done(CheckScannerAckFromNetwork());
}

bool NetClient::SendControl(std::uint8_t control) {
  currentCommand_ = 0;
  if (const std::uint32_t result = BlindCommandToScanner(kEscRequest, ByteSpan(&control, 1)); result != net::kOk) {
    return Done(result);
  }
  return Done(CheckScannerAckFromNetwork());
}

bool NetClient::FindTrigger() { return device_ && device_->GetDataReadStatus(); }

// Trigger results and errors share lastError_. A result that maps to an event counts as success
// although it is not kOk; one that maps to no event is a failure unless it is kOk.
bool NetClient::CheckTrigger(std::uint32_t* event) {
  const std::uint32_t result = CheckMardenTrigger();
  lastError_ = result;
  const std::uint32_t code = CErrorHandler::MapOldNetTrigger(result);
  if (event) *event = code;
  return code != kPMEventNone || result == net::kOk;
}

bool NetClient::SendKeepConnect() {
  lastError_ = net::kOk;
  // Having nothing to send is a success. The packet itself goes through BytesToMarden, which
  // disarms the keep-alive, so one arming gives at most one packet.
  if (!net::ServerCan(net::kKeepAlive) || !keepAliveArmed_) return true;
  return Done(BlindCommandToScanner(kKeepAliveRequest, {}));
}

bool NetClient::ImageScanControl(stScanServerControlFormat* record) {
  // An absent record or an unsupporting server gives false without setting lastError_.
  if (!record || !net::ServerCan(net::kScanControl)) return false;
  const platform::Bytes word = platform::ByteWriter().U16(record->control).Take();
  if (const std::uint32_t result = BlindCommandToScanner(kScanControlRequest, word); result != net::kOk) {
    return Done(result);
  }
  // Only control 0 is answered by the server; waiting for a reply to any other value would take a
  // packet meant for something else.
  if (record->control != 0) return Done(net::kOk);
  Header header;
  // The magic of this reply is not looked at.
  if (const std::uint32_t result = ReadHeader(header, false); result != net::kOk) return Done(result);
  // The lower bound guarantees that the copy below is filled with received bytes, and the upper
  // bound that the payload fits the array.
  if (header.length < record->result.size() || header.length > kLongestControlReply) {
    return Done(OutOfStep(net::kWrongLength));
  }
  std::array<std::uint8_t, kLongestControlReply> reply{};
  if (const std::uint32_t result = BytesFromMarden(std::span(reply).first(header.length)); result != net::kOk) {
    return Done(result);
  }
  std::copy_n(reply.begin(), record->result.size(), record->result.begin());
  return Done(net::kOk);
}

// Returns the raw result and leaves lastError_ cleared. A text that is given must be terminated
// and have room for 256 characters, since the reply may append to it.
std::uint32_t NetClient::NetworkConnect(char* text) {
  lastError_ = net::kOk;
  if (!device_) return net::kNoTransport;
  if (const std::uint32_t result = device_->Open(); result != net::kOk) return result;
  return ReadConnectReply(text);
}

std::uint32_t NetClient::ReadConnectReply(char* text) {
  Header header;
  if (const std::uint32_t result = ReadHeader(header); result != net::kOk) return result;
  // Version and status at least; an address where the status names one.
  if (header.length < 3 || header.length > kLongestConnectReply) return OutOfStep(net::kWrongLength);
  platform::Bytes payload(header.length);
  if (const std::uint32_t result = BytesFromMarden(payload); result != net::kOk) return result;
  const std::uint16_t version = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
  std::uint32_t result = net::kOk;
  if ((version & kVersionMask) > (kClientVersion & kVersionMask)) result = net::kNewerServer;
  if ((version & kVersionMask) < (kClientVersion & kVersionMask)) result = net::kOlderServer;

  const std::uint8_t status = payload[2];
  const ByteSpan rest = ByteSpan(payload).subspan(3);
  const bool namesAddress = status == 1 || status == 2 || status == 5 || status == 7;
  // The payload has been read in full, so this refusal needs no break of the connection, unlike a
  // wrong length found before reading.
  if (namesAddress && rest.size() < 4) return net::kWrongLength;
  switch (status) {
    case 0: break;
    case 3:
      if (text) {
        const std::size_t used = std::strlen(text);
        // The terminator lands at index 255 at the latest: with 250 characters used, at most 5 are
        // appended.
        const std::size_t room = used < 255 ? 255 - used : 0;
        std::memcpy(text + used, rest.data(), std::min(room, rest.size()));
        text[used + std::min(room, rest.size())] = '\0';
      }
      result = 138;
      break;
    case 65: result = 144; break;
    // A status other than 0 replaces the result of the version comparison. Status 1 gives 136 and
    // 8 gives 143; anything above 8, except 65, gives 145.
    default: result = status <= 8 ? 135 + status : 145; break;
  }
  if (namesAddress && text) WriteAddress(text, rest);

  if (result == net::kOk || result == net::kNewerServer || result == net::kOlderServer) {
    std::uint32_t word = 0;
    // The full version counts here, low bits included: 0x0101 brings the keep-alive alone, and
    // 0x0102 with the flag set brings all three functions. The word is global, so the latest
    // connect reply replaces what an earlier one had set.
    if (version > 0x0100) word |= net::kKeepAlive;
    if (version > 0x0101 && header.flags & kExtendedServer) word |= net::kScanControl | net::kExtendedCommands;
    net::g_lScanServerSupportFunction = word;
    reply_ = std::move(payload);
    // The position is put at the end so that the connect reply is kept but never handed out as the
    // answer to a command.
    readPosition_ = reply_.size();
    cachedCommand_ = 0;
  }
  return result;
}

}  // namespace PMDD
