// The NT protocol: the server itself runs the scanner's commands.

#include <algorithm>

#include "sim/network/session.h"
#include "sim/scanner/protocol.h"

namespace sim {
namespace {

using namespace protocol;
using platform::ByteSpan;

enum Request : std::uint8_t {
  kEscRequest = 0x01,
  kParameterBlock = 0x02,
  kFsRequest = 0x08,
  kKeepAlive = 0x10,
  kScanControl = 0x11,
};

// A direct reply has its request's type with the top bit set, so 0x01 is answered by 0x81 and 0x11
// by 0x91. 0x83, 0x84 and 0x89 match no request type.
constexpr PacketKind kEscReply{0x81}, kBlockStatus{0x82}, kEscImage{0x83}, kTrigger{0x84};
constexpr PacketKind kFsReply{0x88}, kFsImage{0x89}, kControlReply{0x91};

constexpr std::uint8_t kConnectReply = 0x80;
// Refusals that name the computer holding the scanner by its address, and the one that names it by a text.
constexpr bool NamesHolder(std::uint8_t status) { return status == 1 || status == 2 || status == 5 || status == 7; }
constexpr std::uint8_t kStatusWithText = 3;
constexpr std::string_view kRefusalText = "front-desk";
// One byte more than a client keeps of either reply.
constexpr std::size_t kLongGreetingBytes = 132;
constexpr std::size_t kLongStatusBytes = 129;

constexpr std::size_t kShortestReply = 6;
constexpr std::size_t kLongestReply = 1024;
constexpr std::size_t kCaptureReplyBytes = 10;
// The payload alone. The last field ends at 932 + 256 = 1188 in the packet, and a 12-byte header
// leaves 1176.
constexpr std::size_t kParameterBlockBytes = 1176;
constexpr std::uint8_t kReadCounter = 0xE2;

// One command of the parameter block. Offsets count from the start of the packet.
struct Field {
  char letter;
  std::uint8_t flagOffset;
  std::uint8_t flagBit;
  std::uint16_t offset;
  std::uint16_t bytes = 1;
  // Sent ahead of the field's bytes unless zero, so each 'z' command carries 1 + 256 bytes of
  // parameters.
  char selector = 0;
};

// In the order in which they are run: the area depends on resolution and zoom.
constexpr Field kFields[] = {
    {'D', 12, 0, 20},
    {'C', 12, 1, 21},
    {'K', 12, 2, 22},
    {'L', 13, 0, 28},
    {'Z', 13, 1, 29},
    {'Q', 13, 2, 30},
    {'B', 14, 0, 36},
    {'s', 14, 1, 37},
    {'M', 14, 2, 38},
    {'t', 14, 3, 39},
    {'g', 15, 0, 44},
    {'d', 15, 1, 45},
    {'N', 15, 3, 47},
    {'R', 16, 0, 52, 4},
    {'H', 16, 1, 56, 2},
    {'A', 16, 2, 58, 8},
    {'m', 16, 3, 66, 9},
    {'z', 18, 0, 164, 256, 'R'},
    {'z', 18, 1, 420, 256, 'G'},
    {'z', 18, 2, 676, 256, 'B'},
    {'z', 18, 3, 932, 256, 'M'},
};

Bytes Padded(ByteSpan bytes, std::size_t size) {
  Bytes padded(bytes.begin(), bytes.end());
  padded.resize(std::max(size, padded.size()));
  return padded;
}

// An empty reply, or a longer one that merely begins with ACK, does not count.
bool IsAck(ByteSpan reply) { return reply.size() == 1 && reply[0] == kAck; }

// Requests become ESC and FS commands for the scanner, and its answers become packets. While
// stream_ is set, Run calls StreamBlock between requests, so a page goes out block by block and a
// command can cut it short.
class NtSession final : public Session {
 public:
  explicit NtSession(Context context) : Session(std::move(context)) {}

  void Greet(const std::optional<Ipv4Address>& holder) override {
    platform::ByteWriter out;
    // A free scanner gives the single byte 0; one held by kStranger gives 1, 192, 0, 2, 7.
    out.U8(holder.has_value());
    if (holder) out.Put(*holder);
    SendGreeting(out);
  }

  void Refuse(std::uint8_t status) override {
    platform::ByteWriter out;
    out.U8(status);
    if (NamesHolder(status)) out.Put(kStranger);
    if (status == kStatusWithText) out.Text(kRefusalText).U8(0);
    SendGreeting(out);
  }

  void SendTrigger(const Bytes& payload) override { context_.link.Send(kTrigger, payload); }

