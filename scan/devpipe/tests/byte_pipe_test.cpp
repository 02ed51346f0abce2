// The built DevPipe bundle, inside a copy of a data source whose two transports are scripted.
#include "scan/devpipe/api/byte_pipe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "scan/devpipe/api/transport.h"
#include "scan/devpipe/tests/scripted_transport.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/temp_connection.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

// Finds the export by name in the loaded bundle and gives it the type declared in the header. It
// needs pipe_ in scope, so it works only inside the fixture and its tests.
#define PIPE(name) reinterpret_cast<decltype(&name)>(pipe_->Symbol(#name))

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kModel[] = "Sim Office";

struct Port final : Responder {
  std::int16_t Respond(std::int32_t selector, void* first, std::intptr_t second) override {
    // A close returns before the script is read, so it never uses up a scripted outcome.
    if (selector == transport::kClose) {
      log.push_back("close");
      return 0;
    }
    if (selector == transport::kOpen) {
      // USB passes a flag byte and a number, logged as "open 0 77". FireWire passes null and a
      // name, logged in quotes so that its padding shows.
      log.push_back(first ? "open " + std::to_string(*static_cast<std::uint8_t*>(first)) + " " + std::to_string(second)
                          : "open '" + std::string(reinterpret_cast<const char*>(second)) + "'");
    } else if (selector == transport::kRead) {
      log.push_back("read");
      std::memset(first, 'r', second);
    } else {
      log.push_back("write " + std::string(static_cast<const char*>(first), second));
    }
    // With the script {true} and attached false, the first open succeeds and every later request
    // fails.
    if (script.empty()) return attached ? 0 : -1;
    const bool done = script.front();
    script.pop_front();
    return done ? 0 : -1;
  }

  bool attached = true;
  std::deque<bool> script;  // The outcomes of the next requests other than close; `attached` decides after them.
  std::vector<std::string> log;
};

class BytePipe : public testing::Test {
 protected:
  BytePipe() {
    Install(transport::kUsbBundleName, usb_);
    Install(transport::kFireWireBundleName, fireWire_);
  }
  // Drops the driver while the ports are alive, since the close it causes is still logged to them.
  // The ports are also declared before source_ and pipe_, and so outlive both.
  ~BytePipe() override { PIPE(DDExit)(); }

  void Install(const char* name, Port& port) {
    source_.AddPlugIn(test::TestBundle("ScriptedTransport.bundle"), name);
    reinterpret_cast<decltype(&SetResponder)>(source_.PlugIn(name)->Symbol("SetResponder"))(&port);
  }

  void Init() { PIPE(DDInit)(source_.Reg()); }
  bool Open() { return PIPE(DDOpen)(); }
  bool Read() { return PIPE(DDRead)(buffer_, 2); }
  bool Write() { return PIPE(DDWrite)(reinterpret_cast<const std::uint8_t*>("ab"), 2); }
  std::int16_t Error() { return PIPE(DDGetLastError)(); }

  std::int16_t PortType() {
    // Starts at -1, so an answer of kInterfaceNone must have been written by the pipe.
    PortDescription port{-1};
    PIPE(DDGetPortDescription)(&port);
    return port.interfaceType;
  }

  OlSettingPrefs Settings() {
    OlSettingPrefs settings{};
    EXPECT_TRUE(OlGetResSettingInfo(source_.Reg()->pSettingsSpec, &settings, false));
    return settings;
  }

  void Save(InterfaceType type, bool useNetwork = false) {
    // Loads the record first, so that only the two fields below change.
    OlSettingPrefs settings = Settings();
    settings.interfaceType = type;
    settings.useNetwork = useNetwork;
    ASSERT_TRUE(OlSetResSettingInfo(source_.Reg()->pSettingsSpec, &settings));
  }

  void InitAndOpenUsb() {
    Init();
    ASSERT_TRUE(Open());
    // Forgets the opens, so that a test's log begins with its own transfers.
    usb_.log.clear();
  }

  test::OwnHome home_;  // settings of its own, which the first open writes
  Port usb_;
  Port fireWire_;
  test::DataSourceCopy source_{kModel, "wUsbDriverIO = 77"};
  platform::BundlePtr pipe_ = source_.PlugIn(devpipe::kBundleName);
  // One byte longer than a read, so that a write past the end would show.
  std::uint8_t buffer_[3] = {};
};

