// ScanSource over the real TwainBroker and a simulated scanner, with a mock in place of the user interface.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "platform/core/api/clock.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/resources.h"
#include "platform/events/api/run_loop.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "scan/source/api/scan_source.h"
#include "scan/source/tests/scripted_ui.h"
#include "scan/twain/api/ol_twain.h"
#include "sim/scanner/api/plugged_scanner.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

using testing::Return;

namespace {

namespace fs = std::filesystem;

// Under NiceMock, a call without an expectation gets gMock's default answer: false, zero or
// kUIEventIgnored. GetPendingMessage then leaves its argument at MSG_NULL, so the timer sends
// nothing until a test scripts a message.
class MockUI : public IScanUI {
 public:
  MOCK_METHOD(bool, Open,
              (TW_USERINTERFACE*, RegInfo*, TW_IDENTITY*, TW_IDENTITY*, DSENTRYPROC, NameBlock*, TransferControl*),
              (override));
  MOCK_METHOD(bool, Close, (), (override));
  MOCK_METHOD(void, XferReady, (TransferControl*), (override));
  MOCK_METHOD(bool, EndXfer, (std::int32_t, bool), (override));
  MOCK_METHOD(void, SelfXfer, (), (override));
  MOCK_METHOD(UIEventResult, ProcessEvent, (platform::EventRecord*), (override));
  MOCK_METHOD(void, GetPendingMessage, (TW_UINT16*), (override));
  MOCK_METHOD(void, PostMessage, (TW_UINT16), (override));
  MOCK_METHOD(void, JobDone, (), (override));
  MOCK_METHOD(void, SetHidden, (bool), (override));
  MOCK_METHOD(void, Idle, (), (override));
  MOCK_METHOD(void, DeviceEvent, (), (override));
  MOCK_METHOD(std::int16_t, KeepsOpen, (), (override));
};

// Starts a controller in a fresh copy of a data source but leaves opening it to each test, since
// several tests are about how opening fails.
class Shell : public testing::Test {
 protected:
  Shell() {
    platform::SetClockSpeed(200);
    // The test of the lock's file type ends with a directory in this place. Left there, it would
    // make a later open of the same path fail with TWCC_DENIED.
    fs::remove(lockFile);
    // The scripted bundle takes the real one's name, because OpenUI looks for its sibling under
    // that name.
    source.AddPlugIn(test::TestBundle("ScriptedUI.bundle"), kScanUIBundleName);
    SetScanUIProc setUI;
    DSCtlInitProc init;
    const auto shell = source.PlugIn("ScanSource.bundle");
    EXPECT_TRUE(source.PlugIn(kScanUIBundleName)->Bind("SetScanUI", setUI) && shell->Bind("DSCtl_Init", init) &&
                shell->Bind("DS_Entry", entry) && shell->Bind("DSCtl_Close", close) &&
                shell->Bind("IsEventLoopProc", inTimer));
    setUI(&ui);
    EXPECT_TRUE(init(source.Reg()));
    // The arguments of Open are the only way to the controller's private state, so `broker`,
    // `names` and `control` have no value until a test has called ShowUI successfully.
    ON_CALL(ui, Open).WillByDefault([this](auto, auto, auto, auto, DSENTRYPROC e, NameBlock* n, TransferControl* c) {
      broker = e, names = n, control = c;
      return true;
    });
    ON_CALL(ui, EndXfer).WillByDefault(Return(true));
  }
  ~Shell() override {
    // Sent whether or not the test has closed the source already. Closing may still call Close on
    // the mock, so it has to happen here, while the members exist.
    Control(DAT_IDENTITY, MSG_CLOSEDS, &host);
    close();
  }

  TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, void* data) { return entry(&host, DG_CONTROL, dat, msg, data); }
  TW_UINT16 Open(std::string_view hostName = "Foreign") {
    twain::SetText(host.ProductName, hostName);
    return Control(DAT_IDENTITY, MSG_OPENDS, &host);
  }
  TW_UINT16 Status() {
    // The preset differs from TWCC_SUCCESS, so a query that nobody answers does not look like a
    // good status.
    TW_STATUS status{0xFFFF};
    Control(DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
  }
  TW_UINT16 ShowUI(TW_UINT16 msg = MSG_ENABLEDS) {
    // Only the value 1 makes the controller open the interface; with any other it enables
    // TwainBroker directly.
    TW_USERINTERFACE request{.ShowUI = 1};
    return Control(DAT_USERINTERFACE, msg, &request);
  }

  // What the interface does when the user asks for a scan.
  void EnableBroker() {
    // ShowUI stays 0 and the triplet goes to TwainBroker's own entry, past the controller, whose
    // state therefore does not change.
    TW_USERINTERFACE request{};
    ASSERT_EQ(broker(&host, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &request), TWRC_SUCCESS);
  }
  TW_UINT16 TakeImage() {
    TW_HANDLE picture = nullptr;
    const TW_UINT16 result = entry(&host, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &picture);
    platform::DisposeHandle(picture);
    return result;
  }
  TW_UINT16 EndTransfer() {
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    return pending.Count;
  }
  std::pair<TW_UINT16, TW_UINT16> Event() {
    // The preset message shows that DoDATEvent overwrites it with MSG_NULL even for a host whose
    // events it does not take.
    TW_EVENT event{nullptr, 0x7777};
    const TW_UINT16 result = Control(DAT_EVENT, MSG_PROCESSEVENT, &event);
    return {result, event.TWMessage};
  }
  // The result of TryLock is a temporary, so a lock won by this probe is given back at the end of
  // the statement.
  bool IsLocked() const { return !platform::FileLock::TryLock(lockFile); }

  sim::PluggedScanner scanner;
  test::DataSourceCopy source;
  // Must be declared after `source`, from which it is initialised. It repeats the rule of
  // LockMutexFile: the file of "Model X.ds" is "Model X".
  fs::path lockFile = platform::SystemPath("/private/tmp/wxtmp/" + source.Path().stem().string());
  testing::NiceMock<MockUI> ui;
  TW_IDENTITY host{};
  DSENTRYPROC entry, broker;
  DSCtlCloseProc close;
  IsEventLoopProcProc inTimer;
  NameBlock* names;
  TransferControl* control;
};

TEST_F(Shell, HoldsItsLockExactlyWhileItIsOpen) {
  // The lock is taken before the scanner is needed, so the failed open has to give it back.
  scanner.Unplug();
  EXPECT_EQ(Open(), TWRC_FAILURE);
  EXPECT_FALSE(IsLocked());
  scanner.Replug();
  {
    // The rival's lock ends with this block, which lets the next Open succeed.
    const auto rival = platform::FileLock::TryLock(lockFile);
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(Status(), TWCC_MAXCONNECTIONS);
  }
  EXPECT_EQ(Open(), TWRC_SUCCESS);
  // An open source forwards the second MSG_OPENDS, so the condition read next is TwainBroker's and
  // not one of the shell's. The lock stays as it was.
  EXPECT_EQ(Open(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_OPERATIONERROR);
  EXPECT_TRUE(IsLocked());
  EXPECT_EQ(Control(DAT_IDENTITY, MSG_CLOSEDS, &host), TWRC_SUCCESS);
  EXPECT_FALSE(IsLocked());
}

// What stands in the lock's place is no lock that another connection holds: the host hears that it may not be used.
TEST_F(Shell, TakesNothingButARegularFileForItsLock) {
  // Nothing has been opened yet, so the shared folder may not exist.
  fs::create_directories(lockFile.parent_path());
  fs::create_symlink(test::Home() / "victim", lockFile);
  EXPECT_EQ(Open(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_DENIED);
  // Opening the lock through the link would have created its target.
  EXPECT_FALSE(fs::exists(test::Home() / "victim"));
  fs::remove(lockFile);
  mkfifo(lockFile.c_str(), 0600);
  EXPECT_EQ(Open(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_DENIED);
  fs::remove(lockFile);
  fs::create_directory(lockFile);
  EXPECT_EQ(Open(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_DENIED);
}

TEST_F(Shell, SurvivesMissingDataAndMissingParts) {
  EXPECT_EQ(entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &host), TWRC_FAILURE);
  // A data group other than control and image is answered with success before anything looks at
  // the data.
  EXPECT_EQ(entry(&host, DG_AUDIO, DAT_STATUS, MSG_GET, nullptr), TWRC_SUCCESS);
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  // The controller itself refuses the capability, the event and the enabling. The status and the
  // end of a transfer get as far as TwainBroker, the status because no condition of the shell's is
  // waiting.
  for (const auto& [dat, msg] : {std::pair{DAT_CAPABILITY, MSG_SET},
                                 {DAT_EVENT, MSG_PROCESSEVENT},
                                 {DAT_STATUS, MSG_GET},
                                 {DAT_USERINTERFACE, MSG_ENABLEDS},
                                 {DAT_PENDINGXFERS, MSG_ENDXFER}})
    EXPECT_EQ(Control(dat, msg, nullptr), TWRC_FAILURE) << dat;

  EXPECT_CALL(ui, Open).WillOnce(Return(false));
  // OpenUI has stored the object by the time its Open fails, so CloseUI still has to call Close on
  // it.
  EXPECT_CALL(ui, Close);
  EXPECT_EQ(ShowUI(), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BUMMER);

  Control(DAT_IDENTITY, MSG_CLOSEDS, &host);
  // MSG_CLOSEDS has let go of TwainBroker, so the next open must look for the bundle again. By the
  // time it finds none, it already holds the lock.
  source.RemovePlugIn("TwainBroker.bundle");
  EXPECT_EQ(Open(), TWRC_FAILURE);
  EXPECT_FALSE(IsLocked());
}

TEST_F(Shell, TellsTheInterfaceAboutTheHostAndOpensItOnce) {
  Open();
  // Neither capability has a container. The flag is set before the triplet is forwarded and
  // whatever the answer, so `refused` still counts as the host's choice, while `late` does not
  // because it comes after enabling.
  TW_CAPABILITY refused{ICAP_YSCALING, TWON_ONEVALUE, nullptr}, late{ICAP_LIGHTPATH, TWON_ONEVALUE, nullptr};
  Control(DAT_CAPABILITY, MSG_SET, &refused);
  // Expected exactly once: the second ShowUI must find the interface open and answer success
  // without opening it again.
  EXPECT_CALL(ui, Open);
  EXPECT_EQ(ShowUI(), TWRC_SUCCESS);
  EXPECT_EQ(ShowUI(), TWRC_SUCCESS);
  Control(DAT_CAPABILITY, MSG_SET, &late);
  EXPECT_EQ(twain::Text(names->hostName), "Foreign");
  EXPECT_EQ(std::tuple(names->xScalingSet, names->yScalingSet, names->lightPathSet), std::tuple(false, true, false));
  EXPECT_EQ(Event(), std::pair(TWRC_NOTDSEVENT, MSG_NULL));
  EXPECT_CALL(ui, Close);
  EXPECT_EQ(ShowUI(MSG_DISABLEDS), TWRC_SUCCESS);
}

TEST_F(Shell, CountsTheImagesOfTheInterfacesJob) {
  Open();
  ShowUI();
  TW_IMAGEINFO info;
  // This failure also clears both counts and marks the transfer as broken. So `requestedCount`
  // must be set after it, and the first EndXfer below is told true.
  EXPECT_EQ(entry(&host, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE) << "no image has been announced";

  EnableBroker();
  control->requestedCount = 2;
  bool announced = false;
  ON_CALL(ui, GetPendingMessage).WillByDefault([&](TW_UINT16* message) {
    *message = MSG_XFERREADY;
    // Read from inside the poll, where the export must answer true; once the loop has returned it
    // must answer false again.
    announced = inTimer();
  });
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return announced; }, std::chrono::hours(1)));
  EXPECT_FALSE(inTimer());
  EXPECT_EQ(entry(&host, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);

  ON_CALL(ui, KeepsOpen).WillByDefault(Return(1));
  // The sequence covers every expectation from here to the end of the test, including those for
  // the failed transfer.
  testing::InSequence order;
  EXPECT_CALL(ui, SetHidden(true));
  // Two images requested and none counted leave 2 - 0 - 1 = 1. The next time one is counted, which
  // leaves 2 - 1 - 1 = 0, and the broken mark has been cleared. SetHidden comes again for the
  // second image because MSG_ENDXFER resets `uiHidden_`.
  EXPECT_CALL(ui, EndXfer(1, true));
  EXPECT_CALL(ui, SetHidden(true));
  EXPECT_CALL(ui, EndXfer(0, false));
  // Follows because the interface stays open and more than one image was requested.
  EXPECT_CALL(ui, JobDone);
  for (const int remaining : {1, 0}) {
    EXPECT_EQ(TakeImage(), TWRC_XFERDONE);
    EXPECT_EQ(EndTransfer(), remaining);
  }

  // A failure brings the interface back, and one that does not stay asks to be closed.
  EXPECT_CALL(ui, SetHidden(true));
  EXPECT_CALL(ui, SetHidden(false));
  EXPECT_CALL(ui, EndXfer(0, true));
  EXPECT_CALL(ui, PostMessage(MSG_CLOSEDSREQ));
  EXPECT_EQ(entry(&host, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
  // Changed only after the transfer, because DoImageTransfer asks KeepsOpen both before and after
  // forwarding, and SetHidden(false) depends on the second answer.
  ON_CALL(ui, KeepsOpen).WillByDefault(Return(0));
  EndTransfer();
}

// A caller outside the bundle switches to its resources for a while, and then back to its own file, or to none.
TEST_F(Shell, SwitchesACallerToItsResourcesAndBack) {
  using Switch = void (*)();
  Switch save = nullptr, restore = nullptr;
  const auto shell = source.PlugIn("ScanSource.bundle");
  ASSERT_TRUE(shell->Bind("SaveResource", save) && shell->Bind("RestoreResource", restore));
  const fs::path path = test::Home() / "caller.rsrc";
  ASSERT_EQ(platform::CreateResFile(path, 'oStW', 'Pref'), platform::kNoErr);
  const platform::ResFileRef mine = *platform::OpenResFile(path, ::test::kFileMostBytes);

  save();
  EXPECT_NE(platform::CurResFile(), mine);
  EXPECT_NE(platform::ChosenResFile(), platform::kNoResFile);
  restore();
  EXPECT_EQ(platform::ChosenResFile(), mine);

  // Having no file chosen is a state of its own: it must come back as it was, and the bundle's
  // file must not stay chosen.
  platform::RestoreResFile(platform::kNoResFile);
  save();
  restore();
  EXPECT_EQ(platform::ChosenResFile(), platform::kNoResFile);
  platform::CloseResFile(mine);
}

TEST_F(Shell, ScanStationDrivesTheInterfaceWithEvents) {
  // Under this name the host passes IsOwnApplication, without which DoDATEvent would answer
  // TWRC_NOTDSEVENT before asking the interface.
  Open(kOwnApplicationName);
  ShowUI();
  EXPECT_EQ(Event(), std::pair(TWRC_NOTDSEVENT, MSG_NULL));

  EnableBroker();
  // The first call leaves the image to the host, which hears MSG_XFERREADY. The second claims it
  // for the interface, so SelfXfer runs and the host gets MSG_NULL.
  EXPECT_CALL(ui, XferReady).WillOnce(Return()).WillOnce([](TransferControl* c) { c->uiTakesTransfer = true; });
  EXPECT_EQ(Event(), std::pair(TWRC_DSEVENT, MSG_XFERREADY));
  EnableBroker();
  EXPECT_CALL(ui, SelfXfer);
  EXPECT_EQ(Event(), std::pair(TWRC_DSEVENT, MSG_NULL));

  // The request to close is answered at once, before TwainBroker sees the event.
  EXPECT_CALL(ui, ProcessEvent).WillOnce(Return(kUIEventClose));
  EXPECT_EQ(Event(), std::pair(TWRC_DSEVENT, MSG_CLOSEDSREQ));
  TW_EVENT event{};
  EXPECT_EQ(Control(DAT_EVENT, MSG_GET, &event), TWRC_FAILURE);
  EXPECT_EQ(Status(), TWCC_BADPROTOCOL);
}

}  // namespace
