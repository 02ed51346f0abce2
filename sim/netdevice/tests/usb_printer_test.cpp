/*
 * Plays the USB host against the emulated printer and checks what comes back on its bulk and
 * control pipes. The fixture opens the printer's one interface, Send wraps a SOAP request in the
 * printer's framing, Receive drains the answer and Frames takes the framing off again. The tests
 * run that round trip plainly, then with faults set through SetFaults, then with the interface
 * held by another claimant. A last test, without the fixture, covers a printer that accepts data
 * but never answers.
 */
#include "sim/netdevice/api/usb_printer.h"

#include <gmock/gmock.h>

#include "platform/core/api/bytes.h"
#include "platform/usb/api/usb.h"

namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using testing::HasSubstr;

constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x4C, 0x56, 0x44};

// The host's side, written from the framing rules: the command, 26 dummy bytes, one frame with the request.
class UsbPrinterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(line.Open(printer.Info(), printer.Info().settings[0]), platform::usb::Status::kOk);
  }

  std::string DeviceId() {
    std::array<std::uint8_t, 256> buffer{};
    const platform::usb::Transfer got = line.Control({0xA1, 0, 0, 0}, buffer, 1s);
    EXPECT_TRUE(got);
    // The first two bytes are a big-endian length that counts itself, so it equals the size of the
    // transfer and the id is two bytes shorter.
    EXPECT_EQ(std::size_t(buffer[0] << 8 | buffer[1]), got.length);
    return std::string(reinterpret_cast<const char*>(buffer.data()) + 2, got.length - 2);
  }

  void Send(const std::string& soap) {
    const std::string message = "WSDConfigReq:Operation\x1B\r\n" + soap;
    platform::ByteWriter out;
    // The length 27 is given because the text starts with zero bytes, at which a view made from
    // the bare literal would end.
    out.Text(std::string_view("\x00\x00\x00\x1B\x01@OJL 1284.4\n@OJL\t\t\t\t\t\n", 27)).Put(Bytes(26, 0x11));
    // The request's frame has a 14-byte header: 4 of name, 1 of channel, 1 of flags, 4 of length
    // and 4 more after that. The length counts the header too.
    out.Text("OVD4").U8(0x21).U8(1).U32(14 + message.size()).U32(0x800).Text(message);
    const Bytes bytes = out.Take();
    ASSERT_EQ(line.Write(sim::UsbPrinter::kOut, bytes, 1s).length, bytes.size());
  }

  // Everything the device has to say, until it stops.
  Bytes Receive() {
    Bytes all;
    // Three empty reads in all end the loop, as data does not set the count back. A pause between
    // two frames therefore does not cut the answer short.
    for (int quiet = 0; quiet < 3;) {
      std::array<std::uint8_t, 2048> buffer{};
      const platform::usb::Transfer got = line.Read(sim::UsbPrinter::kIn, buffer, 50ms);
      if (got.length == 0) {
        ++quiet;
        continue;
      }
      all.insert(all.end(), buffer.begin(), buffer.begin() + got.length);
    }
    return all;
  }

  // The frames' data, joined; fails on a frame that breaks the rules.
  static std::string Frames(const Bytes& bytes, bool* final = nullptr) {
    std::string data;
    platform::ByteReader in(bytes);
    while (!in.AtEnd()) {
      EXPECT_EQ(in.Text(4), "OVD4");
      EXPECT_EQ(in.U8(), 0x21);
      // Bit 0 marks the last frame. The output keeps the flag of the frame read last, so it is
      // true only if the answer ends with a marked one.
      const bool last = in.U8() & 1;
      // Frames from the printer have a 10-byte header, without the request's extra word, and their
      // length counts it: a length of 310 means 300 bytes of data.
      data += platform::AsText(in.Take(in.U32() - 10));
      if (final) *final = last;
    }
    EXPECT_FALSE(in.Overran());
    return data;
  }

  static std::string GetData() {
    const std::string ns = sim::kServiceNamespace;
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
           "soap-envelope\" xmlns:wec=\"" +
           ns +
           "\"><soap:Body><wec:GetDataRequest><wec:RequestedDataSet><wec:Name>"
           "nwcp:NWDataInfo</wec:Name></wec:RequestedDataSet></wec:GetDataRequest></soap:Body></soap:Envelope>";
  }

  // The order matters: the printer refers to the service and the line is open on the printer, and
  // members are destroyed from the last to the first.
  sim::ConfigService service{sim::DefaultServiceGroups(kMac, "0.0.0.0")};
  sim::UsbPrinter printer{service, {.frameData = 300}};
  platform::usb::Interface line;
};

