// PortRelay under PrinterLink, as an application holds them: the framework in the application's Frameworks, the
// plug-in in the framework's Resources, two simulated printers on USB (plain and packet mode) with a maker's queue
// each in a private cupsd, and one behind a print server's TCP port.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/plugin.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "printer/link/api/printer_access.h"
#include "printer/xio/api/client.h"
#include "printer/xio/api/replies.h"
#include "printer/xio/api/select_plugin.h"
#include "sim/printer/api/plugged_printer.h"
#include "sim/printer/api/printer_server.h"
#include "tests/support/api/fields.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/print_system.h"
#include "tests/support/api/waiting.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Bytes;
using platform::PropertyList;
using printer::link::OlvexPrinterAccessController;
using sim::PrinterFault;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string S(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The addresses serve both as the device URIs of the cupsd queues and as the keys of the direct
// reads, so a search has to report them in exactly this form, %20 and query included.
const Bytes kPlain = B("usb://OLVEX/Sim%20Printer");
const Bytes kPacket = B("usb://OLVEX/Sim%20Printer%20D4?serial=1");

struct Told : printer::link::PrinterAccessDelegate {
  int printers = 0;
  int noConf = 0;
  void DidLoadPrinterList() override { ++printers; }
  void DidLoadNoConfPrinterList() override { ++noConf; }
};

// Each case starts with a home, a cupsd, two plugged printers and a copied application of its own.
// SetUp builds them in the order they need each other: queues, printer records, plugs,
// application, framework, controller. The cases then read through facade, either after Search() or
// directly by address, and mostly compare with what the simulated printer's record holds.
class Relay : public testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnterPrivateNetwork(); }

  void SetUp() override {
    // Twenty times faster, so a reply's limit of 5 s runs out after a quarter of a second. The
    // setting reaches beyond this object, which is why TearDown puts it back to 1.
    platform::SetClockSpeed(20);
    cups = std::make_unique<test::PrintSystem>();
    cups->AddQueue("Inkjet", "OLVEX Sim Printer", S(kPlain));
    cups->AddQueue("InkjetD4", "OLVEX Sim Printer D4", S(kPacket));
    // Changed before the printer is plugged in, so that the device id is there from the first
    // look. The id carries the name "Sim Printer D4", under which the cases look up its entry.
    packetPrinter.Update([](sim::PrinterRecord& record) {
      record.deviceId = "MFG:OLVEX;CMD:D4,OJL,OLXPDL;MDL:Sim Printer D4;CLS:PRINTER;DES:Sim Printer D4;";
      record.serial = "SC00054321";
    });
    plain = std::make_unique<sim::PluggedPrinter>(plainPrinter);
    packet = std::make_unique<sim::PluggedPrinter>(packetPrinter, sim::PluggedPrinterOptions{.packetMode = true});
    // An application that holds PrinterLink, with its plug-in, in its own Frameworks.
    app = test::Home() / "Tester.app";
    fs::create_directories(app / "Contents/Frameworks");
    std::ofstream(app / "Contents/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                  "<key>CFBundleIdentifier</key><string>com.olvex.test.Tester</string>"
                                                  "</dict></plist>";
    fs::copy(test::StageFolder() / "Library/Frameworks/PrinterLink.framework",
             app / "Contents/Frameworks/PrinterLink.framework",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    framework = platform::OpenBundle((app / "Contents/Frameworks/PrinterLink.framework").string());
    // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs, so facade
    // may be null there.
    ASSERT_TRUE(framework);
    ASSERT_TRUE(platform::BindClass(*framework, printer::link::kControllerClassName, create));
    ASSERT_TRUE(framework->Bind(printer::link::kDestroyControllerEntry, destroy));
    facade = create(framework->FolderPath(platform::BundleFolder::kResources).c_str());
    ASSERT_TRUE(facade);
    facade->SetDelegate(&told);
  }
  void TearDown() override {
    // Has to run before the members are destroyed: the controller's code belongs to framework, and
    // its delegate is told.
    if (facade) destroy(facade);
    platform::SetClockSpeed(1);
  }

  // Runs this thread's loop until the search has answered.
  bool Search() {
    // Counts from the present value, so it works for a second search too: from 1 it waits for 2.
    // False means that the search was refused, as while another runs, or that no message came in
    // time.
    const int before = told.printers;
    if (facade->LoadPrinterInformation() != 0) return false;
    return test::RunUntil([&] { return told.printers > before; });
  }

  // Looks an entry up by its printer name. The pointer leads into list, so it holds until list is
  // assigned again, which the next call of Entry does. Null when there is no list, when it is no
  // array, or when the name is not in it; the first match wins if several queues share a name.
  const PropertyList* Entry(const std::string& name) {
    list = facade->PrinterList();
    const auto* array = list ? list->As<PropertyList::Array>() : nullptr;
    if (!array) return nullptr;
    for (const PropertyList& entry : *array) {
      if (const std::string* named = entry.Find<std::string>("InfoPrinterName"); named && *named == name) return &entry;
    }
    return nullptr;
  }

  // Stands first so that it is made before, and destroyed after, the members that use
  // test::Home().
  const test::OwnHome home_;  // The application below is made afresh for each case.
  std::unique_ptr<test::PrintSystem> cups;
  // The printers hold the records and stand before the plugs made from them, so the plugs go
  // first. A plug can be taken away and made anew while its printer keeps its record.
  sim::RemotePrinter plainPrinter;
  sim::RemotePrinter packetPrinter;
  std::unique_ptr<sim::PluggedPrinter> plain, packet;
  fs::path app;
  platform::BundlePtr framework;
  printer::link::CreateController* create = nullptr;
  printer::link::DestroyController* destroy = nullptr;
  OlvexPrinterAccessController* facade = nullptr;
  Told told;
  std::optional<PropertyList> list;
};

TEST_F(Relay, FindsBothPrintersOfTheMakersQueuesOnTheStartingThread) {
  ASSERT_TRUE(Search());
  EXPECT_FALSE(facade->IsPrinterConnecting());
  ASSERT_TRUE(facade->DeviceIDList());
  EXPECT_EQ(facade->DeviceIDList()->size(), 2u);
  for (const auto& [name, address, kind, record] : {std::tuple{"Sim Printer", kPlain, "11", &plainPrinter},
                                                    std::tuple{"Sim Printer D4", kPacket, "01", &packetPrinter}}) {
    SCOPED_TRACE(name);
    const PropertyList* entry = Entry(name);
    ASSERT_TRUE(entry);
    EXPECT_THAT(entry->Find<Bytes>("InfoAddress"), ::testing::Pointee(address));
    EXPECT_THAT(entry->Find<std::string>("InfoInvitationKind"), ::testing::Pointee(kind));
    EXPECT_THAT(entry->Find<std::string>("InfoDeviceID"), ::testing::Pointee(record->Record().deviceId));
    const Bytes* reply = entry->Find<Bytes>("InfoD4CDReply");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(printer::xio::IsD4DataCorrect(*reply));
    EXPECT_EQ(facade->PrinterSerialFromD4Reply(name), record->Record().serial);
  }
  // A search while one runs answers -1.
  EXPECT_EQ(facade->LoadPrinterInformation(), 0);
  EXPECT_EQ(facade->LoadPrinterInformation(), -1);
  // The search at the top made it 1 and the one just begun makes it 2; the refused call adds no
  // message. Waiting also keeps a search from being under way when TearDown destroys the
  // controller.
  ASSERT_TRUE(test::RunUntil([&] { return told.printers == 2; }));
}

TEST_F(Relay, ReadsWhatTheSimulatorHoldsInEitherMode) {
  for (const auto& [address, record] : {std::pair{kPlain, &plainPrinter}, std::pair{kPacket, &packetPrinter}}) {
    SCOPED_TRACE(S(address));
    const sim::PrinterRecord held = record->Record();
    EXPECT_EQ(facade->PrinterSerialFromStatusReplyFromAddress(address), held.statusSerial);
    EXPECT_EQ(facade->PrinterSerialFromStatusReply40HeaderFromAddress(address), held.statusSerial40);
    const auto block = facade->AppletDataWithAddress(address);
    ASSERT_TRUE(block);
    EXPECT_EQ(facade->ReplacedCartridgeNumber(*block), held.replacedFirst + held.replacedSecond);
    // The reply comes back whole, heading and trailing form feed included. value_or turns a
    // missing reply into an empty text, so that a failed read shows as a mismatch instead of an
    // access to an empty optional.
    EXPECT_EQ(S(facade->KuriloDataWithAddress(address).value_or(Bytes())), "@BDC PS\r\nrp:" + held.research + ";\f");
    EXPECT_EQ(S(facade->CsicDataWithAddress(address).value_or(Bytes())), "@BDC PS\r\nia:" + held.csic + ";\f");
    // With 0 there is a single reply, whose byte 13 holds the number of cartridges. With 4 there
    // is one reply for each cartridge: in the last, index 3, byte 12 is the cartridge's number
    // counted from 1, so 4, and bytes 13 and 14 are the colour and level of cartridges[3].
    const auto all = facade->IiDataWithAddress(address, 0);
    ASSERT_TRUE(all && all->size() == 1u);
    EXPECT_EQ((*all)[0][13], held.cartridges.size());
    const auto each = facade->IiDataWithAddress(address, 4);
    ASSERT_TRUE(each && each->size() == 4u);
    EXPECT_EQ((*each)[3][12], 4);
    EXPECT_EQ((*each)[3][13], held.cartridges[3].colour);
    EXPECT_EQ((*each)[3][14], held.cartridges[3].level);
    // Parameter 04 is refused here, 00 answers.
    EXPECT_EQ(S(facade->PrinterFirmwareVersion(address, 1).value_or(Bytes())), "vi:NA;\f");
    EXPECT_EQ(S(facade->PrinterFirmwareVersion(address, 0).value_or(Bytes())), "vi:00:" + held.firmware00 + ";\f");
    const auto extension = facade->AppletExtensionDataWithAddress(address);
    ASSERT_TRUE(extension);
    ASSERT_EQ(extension->size(), 3u * 128);
    EXPECT_TRUE(std::equal(held.extension.begin(), held.extension.end(), extension->begin()));
  }
  EXPECT_FALSE(facade->IsPacketTypeOVD4("Sim Printer"));  // not in the list before a search
  ASSERT_TRUE(Search());
  EXPECT_TRUE(facade->IsPacketTypeOVD4("Sim Printer D4"));
  EXPECT_FALSE(facade->IsPacketTypeOVD4("Sim Printer"));
}

TEST_F(Relay, TheSerialOrUsbIdLiesWhereTheVersionPutsIt) {
  // 7 and 8 are the two sides of the border: up to 7 the block yields a USB id, no serial and no
  // count of replaced cartridges; from 8 on it yields a serial and no USB id.
  for (const std::uint8_t version : {7, 8, 16, 17, 18, 19, 48}) {
    SCOPED_TRACE(int(version));
    plainPrinter.Update([&](sim::PrinterRecord& record) { record.infoVersion = version; });
    const auto block = facade->AppletDataWithAddress(kPlain);
    ASSERT_TRUE(block);
    EXPECT_EQ(facade->ED4DataVersion(*block), version);
    if (version <= 7) {
      EXPECT_FALSE(facade->PrinterSerialFromD4Reply(*block, kPlain));
      EXPECT_EQ(facade->PrinterUsbIdFromD4Reply(*block, kPlain), plainPrinter.Record().usbId);
      EXPECT_FALSE(facade->ReplacedCartridgeNumber(*block));
    } else {
      EXPECT_EQ(facade->PrinterSerialFromD4Reply(*block, kPlain), plainPrinter.Record().serial);
      EXPECT_FALSE(facade->PrinterUsbIdFromD4Reply(*block, kPlain));
    }
  }
}

// The plug-in stays loaded and remembers where it found each model; a printer plugged in again comes back at
// another port, and its first request finds it there.
TEST_F(Relay, APrinterPluggedInAgainAnswersItsFirstRequest) {
  ASSERT_TRUE(facade->AppletDataWithAddress(kPlain));
  // Taken away before the new one is made: the assignment alone would construct the second plug
  // first and have the same printer plugged in twice for a moment.
  plain.reset();
  plain = std::make_unique<sim::PluggedPrinter>(plainPrinter);
  const auto block = facade->AppletDataWithAddress(kPlain);
  ASSERT_TRUE(block);
  EXPECT_EQ(facade->PrinterSerialFromD4Reply(*block, kPlain), plainPrinter.Record().serial);
}

TEST_F(Relay, InPacketModeAPrinterThatIsNotReadyIsNotAsked) {
  packetPrinter.Update([](sim::PrinterRecord& record) { record.statusCode = 2; });
  const std::size_t before = packetPrinter.Requests().size();
  EXPECT_FALSE(facade->CsicDataWithAddress(kPacket));
  EXPECT_FALSE(facade->PrinterFirmwareVersion(kPacket, 0));
  // Each new request has to begin with "st": the status was asked, and nothing after it. The loop
  // also holds when no request was made.
  for (std::size_t i = before; i < packetPrinter.Requests().size(); ++i) {
    EXPECT_EQ(S(packetPrinter.Requests()[i]).substr(0, 2), "st");
  }
}

// Whatever goes wrong, a read gives nothing or what the printer holds, never something else.
TEST_F(Relay, FaultsGiveNothingOrTheTruthAndNeverACrash) {
  // True for an empty result and for the right value; only a wrong value fails.
  const auto nothingOr = [](const auto& read, const auto& truth) { return !read || *read == truth; };
  for (const PrinterFault fault :
       {PrinterFault::kSilent, PrinterFault::kRefuseNA, PrinterFault::kRefuseBusy, PrinterFault::kShort,
        PrinterFault::kOverlong, PrinterFault::kWrongHeader, PrinterFault::kRecordPastBody, PrinterFault::kUnplug}) {
    // Eight faults on two printers make 16 rounds. The fault is set on the plug and cleared at the
    // end of each round, so the next begins with a printer that answers.
    for (const auto& [address, plug, record] :
         {std::tuple{kPlain, plain.get(), &plainPrinter}, std::tuple{kPacket, packet.get(), &packetPrinter}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fault)) + " " + S(address));
      const sim::PrinterRecord held = record->Record();
      plug->SetFaults({.fault = fault});
      const auto block = facade->AppletDataWithAddress(address);
      EXPECT_TRUE(nothingOr(block ? facade->PrinterSerialFromD4Reply(*block, address) : std::nullopt, held.serial));
      EXPECT_TRUE(nothingOr(facade->PrinterSerialFromStatusReplyFromAddress(address), held.statusSerial));
      const auto extension = facade->AppletExtensionDataWithAddress(address);
      EXPECT_TRUE(!extension || std::equal(held.extension.begin(), held.extension.end(), extension->begin()));
      // The firmware, ink and CSIC replies are handed on as they came.
      facade->PrinterFirmwareVersion(address, 0);
      facade->IiDataWithAddress(address, 4);
      facade->CsicDataWithAddress(address);
      plug->SetFaults({});
    }
  }
  // A refusal is no device information, a wrong header none either.
  plain->SetFaults({.fault = PrinterFault::kRefuseNA});
  EXPECT_FALSE(facade->AppletDataWithAddress(kPlain));
  plain->SetFaults({.fault = PrinterFault::kWrongHeader});
  EXPECT_FALSE(facade->AppletDataWithAddress(kPlain));
  // The record past the status body gives no serial from it.
  plain->SetFaults({.fault = PrinterFault::kRecordPastBody});
  EXPECT_FALSE(facade->PrinterSerialFromStatusReply40HeaderFromAddress(kPlain));
  // Busy: another program holds the interface; the reads fail, and once it lets go they work again.
  plain->SetFaults({.fault = PrinterFault::kBusy});
  EXPECT_FALSE(facade->AppletDataWithAddress(kPlain));
  plain->SetFaults({});
  EXPECT_TRUE(facade->AppletDataWithAddress(kPlain));
}

