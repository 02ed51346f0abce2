// The IS protocol: the client says which bytes to pass to the scanner, and how many to read back.

#include <algorithm>

#include "sim/network/session.h"
#include "sim/scanner/protocol.h"

namespace sim {
namespace {

using namespace protocol;
using platform::ByteReader;
using platform::ByteSpan;

enum Request : std::uint8_t {
  kKeepAlive = 0x10,
  kPassThrough = 0x20,
  kJob = 0x21,    // sub-type 0 starts, 1 ends
  kImage = 0x22,  // sub-type 0 requests, 1 stops
};

// The replies to pass-through, job and image requests carry the request's type with the top bit
// set: 0x20 is answered by 0xA0, 0x21 by 0xA1, 0x22 by 0xA2. A keep-alive is only counted and gets
// no reply.
constexpr PacketKind kTrigger{0x90}, kReadBack{0xA0}, kImageData{0xA2, 0}, kImageStopped{0xA2, 1};
constexpr std::uint8_t kJobReply = 0xA1;
constexpr std::uint8_t kInUse = 128;

struct Exchange {
  Bytes send;
  std::uint32_t receive;
};

// Both counts come before the bytes to send, and the reader is left just behind those bytes, so
// that StartImage can read three exchanges in a row.
Exchange ReadExchange(ByteReader& in) {
  const std::uint32_t sendCount = in.U32();
  const std::uint32_t receiveCount = in.U32();
  const ByteSpan bytes = in.Take(sendCount);
  if (in.Overran()) throw Malformed{"exchange cut short"};
  return {{bytes.begin(), bytes.end()}, receiveCount};
}

Exchange WholeExchange(ByteSpan payload) {
  ByteReader in(payload);
  Exchange exchange = ReadExchange(in);
  if (!in.AtEnd()) throw Malformed{"bytes behind the exchange"};
  return exchange;
}

class IsSession final : public Session {
 public:
  explicit IsSession(Context context) : Session(std::move(context)) {}

  void Greet(const std::optional<Ipv4Address>& holder) override {
    const ServerConfig& config = context_.config;
    platform::ByteWriter out;
    // The last byte here says whether a holder's address follows; if so, a zero, the address
    // length and the address itself come next.
    out.U16(config.version).U8(holder ? kInUse : 0).U16(0).U8(holder.has_value());
    if (holder) out.U8(0).U8(holder->size()).Put(*holder);
    // What these flags offer is enforced later: Handle and StartJob throw Malformed when a client
    // uses a feature that was not offered.
    const std::uint8_t flags = BitIf(config.extendedImages, 0x20) | BitIf(config.clientTimeout, 0x10);
    context_.link.Send({.type = 0x80, .flags = flags}, out.Written());
  }

  void Refuse(std::uint8_t status) override {
    platform::ByteWriter out;
    out.U16(context_.config.version).U8(status).U16(0).U8(0);
    context_.link.Send({.type = 0x80}, out.Written());
  }

  void SendTrigger(const Bytes& payload) override { context_.link.Send(kTrigger, payload); }

 private:
  // The plan of a whole image. With fullBlocks 3, block 0 uses first, blocks 1 and 2 middle, and
  // block 3 last; with fullBlocks 0, the only block uses last.
  struct Stream {
    std::uint32_t fullBlocks;
    Exchange first, middle, last;
    std::uint32_t sent = 0;
  };

  void Handle(const Packet& request) override {
    // Any sub-type other than 1 counts as a start or a request.
    const bool ends = request.kind.subType == 1;
    switch (request.kind.type) {
      case kKeepAlive: return context_.record([](ServerRecord& record) { ++record.keepAlives; });
      case kPassThrough: return PassThrough(WholeExchange(request.payload), kReadBack);
      case kJob: return ends ? EndJob() : StartJob(request.payload);
      case kImage:
        if (!context_.config.extendedImages) throw Malformed{"extended images were not offered"};
        if (ends) return PassThrough(WholeExchange(request.payload), kImageStopped);
        // The plan for the stream travels as the bytes to send of an outer exchange, whose own
        // receive count is ignored.
        return StartImage(WholeExchange(request.payload).send);
      default: throw Malformed{"unknown request"};
    }
  }

  ByteSpan Perform(const Exchange& exchange, PacketKind reply, bool imageData = false) {
    ToScanner(exchange.send);
    const ByteSpan bytes = FromScanner(exchange.receive);
    if (bytes.empty()) return bytes;
    if (imageData) {
      context_.link.SendImage(reply, bytes);
    } else {
      context_.link.Send(reply, bytes);
    }
    return bytes;
  }