 private:
  // The version, and behind it the status and what it names.
  void SendGreeting(const platform::ByteWriter& status) {
    const ServerConfig& config = context_.config;
    platform::ByteWriter payload;
    payload.U16(config.noProtocol ? 0 : config.version).Put(status.Written());
    // The longest content is the refusal with a text, 2 + 1 + 10 + 1 = 14 bytes, so the
    // subtraction cannot wrap.
    if (config.longGreeting) payload.Fill(kLongGreetingBytes - payload.Position());
    const PacketKind kind{.type = kConnectReply, .flags = BitIf(config.extendedCommands, 0x80)};
    if (!config.foreignMagic) return context_.link.Send(kind, payload.Written());
    platform::ByteWriter packet;
    // The link is set up with the server's own protocol, so a header of the other one is built by
    // hand and goes out unframed.
    packet.Put(PacketHeader(NetProtocol::kIs, kind, payload.Position())).Put(payload.Written());
    context_.link.SendUnframed(packet.Written());
  }

  struct Stream {
    bool extended;
    std::uint32_t blockBytes = 0, fullBlocks = 0, lastBytes = 0;
    // No ACK is due to the scanner before the first block.
    bool first = true;
  };

  void Handle(const Packet& request) override {
    switch (request.kind.type) {
      case kEscRequest: return RunRequest(kEsc, request.payload);
      case kFsRequest: return RunRequest(kFs, request.payload);
      case kParameterBlock: return Unpack(request.payload);
      case kKeepAlive: return context_.record([](ServerRecord& record) { ++record.keepAlives; });
      case kScanControl: return Control(request.payload);
      // The exception leaves Run, which ends the conversation.
      default: throw Malformed{"unknown request"};
    }
  }

  // A command's parameters follow only when the scanner has accepted its two bytes.
  ByteSpan RunCommand(ByteSpan command, ByteSpan parameters) {
    ToScanner(command);
    if (!parameters.empty()) {
      // A refusal, or silence, is itself the result, and the parameters are never written. The
      // scanner would otherwise take them for new commands.
      if (const ByteSpan reply = FromScanner(kLongestReply); !IsAck(reply)) return reply;
      ToScanner(parameters);
    }
    return FromScanner(kLongestReply);
  }

  void RunRequest(std::uint8_t prefix, ByteSpan request) {
    if (request.size() == 1 && prefix == kEsc) {
      // A lone NAK is dropped without a reply, and a page being streamed goes on.
      if (request[0] == kNak) return;
      stream_.reset();
      return context_.link.Send(kEscReply, RunCommand(request, {}));
    }
    if (request.size() < 2 || request[0] != prefix) throw Malformed{"no command"};

    // A new command abandons the page. Otherwise StreamBlock would go on writing ACKs and reading
    // blocks after it.
    stream_.reset();
    if (request[1] == 'G') return StartPage(prefix);
    // The payload ESC 'R' with four more bytes is written as two bytes and then, after an ACK, as
    // four.
    Answer(prefix == kFs ? kFsReply : kEscReply, request[1], RunCommand(request.first(2), request.subspan(2)));
  }

  // The command letter decides whether the reply is framed, padded or split. A single byte is
  // framed as it is, except for the two parentheses, whose replies are padded and unframed
  // whatever their length.
  void Answer(PacketKind kind, std::uint8_t letter, ByteSpan reply) {
    Link& link = context_.link;
    if (reply.empty()) return;
    if (letter == '(' || letter == ')') return link.SendUnframed(Padded(reply, kCaptureReplyBytes));
    if (reply.size() == 1) return link.Send(kind, reply);
    if (letter == kReadCounter) {
      // The counter's reply takes two packets, this ACK and then the padded data.
      link.Send(kind, Bytes{kAck});
    } else if (std::string_view("?FIfq").find(letter) == std::string_view::npos) {
      return link.SendUnframed(reply);
    }
    const bool longStatus = letter == 'f' && context_.config.longStatus;
    link.Send(kind, Padded(reply, longStatus ? kLongStatusBytes : kShortestReply));
  }

  void Unpack(ByteSpan block) {
    if (block.size() != kParameterBlockBytes) throw Malformed{"parameter block of the wrong length"};
    context_.record([](ServerRecord& record) { ++record.parameterBlocks; });
    // Laid out like the flag bytes at the start of the block: a refused 'L', flag offset 13 and
    // bit 0, sets bit 0 of refused[1].
    std::array<std::uint8_t, 8> refused{};
    for (const Field& field : kFields) {
      const std::size_t flags = field.flagOffset - kHeaderBytes;
      if (!(block[flags] >> field.flagBit & 1)) continue;
      platform::ByteWriter parameters;
      if (field.selector) parameters.U8(field.selector);
      parameters.Put(block.subspan(field.offset - kHeaderBytes, field.bytes));
      const std::uint8_t command[] = {kEsc, static_cast<std::uint8_t>(field.letter)};
      // A refusal is noted and the remaining fields are still run.
      if (!IsAck(RunCommand(command, parameters.Written()))) refused[flags] |= 1 << field.flagBit;
    }
    context_.link.Send(kBlockStatus, refused);
  }