TEST_F(BytePipe, FirstOpenFindsUsbAndCarriesBytes) {
  Init();
  EXPECT_EQ(PortType(), kInterfaceNone);
  ASSERT_TRUE(Open());
  EXPECT_EQ(PortType(), kInterfaceUsb);
  EXPECT_EQ(Settings().interfaceType, kInterfaceUsb);
  EXPECT_TRUE(Write());
  EXPECT_TRUE(Read());
  EXPECT_THAT(buffer_, ElementsAre('r', 'r', 0));
  EXPECT_EQ(PIPE(DDIsReady)(), 0);
  EXPECT_EQ(Error(), 0);
  PIPE(DDClose)();
  // The first open and close are the search for a scanner; the second open is the real one and
  // stays until DDClose.
  EXPECT_THAT(usb_.log, ElementsAre("open 0 77", "close", "open 0 77", "write ab", "read", "close"));
  EXPECT_THAT(fireWire_.log, IsEmpty());
}

TEST_F(BytePipe, AnswersWithoutADriverObjectOrATransport) {
  char name[4] = "x";
  EXPECT_FALSE(Open());
  EXPECT_FALSE(Read());
  EXPECT_EQ(Error(), 1);
  EXPECT_EQ(PIPE(DDIsReady)(), 1);
  EXPECT_EQ(PIPE(DDGetDataReadStatus)(), 0);
  PIPE(DDAbort)();
  PIPE(DDClose)();

  Init();
  EXPECT_FALSE(PIPE(DDGetInternetAddressToName)("127.0.0.1", name));
  // No network was chosen, so the lookup answers false without leaving an error. The write below
  // does leave one, because nothing has been opened.
  EXPECT_EQ(Error(), 0);
  EXPECT_FALSE(Write());
  EXPECT_EQ(Error(), 1);
}

TEST_F(BytePipe, SavedTransportIsTriedFirst) {
  Save(kInterfaceFireWire);
  Init();
  ASSERT_TRUE(Open());
  EXPECT_EQ(PortType(), kInterfaceFireWire);
  EXPECT_THAT(usb_.log, IsEmpty());
}

TEST_F(BytePipe, FallbackAfterAFailedOpenLeavesAWorkingPipe) {
  Save(kInterfaceFireWire);
  // The search uses up the one scripted success, and the real open then meets a port that is not
  // attached.
  fireWire_.script = {true};  // It is found, and gone by the real open.
  fireWire_.attached = false;
  Init();
  ASSERT_TRUE(Open());
  EXPECT_EQ(Settings().interfaceType, kInterfaceUsb);
  EXPECT_EQ(Error(), 0);
  EXPECT_TRUE(Read());
}

TEST_F(BytePipe, UsbThatIsFoundButDoesNotOpenGivesWayToFireWire) {
  usb_.script = {true};
  usb_.attached = false;
  Init();
  ASSERT_TRUE(Open());
  EXPECT_EQ(PortType(), kInterfaceFireWire);
  EXPECT_EQ(Settings().interfaceType, kInterfaceFireWire);
}

TEST_F(BytePipe, NoScannerIsAnErrorUntilOneIsPluggedIn) {
  usb_.attached = fireWire_.attached = false;
  Init();
  EXPECT_FALSE(Open());
  EXPECT_EQ(Error(), 14);
  EXPECT_EQ(Settings().interfaceType, kInterfaceNone);
  // No transport was saved, so USB is searched for once. The failed try is closed and repeated
  // with the flag at 1.
  EXPECT_THAT(usb_.log, ElementsAre("open 0 77", "close", "open 1 77"));

  usb_.attached = true;
  ASSERT_TRUE(Open());
  // The failed open left 14 in the error word only until this open succeeded, so the read is not
  // held back.
  EXPECT_TRUE(Read());
}

TEST_F(BytePipe, MissingTransportBundlesFailTheOpen) {
  source_.RemovePlugIn(transport::kUsbBundleName);
  source_.RemovePlugIn(transport::kFireWireBundleName);
  Init();
  EXPECT_FALSE(Open());
  EXPECT_EQ(Error(), 14);
}

TEST_F(BytePipe, DamagedDescriptionKeepsUsbClosed) {
  std::filesystem::resize_file(source_.DescriptionPath(), 700);
  // FireWire is detached so that it can't rescue the open. The empty USB log shows that the port
  // was never even asked.
  fireWire_.attached = false;
  Init();
  EXPECT_FALSE(Open());
  EXPECT_THAT(usb_.log, IsEmpty());
}

TEST_F(BytePipe, FireWireNamesAreTriedInTurnAndFitSixteenCharacters) {
  // The first character of each name is dropped. ABC is then filled up with 13 spaces, and the
  // long name is cut after its sixteenth character, f.
  source_.Override(R"(szDriverName[2] = "_ABC"  szDriverName[3] = "_0123456789abcdefghijklmnopqrstu")");
  Save(kInterfaceFireWire);
  // The first two outcomes go to the search, which stops at the second name. The real open starts
  // again at the first name, fails twice and succeeds with the third, which is all spaces.
  fireWire_.script = {false, true, false, false, true};
  Init();
  ASSERT_TRUE(Open());
  EXPECT_THAT(fireWire_.log, ElementsAre("open 'ABC             '", "close", "open '0123456789abcdef'", "close",
                                         "open 'ABC             '", "close", "open '0123456789abcdef'", "close",
                                         "open '                '"));
}

