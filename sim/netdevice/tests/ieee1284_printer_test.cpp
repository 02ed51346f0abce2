// The 1284.4 printer driven by a small host written here from the packet rules: a six-byte header (sockets, length,
// credit, control), transactions on socket 0, the service on the socket that GetSocketID names.
#include <gmock/gmock.h>

#include <optional>

#include "platform/core/api/bytes.h"
#include "platform/usb/api/usb.h"
#include "sim/netdevice/api/usb_printer.h"

namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using testing::HasSubstr;

// Comes back as text in the first test: the answer must hold 02:00:4F:4C:56:45 as the MAC address.
constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x45};
constexpr std::uint8_t kSocket = 0x40;

// One packet as the host read it. `length` keeps the value from the wire, header included, even
// when it is below 6, so a test can see a bad length; `body` is what follows the header.
struct Packet {
  std::uint8_t primary = 0, secondary = 0;
  std::size_t length = 0;
  std::uint8_t credit = 0, control = 0;
  Bytes body;
};

class Ieee1284PrinterTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Open(), platform::usb::Status::kOk); }

  // Starts over with a new interface and no leftover bytes. Assigning `line` destroys the previous
  // interface before the new one claims the printer. `hostCredit` is left alone; Connect sets it.
  platform::usb::Status Open() {
    line = std::make_unique<platform::usb::Interface>();
    pending.clear();
    return line->Open(printer.Info(), printer.Info().settings[0]);
  }

  // Writes one packet with the same socket on both sides. The length field counts the header, so a
  // body of 5 bytes goes out with length 11. A failed ASSERT leaves only this helper, not the
  // calling test.
  void Send(std::uint8_t socket, platform::ByteSpan body, std::uint8_t credit = 0, std::uint8_t control = 0) {
    const Bytes bytes =
        platform::ByteWriter().U8(socket).U8(socket).U16(6 + body.size()).U8(credit).U8(control).Put(body).Take();
    ASSERT_EQ(line->Write(sim::UsbPrinter::kOut, bytes, 1s).length, bytes.size());
  }

  // The next whole packet, or nothing when the printer stays quiet.
  std::optional<Packet> Next() {
    // Gives up after three empty reads of up to 30 ms each; reads that bring data don't reset the
    // count. Bytes already in `pending` are tried before the first read, since one transfer may
    // bring several packets or part of one.
    for (int quiet = 0; quiet < 3;) {
      if (pending.size() >= 6) {
        platform::ByteReader in(pending);
        Packet packet{
            .primary = in.U8(), .secondary = in.U8(), .length = in.U16(), .credit = in.U8(), .control = in.U8()};
        // A length below 6 still uses up a whole header. With length 4, as the shortFrame fault
        // sends, `whole` is 6 and the body is empty; without the minimum the body's end would lie
        // before its start.
        const std::size_t whole = std::max<std::size_t>(packet.length, 6);
        if (pending.size() >= whole) {
          packet.body.assign(pending.begin() + 6, pending.begin() + static_cast<std::ptrdiff_t>(whole));
          pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(whole));
          return packet;
        }
      }
      std::array<std::uint8_t, 1024> buffer{};
      const platform::usb::Transfer got = line->Read(sim::UsbPrinter::kIn, buffer, 30ms);
      if (got.length == 0) ++quiet;
      pending.insert(pending.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got.length));
    }
    return std::nullopt;
  }

  // A command on the transaction channel, and the body of its reply.
  Bytes Transact(const Bytes& command) {
    Send(0, command);
    const std::optional<Packet> reply = Next();
    EXPECT_TRUE(reply && reply->primary == 0 && reply->secondary == 0);
    return reply ? reply->body : Bytes{};
  }

  static Bytes OpenChannel(std::uint16_t toDevice, std::uint16_t toHost, std::uint16_t credit) {
    return platform::ByteWriter().U8(0x01).U8(kSocket).U8(kSocket).U16(toDevice).U16(toHost).U16(credit).Take();
  }
  // Both credit commands share this layout: 0x03 gives the printer credit to send, 0x04 asks it
  // for credit for the host.
  static Bytes Credit(std::uint8_t command, std::uint16_t credit) {
    return platform::ByteWriter().U8(command).U8(kSocket).U8(kSocket).U16(credit).Take();
  }

  // Brings the printer to an open channel from any earlier state. Clearing `pending` keeps
  // leftovers of a broken answer from passing for the Init reply. No close is sent first, so Init
  // itself has to drop a channel that is still open, or the open would be refused as busy.
  void Connect(std::uint16_t credit = 8) {
    pending.clear();
    ASSERT_EQ(Transact({0x00, 0x10}), (Bytes{0x80, 0x00, 0x10}));
    const Bytes opened = Transact(OpenChannel(0x200, 0x100, credit));
    ASSERT_EQ(opened.size(), 12u);
    ASSERT_EQ(opened[1], 0x00);
    // The credit granted to the host is in the last two of the 12 bytes: a reply ending in 0x00,
    // 0x02 allows two packets.
    hostCredit = platform::ByteReader(platform::ByteSpan(opened).subspan(10)).U16();
  }

  // The request in data packets of at most `piece` bytes, asking for credit whenever it runs out.
  void Request(const std::string& message, std::size_t piece = 0x1F0) {
    for (std::size_t at = 0; at < message.size(); at += piece) {
      if (hostCredit == 0) {
        const Bytes granted = Transact(Credit(0x04, 8));
        ASSERT_EQ(granted.size(), 6u);
        ASSERT_EQ(granted[1], 0x00);
        hostCredit = platform::ByteReader(platform::ByteSpan(granted).subspan(4)).U16();
        ASSERT_GT(hostCredit, 0);
      }
      const std::string_view part = std::string_view(message).substr(at, piece);
      // Control bit 0 marks the message's last packet. For 400 bytes in pieces of 144, parts start
      // at 0, 144 and 288; the last has 112 bytes, and 288 + 112 = 400 sets the bit.
      Send(kSocket, platform::AsBytes(part), 0, at + part.size() == message.size() ? 1 : 0);
      --hostCredit;
    }
  }

  // The answer's data packets, granting the printer `credit` at a time until one ends the message. Packets that
  // earlier credit lets through may come before the reply to the grant.
  std::string Answer(std::uint16_t credit = 64) {
    std::string data;
    for (;;) {
      Send(0, Credit(0x03, credit));
      bool granted = false;
      // A round lasts until `credit` data packets and the reply to the grant have both been seen,
      // in whichever order. Only then is more credit given.
      for (int left = credit; left > 0 || !granted;) {
        const std::optional<Packet> packet = Next();
        // The marker stands in for an end that never came, so a failing check shows the text
        // received up to there.
        if (!packet) return data + "<no end>";
        if (packet->primary == 0) {
          EXPECT_EQ(packet->body, (Bytes{0x83, 0x00, kSocket, kSocket}));
          granted = true;
          continue;
        }
        --left;
        EXPECT_EQ(packet->primary, kSocket);
        EXPECT_LE(packet->length, 0x100u);
        // Data packets can carry credit for the host as well; it is saved for the next Request.
        hostCredit += packet->credit;
        data += platform::AsText(packet->body);
        if (packet->control & 1) {
          // The last data packet overtook the reply to the grant. That reply has to be read here,
          // or the next Transact would take it for its own.
          if (!granted) {
            EXPECT_EQ(Next()->body, (Bytes{0x83, 0x00, kSocket, kSocket}));
          }
          return data;
        }
      }
    }
  }

  static std::string GetData() {
    return "WSDConfigReq:Operation\x1B\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:wec=\"" +
           std::string(sim::kServiceNamespace) +
           "\"><soap:Body><wec:GetDataRequest><wec:RequestedDataSet><wec:Name>nwcp:NWDataInfo</wec:Name>"
           "</wec:RequestedDataSet></wec:GetDataRequest></soap:Body></soap:Envelope>";
  }

  sim::ConfigService service{sim::DefaultServiceGroups(kMac, "0.0.0.0")};
  // Declared after `service`, which its initializer uses, and before `line`, so the interface is
  // destroyed before the printer.
  sim::UsbPrinter printer{service, {.line = sim::UsbPrinterLine::kIeee1284_4}};
  std::unique_ptr<platform::usb::Interface> line;
  // Bytes read from the printer but not yet returned by Next.
  Bytes pending;
  // Data packets the host may still send: set on opening, lowered by Request, raised by Answer.
  std::uint16_t hostCredit = 0;
};

