// The USB side of the device layer as NetSetupWizard runs it: this program is an application bundle whose plug-ins
// hold UsbRelay.plugin, and the printers are simulated ones plugged into the platform's USB layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>

#include "netsetup/devices/api/usb_connection.h"
#include "netsetup/devices/tests/mute_printer.h"
#include "platform/usb/api/emulation.h"
#include "sim/netdevice/api/usb_printer.h"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x4F, 0x55, 0x53, 0x42};

constexpr char kGetData[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:wec=\"http://schemas.olvex.example/2009/wec\"><soap:Body><wec:GetDataRequest><wec:RequestedDataSet>"
    "<wec:Name>nwcp:NWDataInfo</wec:Name></wec:RequestedDataSet></wec:GetDataRequest></soap:Body></soap:Envelope>";

// One exchange as the configuration service's USB binding makes it: the text header as a frame of its own, then the
// document, then everything up to the end of the message.
_OVECM_RESULT Exchange(IOCSSConnectionIF& connection, std::string& answer) {
  answer.clear();
  if (const _OVECM_RESULT result = connection.Open()) return result;
  const auto send = [&](std::string_view text, bool last) {
    int written = 0;
    return connection.Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), written,
                            last);
  };
  _OVECM_RESULT result = send("WSDConfigReq:Operation\x1B\r\n", false);
  if (result == OVECM_RESULT_SUCCESS) result = send(kGetData, true);
  for (bool end = false; result == OVECM_RESULT_SUCCESS && !end;) {
    unsigned char buffer[2048];
    int got = 0;
    result = connection.Read(buffer, sizeof buffer, got, end);
    answer.append(reinterpret_cast<const char*>(buffer), got);
  }
  connection.Close();
  return result;
}

class UsbPrinters : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(wrapper.Initialize(nullptr), OVECM_RESULT_SUCCESS); }

  // The one connection that the wrapper makes now.
  IOVECMUSBConnectionIF* OnlyConnection() {
    std::list<COVString> ids;
    EXPECT_EQ(wrapper.CreateConnections(ids, nullptr), OVECM_RESULT_SUCCESS);
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? nullptr : wrapper.GetConnection(ids.front());
  }

  struct FaultCase {
    const char* name;
    sim::UsbPrinterFaults faults;
    _OVECM_RESULT result;
  };
  // Each fault ends the exchange that it strikes with its result, and the exchange after it, without the fault, works.
  static void ExpectEachFaultStrikesOneExchange(sim::UsbPrinter& printer, IOVECMUSBConnectionIF& connection,
                                                std::initializer_list<FaultCase> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      printer.SetFaults(c.faults);
      std::string answer;
      EXPECT_EQ(Exchange(connection, answer), c.result);
      printer.SetFaults({});
      EXPECT_EQ(Exchange(connection, answer), OVECM_RESULT_SUCCESS);
      EXPECT_THAT(answer, HasSubstr("NWDataInfo"));
    }
  }

  sim::ConfigService service{sim::DefaultServiceGroups(kMac, "192.0.2.7")};
  CUSBDriverWrapper wrapper;
};

TEST_F(UsbPrinters, ListsThePrintersThatSpeakTheServiceWithTheirModelAndDummyLength) {
  const sim::UsbPrinter rawLine(service);
  const sim::UsbPrinter languagesOnly(
      service, {.deviceId = "MFG:OLVEX;MDL:Sim Page Printer;CMD:OJL,OLXPDL;", .product = 0x0A32});
  const sim::UsbPrinter plain(service, {.deviceId = "MFG:OLVEX;MDL:Sim Plain Printer;CMD:OJL;", .product = 0x0A33});
  std::list<COVString> ids;
  ASSERT_EQ(wrapper.CreateConnections(ids, nullptr), OVECM_RESULT_SUCCESS);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_THAT(static_cast<const char*>(ids.front()), StartsWith("Sim USB Printer_usb-"));
  auto* connection = dynamic_cast<CUSBConnectionNonD4*>(wrapper.GetConnection(ids.front()));
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(static_cast<const char*>(connection->GetModelName()), std::string("Sim USB Printer"));
  EXPECT_EQ(static_cast<const char*>(connection->GetConnectionName()), std::string("NWCPv1:USB"));
  EXPECT_EQ(connection->GetDummyLength(), 26);
  EXPECT_EQ(wrapper.GetConnection("Sim USB Printer_elsewhere"), nullptr);

  wrapper.RemoveConnections();
  EXPECT_EQ(wrapper.GetConnection(ids.front()), nullptr);
}

