// IsPipeTransport: the IS packets, their 12-byte header and the server's greeting.
#include "scan/driver/network/is_pipe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace PMDD {
namespace {

// Two magic bytes, type, subtype, flags, header size, four bytes of payload length and two zero
// bytes: 12 in all.
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kLongestGreeting = 135;
constexpr std::uint16_t kOwnVersion = 0x0102;
// Versions are compared without their low four bits: 0x0102 and 0x010F both count as 0x0100, while
// 0x0110 is newer.
constexpr std::uint16_t kVersionMask = 0xFFF0;
constexpr std::uint8_t kOffersImages = 0x20, kTakesTimeout = 0x10;

// The first four types are sent by this transport; the others are what it accepts from the server.
enum Packet : std::uint8_t {
  kKeepAlive = 0x10,
  kPassThrough = 0x20,
  kJob = 0x21,
  kImage = 0x22,
  kGreeting = 0x80,
  kTrigger = 0x90,
  kReadBack = 0xA0,
  kJobReply = 0xA1,
  kImageData = 0xA2,
};

// Puts two counts before the bytes: how many are sent and how many are expected back. Two bytes
// that ask for a reply of four make a payload of 10.
Bytes Exchange(ByteSpan send, std::uint32_t receive) {
  return platform::ByteWriter().U32(static_cast<std::uint32_t>(send.size())).U32(receive).Put(send).Take();
}

// The trigger byte as the driver bundle's event: 2 with a detail of 1 for the stop that the trigger's 255 means.
Bytes EventOf(ByteSpan trigger) {
  if (trigger.empty()) return {};
  switch (trigger[0]) {
    case 1:
    case 3: return {trigger[0]};
    case 2:
      if (trigger.size() < 2) return {2};
      return {2, static_cast<std::uint8_t>(trigger[1] == 0xFF ? 1 : 2)};
    case 0x80: return {isd::kEvent4};
    case 0xA0: return {isd::kEvent5};
    // An unknown trigger is still handed on, as event 0, and not dropped.
    default: return {0};
  }
}

}  // namespace

std::uint32_t IsPipeTransport::SendPacketToScanner(std::uint8_t type, std::uint8_t subType, ByteSpan payload) {
  platform::ByteWriter out;
  // The length field counts the payload alone: a payload of 10 is announced as 10 and takes 22
  // bytes on the wire.
  out.U8('I').U8('S').U8(type).U8(subType).U8(0).U8(kHeaderBytes).U32(static_cast<std::uint32_t>(payload.size()));
  out.U16(0).Put(payload);
  return pipe_ ? pipe_->Write(out.Written()) : net::kNoTransport;
}

std::uint32_t IsPipeTransport::ReadHeader(Header& header) {
  std::array<std::uint8_t, kHeaderBytes> bytes{};
  if (const std::uint32_t result = pipe_->Read(bytes); result != net::kOk) return result;
  platform::ByteReader in(bytes);
  if (in.U8() != 'I' || in.U8() != 'S') return net::kWrongMagic;
  // Braced initializers are evaluated from left to right, so the three reads follow the wire
  // order. The fields must stay in this order.
  header = {.type = in.U8(), .subType = in.U8(), .flags = in.U8()};
  in.Skip(1);
  header.length = in.U32();
  // The limit is checked here because callers allocate a buffer of this length before they read
  // the payload.
  return header.length > net::kLargestPayload ? net::kWrongLength : net::kOk;
}