  void PassThrough(Exchange exchange, PacketKind reply) {
    // What an acknowledgement, or nothing at all, brings back during a page is a block of image data.
    const bool imageData = stream_.has_value() || exchange.send.empty() || exchange.send == Bytes{kAck};
    // Any pass-through, an image stop included, ends the stream, but only after imageData has
    // looked at it.
    stream_.reset();
    // Two bytes of parameters can look like a padded FF or EM; those come only behind a command.
    const bool padded = exchange.send == Bytes{kEject, 0} || exchange.send == Bytes{kFeed, 0};
    // The flag still describes the exchange before this one, so it is read here and set anew
    // below. {kEject, 0} loses its zero, unless ESC H or ESC 0xE2 came just before.
    if (padded && !parametersDue_) exchange.send.pop_back();
    parametersDue_ = exchange.send == Bytes{kEsc, 'H'} || exchange.send == Bytes{kEsc, 0xE2};
    if (exchange.send == Bytes{kEsc, 'G'}) return StartStandardScan(exchange);
    // A reply of at most one byte is no block: it neither meets the block fault nor releases a
    // held trigger.
    const bool block = imageData && exchange.receive > 1;
    if (!Perform(exchange, reply, block).empty() && block) SendHeldTrigger();
  }

  // The header that the start brings back is the first block's.
  void StartStandardScan(const Exchange& exchange) {
    if (IsStatusFirst()) {
      const std::uint8_t kReadStatus[] = {kStx, kTrouble, 0, 0, 0, 0};
      // Returning here keeps the ESC G from the scanner. The reply is cut to what the client asked
      // for, at most six bytes.
      return context_.link.Send(kReadBack, ByteSpan(kReadStatus).first(std::min<std::size_t>(exchange.receive, 6)));
    }
    ToScanner(exchange.send);
    const ByteSpan header = FromScanner(exchange.receive);
    MarkHeader();
    if (!header.empty()) context_.link.Send(kReadBack, header);
  }

  void StartJob(ByteSpan payload) {
    ByteReader in(payload);
    std::uint32_t timeout = 0;
    if (!payload.empty()) {
      // Three bytes of tag and four of timeout make the seven; the size is checked before anything
      // is read.
      if (!context_.config.clientTimeout || payload.size() != 7 || in.U24() != 0x01A004)
        throw Malformed{"bad job start"};
      timeout = in.U32();
    }
    context_.record([=](ServerRecord& record) {
      ++record.jobsStarted;
      record.clientTimeout = timeout;
    });
    // The count restarts before the reply goes out, so the acknowledgement is packet 1 of those
    // that lead up to the flood.
    context_.link.StartJob();
    context_.link.Send({kJobReply, 0}, Bytes{kAck});
  }

  void EndJob() {
    stream_.reset();
    context_.record([](ServerRecord& record) { ++record.jobsEnded; });
    context_.link.Send({kJobReply, 1}, Bytes{kAck});
  }

  void StartImage(ByteSpan request) {
    ByteReader in(request);
    // Braced initializers are evaluated from left to right, which keeps these reads in the order
    // of the bytes.
    stream_ = {.fullBlocks = in.U32(), .first = ReadExchange(in), .middle = ReadExchange(in), .last = ReadExchange(in)};
    context_.record([](ServerRecord& record) { ++record.extendedImages; });
  }

  bool StreamBlock() override {
    if (!stream_) return false;
    const std::uint32_t index = stream_->sent++;
    const bool last = index == stream_->fullBlocks;
    const ByteSpan block = Perform(last         ? stream_->last
                                   : index == 0 ? stream_->first
                                                : stream_->middle,
                                   kImageData, true);
    if (!block.empty()) SendHeldTrigger();
    // Perform was handed a reference into the stream, so the reset has to wait until here. An
    // empty block, or kTrouble in a block's final byte, ends the stream early.
    if (last || block.empty() || (block.back() & kTrouble)) stream_.reset();
    return true;
  }

  std::optional<Stream> stream_;
  // True only while the exchange just handled was a command that two bytes of parameters may
  // follow.
  bool parametersDue_ = false;
};

}  // namespace

std::unique_ptr<Session> Session::ForIs(Context context) { return std::make_unique<IsSession>(std::move(context)); }

}  // namespace sim