TEST_F(UsbPrinterTest, AnswersARequestOnTheRawLineInFrames) {
  EXPECT_EQ(DeviceId(), "MFG:OLVEX;MDL:Sim USB Printer;CMD:D4,OVD4;DDS:1A;");
  EXPECT_EQ(printer.Info().settings[0].interfaceClass, 7);
  Send(GetData());
  bool final = false;
  const std::string answer = Frames(Receive(), &final);
  EXPECT_TRUE(final);
  EXPECT_TRUE(answer.starts_with("WSDRes:000\x1B\r\n<?xml"));
  EXPECT_THAT(answer, HasSubstr("<d id=\"nwcp:MACAddress\">02:00:4F:4C:56:44</d>"));
  EXPECT_THAT(answer, testing::Not(HasSubstr("soap:Header")));

  // A second request, with the command and dummy bytes again.
  Send(GetData());
  EXPECT_THAT(Frames(Receive()), HasSubstr("GetDataResponse"));
}

TEST_F(UsbPrinterTest, FaultsShapeTheAnswer) {
  printer.SetFaults({.statusInserts = true});
  Send(GetData());
  Bytes bytes = Receive();
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_TRUE(text.starts_with("@BDC ST\r\n"));
  // This search cannot stop at the first insert, which has a line end where this one has the 2.
  const std::size_t second = text.find("@BDC ST2\r\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(static_cast<std::uint8_t>(text[second - 1]), 0xFF);
  EXPECT_EQ(text.substr(second + 10, 2), std::string("\x04\x00", 2));
  // The second insert is 16 bytes long: 10 of marker, the 2 checked above and 4 more. The frames
  // start right behind it.
  EXPECT_THAT(Frames(Bytes(bytes.begin() + second + 16, bytes.end())), HasSubstr("GetDataResponse"));

  printer.SetFaults({.wrongChannel = true});
  Send(GetData());
  // Offset 4, behind the four letters of the name, holds the channel, which is 0x21 in a proper
  // frame.
  EXPECT_EQ(Receive().at(4), 0x22);
  printer.SetFaults({.shortFrame = true});
  Send(GetData());
  bytes = Receive();
  // The length is at offset 6, after name, channel and flags. A value of 6 is less than the
  // 10-byte header it should count.
  EXPECT_EQ(platform::ByteReader(platform::ByteSpan(bytes).subspan(6)).U32(), 6u);

  printer.SetFaults({.unplugAtAnswer = true});
  // The write inside Send must still succeed; the loss of the device shows at the read that
  // follows.
  Send(GetData());
  std::array<std::uint8_t, 64> buffer{};
  EXPECT_EQ(line.Read(sim::UsbPrinter::kIn, buffer, 100ms).status, platform::usb::Status::kNoDevice);
}

TEST_F(UsbPrinterTest, BusyWhileAnotherProgramHoldsIt) {
  line.Close();
  printer.SetFaults({.busy = true});
  EXPECT_EQ(line.Open(printer.Info(), printer.Info().settings[0]), platform::usb::Status::kBusy);
  // Faults without busy make the printer drop that claim, so the next Open succeeds.
  printer.SetFaults({});
  ASSERT_EQ(line.Open(printer.Info(), printer.Info().settings[0]), platform::usb::Status::kOk);
  Send(GetData());
  EXPECT_THAT(Frames(Receive()), HasSubstr("GetDataResponse"));
}

// Speaks its print languages only: the id says so, and nothing comes back.
TEST(PrintOnlyPrinterTest, TakesDataAndAnswersNothing) {
  sim::ConfigService service{sim::DefaultServiceGroups(kMac, "0.0.0.0")};
  const sim::UsbPrinter printer{service, {.line = sim::UsbPrinterLine::kPrintOnly}};
  platform::usb::Interface line;
  ASSERT_EQ(line.Open(printer.Info(), printer.Info().settings[0]), platform::usb::Status::kOk);
  std::array<std::uint8_t, 256> buffer{};
  const platform::usb::Transfer id = line.Control({0xA1, 0, 0, 0}, buffer, 1s);
  ASSERT_TRUE(id);
  EXPECT_EQ(platform::AsText(platform::ByteSpan(buffer).subspan(2, id.length - 2)),
            "MFG:OLVEX;MDL:Sim OJL Printer;CMD:OJL,OLXPDL;CLS:PRINTER;");
  const std::string_view request("\x00\x00\x00\x1B\x01@OJL 1284.4\n@OJL\t\t\t\t\t\n", 27);
  EXPECT_TRUE(line.Write(sim::UsbPrinter::kOut, platform::AsBytes(request), 1s));
  EXPECT_EQ(line.Read(sim::UsbPrinter::kIn, buffer, 50ms).length, 0u);
  // The print-only line is built without a responder, so the request never reaches the service.
  EXPECT_EQ(service.RequestCount(), 0);
}

}  // namespace