// A printer that never stops sending after its reply, each transfer in good time, is given up on when the reply's
// whole time is up, and answers again once it is itself again.
TEST_F(Relay, AReplyWithoutEndFailsWhenItsTimeIsUp) {
  for (const auto& [address, plug] : {std::pair{kPlain, plain.get()}, std::pair{kPacket, packet.get()}}) {
    SCOPED_TRACE(S(address));
    plug->SetFaults({.fault = PrinterFault::kEndless});
    EXPECT_FALSE(facade->AppletDataWithAddress(address));
    plug->SetFaults({});
    // Shows that the exchange given up on leaves nothing behind that spoils the next one.
    EXPECT_TRUE(facade->AppletDataWithAddress(address));
  }
}

TEST_F(Relay, APrintServersPortCarriesTheSameExchangesFramedByLength) {
  sim::RemotePrinter networked;
  sim::PrinterServer server(networked, "127.0.0.1", 0);
  const std::string uri = "socket://127.0.0.1:" + std::to_string(server.Port());
  cups->AddQueue("Networked", "OLVEX Sim Printer", uri);
  ASSERT_TRUE(Search());
  const PropertyList* entry = nullptr;
  list = facade->PrinterList();
  ASSERT_TRUE(list);
  const auto* printers = list->As<PropertyList::Array>();
  ASSERT_TRUE(printers) << "the printer list is no list";
  // Looked up by address, not with Entry: networked and plainPrinter both hold the default record,
  // so the name would fit either of them.
  for (const PropertyList& found : *printers) {
    if (const Bytes* address = found.Find<Bytes>("InfoAddress"); address && *address == B(uri)) entry = &found;
  }
  ASSERT_TRUE(entry);
  EXPECT_THAT(entry->Find<std::string>("InfoDeviceID"), ::testing::Pointee(networked.Record().deviceId));
  EXPECT_EQ(facade->PrinterSerialFromStatusReplyFromAddress(B(uri)), networked.Record().statusSerial);
  const auto extension = facade->AppletExtensionDataWithAddress(B(uri));
  ASSERT_TRUE(extension);
  EXPECT_EQ(extension->size(), 3u * 128);
  networked.SetFaults({.fault = PrinterFault::kSilent});
  EXPECT_FALSE(facade->AppletDataWithAddress(B(uri)));
  networked.SetFaults({.fault = PrinterFault::kUnplug});
  EXPECT_FALSE(facade->AppletDataWithAddress(B(uri)));
  EXPECT_FALSE(facade->AppletDataWithAddress(B("socket://127.0.0.1:1")));
}

