// The configuration service on an IEEE 1284.4 channel. Every packet has a six-byte header (primary and secondary
// socket, big-endian length with the header, credit, control with bit 0 ending a message); socket 0 carries the
// transactions that set up the link and its channels, socket 0x40 the service "OLVEX-XCTRL". A side may send a data
// packet only on a credit that the other side has granted.
#include <algorithm>
#include <deque>

#include "platform/core/api/bytes.h"
#include "sim/netdevice/printer_line.h"

namespace sim::line {
namespace {

using platform::Bytes;

constexpr std::size_t kHeader = 6;
constexpr std::uint8_t kEndOfMessage = 0x01;
constexpr std::uint8_t kTransactionSocket = 0x00, kServiceSocket = 0x40, kWrongSocket = 0x41;
constexpr std::string_view kServiceName = "OLVEX-XCTRL";
constexpr std::uint8_t kRevision = 0x10;
// Floor for the packet size, whatever the options say. It keeps both the transaction replies and
// the pieces of an answer clear of a size that holds nothing but the header.
constexpr std::size_t kSmallestPacket = 64;

enum Command : std::uint8_t {
  kInit = 0x00,
  kOpenChannel = 0x01,
  kCloseChannel = 0x02,
  kCredit = 0x03,
  kCreditRequest = 0x04,
  kExit = 0x08,
  kGetSocketId = 0x09,
  kError = 0x7F,
};
// Set in the command byte of a reply, so the answer to 0x01 starts with 0x81. kError goes out
// without it.
constexpr std::uint8_t kReply = 0x80;

enum Result : std::uint8_t {
  kOk = 0x00,
  kBusy = 0x01,
  kUnknown = 0x02,  // no such service or socket
  kNotInitialised = 0x03,
  kNotOpen = 0x04,
  kBadCommand = 0x05,
};

enum ErrorCode : std::uint8_t { kMalformedPacket = 0x01, kNoCredit = 0x02, kNoChannel = 0x03 };

// Bytes pass from Take through inbox_ to Transaction or Data. A finished message goes to the
// responder, its answer waits in pending_ as ready packets, and Flush moves these to outbox_ as
// the host's credit allows. Transaction replies skip pending_ and go straight to outbox_, so they
// can overtake an answer that waits for credit.
class Ieee1284Line : public PrinterLine {
 public:
  Ieee1284Line(const UsbPrinterOptions& options, const UsbPrinterFaults& faults, Responder responder)
      : packetSize_(std::max<std::size_t>(kSmallestPacket, options.packetSize)),
        credit_(options.credit),
        faults_(faults),
        responder_(std::move(responder)) {}

  void Take(std::span<const std::uint8_t> bytes) override {
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    while (inbox_.size() >= kHeader) {
      platform::ByteReader header(inbox_);
      const std::uint8_t primary = header.U8(), secondary = header.U8();
      const std::size_t length = header.U16();
      // The size agreed for the service channel counts only while it is open; transaction packets
      // keep the general limit.
      const std::size_t limit = open_ && primary == kServiceSocket ? toDevice_ : packetSize_;
      // Checked before waiting for the body, so an impossible length cannot stall the line. A
      // length below 6, such as 0, would also erase too little and split the stream in the wrong
      // place.
      if (length < kHeader || length > limit) {
        // The stream can no longer be split into packets: all that waits is dropped.
        SendError(primary, secondary, kMalformedPacket);
        inbox_.clear();
        return;
      }
      // The rest of the packet is still on its way; the header stays in inbox_ and is read again
      // at the next Take.
      if (inbox_.size() < length) return;
      const Bytes packet(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(length));
      inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(length));
      if (primary == kTransactionSocket && secondary == kTransactionSocket) {
        Transaction(platform::ByteSpan(packet).subspan(kHeader));
      } else {
        Data(primary, secondary, packet);
      }
      // Runs after every packet, since a credit command, credit carried by data or a new answer
      // can each make a waiting packet ready to go.
      Flush();
    }
  }

