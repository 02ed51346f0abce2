#include "printer/link/io_manager.h"

#include <gtest/gtest.h>

#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

namespace printer::link {
namespace {

// The test plug-in of the client library, told what to answer.
struct Printer {
  Printer() {
    bundle = platform::OpenBundle(platform::FileRef(test::TestBundle("FakeRelay.plugin")));
    EXPECT_TRUE(bundle && bundle->Bind("FakeRelayLog", log) && bundle->Bind("FakeRelayConfigure", configure) &&
                bundle->Bind("FakeRelayAnswer", answer));
    Mode(1);
    Answer(kCd);
    log();
  }
  ~Printer() {
    Mode(1);
    Answer(kCd);
  }
  void Mode(int mode) { configure(0, 0, mode); }
  void Answer(const std::string& bytes, long claimed = 0, int statusCode = 4) {
    answer(bytes.data(), static_cast<int>(bytes.size()), claimed, statusCode);
  }
  // The log without the connection's own lines.
  std::string Requests() {
    std::string requests;
    std::string all = log();
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = std::min(all.find('\n', at), all.size());
      const std::string line = all.substr(at, end - at);
      if (!line.starts_with("connect") && line != "open" && line != "close" && line != "end" && line != "dispose" &&
          line != "getinfo") {
        requests += line + "\n";
      }
      at = end + 1;
    }
    return requests;
  }

  static inline const std::string kCd = "@BDC PS\r\ncd:";
  platform::BundlePtr bundle;
  const char* (*log)() = nullptr;
  void (*configure)(int, int, int) = nullptr;
  void (*answer)(const char*, int, long, int) = nullptr;
};

const Bytes kAddress{'u', 's', 'b'};

OLaIOManager Manager() { return OLaIOManager(test::TestBundle("FakeRelay.plugin").string()); }

TEST(IOManager, SendsEachRequestThroughControl) {
  Printer printer;
  OLaIOManager manager = Manager();
  std::optional<Bytes> data;
  EXPECT_EQ(manager.SendCommand(kAddress, 1, &data), 0);
  EXPECT_EQ(data, Bytes(Printer::kCd.begin(), Printer::kCd.end()));
  EXPECT_EQ(manager.SendCommand(kAddress, 2, &data), 0);
  EXPECT_EQ(manager.CsicData(kAddress, &data), 0);
  EXPECT_EQ(manager.IiData(kAddress, &data, 3), 0);
  EXPECT_EQ(manager.SendCommand(kAddress, &data, 5, 1), 0);
  EXPECT_TRUE(manager.PrinterFirmwareVersion(kAddress, 0));
  EXPECT_TRUE(manager.PrinterFirmwareVersion(kAddress, 1));
  EXPECT_EQ(printer.Requests(),
            "control cd100 1024\ncontrol rp100 1024\ncontrol ia100 2715\ncontrol ii2013 276\n"
            "control cd2051 1024\ncontrol vi100 256\ncontrol vi104 256\n");
  EXPECT_EQ(manager.SendCommand(kAddress, 3, &data), kBadKind);
  EXPECT_FALSE(manager.IsPacketTypeOVD4(kAddress));
  char status[xio::kStatusBufferSize] = {};
  EXPECT_EQ(manager.PrinterStatus(status, kAddress), 0);
  EXPECT_EQ(std::string(status, 10), "@BDC ST2\r\n");
}

TEST(IOManager, HoldsWhatThePluginClaimsToItsBuffer) {
  Printer printer;
  OLaIOManager manager = Manager();
  std::optional<Bytes> data;
  printer.Answer(Printer::kCd, 5000);
  EXPECT_EQ(manager.SendCommand(kAddress, 1, &data), 0);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size(), kCdReplySize);
  printer.Answer(Printer::kCd, -7);
  EXPECT_EQ(manager.SendCommand(kAddress, 1, &data), 0);
  EXPECT_EQ(data->size(), 0u);