// A print server whose port listens and never accepts, its one place in the queue taken: the system drops the first
// packet of every further connection and retries it for two minutes, so the connect is bounded as a reply is.
TEST_F(Relay, APrintServerThatNeverAcceptsFailsWhenTheReplysTimeIsUp) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t length = sizeof address;
  auto* at = reinterpret_cast<sockaddr*>(&address);
  ASSERT_EQ(bind(listener, at, length), 0);
  // A backlog of 0 still leaves room for one finished connection, which queued takes without being
  // accepted. Both sockets stay open until the read is over, or the place would be free again.
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, at, &length), 0);
  ASSERT_EQ(connect(queued, at, length), 0);
  const std::string uri = "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(facade->AppletDataWithAddress(B(uri)));
  // steady_clock is not sped up. The expected wait is 5 s / 20 = 0.25 s, so 20 s leaves a slow
  // machine ample room and still lies far below the system's two minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);  // the reply's 5 s run twenty times fast
  close(queued);
  close(listener);
}

TEST_F(Relay, TheInformationLoaderPostsItsNotice) {
  // The information loader is a class of its own in the same framework, with its own pair of
  // entries; what make returns has to go back through end.
  printer::link::CreateInformationAccess* make = nullptr;
  printer::link::DestroyInformationAccess* end = nullptr;
  ASSERT_TRUE(platform::BindClass(*framework, printer::link::kInformationAccessClassName, make));
  ASSERT_TRUE(framework->Bind(printer::link::kDestroyInformationAccessEntry, end));
  printer::link::PrinterInformationAccess* access = make();
  ASSERT_TRUE(access);
  std::vector<platform::Notification> heard;
  // Registered before the load starts, so the notice cannot be missed. heard is declared first and
  // so outlives the observation whose callback writes to it.
  const platform::Observation observation(printer::link::kPrinterInformationDidEndNotification, nullptr,
                                          [&](const platform::Notification& note) { heard.push_back(note); });
  ASSERT_EQ(access->LoadPrinterInformation(), 0);
  EXPECT_EQ(access->LoadPrinterInformation(), printer::link::kPrinterInformationBusy);
  ASSERT_TRUE(test::RunUntil([&] { return !heard.empty(); }));
  const auto* entries = heard[0].userInfo.Find<PropertyList::Array>("informationArray");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  std::vector<std::string> serials;
  for (const PropertyList& entry : *entries) {
    EXPECT_THAT(entry.Find<std::string>("IDType"), ::testing::Pointee(std::string("Serial")));
    serials.push_back(::test::FieldOf<std::string>(entry, "IDKey"));
  }
  // The order of the entries is not relied on. The expected pair is written with the plain printer
  // first, so its default serial has to sort before SC00054321.
  std::ranges::sort(serials);
  EXPECT_EQ(serials, (std::vector<std::string>{plainPrinter.Record().serial, packetPrinter.Record().serial}));
  end(access);
}