  std::size_t Give(std::span<std::uint8_t> buffer) override { return GiveFront(outbox_, buffer); }

  // Closing the channel also clears the half-read message and the waiting answer packets. The
  // count of packets beyond credit is kept.
  void Reset() override {
    initialised_ = false;
    CloseChannel();
    inbox_.clear();
    outbox_.clear();
  }

  int PacketsBeyondCredit() const override { return beyondCredit_; }

 private:
  void Transaction(platform::ByteSpan body) {
    platform::ByteReader in(body);
    const std::uint8_t command = in.U8();
    if (in.Overran()) return SendError(kTransactionSocket, kTransactionSocket, kMalformedPacket);
    // Until Init has succeeded, any other command is refused under its own reply code, before its
    // arguments are read.
    if (!initialised_ && command != kInit)
      return Reply(platform::ByteWriter().U8(command | kReply).U8(kNotInitialised));
    switch (command) {
      case kInit: return Init(in);
      case kOpenChannel: return OpenChannel(in);
      case kCloseChannel: {
        const std::uint8_t primary = in.U8(), secondary = in.U8();
        // Leaving the switch leads to the kBadCommand reply at the end, which is shared by cut-off
        // arguments and unknown commands.
        if (in.Overran()) break;
        const bool ours = IsOurs(primary, secondary);
        if (ours) CloseChannel();
        return Reply(
            platform::ByteWriter().U8(kCloseChannel | kReply).U8(ours ? kOk : kNotOpen).U8(primary).U8(secondary));
      }
      case kCredit: {
        const std::uint8_t primary = in.U8(), secondary = in.U8();
        const std::uint16_t credit = in.U16();
        if (in.Overran()) break;
        const bool ours = IsOurs(primary, secondary);
        // Grants add up instead of replacing each other: 2 and then 3 let five packets go. The sum
        // is wider than the 16-bit field, so a few large grants do not wrap it.
        if (ours) deviceCredit_ += credit;
        return Reply(platform::ByteWriter().U8(kCredit | kReply).U8(ours ? kOk : kNotOpen).U8(primary).U8(secondary));
      }
      case kCreditRequest: {
        const std::uint8_t primary = in.U8(), secondary = in.U8();
        const std::uint16_t most = in.U16();
        if (in.Overran()) break;
        const bool ours = IsOurs(primary, secondary);
        const std::uint16_t granted = ours ? ReturnCredit(most) : 0;
        return Reply(platform::ByteWriter()
                         .U8(kCreditRequest | kReply)
                         .U8(ours ? kOk : kNotOpen)
                         .U8(primary)
                         .U8(secondary)
                         .U16(granted));
      }
      case kExit:
        initialised_ = false;
        CloseChannel();
        return Reply(platform::ByteWriter().U8(kExit | kReply).U8(kOk));
      case kGetSocketId: {
        // The name has no length field; it is all that follows the command byte, and must match
        // exactly.
        const std::string_view name = platform::AsText(in.Rest());
        const bool known = name == kServiceName;
        return Reply(platform::ByteWriter()
                         .U8(kGetSocketId | kReply)
                         .U8(known ? kOk : kUnknown)
                         .U8(known ? kServiceSocket : 0)
                         .Text(name));
      }
      default: break;
    }
    Reply(platform::ByteWriter().U8(command | kReply).U8(kBadCommand));
  }

  void Init(platform::ByteReader& in) {
    in.U8();  // The host's revision: any is taken, and answered with the printer's own.
    if (in.Overran()) return Reply(platform::ByteWriter().U8(kInit | kReply).U8(kBadCommand));
    initialised_ = true;
    // A second Init on a live link therefore also drops the open channel, its credit and any
    // answer still waiting.
    CloseChannel();
    Reply(platform::ByteWriter().U8(kInit | kReply).U8(kOk).U8(kRevision));
  }

