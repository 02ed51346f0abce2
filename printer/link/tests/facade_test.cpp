// The facade's lists, lookups and reads over the client library's test plug-in, and the information loader's notice.
#include "printer/link/facade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/api/bundle.h"
#include "platform/events/api/notification_center.h"
#include "printer/link/information_access.h"
#include "tests/support/api/folders.h"

namespace printer::link {
namespace {

PropertyList Text(const std::string& text) { return PropertyList(text); }
PropertyList Data(const std::string& text) { return PropertyList(Bytes(text.begin(), text.end())); }

// A "cd" reply of version 19: 89 bytes, 73 after the first 16, the serial at offset 74, the mark "/" 0x13 last.
std::string Version19Reply(const std::string& serial) {
  std::string reply = "@BDC PS\r\ncd:";
  reply += std::string("\0\0\x49\0", 4);
  reply.resize(74, 'x');
  reply += serial;
  reply += 'x';
  reply += std::string("/\x13\0\0", 4);
  return reply;
}

PropertyList Entry(const std::string& name, PropertyList kind, const std::string& reply = "") {
  PropertyList entry;
  if (!name.empty()) entry.Set("InfoPrinterName", Text(name));
  entry.Set("InfoAddress", Data("usb://" + name));
  entry.Set("InfoD4CDReply", Data(reply));
  entry.Set("InfoInvitationKind", std::move(kind));
  entry.Set("InfoDeviceID", Text("MFG:OLVEX;MDL:" + name + ";"));
  return entry;
}

struct Told : PrinterAccessDelegate {
  int printers = 0, noConf = 0;
  void DidLoadPrinterList() override { ++printers; }
  void DidLoadNoConfPrinterList() override { ++noConf; }
};

class Facade : public ::testing::Test {
 protected:
  void SetUp() override {
    relay = platform::OpenBundle(platform::FileRef(test::TestBundle("FakeRelay.plugin")));
    ASSERT_TRUE(relay && relay->Bind("FakeRelayLog", log));
    log();
    facade.SetDelegate(&told);
  }
  PropertyList List() {
    return PropertyList(PropertyList::Array{Entry("Olvex Sim Printer", Text("11"), Version19Reply("SC00012345")),
                                            Entry("", Text("11")), Entry("OLVEX_Sim Laser", Text("10")),
                                            Entry("Sim Printer D4", PropertyList(true))});
  }
  platform::BundlePtr relay;
  const char* (*log)() = nullptr;
  AccessController facade{test::TestBundle("FakeRelay.plugin").string(), PropertyList()};
  Told told;
};

TEST_F(Facade, ASearchAnsweredAtOnceLeavesItIdle) {
  EXPECT_EQ(facade.LoadPrinterInformation(), kSearchStarted);
  EXPECT_FALSE(facade.IsPrinterConnecting());
  EXPECT_EQ(told.printers, 1);
  EXPECT_FALSE(facade.PrinterList());
  EXPECT_FALSE(facade.DeviceIDList());
  // And a second search may start.
  EXPECT_EQ(facade.LoadPrinterInformation(), kSearchStarted);
  EXPECT_EQ(told.printers, 2);
}

TEST_F(Facade, KeepsTheNamedPrintersAndFindsThemWithoutTheMakersWords) {
  facade.LoadPrinterList(List());
  EXPECT_EQ(told.printers, 1);
  ASSERT_TRUE(facade.DeviceIDList());
  EXPECT_EQ(*facade.DeviceIDList(),
            (std::vector<std::string>{"Olvex Sim Printer", "OLVEX_Sim Laser", "Sim Printer D4"}));
  for (const char* id : {"Sim Printer", "OLVEX Sim Printer", "Olvex_Sim Printer"}) {
    const auto entry = facade.PrinterInformationDictionary(id);
    ASSERT_TRUE(entry) << id;
    EXPECT_THAT(entry->Find<std::string>("InfoPrinterName"), ::testing::Pointee(std::string("Olvex Sim Printer")));
  }
  EXPECT_FALSE(facade.PrinterInformationDictionary(""));
  EXPECT_FALSE(facade.PrinterInformationDictionary("Sim Printer X"));

  // 11: serial readable, driver log supported; 10 the reverse; a true number: serial readable.
  EXPECT_TRUE(facade.IsInvitationKind("Sim Printer"));
  EXPECT_TRUE(facade.IsDriverLogForInvitationKind("Sim Printer"));
  EXPECT_FALSE(facade.IsInvitationKind("Sim Laser"));
  EXPECT_TRUE(facade.IsDriverLogForInvitationKind("Sim Laser"));
  EXPECT_TRUE(facade.IsInvitationKind("Sim Printer D4"));
  EXPECT_FALSE(facade.IsDriverLogForInvitationKind("Sim Printer D4"));

  // The serial of the "cd" reply: no status is read for it.
  EXPECT_EQ(facade.PrinterSerial("Sim Printer"), "SC00012345");
  EXPECT_EQ(std::string(log()), "");

  // A later search that finds none drops the list.
  facade.LoadPrinterList(std::nullopt);
  EXPECT_EQ(told.printers, 2);
  EXPECT_FALSE(facade.DeviceIDList());
}

TEST_F(Facade, AnEmptyFirstResultLeavesNoList) {
  facade.LoadPrinterList(PropertyList(PropertyList::Array{Entry("", Text("11"))}));
  EXPECT_FALSE(facade.PrinterList());
  EXPECT_FALSE(facade.DeviceIDList());
  EXPECT_FALSE(facade.PrinterSerial("Sim Printer"));
  EXPECT_FALSE(facade.IsInvitationKind("Sim Printer"));
}

TEST_F(Facade, TheScannerListChangesOnlyWhenScannersCome) {
  const PropertyList printers(PropertyList::Array{Entry("Net Printer", Text("11"))});
  PropertyList scanner;
  scanner.Set("InfoScannerName", Text("Net Scanner"));
  const PropertyList scanners(PropertyList::Array{scanner});
  facade.LoadNoConfPrinterList(printers, scanners);
  facade.LoadNoConfPrinterList(printers);
  EXPECT_EQ(told.noConf, 2);
  EXPECT_EQ(facade.NoConfPrinterList(), printers);
  EXPECT_EQ(facade.NoConfScannerList(), scanners);
  facade.LoadNoConfPrinterList(std::nullopt, std::nullopt);
  EXPECT_FALSE(facade.NoConfPrinterList());
  EXPECT_EQ(facade.NoConfScannerList(), scanners);
}

TEST(InformationAccess, PostsItsNoticeWithTheIdentifiersItRead) {
  auto facade = std::make_unique<AccessController>(test::TestBundle("FakeRelay.plugin").string(), PropertyList());
  AccessController* inner = facade.get();
  InformationAccess access(std::move(facade));
  std::vector<platform::Notification> heard;
  const platform::Observation observation(kPrinterInformationDidEndNotification, nullptr,
                                          [&](const platform::Notification& note) { heard.push_back(note); });

  // The search of the test plug-in finds none.
  EXPECT_EQ(access.LoadPrinterInformation(), 0);
  ASSERT_EQ(heard.size(), 1u);
  const PropertyList* none = heard[0].userInfo.Find("error");
  ASSERT_TRUE(none) << "the end of the search says nothing of its outcome";
  EXPECT_THAT(none->Find<std::int64_t>("code"), ::testing::Pointee(kPrinterInformationEmpty));
  EXPECT_FALSE(heard[0].userInfo.Find("informationArray"));
  EXPECT_FALSE(access.PrinterInformation());

  inner->LoadPrinterList(PropertyList(
      PropertyList::Array{Entry("Sim Printer", Text("11"), Version19Reply("SC00012345")), Entry("", Text("11"))}));
  ASSERT_EQ(heard.size(), 2u);
  const PropertyList* found = heard[1].userInfo.Find("error");
  ASSERT_TRUE(found) << "the end of the search says nothing of its outcome";
  EXPECT_THAT(found->Find<std::int64_t>("code"), ::testing::Pointee(0));
  EXPECT_THAT(found->Find<std::string>("domain"), ::testing::Pointee(std::string(kPrinterInformationErrorDomain)));
  const auto* entries = heard[1].userInfo.Find<PropertyList::Array>("informationArray");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_THAT((*entries)[0].Find<std::string>("ModelName"), ::testing::Pointee(std::string("Sim Printer")));
  EXPECT_THAT((*entries)[0].Find<std::string>("IDKey"), ::testing::Pointee(std::string("SC00012345")));
  EXPECT_THAT((*entries)[0].Find<std::string>("IDType"), ::testing::Pointee(std::string("Serial")));
}

}  // namespace
}  // namespace printer::link