// The port list through the client classes: stop() inside the result callback, and a search stopped before its
// result comes delivers nothing.
TEST_F(Relay, TheSearchCanBeStoppedInsideItsCallbackOrBefore) {
  const std::string relay = (app / "Contents/Frameworks/PrinterLink.framework/Resources/PortRelay.plugin").string();
  printer::xio::MakeXIOPortInfo ports(relay.c_str());
  ASSERT_TRUE(ports.HasInterface());
  // The callback is a plain function pointer and can capture nothing, so what it changes travels
  // through the void pointer. context has to live until no further call can come.
  struct Context {
    printer::xio::MakeXIOPortInfo* ports;
    int calls = 0;
    std::thread::id thread;
  } context{&ports};
  const auto callback = [](void* self, const PropertyList* info) {
    auto* c = static_cast<Context*>(self);
    ++c->calls;
    c->thread = std::this_thread::get_id();
    EXPECT_THAT(info->Find<std::int64_t>("InfoPMCount"), ::testing::Pointee(2));
    // Closes the search from within its own result; ports is used again below, so Close must leave
    // it fit for another Open.
    c->ports->Close();
  };
  ASSERT_EQ(ports.Open(nullptr, 9, -1, callback, &context, nullptr, nullptr), 0);
  ASSERT_TRUE(test::RunUntil([&] { return context.calls == 1; }));
  EXPECT_TRUE(context.thread == std::this_thread::get_id());
  ASSERT_EQ(ports.Open(nullptr, 9, -1, callback, &context, nullptr, nullptr), 0);
  ports.Close();
  // Gives a result of the second search time to turn up; the count stays at 1, from the first
  // search.
  platform::RunLoop::Current()->RunFor(2s);
  EXPECT_EQ(context.calls, 1);
}