TEST_F(BytePipe, FailedTransferIsRetriedOnceOnAFreshPort) {
  InitAndOpenUsb();
  // One failure: the port is closed and opened again without a new search, and the second read
  // succeeds.
  usb_.script = {false};
  EXPECT_TRUE(Read());
  EXPECT_EQ(Error(), 0);
  EXPECT_THAT(usb_.log, ElementsAre("read", "close", "open 0 77", "read"));

  // The write fails, the reopen succeeds and the second write fails. There is no third try, so
  // error 13 stands.
  usb_.script = {false, true, false};
  EXPECT_FALSE(Write());
  EXPECT_EQ(Error(), 13);
}

TEST_F(BytePipe, FailedTransferStandsUntilTheNextInit) {
  InitAndOpenUsb();
  usb_.script = {false, true, false};
  EXPECT_FALSE(Read());
  EXPECT_FALSE(Read());

  usb_.attached = fireWire_.attached = false;
  PIPE(DDClose)();
  EXPECT_FALSE(Open());
  usb_.attached = true;
  EXPECT_TRUE(Open());
  // The port is open again, but the failed read outlives both the failed and the good open, and
  // its 10 replaces the 14.
  EXPECT_FALSE(Read());
  EXPECT_EQ(Error(), 10);

  // Only a new driver object starts with a clean error word.
  PIPE(DDExit)();
  InitAndOpenUsb();
  EXPECT_TRUE(Read());
}

TEST_F(BytePipe, NewUserStartsFromTheMachinesSettings) {
  const FSSpec machineSettings = *MachineSettingsFile(*source_.Reg()->pDataSourceSpec);
  ASSERT_TRUE(OlSetResSettingUseNet(&machineSettings, 1));
  Init();
  // DDInit alone writes the user's file. The network flag comes from the machine's settings and
  // the interface type keeps its default.
  EXPECT_EQ(Settings(), (OlSettingPrefs{.version = 0x1000, .useNetwork = 1}));
}

TEST_F(BytePipe, TemporaryFilesOverrideTheSettings) {
  const struct {
    const char* address;  // Null: no file.
    bool localUse;
    bool savedUseNetwork;
    InterfaceType expected;
  } cases[] = {
      {nullptr, false, false, kInterfaceUsb},        {nullptr, false, true, kInterfaceNetwork},
      {"192.0.2.1", true, false, kInterfaceNetwork}, {"", true, false, kInterfaceUsb},
      {"", true, true, kInterfaceNetwork},           {nullptr, true, true, kInterfaceNone},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(&each - cases);
    Save(kInterfaceUsb, each.savedUseNetwork);
    // The driver leaves an address file in place, so the one from the case before has to be
    // removed here. Local-use files need no such step, because DDInit uses them up.
    OlDeleteTempIPAddress(kModel);
    ASSERT_TRUE(!each.address || OlSetTempIPAddress(kModel, each.address, std::strlen(each.address)));
    ASSERT_TRUE(!each.localUse || OlSetTempLocalUse(kModel));
    Init();

    // A network choice shows as no transport, and an error from the name lookup.
    EXPECT_EQ(PortType(), each.expected == kInterfaceUsb ? kInterfaceUsb : kInterfaceNone);
    PIPE(DDGetInternetAddressToName)("", nullptr);
    // With a network chosen and nothing opened, the lookup sets error 1; every other choice leaves
    // 0.
    EXPECT_EQ(Error(), each.expected == kInterfaceNetwork ? 1 : 0);
    char address[16];
    EXPECT_EQ(OlGetTempIPAddress(kModel, address, sizeof address), each.address != nullptr);
    EXPECT_FALSE(OlGetTempLocalUse(kModel));
    PIPE(DDExit)();
  }
}

TEST_F(BytePipe, KeepsTheCallersResourceFileAndClosesThePortWhenUnloaded) {
  // Made current before the pipe starts, so that a resource file left current by DDInit or DDOpen
  // would show below.
  const platform::ResFileRef mine = *platform::OpenResFile(*source_.Reg()->pDataSourceSpec, ::test::kFileMostBytes);
  InitAndOpenUsb();
  EXPECT_EQ(platform::CurResFile(), mine);
  // The test has not called DDClose or DDExit, so the logged close comes from the bundle's own
  // termination.
  pipe_->Unload();
  EXPECT_THAT(usb_.log, ElementsAre("close"));
  EXPECT_EQ(Error(), 1);
}

}  // namespace