  printer.Mode(xio::kTransferModePacket);
  printer.Answer(Printer::kCd, 99999);
  EXPECT_TRUE(manager.IsPacketTypeOVD4(kAddress));
  EXPECT_EQ(manager.IiData(kAddress, &data, 1), 0);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size(), kInkReplySize);
}

TEST(IOManager, InPacketModeWaitsForTheReadyStatusCode) {
  Printer printer;
  OLaIOManager manager = Manager();
  printer.Mode(xio::kTransferModePacket);
  std::optional<Bytes> data;
  EXPECT_EQ(manager.IiData(kAddress, &data, 2), 0);
  EXPECT_TRUE(data);
  EXPECT_EQ(printer.Requests(), "status\nioctl 10 6\nioctl 11 276\n");

  printer.Answer(Printer::kCd, 0, 2);
  data.reset();
  EXPECT_EQ(manager.CsicData(kAddress, &data), 0);
  EXPECT_FALSE(data);
  EXPECT_FALSE(manager.PrinterFirmwareVersion(kAddress, 0));
  EXPECT_EQ(printer.Requests(), "status\nstatus\n");

  xio::XIOHandler handler(&kAddress, test::TestBundle("FakeRelay.plugin").c_str(), nullptr);
  ASSERT_EQ(handler.Open(), 0);
  xio::XIOXInfo info{};
  ASSERT_EQ(handler.GetInfo(&info), 0);
  EXPECT_EQ(OLaIOManager::SendCommand2(handler, info, &data, 1, 0), -1);
}

TEST(IOManager, ReadsTheExtensionChunks) {
  Printer printer;
  OLaIOManager manager = Manager();
  Bytes data{1};
  EXPECT_EQ(manager.AppletExtensionData(kAddress, 0, &data), 0);
  EXPECT_TRUE(data.empty());

  std::string chunk = Printer::kCd + std::string(141, 'x');
  ASSERT_EQ(chunk.size(), 153u);
  printer.Answer(chunk);
  EXPECT_EQ(manager.AppletExtensionData(kAddress, 3, &data), 0);
  EXPECT_EQ(data.size(), 3 * 128u);
  EXPECT_EQ(printer.Requests(), "control cd2010 1024\ncontrol cd2020 1024\ncontrol cd2030 1024\n");
  EXPECT_EQ(manager.AppletExtensionData(kAddress, -2, &data), 0);
  EXPECT_TRUE(data.empty());

  printer.Answer(Printer::kCd);
  EXPECT_EQ(manager.AppletExtensionData(kAddress, 2, &data), -1);
  EXPECT_TRUE(data.empty());
}

TEST(IOManager, PassesAFailedOpenOn) {
  Printer printer;
  printer.configure(0, -4, 1);
  OLaIOManager manager = Manager();
  std::optional<Bytes> data;
  EXPECT_EQ(manager.SendCommand(kAddress, 1, &data), -4);
  EXPECT_FALSE(data);
  EXPECT_FALSE(manager.PrinterFirmwareVersion(kAddress, 0));
  Bytes extension;
  EXPECT_EQ(manager.AppletExtensionData(kAddress, 2, &extension), -4);
  OLaIOManager nowhere("");
  EXPECT_EQ(nowhere.SendCommand(kAddress, 1, &data), -1);
  EXPECT_EQ(nowhere.OpenIOHandler(kAddress), -1);
}

// Counts what the manager hands its delegate.
struct Results : IOManagerDelegate {
  int printerLists = 0, noConfWithScanners = 0, noConf = 0;
  bool hadList = false;
  void LoadPrinterList(const std::optional<PropertyList>& list) override {
    ++printerLists;
    hadList = list.has_value();
  }
  void LoadNoConfPrinterList(const std::optional<PropertyList>&, const std::optional<PropertyList>&) override {
    ++noConfWithScanners;
  }
  void LoadNoConfPrinterList(const std::optional<PropertyList>&) override { ++noConf; }
};

