/*
 * Tests the plug-in client against fake plug-in bundles. The main fake writes the calls it gets
 * into a log and counts the references held on it; a test drives the client and then compares the
 * log, which shows both the order of calls and the calls that were held back. Reading the log
 * empties it, so an expected text covers what happened since the last read. The fake's settings
 * are shared by the tests, which is why the fixture resets them at both ends.
 */
#include "printer/xio/api/client.h"

#include <gtest/gtest.h>

#include "platform/core/api/bundle.h"
#include "tests/support/api/folders.h"

namespace printer::xio {
namespace {

std::string Relay(const char* name = "FakeRelay") { return test::TestBundle(std::string(name) + ".plugin"); }

// The fake plug-in's own entries.
struct Fake {
  // Binds the fake's control functions from the same bundle that the client loads, so both work on
  // the same log and count. The last call to log drops what an earlier test left behind.
  Fake() {
    bundle = platform::OpenBundle(platform::FileRef(Relay()));
    EXPECT_TRUE(bundle && bundle->Bind("FakeRelayLog", log) && bundle->Bind("FakeRelayReferences", references) &&
                bundle->Bind("FakeRelayConfigure", configure));
    configure(0, 0, 1);
    log();
  }
  // Puts back statuses of 0 and transfer mode 1, so that a refusal set in one test does not reach
  // the next.
  ~Fake() { configure(0, 0, 1); }
  std::string Log() { return log(); }