TEST_F(UsbPrinters, AnswersOverTheRawLineTimeAfterTime) {
  const sim::UsbPrinter printer(service);
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  for (int round = 0; round < 2; ++round) {
    std::string answer;
    ASSERT_EQ(Exchange(*connection, answer), OVECM_RESULT_SUCCESS);
    EXPECT_THAT(answer, StartsWith("WSDRes:000\x1B\r\n"));
    EXPECT_THAT(answer, HasSubstr("02:00:4F:55:53:42"));
  }
}

TEST_F(UsbPrinters, FaultsOfThePrinterFailTheExchangeAndTheNextOneStillWorks) {
  sim::UsbPrinter printer(service, {.frameData = 300});
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  ExpectEachFaultStrikesOneExchange(
      printer, *connection,
      {
          {"status replies", {.statusInserts = true}, OVECM_RESULT_SUCCESS},
          {"wrong channel", {.wrongChannel = true}, OVECM_RESULT_COMMUNICATION},
          {"frame shorter than its header", {.shortFrame = true}, OVECM_RESULT_COMMUNICATION},
      });
}

TEST_F(UsbPrinters, AnUnplugMidExchangeFailsItAndAPrinterPluggedInAgainIsFoundAnew) {
  {
    sim::UsbPrinter printer(service);
    IOVECMUSBConnectionIF* connection = OnlyConnection();
    ASSERT_NE(connection, nullptr);
    printer.SetFaults({.unplugAtAnswer = true});
    std::string answer;
    EXPECT_EQ(Exchange(*connection, answer), OVECM_RESULT_COMMUNICATION);
    EXPECT_EQ(connection->Open(), OVECM_RESULT_COMMUNICATION);  // it is gone
  }
  wrapper.RemoveConnections();
  const sim::UsbPrinter again(service);
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  std::string answer;
  EXPECT_EQ(Exchange(*connection, answer), OVECM_RESULT_SUCCESS);
}

TEST_F(UsbPrinters, APrinterThatAnotherProgramHoldsIsBusy) {
  const sim::UsbPrinter printer(service);
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  platform::usb::Interface other;
  ASSERT_EQ(other.Open(printer.Info(), printer.Info().settings[0]), platform::usb::Status::kOk);
  EXPECT_EQ(connection->Open(), OVECM_RESULT_TIMEOUT);
  other.Close();
  std::string answer;
  EXPECT_EQ(Exchange(*connection, answer), OVECM_RESULT_SUCCESS);
}

TEST_F(UsbPrinters, AnswersOverAn1284Channel) {
  const sim::UsbPrinter printer(service, {.line = sim::UsbPrinterLine::kIeee1284_4});
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(dynamic_cast<CUSBConnectionNonD4*>(connection), nullptr);
  EXPECT_EQ(static_cast<const char*>(connection->GetModelName()), std::string("Sim D4 Printer"));
  for (int round = 0; round < 2; ++round) {
    std::string answer;
    ASSERT_EQ(Exchange(*connection, answer), OVECM_RESULT_SUCCESS);
    EXPECT_THAT(answer, StartsWith("WSDRes:000\x1B\r\n"));
    EXPECT_THAT(answer, HasSubstr("02:00:4F:55:53:42"));
  }
  EXPECT_EQ(printer.Requests(), 2);
  EXPECT_EQ(printer.PacketsBeyondCredit(), 0);
}