TEST(IOManager, ASearchStopsAtItsFirstResultAndTellsTheDelegateOnce) {
  Printer printer;
  const std::string path = test::TestBundle("FakeRelay.plugin").string();
  Results results;
  {
    // One instance of the test plug-in at a time: it counts the references of all of them together.
    OLaIOManager unlisted(path, std::nullopt);
    unlisted.SetDelegate(&results);
    EXPECT_EQ(unlisted.DoSearchPrinter(), kNoPluginPath);
    // The typed search needs no invitation list; type 2 searches with flags 13.
    EXPECT_EQ(unlisted.DoSearchPrinter(2, "ignored"), 0);
    // This plug-in answers before its start returns, while the search is not yet marked open: nothing is stopped.
    EXPECT_EQ(printer.log(), "search 13 -1 nolist " + path + " 0\n");
  }
  printer.log();

  PropertyList invitations;
  invitations.Set("Sim Printer", PropertyList(std::string("11")));
  OLaIOManager manager(path, invitations);
  manager.SetDelegate(&results);
  EXPECT_EQ(manager.DoSearchPrinter(), 0);
  EXPECT_EQ(printer.log(), "search 9 -1 list " + path + " 0\n");
  // The plug-in counted one printer and listed none.
  EXPECT_EQ(results.printerLists, 2);
  EXPECT_FALSE(results.hadList);

  EXPECT_EQ(manager.DoSearchPrinterManualNoConfig(), 0);
  // The port list is one for every search: now that the last search is marked open, its answer stops it.
  EXPECT_EQ(printer.log(), "noqueue 9 -1 " + path + " 1\nstop\n");
  EXPECT_EQ(results.noConfWithScanners, 1);
  EXPECT_EQ(results.noConf, 1);

  OLaIOManager nowhere("", invitations);
  EXPECT_EQ(nowhere.DoSearchPrinter(), kNoPluginPath);
  EXPECT_EQ(nowhere.DoSearchPrinterManualNoConfig(), kNoPluginPath);
}

TEST(IOManager, TheSerialOfAStatusReplyIsItsRecord0x1F) {
  const auto status = [](std::string body) {
    std::string reply = "@BDC ST2\r\n";
    reply += static_cast<char>(body.size());
    reply += '\0';
    reply += body;
    return Bytes(reply.begin(), reply.end());
  };
  EXPECT_EQ(OLaIOManager::SerialNoFromStatusReply(status(std::string("\x01\x01\x04\x1f\x03"
                                                                     "ABC",
                                                                     8))),
            "ABC");
  EXPECT_FALSE(OLaIOManager::SerialNoFromStatusReply(status(std::string("\x1f\x00", 2))));
  EXPECT_FALSE(
      OLaIOManager::SerialNoFromStatusReply(status(std::string("\x1f\x09"
                                                               "ABC",
                                                               5))));

  // The body alone, as far as its length says; nothing for a bare or foreign header, an empty or a short body.
  const auto bytes = [](std::string text) { return Bytes(text.begin(), text.end()); };
  EXPECT_EQ(PrinterStatusAnalysis::PullOutDataFromStatusDataForAnalyse(bytes(std::string("@BDC ST2\r\n\x02\x00"
                                                                                         "AB+",
                                                                                         15))),
            bytes("AB"));
  for (const std::string& refused : {std::string("@BDC ST2\r\n"), std::string("@BDC ST2\r\n\x02"),
                                     std::string("@BDC PS\r\n\x02\x00"
                                                 "AB",
                                                 13),
                                     std::string("@BDC ST2\r\n\x00\x00"
                                                 "AB",
                                                 14),
                                     std::string("@BDC ST2\r\n\x03\x00"
                                                 "AB",
                                                 14),
                                     std::string("@BDC ST2\r\n\x01\x01", 12)}) {
    EXPECT_FALSE(PrinterStatusAnalysis::PullOutDataFromStatusDataForAnalyse(bytes(refused))) << refused.size();
  }
}

}  // namespace
}  // namespace printer::link