  // Kept for as long as the fixture lives, since the three function pointers lead into this
  // bundle's code.
  platform::BundlePtr bundle;
  const char* (*log)() = nullptr;
  int (*references)() = nullptr;
  void (*configure)(int, int, int) = nullptr;
};

TEST(PluginVersion, PacksDigitsAndChoosesACopy) {
  // Digits are packed as hex digits, so "10.21" is 0x1021, and two of them must follow the point:
  // "3.1" and "3.180" give 0. The last text is as long in bytes as "3.13", but its last two bytes
  // are not digits.
  const std::pair<const char*, std::uint32_t> kVersions[] = {
      {"3.13", 0x313}, {"3.14", 0x314}, {"10.21", 0x1021}, {"3.1", 0},  {"31.3", 0},      {"3.1a", 0},
      {"103.1", 0},    {"", 0},         {"3.180", 0},      {"3,18", 0}, {"3.\xc3\xa9", 0}};
  for (const auto& [text, number] : kVersions) EXPECT_EQ(ConvertHexVersion(text), number) << text;

  struct Case {
    std::uint32_t driver, given;
    PluginChoice choice;
  };
  // The higher version wins and a tie goes to the driver. 0x313 on both sides gives kNone, so it
  // is too old to use, while 0x314 is enough even when the other copy is missing and counts as 0.
  const Case kChoices[] = {{0x320, 0x318, PluginChoice::kDriver}, {0x313, 0x318, PluginChoice::kGiven},
                           {0x318, 0x318, PluginChoice::kDriver}, {0x313, 0x313, PluginChoice::kNone},
                           {0, 0x314, PluginChoice::kGiven},      {0x314, 0, PluginChoice::kDriver},
                           {0x318, 0x320, PluginChoice::kGiven},  {0, 0, PluginChoice::kNone}};
  for (const Case& c : kChoices) {
    EXPECT_EQ(ChoosePlugin(c.driver, c.given), c.choice) << std::hex << c.driver << " " << c.given;
  }

  EXPECT_EQ(GetBundleVersionFromPluginInfoPlist(Relay().c_str()), 0x918u);
  EXPECT_EQ(GetBundleVersionFromPluginInfoPlist(Relay("OldRelay").c_str()), 0x313u);
  EXPECT_EQ(GetBundleVersionFromPluginInfoPlist(Relay("NoSuchRelay").c_str()), 0u);
  EXPECT_EQ(GetBundleVersionFromPluginInfoPlist(""), 0u);
  EXPECT_EQ(GetBundleVersionFromPluginInfoPlist(nullptr), 0u);
  // The callback hands back the code it was given; the fake's connect call relies on the same
  // behaviour when it probes with 7.
  EXPECT_EQ(XIOXErrorCallBack(nullptr, 1234), 1234u);
}

TEST(XPlugin, HandsOutInterfacesWithOneReferenceEach) {
  // Made before the loader and so destroyed after it, which lets the count be read once the loader
  // is gone.
  Fake fake;
  {
    XPlugin loader(Relay().c_str(), kPluginTypeUuid);
    ASSERT_TRUE(loader.HasInstance());
    EXPECT_EQ(fake.references(), 1);
    // IUnknown comes back without a reference; an unknown interface with none and nothing; others with one.
    EXPECT_NE(loader.GetInterface("00000000-0000-0000-C000-000000000046"), nullptr);
    EXPECT_EQ(fake.references(), 1);
    EXPECT_EQ(loader.GetInterface("0A4EA960-53B8-11D6-9E3D-003065F95C1F"), nullptr);
    EXPECT_EQ(loader.GetInterface("not a uuid"), nullptr);
    EXPECT_EQ(fake.references(), 1);
    auto port = static_cast<PortListRef>(loader.GetInterface(kPortListInterfaceUuid));
    ASSERT_NE(port, nullptr);
    // One reference belongs to the loader and one to the interface; dispose returns the second.
    EXPECT_EQ(fake.references(), 2);
    (*port)->dispose(port);
    EXPECT_EQ(fake.references(), 1);
  }
  // The loader's end has returned its own reference, so the fake's instance is deleted.
  EXPECT_EQ(fake.references(), 0);

  const std::string path = Relay(), type = kPluginTypeUuid;
  {
    XPlugin byString(&path, &type);
    EXPECT_TRUE(byString.HasInstance());
    EXPECT_EQ(fake.references(), 1);
  }
  EXPECT_EQ(fake.references(), 0);

  // The string loader counts the same way, and loads nothing without both texts.
  {
    XPluginNS strings(&path, &type);
    EXPECT_EQ(fake.references(), 1);
    EXPECT_NE(strings.GetInterfaceWithCString("00000000-0000-0000-C000-000000000046"), nullptr);
    const std::string unknown = "0A4EA960-53B8-11D6-9E3D-003065F95C1F";
    EXPECT_EQ(strings.GetInterface(&unknown), nullptr);
    EXPECT_EQ(fake.references(), 1);
    auto port = static_cast<PortListRef>(strings.GetInterfaceWithCString(kPortListInterfaceUuid));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(fake.references(), 2);
    (*port)->dispose(port);
    EXPECT_FALSE(XPluginNS(&path, nullptr).HasInstance());
    // Neither of these two may take a reference: the count of 0 after the block would show one
    // left over.
    EXPECT_FALSE(XPluginNS("", kPluginTypeUuid).HasInstance());
  }
  EXPECT_EQ(fake.references(), 0);
}

TEST(XPlugin, LoadsNothingItCannotUse) {
  Fake fake;
  // This bundle opens but makes no instance for the type, so HasPlugIn and HasInstance differ, and
  // even IUnknown cannot be had.
  XPlugin other(Relay("OtherRelay").c_str(), kPluginTypeUuid);
  EXPECT_TRUE(other.HasPlugIn());
  EXPECT_FALSE(other.HasInstance());
  EXPECT_EQ(other.GetInterface(kPortListInterfaceUuid), nullptr);
  EXPECT_EQ(other.GetInterface("00000000-0000-0000-C000-000000000046"), nullptr);
  for (const auto& [path, type] : {std::pair<const char*, const char*>{"", kPluginTypeUuid},
                                   {nullptr, kPluginTypeUuid},
                                   {"x", ""},
                                   {"x", nullptr}}) {
    // "x" stands for the fake's real path, so in those rows the type alone is at fault. The
    // temporary text lives to the end of this declaration, long enough for the constructor.
    XPlugin loader(path ? (path[0] ? Relay().c_str() : path) : nullptr, type);
    EXPECT_FALSE(loader.HasPlugIn());
  }
  // A type cut short is refused before loading: unlike the bundle above, this one does not even
  // count as a plug-in.
  XPlugin badType(Relay().c_str(), "0A4EA960-53B8-11D6");
  EXPECT_FALSE(badType.HasPlugIn());
  const std::string path = Relay();
  XPlugin noType(&path, nullptr);
  EXPECT_FALSE(noType.HasPlugIn());
  EXPECT_EQ(fake.references(), 0);
}

TEST(MakeXIOPortInfo, SearchesThroughTheChosenCopy) {
  Fake fake;
  // The fake's version, 9.18, outranks any driver copy that the installation may hold.
  const std::string path = Relay();
  int calls = 0;
  // The lambda captures nothing, so the count travels through the context pointer.
  const auto counted = [](void* context, const platform::PropertyList*) { ++*static_cast<int*>(context); };
  {
    MakeXIOPortInfo search(path.c_str());
    ASSERT_TRUE(search.HasInterface());
    EXPECT_STREQ(search.PluginPath(), path.c_str());
    // Before a search is open there is no list, and Close does not reach the plug-in: the log
    // stays empty.
    EXPECT_EQ(search.GetList(), nullptr);
    search.Close();
    EXPECT_EQ(fake.Log(), "");

    const platform::PropertyList invitations;
    EXPECT_EQ(search.Open(&invitations, kSearchFlags, -1, counted, &calls, nullptr, nullptr), 0);
    // The fake calls back inside the dispatch, so the count can be checked at once without
    // waiting.
    EXPECT_EQ(calls, 1);
    EXPECT_NE(search.GetList(), nullptr);
    search.Close();
    search.Close();
    // The second Close adds no further "stop". In the first line, "list" says that the invitations
    // arrived, and the 0 at the end is the block's last field, which is 1 for the search without a
    // queue below.
    EXPECT_EQ(fake.Log(), "search 9 -1 list " + path + " 0\nlist\nstop\n");

    EXPECT_EQ(search.OpenManualNoConfig(kSearchFlags, -1, counted, &calls), 0);
    EXPECT_EQ(calls, 2);
  }
  // Ending an open search stops it before the interface goes.
  EXPECT_EQ(fake.Log(), "noqueue 9 -1 " + path + " 1\nstop\ndispose\n");
  EXPECT_EQ(fake.references(), 0);
}

TEST(MakeXIOPortInfo, TakesTheDriversCopyUnlessTheGivenOneIsNewer) {
  Fake fake;
  // A path that names the plug-in but does not fit the path buffer loads nothing; one that just fits loads.
  const std::string path = Relay();
  // Extra leading slashes lengthen the path and still name the same bundle. One character under
  // the capacity leaves room for the closing zero; tooLong, with one slash more, does not.
  const std::string padded = std::string(kPluginPathCapacity - 1 - path.size(), '/') + path;
  ASSERT_EQ(padded.size(), kPluginPathCapacity - 1);
  EXPECT_TRUE(MakeXIOPortInfo(padded.c_str()).HasInterface());
  const std::string tooLong = "/" + padded;
  // The version can be read even through the longer path, so the given copy is chosen and its
  // length is what stops the load.
  ASSERT_EQ(GetBundleVersionFromPluginInfoPlist(tooLong.c_str()), 0x918u);

  // The installation holds the printer driver's copy (PortRelay 3.18): a given copy that is older or missing, or none,
  // leaves the search to it, whose path the blocks do not carry. A newer given copy wins, and then loads nothing
  // when it makes another type or its path does not fit.
  const auto never = [](void*, const platform::PropertyList*) { FAIL(); };
  // The old copy is 3.13 and the absent one counts as 0, both below the driver's 3.18.
  for (const std::string& given : {Relay("OldRelay"), Relay("NoSuchRelay")}) {
    MakeXIOPortInfo search(given.c_str());
    EXPECT_TRUE(search.HasInterface()) << given;
    EXPECT_EQ(search.PluginPath(), nullptr) << given;
  }
  MakeXIOPortInfo none(nullptr);
  EXPECT_TRUE(none.HasInterface());
  for (const std::string& given : {Relay("OtherRelay"), tooLong}) {
    MakeXIOPortInfo search(given.c_str());
    EXPECT_FALSE(search.HasInterface()) << given;
    EXPECT_EQ(search.Open(nullptr, kSearchFlags, -1, never, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(search.OpenManualNoConfig(kSearchFlags, -1, never, nullptr), -1);
    EXPECT_EQ(search.GetList(), nullptr);
    search.Close();
  }
  // The one entry comes from the padded path, the single search here that got an interface from
  // the fake. It was not opened, so no "stop" comes first.
  EXPECT_EQ(fake.Log(), "dispose\n");
  EXPECT_EQ(fake.references(), 0);
}

TEST(XIOHandler, ConnectsOpensAndEndsInOrder) {
  Fake fake;
  const std::string path = Relay();
  const platform::Bytes address{'u', 's', 'b', '1'};
  const std::string attribute = "plain";
  {
    // The constructor itself connects. The log line has no " odd" at its end, so the fake found
    // the reserved fields null and the error callback and context in working order.
    XIOHandler handler(&address, path.c_str(), &attribute);
    EXPECT_TRUE(handler.IsConnected());
    EXPECT_EQ(fake.Log(), "connect usb1 plain\n");
    char status[kStatusBufferSize] = {};
    // Five bytes to write, and room for four to read into the status buffer.
    ControlElement element{"cd123", 5, status, 4};
    XIOXInfo info{};
    // Connected but not open: these calls answer -1 by themselves and Close answers 0, and the
    // empty log shows that none of them reached the plug-in.
    EXPECT_EQ(handler.Status(status), -1);
    EXPECT_EQ(handler.Control(&element), -1);
    EXPECT_EQ(handler.GetInfo(&info), -1);
    EXPECT_EQ(handler.Close(), 0);
    EXPECT_EQ(fake.Log(), "");
    // Packet calls need a connection but no open channel, so this one gets through before Open.
    XIOPacket packet{status, 6};
    EXPECT_EQ(handler.IOCTL(kIoctlWritePacket, &packet), 0);

    EXPECT_EQ(handler.Open(), 0);
    EXPECT_EQ(handler.GetInfo(&info), 0);
    EXPECT_EQ(info.transferMode, 1);
    EXPECT_EQ(handler.Status(status), 0);
    // Ten characters of text are compared; the fake puts binary bytes after them.
    EXPECT_EQ(std::string(status, 10), "@BDC ST2\r\n");
    EXPECT_EQ(handler.Control(&element), 0);
    EXPECT_EQ(element.readLength, 4);
    EXPECT_EQ(std::string(status, 4), "@BDC");
    EXPECT_EQ(fake.Log(), "ioctl 10 6\nopen\ngetinfo\nstatus\ncontrol cd123 4\n");
  }
  // Destroyed while open: closed, the connection ended, the interface disposed.
  EXPECT_EQ(fake.Log(), "close\nend\ndispose\n");
  EXPECT_EQ(fake.references(), 0);
}

TEST(XIOHandler, WithoutAConnectionAnswersMinusOne) {
  Fake fake;
  const std::string path = Relay();
  const platform::Bytes address{'n', 'e', 't'};
  {
    // Three ways to end without a connection: no address, no path, and a plug-in that is too old.
    XIOHandler noAddress(nullptr, path.c_str(), nullptr);
    XIOHandler noPath(&address, nullptr, nullptr);
    XIOHandler old(&address, Relay("OldRelay").c_str(), nullptr);
    for (XIOHandler* handler : {&noAddress, &noPath, &old}) {
      EXPECT_FALSE(handler->IsConnected());
      EXPECT_EQ(handler->Open(), -1);
      // The fake reads the packet without a null check, so the -1 has to come before the call
      // reaches it.
      EXPECT_EQ(handler->IOCTL(kIoctlReadPacket, nullptr), -1);
      EXPECT_EQ(handler->Close(), 0);
    }
    EXPECT_EQ(fake.Log(), "");
  }
  fake.configure(-9, 0, 1);
  {
    XIOHandler refused(&address, path.c_str(), nullptr);
    EXPECT_FALSE(refused.IsConnected());
    EXPECT_EQ(refused.Open(), -1);
  }
  // A refused connection has no "end", as there is nothing to end, but its interface is still
  // disposed.
  EXPECT_EQ(fake.Log(), "connect net null\ndispose\n");
  fake.configure(0, -4, 3);
  {
    XIOHandler closed(&address, path.c_str(), nullptr);
    EXPECT_EQ(closed.Open(), -4);
    EXPECT_FALSE(closed.IsOpen());
  }
  // Open returned the plug-in's -4 unchanged. A failed open is not followed by "close", though the
  // connection is still ended.
  EXPECT_EQ(fake.Log(), "connect net null\nopen\nend\ndispose\n");
  EXPECT_EQ(fake.references(), 0);
}

}  // namespace
}  // namespace printer::xio