TEST_F(Ieee1284PrinterTest, CarriesTheServiceOnItsChannelWithinTheCredit) {
  std::array<std::uint8_t, 256> id{};
  // The printer class request for the device ID. Its answer starts with a two-byte length, which
  // the comparison below skips.
  const platform::usb::Transfer got = line->Control({0xA1, 0, 0, 0}, id, 1s);
  ASSERT_TRUE(got);
  EXPECT_EQ(platform::AsText(platform::ByteSpan(id).subspan(2, got.length - 2)),
            "MFG:OLVEX;MDL:Sim D4 Printer;CMD:D4,OJL;CLS:PRINTER;");
  EXPECT_EQ(printer.Info().settings[0].protocol, 3);

  EXPECT_EQ(Transact({0x09, 'X'}), (Bytes{0x89, 0x03})) << "nothing before Init";
  // Asked with 0x20, the printer answers 0x10, the same byte Connect gets for asking with 0x10.
  ASSERT_EQ(Transact({0x00, 0x20}), (Bytes{0x80, 0x00, 0x10}));
  const std::string name = "OLVEX-XCTRL";
  Bytes asked = {0x09};
  asked.insert(asked.end(), name.begin(), name.end());
  Bytes socket = {0x89, 0x00, kSocket};
  socket.insert(socket.end(), name.begin(), name.end());
  EXPECT_EQ(Transact(asked), socket);
  EXPECT_EQ(Transact({0x09, 'L', 'P', 'T'}), (Bytes{0x89, 0x02, 0x00, 'L', 'P', 'T'}));

  // Sizes above the printer's 512 bytes are cut to it; the credit is the printer's 2, below the host's most.
  EXPECT_EQ(Transact(OpenChannel(0x800, 0x100, 8)),
            (Bytes{0x81, 0x00, kSocket, kSocket, 0x02, 0x00, 0x01, 0x00, 0x00, 0x08, 0x00, 0x02}));
  hostCredit = 2;

  // A request of more packets than the credit asks for more; one credit given to the printer brings one packet.
  Request(GetData(), 0x90);
  EXPECT_EQ(Transact(Credit(0x03, 1)), (Bytes{0x83, 0x00, kSocket, kSocket}));
  const std::optional<Packet> first = Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->length, 0x100u);
  EXPECT_EQ(first->control, 0);
  EXPECT_FALSE(Next()) << "a second packet without credit";
  const std::string answer = std::string(platform::AsText(first->body)) + Answer();
  EXPECT_TRUE(answer.starts_with("WSDRes:000\x1B\r\n<?xml")) << answer.substr(0, 40);
  EXPECT_THAT(answer, HasSubstr("<d id=\"nwcp:MACAddress\">02:00:4F:4C:56:45</d>"));
  EXPECT_THAT(answer, HasSubstr("</soap:Envelope>"));
  EXPECT_EQ(printer.PacketsBeyondCredit(), 0);

  // The same channel carries the next exchange; a message without the header is answered with status 001.
  Request("<x/>");
  EXPECT_TRUE(Answer(3).starts_with("WSDRes:001\x1B\r\n"));

  EXPECT_EQ(Transact({0x02, kSocket, kSocket}), (Bytes{0x82, 0x00, kSocket, kSocket}));
  EXPECT_EQ(Transact({0x02, kSocket, kSocket}), (Bytes{0x82, 0x04, kSocket, kSocket}));
  EXPECT_EQ(Transact({0x08}), (Bytes{0x88, 0x00}));
  EXPECT_EQ(Transact({0x02, kSocket, kSocket}), (Bytes{0x82, 0x03})) << "after Exit, Init again first";
  // Requests are counted by message, not by packet: the long one sent in pieces and `<x/>` make
  // two.
  EXPECT_EQ(printer.Requests(), 2);
}