// Eight queues, four for each printer: the search ends within a second of their answers.
TEST_F(Relay, ASearchOfEightQueuesEndsWithinASecond) {
  for (int i = 0; i < 3; ++i) {
    cups->AddQueue("Inkjet" + std::to_string(i), "OLVEX Sim Printer", S(kPlain));
    cups->AddQueue("InkjetD4" + std::to_string(i), "OLVEX Sim Printer D4", S(kPacket));
  }
  // On the real clock, where a search that sat out its 3 s of listening would take three times the bound.
  platform::SetClockSpeed(1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Search());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  list = facade->PrinterList();
  ASSERT_TRUE(list);
  // One entry for each queue, not for each printer: SetUp's two queues and the six added here give
  // 8 entries for 2 printers.
  EXPECT_EQ(list->As<PropertyList::Array>()->size(), 8u);
}

// The older connection of the plug-in host: selector 2, whose scratch field the plug-in clears.
TEST_F(Relay, TheScratchConnectionReachesThePrinterToo) {
  const std::string relay = (app / "Contents/Frameworks/PrinterLink.framework/Resources/PortRelay.plugin").string();
  printer::xio::XPlugin plugin(relay.c_str(), printer::xio::kPluginTypeUuid);
  auto channel = static_cast<printer::xio::ChannelRef>(plugin.GetInterface(printer::xio::kChannelInterfaceUuid));
  ASSERT_TRUE(channel);
  char scratch[printer::xio::kConnectScratchSize];
  // Filled with 0xFF so that the clearing can be seen; fresh stack memory might happen to be zero.
  std::fill(std::begin(scratch), std::end(scratch), '\xFF');
  printer::xio::XIOConnectScratchBlock block{&kPlain, nullptr, nullptr, printer::xio::XIOXErrorCallBack, this, scratch};
  ASSERT_EQ((*channel)->dispatch(channel, printer::xio::kSelectorConnectScratch, &block), 0);
  EXPECT_TRUE(std::all_of(std::begin(scratch), std::end(scratch), [](char c) { return c == 0; }));
  // The calls keep an order: connect, open, exchange, close, endConnection, dispose. After dispose
  // the channel is not touched again.
  ASSERT_EQ((*channel)->open(channel), 0);
  char status[printer::xio::kStatusBufferSize];
  ASSERT_EQ((*channel)->status(channel, status), 0);
  EXPECT_EQ(printer::xio::StringFromStatusReply(
                platform::ByteSpan(reinterpret_cast<const std::uint8_t*>(status), sizeof status), 0x1F),
            plainPrinter.Record().statusSerial);
  // Control is refused on a packet-mode printer, IOCTLs on a plain one.
  printer::xio::XIOPacket packet{status, 4};
  EXPECT_EQ((*channel)->ioctl(channel, printer::xio::kIoctlReadPacket, &packet), -6);
  (*channel)->close(channel);
  (*channel)->endConnection(channel);
  EXPECT_EQ((*channel)->dispatch(channel, 99, &block), -50);
  (*channel)->dispose(channel);
}