  void OpenChannel(platform::ByteReader& in) {
    const std::uint8_t primary = in.U8(), secondary = in.U8();
    const std::size_t toDevice = in.U16(), toHost = in.U16();
    const std::uint16_t most = in.U16();
    Result result = kOk;
    // Sizes include the header, so 6 would leave no room for data, and Answer, which cuts by
    // toHost_ minus the header, would never advance.
    if (in.Overran() || toDevice <= kHeader || toHost <= kHeader) {
      result = kBadCommand;
    } else if (primary != kServiceSocket || secondary != kServiceSocket) {
      result = kUnknown;
    } else if (open_ || faults_.channelBusy) {
      // The channel that is already open goes on undisturbed.
      result = kBusy;
    }
    platform::ByteWriter reply;
    reply.U8(kOpenChannel | kReply).U8(result).U8(primary).U8(secondary);
    // A refusal keeps the layout of a success, with zeros for sizes and credits.
    if (result != kOk) return Reply(reply.U16(0).U16(0).U16(0).U16(0));
    open_ = true;
    // Sizes are only ever lowered: a host that asks for 1024 where packetSize_ is 512 gets 512.
    toDevice_ = std::min(toDevice, packetSize_);
    toHost_ = std::min(toHost, packetSize_);
    // The host starts with the smaller of the printer's offer and its own maximum. The printer
    // starts with none, so an answer waits until the host grants credit.
    hostCredit_ = std::min(credit_, most);
    owed_ = deviceCredit_ = 0;
    Reply(reply.U16(static_cast<std::uint16_t>(toDevice_))
              .U16(static_cast<std::uint16_t>(toHost_))
              .U16(most)
              .U16(hostCredit_));
  }

  void Data(std::uint8_t primary, std::uint8_t secondary, const Bytes& packet) {
    if (!initialised_ || !IsOurs(primary, secondary)) return SendError(primary, secondary, kNoChannel);
    platform::ByteReader in(packet);
    // Skips the sockets and the length, which Take has already used.
    in.Skip(4);
    // Counted before the credit check, so a packet refused below still delivers the credit it
    // carries.
    deviceCredit_ += in.U8();
    const bool end = (in.U8() & kEndOfMessage) != 0;
    const platform::ByteSpan data = in.Rest();
    if (data.empty() && !end) return;  // Brings credit only, and takes none.
    // The refused packet's data is dropped, while the message gathered so far stays. An empty
    // packet with the end bit reaches this check too, because it completes a message and costs a
    // credit.
    if (hostCredit_ == 0) {
      ++beyondCredit_;
      return SendError(primary, secondary, kNoCredit);
    }
    --hostCredit_;
    ++owed_;
    message_.insert(message_.end(), data.begin(), data.end());
    if (end) Answer();
  }

  // Without an answer nothing is queued, and the same holds for an empty one, as the loop then has
  // no piece to cut.
  void Answer() {
    const std::optional<std::string> answer = responder_(std::string(platform::AsText(message_)));
    message_.clear();
    if (!answer) return;
    const std::uint8_t socket = faults_.wrongChannel ? kWrongSocket : kServiceSocket;
    // With toHost_ at 64 a piece is 58 bytes, so an answer of 130 bytes leaves as 58, 58 and 14,
    // and only the last has the end bit.
    const std::size_t piece = toHost_ - kHeader;
    for (std::size_t at = 0; at < answer->size(); at += piece) {
      const std::size_t length = std::min(piece, answer->size() - at);
      const bool final = at + length == answer->size();
      // Under this fault the first packet claims a length of 4, less than its own header, though
      // all its bytes are sent.
      const bool shortened = faults_.shortFrame && at == 0;
      pending_.push_back(platform::ByteWriter()
                             .U8(socket)
                             .U8(socket)
                             .U16(static_cast<std::uint16_t>(shortened ? kHeader - 2 : kHeader + length))
                             .U8(0)  // Credit, filled in when it leaves.
                             .U8(final ? kEndOfMessage : 0)
                             .Text(std::string_view(*answer).substr(at, length))
                             .Take());
    }
  }