TEST_F(Ieee1284PrinterTest, RefusesWhatBreaksTheRules) {
  ASSERT_EQ(Transact({0x00, 0x10}), (Bytes{0x80, 0x00, 0x10}));
  Send(kSocket, platform::AsBytes("early"), 0, 1);
  EXPECT_EQ(Next()->body, (Bytes{0x7F, kSocket, kSocket, 0x03})) << "data on a channel not open";
  EXPECT_EQ(Transact(platform::ByteWriter().U8(0x01).U8(0x41).U8(0x41).U16(64).U16(64).U16(1).Take())[1], 0x02);
  // A packet size of 6 holds just the header.
  EXPECT_EQ(Transact(OpenChannel(6, 64, 1))[1], 0x05) << "no room for data";

  const Bytes opened = Transact(OpenChannel(64, 64, 1));
  EXPECT_EQ(opened.back(), 1) << "no more credit than the host takes";
  EXPECT_EQ(Transact(OpenChannel(64, 64, 1))[1], 0x01) << "already open: busy";
  // The credit is 1, so the first packet is accepted and the second draws error 0x02 and is
  // counted as beyond credit.
  Send(kSocket, platform::AsBytes("one"));
  Send(kSocket, platform::AsBytes("two"));
  EXPECT_EQ(Next()->body, (Bytes{0x7F, kSocket, kSocket, 0x02}));
  EXPECT_EQ(printer.PacketsBeyondCredit(), 1);
  EXPECT_EQ(Transact(Credit(0x04, 4)), (Bytes{0x84, 0x00, kSocket, kSocket, 0x00, 0x01})) << "the one taken";
  EXPECT_EQ(Transact({0x05}), (Bytes{0x85, 0x05}));

  // A header too short to be one loses the stream up to it.
  const Bytes broken = {0x00, 0x00, 0x00, 0x03, 0x00, 0x00};
  ASSERT_TRUE(line->Write(sim::UsbPrinter::kOut, broken, 1s));
  EXPECT_EQ(Next()->body, (Bytes{0x7F, 0x00, 0x00, 0x01}));

  printer.SetFaults({.channelBusy = true});
  // The channel is closed first because opening an open one gives 0x01 anyway; only on a closed
  // channel does that status come from the fault.
  EXPECT_EQ(Transact({0x02, kSocket, kSocket})[1], 0x00);
  EXPECT_EQ(Transact(OpenChannel(64, 64, 1))[1], 0x01);
}