std::uint32_t IsPipeTransport::Open(std::uint32_t* flags, isd::UserInfoList* users) {
  if (!pipe_ || !flags || !users) return net::kNoTransport;
  // A second Open sends and reads nothing: it repeats the flag from the first greeting and leaves
  // the user list alone.
  if (open_) {
    *flags = offersImages_;
    return net::kOk;
  }
  if (const std::uint32_t result = pipe_->Open(); result != net::kOk) return result;
  Header header;
  if (const std::uint32_t result = ReadHeader(header); result != net::kOk) return result;
  if (header.type != kGreeting) return net::kUnexpectedPacket;
  // Six bytes are the fixed part read below: two of version, one of status, two skipped and one
  // entry count.
  if (header.length < 6 || header.length > kLongestGreeting) return net::kWrongLength;
  Bytes payload(header.length);
  if (const std::uint32_t result = pipe_->Read(payload); result != net::kOk) return result;
  offersImages_ = header.flags & kOffersImages ? 1 : 0;
  takesTimeout_ = header.flags & kTakesTimeout;
  *flags = offersImages_;

  platform::ByteReader in(payload);
  const std::uint16_t version = in.U16();
  const std::uint8_t status = in.U8();
  in.Skip(2);
  const std::uint8_t entries = in.U8();
  // The scanner is taken, and the entries tell by whom. Each is a type byte, a length byte and the
  // value; those of type 0 with four bytes become dotted address text.
  if (status == 128 || status == 129) {
    *users = {};
    for (std::uint8_t i = 0; i < entries && users->count < isd::kMaxUsers; ++i) {
      const std::uint8_t type = in.U8();
      const ByteSpan value = in.Take(in.U8());
      // Checked before the value is used, so that an entry cut off by the end of the greeting ends
      // the list. Entries of another kind are merely skipped, as their bytes have been consumed
      // already.
      if (in.Overran()) break;
      if (type != 0 || value.size() != 4) continue;
      isd::UserInfo& user = users->users[users->count++];
      std::snprintf(user.name, sizeof user.name, "%d.%d.%d.%d", value[0], value[1], value[2], value[3]);
    }
    // open_ is still false here, so the pipe is closed directly and no end of job is sent.
    pipe_->Close();
    return net::kInUse;
  }
  if (status == 130 || status == 255) {
    pipe_->Close();
    return status == 130 ? 144 : 145;
  }
  // Set before the versions are compared: a mismatch is reported, but the connection stays open.
  // Another Open then answers kOk, and Close still ends the job.
  open_ = true;
  if ((version & kVersionMask) > (kOwnVersion & kVersionMask)) return net::kNewerServer;
  if ((version & kVersionMask) < (kOwnVersion & kVersionMask)) return net::kOlderServer;
  return net::kOk;
}

std::uint32_t IsPipeTransport::SendJobStartCommand(std::uint32_t timeout) {
  if (!open_) return net::kFailed;
  Bytes payload;
  // The timeout is sent only to a server whose greeting offered to take one; otherwise the payload
  // stays empty. A timeout of 0 is sent as 300.
  if (takesTimeout_) payload = platform::ByteWriter().U8(0x01).U8(0xA0).U8(0x04).U32(timeout ? timeout : 300).Take();
  if (const std::uint32_t result = SendPacketToScanner(kJob, 0, payload); result != net::kOk) return result;
  Bytes reply;
  for (;;) {
    if (const std::uint32_t result = ReadPacket(&reply); result != net::kOk) return result;
    // ReadPacket turns an empty job reply into an error, so an empty buffer after success can only
    // mean that another packet was read. Its record, if any, waits in the queue for Read.
    if (reply.empty()) continue;  // an event came first
    // Only a reply of at least two bytes can refuse, by a first byte other than kAck.
    return reply.size() > 1 && reply[0] != kAck ? net::kRefusedAck : net::kOk;
  }
}

std::uint32_t IsPipeTransport::ReadPacket(Bytes* jobReply) {
  Header header;
  if (const std::uint32_t result = ReadHeader(header); result != net::kOk) return result;
  // The payload is read in full before the type is looked at, which leaves the stream at the start
  // of the next packet in every case below.
  Bytes payload(header.length);
  if (const std::uint32_t result = pipe_->Read(payload); result != net::kOk) return result;
  switch (header.type) {
    case kTrigger:
      // The driver bundle has no event for a trigger of 255, which ends whatever read meets it.
      if (!payload.empty() && payload[0] == 0xFF) return net::kTrigger255;
      // Nor for a trigger 2 with an unknown detail: that is a refusal of what comes next.
      if (payload.size() > 1 && payload[0] == 2 && payload[1] != 0xFF) {
        // The refusal is queued as a marker, not reported at once, so that it keeps its place
        // among the records. Read acts on it when it reaches the front.
        records_.push_back({kRefusal, {}});
        return net::kOk;
      }
      records_.push_back({isd::kEvent, EventOf(payload)});
      return net::kOk;
    case kReadBack: records_.push_back({isd::kReadBack, std::move(payload)}); return net::kOk;
    case kImageData:
      // Subtype 1 marks the last block of an image, which becomes a record type of its own.
      records_.push_back({header.subType == 1 ? isd::kImageEnd : isd::kImageData, std::move(payload)});
      return net::kOk;
    case kJobReply:
      // A job reply without a payload is no answer.
      if (!jobReply) return net::kOk;
      if (payload.empty()) return net::kWrongLength;
      *jobReply = std::move(payload);
      return net::kOk;
    default: return net::kUnexpectedPacket;
  }
}