// Which real copy of PortRelay serves, when the framework's own and the one in the folder that its Defined.plist names
// differ in version. Every connection weighs the chosen copy once more against the installation's driver copy
// (3.18), so a chosen copy that is not newer than that one leaves the work to it.
TEST_F(Relay, TheNewerRealCopyServesAndTheInstallationsDriverCopyOutranksAnOlderChoice) {
  // Puts a copy of the driver's real plug-in at the given place and stamps it with the given
  // version. It replaces the text from the end of the key's opening string tag up to the next tag,
  // so 3.18 becomes 3.20 and the rest stays. This needs the key and its value side by side with no
  // space between. The file is read whole and closed before it is opened again and emptied.
  const auto copy = [](const fs::path& to, const std::string& version) {
    fs::copy(test::StageFolder() / "Library/Printers/OLVEX/SpoolBridge/PortRelay.plugin", to,
             fs::copy_options::recursive);
    const fs::path info = to / "Contents/Info.plist";
    std::ifstream in(info);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string key = "<key>CFBundleVersion</key><string>";
    const std::size_t at = text.find(key) + key.size();
    text.replace(at, text.find('<', at) - at, version);
    std::ofstream(info, std::ios::trunc) << text;
  };
  struct Case {
    const char* framework;
    const char* driver;  // null: no "SpoolBridgeFolder_Path"
    // The framework's copy is chosen if it is strictly newer than the driver folder's, or if no
    // folder is named; a tie goes to the driver folder.
    bool choosesFramework;
    bool servesChosen;  // else the installation's driver copy
  };
  // Two comparisons in a row. With 3.20 and 3.18 the framework's copy is chosen, and as 3.20 is
  // above the installation's 3.18 it serves. With 3.13 and 3.13 the tie picks the driver folder,
  // but 3.13 is not above 3.18, so the installation's copy does the work. With 3.20 and 3.21 the
  // driver folder's copy is chosen and serves.
  const Case kCases[] = {{"3.20", "3.18", true, true},   {"3.13", "3.18", false, false}, {"3.18", "3.18", false, false},
                         {"3.13", "3.13", false, false}, {"3.20", "3.21", false, true},  {"3.20", nullptr, true, true}};
  int round = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.framework) + "/" + (c.driver ? c.driver : "unnamed"));
    const fs::path root = test::Home() / ("choice" + std::to_string(++round));
    const fs::path copyOfFramework = root / "PrinterLink.framework";
    fs::create_directories(root);
    fs::copy(app / "Contents/Frameworks/PrinterLink.framework", copyOfFramework,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path resources = copyOfFramework / "Resources";
    // fs::copy without an overwrite option fails on files that exist, so the place is emptied
    // first.
    fs::remove_all(resources / "PortRelay.plugin");
    copy(resources / "PortRelay.plugin", c.framework);
    const std::string spool = "/tmp/spool" + std::to_string(round);
    std::ofstream(resources / "Defined.plist", std::ios::trunc)
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        << (c.driver ? "<key>SpoolBridgeFolder_Path</key><string>" + spool + "</string>" : "") << "</dict></plist>";
    // The plist names the folder in the form /tmp/spool1; SystemPath turns that into the folder
    // where the test has to put the driver's copy.
    const fs::path driver = platform::SystemPath(spool);
    if (c.driver) {
      fs::create_directories(driver);
      copy(driver / "PortRelay.plugin", c.driver);
    }

    const std::string given = resources.string();
    const auto chosen = printer::xio::SelectXIOPlugin(&given).SelectPluginPath();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(fs::path(*chosen), (c.choosesFramework ? resources : driver) / "PortRelay.plugin");
    {
      printer::xio::MakeXIOPortInfo ports(chosen->c_str());
      ASSERT_TRUE(ports.HasInterface());
      // PluginPath is set exactly when the chosen copy serves, and null when the installation's
      // driver copy does.
      EXPECT_EQ(ports.PluginPath() != nullptr, c.servesChosen);
    }
    // Whichever copy serves, it reaches the printer.
    OlvexPrinterAccessController* chooser = create(given.c_str());
    ASSERT_TRUE(chooser);
    const auto block = chooser->AppletDataWithAddress(kPlain);
    EXPECT_TRUE(block && chooser->EIsD4DataCorrect(*block));
    // A second controller beside facade, destroyed here since TearDown knows only facade.
    destroy(chooser);
  }
}

}  // namespace