  void Control(ByteSpan payload) {
    if (payload.size() != 2) throw Malformed{"control word of the wrong length"};
    const std::uint16_t word = platform::ByteReader(payload).U16();
    context_.record([=](ServerRecord& record) { record.controlWords.push_back(word); });
    // Other words are recorded but get no reply.
    if (word == 0) context_.link.Send(kControlReply, Bytes{0, 0});
  }

  void StartPage(std::uint8_t prefix) {
    // The prefix is tested first, so an FS start does not use up the status answer.
    if (prefix == kEsc && IsStatusFirst()) {
      constexpr std::uint8_t kReadStatus[] = {kStx, kTrouble, 0, 0, 0, 0};
      // The scanner has not been told to start, and with no stream set the client's next request
      // is awaited.
      return context_.link.Send(kEscImage, kReadStatus);
    }
    ToScanner(Bytes{prefix, 'G'});
    if (prefix == kEsc) {
      stream_ = {.extended = false};
      firstHeader_ = true;
      // The first block serves as the reply to the start, so it is sent here rather than left to
      // Run.
      StreamBlock();
      return;
    }
    // One marker byte, one status byte and three 32-bit numbers: 1 + 1 + 12 = 14.
    const ByteSpan header = FromScanner(14);
    context_.link.Send(kFsImage, header);
    platform::ByteReader in(header, std::endian::little);
    in.Skip(1);
    const bool refused = in.U8() & (kTrouble | kNotReady);
    // Braces evaluate their initializers from left to right, which keeps the three reads in the
    // order of the header.
    const Stream stream{.extended = true, .blockBytes = in.U32(), .fullBlocks = in.U32(), .lastBytes = in.U32()};
    // The client gets the header in any case, but a refused or short one starts no stream.
    if (!refused && !in.Overran()) stream_ = stream;
  }

  bool StreamBlock() override {
    if (!stream_) return false;
    // The ACK asks the scanner for the next block, so it is written only when that block is
    // wanted.
    if (!std::exchange(stream_->first, false)) ToScanner(kAck);
    // The result stays true after the final block; the next call finds no stream and returns
    // false.
    if (!(stream_->extended ? SendExtendedBlock() : SendStandardBlock())) stream_.reset();
    return true;
  }

  // Both answer whether another block follows.
  bool SendExtendedBlock() {
    // With fullBlocks at 2, the calls see 2, 1 and 0: two full blocks and then the last one. The
    // wrap below zero does no harm, as the stream ends there.
    const bool last = stream_->fullBlocks-- == 0;
    // One byte more than the image data, for the status that follows it.
    const ByteSpan block = FromScanner(std::size_t{last ? stream_->lastBytes : stream_->blockBytes} + 1);
    if (block.empty()) return false;
    context_.link.SendImage(kFsImage, block.size() < kShortestReply ? ByteSpan(Padded(block, kShortestReply)) : block);
    SendHeldTrigger();
    // Read from the scanner's bytes, since the end of a padded copy would be a zero and not the
    // status.
    return !last && !(block.back() & kTrouble);
  }

  bool SendStandardBlock() {
    constexpr std::size_t kBlockHeaderBytes = 6;
    platform::ByteReader header(FromScanner(kBlockHeaderBytes), std::endian::little);
    header.Skip(1);
    // Taken before MarkHeader changes the buffer, so bits added for the client do not end the
    // stream here.
    const std::uint8_t status = header.U8();
    const std::size_t lineBytes = header.U16();
    const std::size_t lines = header.U16();
    if (header.Overran()) return false;
    // The data lands behind the six header bytes, giving one contiguous block. The buffer may move
    // as it grows, so the header's fields must have been read by now.
    const ByteSpan block = FromScanner(lineBytes * lines, kBlockHeaderBytes);
    // Marking has to wait for the last read, which settles the buffer, and come before the send.
    if (std::exchange(firstHeader_, false)) MarkHeader();
    context_.link.SendImage(kEscImage, block);
    SendHeldTrigger();
    return !(status & (kTrouble | kNotReady | kLastBlock));
  }

  std::optional<Stream> stream_;
  bool firstHeader_ = false;  // of a standard scan, still to come
};

}  // namespace

std::unique_ptr<Session> Session::ForNt(Context context) { return std::make_unique<NtSession>(std::move(context)); }

}  // namespace sim