std::uint32_t IsPipeTransport::Read(bool noWait, isd::ReadData* record, std::uint32_t* rest) {
  if (!open_ || !record || !record->buffer || !rest) return net::kFailed;
  // Cleared first, so that a return without data leaves an empty record and not the caller's old
  // values.
  record->type = 0;
  record->dataLength = 0;
  *rest = 0;
  if (noWait) {
    // Reads only while the pipe reports data and stops at the first event. Other records met on
    // the way stay queued for a waiting read.
    while (pipe_->GetDataReadStatus()) {
      if (const std::uint32_t result = ReadPacket(); result != net::kOk) return result;
      if (!records_.empty() && records_.back().type == isd::kEvent) break;
    }
    const auto event = std::ranges::find(records_, isd::kEvent, &Record::type);
    if (event == records_.end()) return net::kOk;
    record->type = event->type;
    // An event larger than the buffer is cut, and the remainder is lost with the erased record;
    // rest stays 0.
    record->dataLength = static_cast<std::uint32_t>(std::min<std::size_t>(event->data.size(), record->bufferSize));
    std::memcpy(record->buffer, event->data.data(), record->dataLength);
    records_.erase(event);
    return net::kOk;
  }
  if (records_.empty()) {
    if (const std::uint32_t result = ReadPacket(); result != net::kOk) return result;
  }
  if (records_.front().type == kRefusal) return TakeRefusedRecord();
  Record& front = records_.front();
  const std::size_t count = std::min<std::size_t>(front.data.size(), record->bufferSize);
  record->type = front.type;
  record->dataLength = static_cast<std::uint32_t>(count);
  std::memcpy(record->buffer, front.data.data(), count);
  // A record larger than the buffer is handed out in pieces: 10 bytes through a buffer of 4 give 4
  // with 6 left, 4 with 2 left, then 2 with 0 left. Only then does it leave the queue.
  front.data.erase(front.data.begin(), front.data.begin() + static_cast<std::ptrdiff_t>(count));
  *rest = static_cast<std::uint32_t>(front.data.size());
  if (*rest == 0) records_.pop_front();
  return net::kOk;
}

// The reply that a refusal stands for is read, and dropped; the events around it are still handed out.
std::uint32_t IsPipeTransport::TakeRefusedRecord() {
  records_.pop_front();
  const auto isReply = [](const Record& record) { return record.type != isd::kEvent && record.type != kRefusal; };
  // The refused reply may be queued already; if not, packets are read until it comes. Events that
  // arrive meanwhile stay in the queue in their order.
  while (std::ranges::none_of(records_, isReply)) {
    if (const std::uint32_t result = ReadPacket(); result != net::kOk) return result;
  }
  records_.erase(std::ranges::find_if(records_, isReply));
  return net::kRefusedAck;
}

std::uint32_t IsPipeTransport::Write(const isd::WriteData* record) {
  if (!open_ || !record) return net::kFailed;
  // A null data pointer counts as no bytes, whatever dataLength says.
  const ByteSpan data(record->data, record->data ? record->dataLength : 0);
  switch (record->type) {
    case isd::kKeepAlive: return SendPacketToScanner(kKeepAlive, 0, {});
    // secondCount is passed on as the number of bytes expected back; an image request announces 0
    // and an image control 1.
    case isd::kPassThrough: return SendPacketToScanner(kPassThrough, 0, Exchange(data, record->secondCount));
    case isd::kImageRequest: return SendPacketToScanner(kImage, 0, Exchange(data, 0));
    case isd::kImageControl: return SendPacketToScanner(kImage, 1, Exchange(data, 1));
    default: return net::kFailed;
  }
}

void IsPipeTransport::Close() {
  // The end of the job goes out while the pipe is still open, and only once, since the exchange
  // clears open_. Its result is ignored, as the pipe is closed anyway.
  if (std::exchange(open_, false)) SendPacketToScanner(kJob, 1, {});
  // Records of the old connection must not be handed out after the next Open.
  records_.clear();
  if (pipe_) pipe_->Close();
}

}  // namespace PMDD