TEST_F(UsbPrinters, SmallPacketsAndLittleCreditCarryALongAnswer) {
  const sim::UsbPrinter printer(service, {.line = sim::UsbPrinterLine::kIeee1284_4, .packetSize = 64, .credit = 1});
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  // The plug-in tells the packet sizes that the printer granted.
  const auto handler = std::make_shared<CIOHandlerNS>(CUSBDriverWrapper::PlugInPath());
  std::list<COVString> ids;
  ASSERT_EQ(wrapper.CreateConnections(ids, nullptr), OVECM_RESULT_SUCCESS);
  const std::string id(static_cast<const char*>(ids.back()));
  const std::string address = id.substr(id.find("_usb-") + 1);  // the id is the model, "_" and the port
  ASSERT_EQ(handler->open(address.c_str()), 0);
  usbrelay::Channel channel = nullptr;
  ASSERT_EQ(handler->openChannel(&channel, "OLVEX-XCTRL"), 0);
  std::int32_t write = 0, read = 0;
  EXPECT_EQ(handler->getPacketSize(channel, write, read), 0);
  EXPECT_EQ(write, 58);
  EXPECT_EQ(read, 58);
  EXPECT_EQ(handler->closeChannel(channel), 0);
  EXPECT_NE(handler->getPacketSize(channel, write, read), 0);
  handler->close();

  std::string answer;
  ASSERT_EQ(Exchange(*connection, answer), OVECM_RESULT_SUCCESS);
  EXPECT_THAT(answer, HasSubstr("</soap:Envelope>"));
  EXPECT_EQ(printer.PacketsBeyondCredit(), 0);
}

TEST_F(UsbPrinters, FaultsOfAn1284PrinterFailTheExchangeAndTheNextOneStillWorks) {
  sim::UsbPrinter printer(service, {.line = sim::UsbPrinterLine::kIeee1284_4});
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  ExpectEachFaultStrikesOneExchange(
      printer, *connection,
      {
          {"channel busy", {.channelBusy = true}, OVECM_RESULT_TIMEOUT},
          {"interface busy", {.busy = true}, OVECM_RESULT_TIMEOUT},
          {"answer on another socket", {.wrongChannel = true}, OVECM_RESULT_COMMUNICATION},
          {"packet shorter than its header", {.shortFrame = true}, OVECM_RESULT_COMMUNICATION},
          {"unplugged at the answer", {.unplugAtAnswer = true}, OVECM_RESULT_COMMUNICATION},
      });
}

TEST_F(UsbPrinters, AbortEndsAReadThatWaitsOnAChannel) {
  const sim::UsbPrinter printer(service, {.line = sim::UsbPrinterLine::kIeee1284_4});
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  ASSERT_EQ(connection->Open(), OVECM_RESULT_SUCCESS);
  // Nothing was asked, so the printer has nothing to say.
  auto read = std::async(std::launch::async, [&] {
    unsigned char buffer[64];
    int got = 0;
    bool end = false;
    return connection->Read(buffer, sizeof buffer, got, end);
  });
  ASSERT_EQ(read.wait_for(300ms), std::future_status::timeout);
  connection->Abort();
  ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(read.get(), OVECM_RESULT_COMMUNICATION);
  EXPECT_EQ(connection->Close(), OVECM_RESULT_SUCCESS);
  std::string answer;
  EXPECT_EQ(Exchange(*connection, answer), OVECM_RESULT_SUCCESS);
}

TEST_F(UsbPrinters, AbortEndsAReadThatWaitsOnTheLine) {
  const platform::usb::Plug plug = test::PlugMutePrinter();
  IOVECMUSBConnectionIF* connection = OnlyConnection();
  ASSERT_NE(connection, nullptr);
  std::string answer;
  const auto start = std::chrono::steady_clock::now();
  auto exchange = std::async(std::launch::async, [&] { return Exchange(*connection, answer); });
  ASSERT_EQ(exchange.wait_for(300ms), std::future_status::timeout);  // waiting for the answer
  connection->Abort();
  ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(exchange.get(), OVECM_RESULT_COMMUNICATION);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
