// The printer on USB, seen through platform/usb as a host sees it: class requests, and requests on the bulk pipes as
// plain bytes or in packets with a six-byte header.
#include "sim/printer/api/plugged_printer.h"

#include <gmock/gmock.h>

#include "platform/usb/api/usb.h"

namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using sim::PrinterFault;

// The count is 1, low byte first, and the one parameter is 0. With the default record the reply
// has 92 bytes.
const Bytes kDeviceInformation = {'c', 'd', 1, 0, 0};

// The members are destroyed from the last up: the host's claim goes first, then the plugged
// printer, then the printer that it refers to.
class PluggedPrinterTest : public testing::Test {
 protected:
  void Plug(bool packetMode) {
    plugged = std::make_unique<sim::PluggedPrinter>(printer, sim::PluggedPrinterOptions{.packetMode = packetMode});
    line = std::make_unique<platform::usb::Interface>();
    ASSERT_EQ(line->Open(plugged->Info(), plugged->Info().settings[0]), platform::usb::Status::kOk);
  }

  void Write(const Bytes& bytes) { ASSERT_EQ(line->Write(sim::PluggedPrinter::kOut, bytes, 1s).length, bytes.size()); }

  // Everything the printer has to say, until it stops.
  Bytes Receive() {
    Bytes all;
    // Stops after three empty reads in all, not three in a row. A reply without end would keep it
    // reading for ever, so it does not suit kEndless.
    for (int quiet = 0; quiet < 3;) {
      std::array<std::uint8_t, 512> buffer{};
      const platform::usb::Transfer got = line->Read(sim::PluggedPrinter::kIn, buffer, 30ms);
      if (got.length == 0) ++quiet;
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got.length));
    }
    return all;
  }

  sim::RemotePrinter printer;
  std::unique_ptr<sim::PluggedPrinter> plugged;
  std::unique_ptr<platform::usb::Interface> line;
};

TEST_F(PluggedPrinterTest, PlainModeAnswersClassRequestsAndRequestsOnTheBulkPipes) {
  Plug(false);
  EXPECT_EQ(plugged->Info().settings[0].interfaceClass, 7);
  EXPECT_EQ(plugged->Info().settings[0].protocol, 2);
  std::array<std::uint8_t, 256> buffer{};
  const platform::usb::Transfer id = line->Control({0xA1, 0, 0, 0}, buffer, 1s);
  ASSERT_TRUE(id);
  // The id's first two bytes are big-endian and count themselves, so they equal the whole
  // transfer's length.
  EXPECT_EQ((buffer[0] << 8 | buffer[1]), int(id.length));
  EXPECT_EQ(platform::AsText(platform::ByteSpan(buffer).subspan(2, id.length - 2)), printer.Record().deviceId);
  const platform::usb::Transfer port = line->Control({0xA1, 1, 0, 0}, buffer, 1s);
  ASSERT_EQ(port.length, 1u);
  EXPECT_EQ(buffer[0], 0x18);

  // A request cut anywhere is answered once it is whole.
  Write({'c', 'd'});
  // Two letters are fewer than the four bytes of a request's header, so nothing is answered yet.
  EXPECT_TRUE(Receive().empty());
  Write({1, 0, 0});
  const Bytes reply = Receive();
  // Asking the printer directly gives the bytes expected from the wire, as both go through Answer.
  EXPECT_EQ(reply, printer.Answer(kDeviceInformation).reply);
  ASSERT_EQ(reply.size(), 92u);

  // A new request drops what is left unread of the last reply.
  plugged->SetFaults({.fault = PrinterFault::kOverlong});
  Write(kDeviceInformation);
  // The overlong reply has 92 + 4096 bytes and this read takes 256. The rest stays in the printer,
  // and would come out before the next reply if it were not dropped.
  ASSERT_EQ(line->Read(sim::PluggedPrinter::kIn, buffer, 30ms).length, buffer.size());
  plugged->SetFaults({});
  Write({'v', 'i', 1, 0, 0});
  EXPECT_EQ(platform::AsText(Receive()), "vi:00:OVPF.1.05.A3;\f");
}

TEST_F(PluggedPrinterTest, PacketModeWrapsEachReplyInAPacket) {
  Plug(true);
  EXPECT_EQ(plugged->Info().settings[0].protocol, 3);
  // The length of 11 is the six-byte header and the five bytes of the request.
  Write({0x02, 0x03, 0x00, 11, 0x01, 0x01, 'c', 'd', 1, 0, 0});
  const Bytes reply = Receive();
  ASSERT_EQ(reply.size(), 6u + 92);
  // 98 is 6 + 92. The reply comes back on the sockets of the request, with the end-of-message bit
  // set.
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0x02, 0x03, 0x00, 98, 0x01, 0x01}));
  EXPECT_EQ(Bytes(reply.begin() + 6, reply.end()), printer.Answer(kDeviceInformation).reply);

  // Overlong: the packet's length claims every byte.
  plugged->SetFaults({.fault = PrinterFault::kOverlong, .only = "st"});
  Write({0x02, 0x02, 0x00, 11, 0x01, 0x01, 's', 't', 1, 0, 1});
  const Bytes status = Receive();
  ASSERT_GT(status.size(), 4096u);
  EXPECT_EQ(std::size_t(status[2] << 8 | status[3]), status.size());

  // What is no packet is dropped.
  Write({0x02, 0x02, 0x00, 0x03, 0x00, 0x00, 'c', 'd', 1, 0, 0});
  EXPECT_TRUE(Receive().empty());
}

TEST_F(PluggedPrinterTest, BusyAndUnpluggedAreTheUsbLayers) {
  Plug(false);
  line->Close();
  plugged->SetFaults({.fault = PrinterFault::kBusy});
  EXPECT_EQ(line->Open(plugged->Info(), plugged->Info().settings[0]), platform::usb::Status::kBusy);
  // Also ends the busy claim. The printer is still there to be opened, and goes only when the
  // request below arrives.
  plugged->SetFaults({.fault = PrinterFault::kUnplug});
  ASSERT_EQ(line->Open(plugged->Info(), plugged->Info().settings[0]), platform::usb::Status::kOk);
  Write(kDeviceInformation);
  std::array<std::uint8_t, 64> buffer{};
  EXPECT_EQ(line->Read(sim::PluggedPrinter::kIn, buffer, 30ms).status, platform::usb::Status::kNoDevice);
  // An unplugged printer is missing from the device list too; its location tells it from other
  // devices.
  EXPECT_TRUE(std::ranges::none_of(platform::usb::ListDevices(),
                                   [&](const auto& device) { return device.location == plugged->Info().location; }));

  // Setting faults plugs the printer back in, so it can be opened again.
  plugged->SetFaults({.fault = PrinterFault::kSilent});
  line->Close();
  ASSERT_EQ(line->Open(plugged->Info(), plugged->Info().settings[0]), platform::usb::Status::kOk);
  Write(kDeviceInformation);
  EXPECT_TRUE(Receive().empty());
  std::array<std::uint8_t, 256> id{};
  // The id comes by a control request, which does not pass through Answer, where silence is
  // decided.
  EXPECT_TRUE(line->Control({0xA1, 0, 0, 0}, id, 1s)) << "a silent printer still tells its id";
}

}  // namespace