TEST_F(Ieee1284PrinterTest, FaultsBreakTheAnswer) {
  Connect();
  printer.SetFaults({.wrongChannel = true});
  Request(GetData());
  // The answer waits for credit, so the reply to this grant comes first and the misdirected data
  // packet after it.
  Transact(Credit(0x03, 1));
  EXPECT_EQ(Next()->primary, 0x41);

  printer.SetFaults({.shortFrame = true});
  Connect();
  Request(GetData());
  Transact(Credit(0x03, 1));
  const std::optional<Packet> shortened = Next();
  ASSERT_TRUE(shortened);
  EXPECT_EQ(shortened->primary, kSocket);
  EXPECT_EQ(shortened->length, 4u);

  printer.SetFaults({.unplugAtAnswer = true});
  Connect();
  Request(GetData());
  std::array<std::uint8_t, 64> buffer{};
  // Reads the line directly because Next looks only at the length, and would take a vanished
  // device for a quiet one.
  EXPECT_EQ(line->Read(sim::UsbPrinter::kIn, buffer, 50ms).status, platform::usb::Status::kNoDevice);
  EXPECT_TRUE(std::ranges::none_of(platform::usb::ListDevices(),
                                   [&](const auto& device) { return device.location == printer.Info().location; }));

  // Plugged back in, a fresh claim works from the start.
  printer.SetFaults({});
  line->Close();
  ASSERT_EQ(Open(), platform::usb::Status::kOk);
  Connect();
  Request(GetData());
  EXPECT_THAT(Answer(), HasSubstr("GetDataResponse"));
}

}  // namespace