  // Sends the answer's packets for which the host has granted credit, each returning the credit that is owed.
  void Flush() {
    // What is left over stays in order in pending_ until a later packet from the host brings more
    // credit.
    while (open_ && deviceCredit_ > 0 && !pending_.empty()) {
      Bytes packet = std::move(pending_.front());
      pending_.pop_front();
      --deviceCredit_;
      // Byte 4 is the credit field. Filling it now rather than when the packet was built includes
      // packets taken since. One byte holds at most 255; any remainder stays owed.
      packet[4] = static_cast<std::uint8_t>(ReturnCredit(0xFF));
      outbox_.insert(outbox_.end(), packet.begin(), packet.end());
    }
  }

  // Moves credit from owed_ to hostCredit_, so their sum stays at the channel's opening credit and
  // cannot overflow. With an opening credit of 3 and two packets taken, they stand at 2 and 1; a
  // request for at most 1 makes them 1 and 2.
  std::uint16_t ReturnCredit(std::uint16_t most) {
    const std::uint16_t granted = std::min(owed_, most);
    owed_ = static_cast<std::uint16_t>(owed_ - granted);
    hostCredit_ = static_cast<std::uint16_t>(hostCredit_ + granted);
    return granted;
  }

  bool IsOurs(std::uint8_t primary, std::uint8_t secondary) const {
    return open_ && primary == kServiceSocket && secondary == kServiceSocket;
  }

  // The agreed sizes may stay, as they are read only while the channel is open. Bytes already in
  // outbox_ still go out.
  void CloseChannel() {
    open_ = false;
    hostCredit_ = owed_ = deviceCredit_ = 0;
    pending_.clear();
    message_.clear();
  }

  // A transaction reply returns the credit of the transaction channel that its command took.
  void Reply(const platform::ByteWriter& body) { Send(kTransactionSocket, body.Written(), 1); }

  void SendError(std::uint8_t primary, std::uint8_t secondary, ErrorCode code) {
    Reply(platform::ByteWriter().U8(kError).U8(primary).U8(secondary).U8(code));
  }

  // Builds a single packet that needs no credit from the host. The reply to Init, body 80 00 10,
  // becomes 00 00 00 09 01 00 80 00 10.
  void Send(std::uint8_t socket, platform::ByteSpan body, std::uint8_t credit) {
    const Bytes packet = platform::ByteWriter()
                             .U8(socket)
                             .U8(socket)
                             .U16(static_cast<std::uint16_t>(kHeader + body.size()))
                             .U8(credit)
                             .U8(0)
                             .Put(body)
                             .Take();
    outbox_.insert(outbox_.end(), packet.begin(), packet.end());
  }

  const std::size_t packetSize_;
  const std::uint16_t credit_;
  // A reference, so a fault changed between calls shows in the next packet built; the printer's
  // faults must outlive the line.
  const UsbPrinterFaults& faults_;
  const Responder responder_;

  bool initialised_ = false, open_ = false;
  std::size_t toDevice_ = 0, toHost_ = 0;
  std::uint16_t hostCredit_ = 0;    // Data packets the host may still send.
  std::uint16_t owed_ = 0;          // Packets taken whose credit has not gone back yet.
  std::uint32_t deviceCredit_ = 0;  // Packets the printer may still send.
  // Counted over the whole life of the line, across channels and resets.
  int beyondCredit_ = 0;
  Bytes inbox_, outbox_, message_;
  // Answer packets complete but for their credit byte, waiting for the host's credit.
  std::deque<Bytes> pending_;
};

}  // namespace

std::unique_ptr<PrinterLine> MakeIeee1284Line(const UsbPrinterOptions& options, const UsbPrinterFaults& faults,
                                              Responder responder) {
  return std::make_unique<Ieee1284Line>(options, faults, std::move(responder));
}

}  // namespace sim::line
