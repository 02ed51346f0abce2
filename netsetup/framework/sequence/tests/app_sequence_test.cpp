/*
 * Drives the wizard's sequence manager from its start options to its failure text, against a fake
 * context whose values, device and strings each test sets by hand. The fixture puts a definition
 * file into a temporary settings root, so the pages come from loaded screens and not from stubs. A
 * test fills the context, acts on the manager and reads back pages, state or text; what a call
 * reads must be in the context before it. Tables of cases hold many of the rules, and a trace
 * names the row that fails.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "net/base/api/exception.h"
#include "netsetup/devices/api/ecm_types.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "netsetup/framework/sequence/tests/fake_context.h"

namespace {

using es_test::FakeContext;
namespace fs = std::filesystem;

// A settings root whose Framework folder holds the Easy definition as the WW file of product type 0.
class AppSequenceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // within one process share the name, which works because TearDown removes the folder after
    // each.
    root = fs::path(testing::TempDir()) / ("app_sequence_" + std::to_string(::getpid()));
    fs::create_directories(root / "Framework");
    fs::copy_file(EASY_DOCUMENT, root / "Framework" / "ovres306.dat", fs::copy_options::overwrite_existing);
    // The context gets a pointer into root's own text, so root must not be changed while the
    // context is in use.
    context.root = root.c_str();
  }
  void TearDown() override { fs::remove_all(root); }

  // The defaults, with product type 0, lead to the one file that SetUp installs. A fatal assertion
  // in a helper leaves only the helper, so after a failure here the test itself still goes on.
  void Initialize(int appMode = 0, int connectionType = 2) {
    ASSERT_NO_THROW(manager.Initialize(&context, appMode, nullptr, connectionType));
  }
  // Needs an initialised manager: there is no sequence instance before Initialize or after
  // Terminate.
  int Screen() const { return manager.GetSequenceInstance()->GetCurrentScreenInfo()->GetScreenID(); }

  fs::path root;
  // Declared before the manager and so destroyed after it, because the manager is given its
  // address.
  FakeContext context;
  CEFWAppSequenceManager manager;
};

TEST(DefinitionChoiceTest, StartOptionsChooseTheirFile) {
  struct Case {
    int appMode, product, connection, destination;
    bool scanOnly;
    const char* file;  // null: refused
  };
  // The rows pin the order of the choice. Application mode 1 gives its file even with product and
  // connection 7. For product 0 connection 7 is refused, while products 1 and 2 get "ovres314.dat"
  // for it. Connection 10 is split by scanOnly for product 0 and refused for product 2. An unknown
  // product, 3, or a mode of -1 has no file.
  const Case cases[] = {
      {1, 7, 7, 1, false, "ovres305.dat"}, {0, 0, 5, 0, false, "ovres309.dat"}, {0, 0, 9, 0, false, "ovres312.dat"},
      {0, 0, 7, 0, false, nullptr},        {0, 0, 10, 0, true, "ovres316.dat"}, {0, 0, 10, 0, false, "ovres315.dat"},
      {0, 0, 0, 1, false, "ovres307.dat"}, {0, 0, 2, 0, false, "ovres306.dat"}, {0, 1, 8, 0, false, "ovres311.dat"},
      {0, 1, 6, 0, false, "ovres313.dat"}, {0, 1, 7, 0, false, "ovres314.dat"}, {0, 1, 10, 0, false, "ovres315.dat"},
      {0, 1, 3, 1, false, "ovres308.dat"}, {0, 2, 10, 0, false, nullptr},       {0, 2, 7, 0, false, "ovres314.dat"},
      {0, 2, 1, 0, false, "ovres308.dat"}, {0, 3, 1, 0, false, nullptr},        {-1, 0, 1, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.appMode << "/" << c.product << "/" << c.connection);
    const auto choice =
        CEFWAppSequenceManager::ChooseDefinitionFile(c.appMode, c.product, c.connection, c.destination, c.scanOnly);
    // This comparison takes two null pointers as equal, so the refused rows need no branch of
    // their own.
    EXPECT_STREQ(choice.file, c.file);
  }
}

TEST_F(AppSequenceTest, TheStreamNeedsEveryKeyAndTheChosenFile) {
  Initialize();
  // Gives 0 if the stream was made and otherwise the code thrown. Two handlers are needed because
  // a handler for an integer does not catch an enumeration, and the manager throws both. The owner
  // takes the stream, so the successful case leaves nothing behind.
  const auto thrown = [&](const ESSequenceInfoMap& info) -> std::int32_t {
    try {
      net::Owner<IOVStream>(manager.CreateSequenceInfoStream(&info));
    } catch (_ES_RESULT result) {
      return result;
    } catch (std::int32_t result) {
      return result;
    }
    return 0;
  };
  // The complete set that works. Each case below starts from a fresh copy and spoils one key, so a
  // failure can come from that key alone.
  const ESSequenceInfoMap easy{
      {"AppMode", "0"}, {"ProductType", "0"}, {"DestinationCode", "0"}, {"ConnectionType", "2"}};
  EXPECT_EQ(thrown(easy), 0);
  ESSequenceInfoMap info = easy;
  info.erase("DestinationCode");
  EXPECT_EQ(thrown(info), ES_RESULT_INVALID_PARAM);
  info = easy;
  info["AppMode"] = "x";  // reads -1: an invalid mode
  EXPECT_EQ(thrown(info), 3);
  info = easy;
  info["DestinationCode"] = "1";  // "ovres307.dat" is not installed
  EXPECT_EQ(thrown(info), ES_RESULT_NO_DEFINITION_FILE);
  EXPECT_THROW(manager.CreateSequenceInfoStream(nullptr), _ES_RESULT);
}

TEST_F(AppSequenceTest, InitializeFailsWithoutItsDefinition) {
  // SetUp has installed the file, so it is taken away before Initialize looks for it.
  fs::remove(root / "Framework" / "ovres306.dat");
  bool thrown = false;
  try {
    manager.Initialize(&context, 0, nullptr, 2);
  } catch (EOVException* error) {
    thrown = true;
    error->Destroy();
  }
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(manager.isInitialize());
}

TEST_F(AppSequenceTest, PagesFollowTheScreensAndTheirProcedures) {
  // Must be there before the first move: the send category checked after DoNextPage depends on it.
  // The same mode gives the same 0x0A in ProceduresChangeTheWizardsState.
  context.values["OVPC.00_0064.SecurityMode"] = "4";
  Initialize();
  EXPECT_TRUE(manager.isInitialize());
  EXPECT_EQ(manager.GetCurrentPageID(), 0);
  EXPECT_EQ(manager.CanGoBack(), -1);
  // Asks without moving; the DoNextPage that follows gives the same page, 1, and this time goes
  // there.
  EXPECT_EQ(manager.GetNextPageID(0, false), 1);

  EXPECT_EQ(manager.DoNextPage(), 1);  // to the search screen, which forgets earlier devices
  EXPECT_EQ(context.cleared, 1);
  EXPECT_EQ(manager.GetSetupCategory(), 0x0Au);  // the keyword is read without regard to case
  EXPECT_EQ(manager.GetPhaseID(), 1);
  EXPECT_EQ(manager.CanGoBack(), 0);
  EXPECT_EQ(manager.CanGoNext(), 0);
  // The answer is the page that is current afterwards, so getting 1 again is how a step that was
  // not taken shows itself. An inactive event ends the walk without an error.
  EXPECT_EQ(manager.DoNextPage(), 1);  // the licence is not accepted yet: nothing moves
  manager.SetAcceptEULA(true);
  EXPECT_EQ(manager.CanGoNext(), 1);

  EXPECT_EQ(manager.DoChangePage(), 46);  // the passed screen hands the event on
  EXPECT_EQ(Screen(), 1100);
  // The walk has gone down another branch, so the sequence is ended and started anew to come back
  // to the search screen. The licence is accepted again before the next move.
  manager.Terminate();
  Initialize();
  manager.SetAcceptEULA(true);
  manager.DoNextPage();

  context.values["OVPC.00_0094.SSID"] = "Home";
  context.values["OVPC.00_0065.Password"] = "secret12";
  EXPECT_EQ(manager.DoNextPage(), 13);
  EXPECT_EQ(context.device.statuses[3], 23);  // marked not run on entering
  EXPECT_EQ(manager.GetCategolyID(), 2);
  EXPECT_EQ(manager.GetPhaseID(), 2);

  // A transition to an unknown screen stays and tells the framework.
  EXPECT_EQ(manager.DoSkipPage(), 13);
  // Fatal on purpose: with an empty list the next line would read past its end.
  ASSERT_EQ(context.internalErrors.size(), 1u);
  EXPECT_EQ(context.internalErrors[0], ES_ERROR_NOT_FOUND);

  // Set after page 13 was reached and before it is left, since the way on depends on the status
  // found at that moment. With 7 in slot 4 the walk ends on page 20, the failure screen, and the
  // later lines check what it shows.
  context.device.statuses[4] = 7;  // SetDetail failed
  EXPECT_EQ(manager.DoNextPage(), 20);
  EXPECT_TRUE(manager.IsConnectionSettingChanged());
  EXPECT_TRUE(manager.IsNeedGetDetailRetry());
  EXPECT_TRUE(manager.GetCompleteButtonStatus());
  EXPECT_EQ(manager.GetCategolyID(), 2);  // the step of the send screen, kept for the failure screen
  // The angle brackets mean that no text was given to the context for this key, so the key itself
  // can be compared.
  EXPECT_EQ(manager.GetInstallFailedReasonMessage(), "<ERROR_SETDETAIL>");

  EXPECT_EQ(manager.DoSetupAgainPage(), 0);
  // After this the calls must still answer, with no page and an error code, although there is no
  // sequence behind them.
  manager.Terminate();
  EXPECT_EQ(manager.GetSequenceInstance(), nullptr);
  EXPECT_EQ(manager.DoNextPage(), CEFWAppSequenceManager::kNoPage);
  EXPECT_EQ(manager.GetLastSequenceError(), 1004);
}

TEST_F(AppSequenceTest, TheChosenDevicesFamilyConnectsItsSetupSequence) {
  // The order of these three calls matters: 2 can be seen only before Initialize, then 4 for a
  // missing device, then 0 for a device that is accepted.
  EXPECT_EQ(manager.ConnectSetupSequence(&context.device), 2);  // no engine yet
  Initialize();
  EXPECT_EQ(manager.ConnectSetupSequence(nullptr), 4);
  EXPECT_EQ(manager.ConnectSetupSequence(&context.device), 0);  // "WirelessLAN" takes the default sequence
  // Screen 3000 belongs to the setup sequence, so its presence shows the connection and its
  // absence the disconnection.
  EXPECT_NE(manager.GetSequenceInstance()->GetScreenInfo(3000), nullptr);
  manager.DisconnectSetupSequence();
  EXPECT_EQ(manager.GetSequenceInstance()->GetScreenInfo(3000), nullptr);

  context.device.topologyWireless = false;
  context.device.topologyWired = true;
  // The device's flags count only when the status is reset, so each change of the device is
  // followed by a reset. Wired alone gives style 1 and mode 1; the same device without wired
  // support gives 3 and 5; with no device chosen the style remains 3 and the mode falls to 0.
  manager.SequenceStatusReset();
  EXPECT_EQ(manager.GetConnectStyleInt(), 1);
  EXPECT_EQ(manager.GetNetworkSettingMode(), 1);
  context.device.wiredSupport = false;
  manager.SequenceStatusReset();
  EXPECT_EQ(manager.GetConnectStyleInt(), 3);
  EXPECT_EQ(manager.GetNetworkSettingMode(), 5);
  context.chosen = false;
  manager.SequenceStatusReset();
  EXPECT_EQ(manager.GetConnectStyleInt(), 3);
  EXPECT_EQ(manager.GetNetworkSettingMode(), 0);

  // A second initialisation starts from nothing.
  manager.DoNextPage();
  Initialize();
  EXPECT_EQ(Screen(), 1000);
  EXPECT_EQ(manager.GetConnectStyleInt(), 2);
}

TEST_F(AppSequenceTest, OwnSetupValuesAreReadSetAndCheckedWithoutCase) {
  context.strings["MSG_ILLEGAL_VALUE"] = "That value is not allowed.";
  Initialize();
  COVString message;
  struct Check {
    const char* name;
    const char* value;
    std::int32_t result;
  };
  // Result 5 is a refused value and comes with a message, 0 is accepted, and 7 answers a name
  // outside the manager's own prefix. For the connect style 0, 4 and -1 are refused while 3
  // passes, also under a name in small letters. An unknown name under the own prefix is accepted,
  // not refused.
  const Check checks[] = {
      {"EFW.SEQMNG.ConnectStyle", "4", 5},    {"EFW.SEQMNG.ConnectStyle", "0", 5},
      {"efw.seqmng.connectstyle", "3", 0},    {"EFW.SEQMNG.ConnectStyle", "-1", 5},
      {"EFW.SEQMNG.NavigationType", "99", 0}, {"EFW.SEQMNG.EnableNavigationType", "5", 0},
      {"EFW.SEQMNG.SSIDListMode", "3", 5},    {"EFW.SEQMNG.SkipPCSetting", "1", 0},
      {"EFW.SEQMNG.Unknown", "x", 0},         {"OVPC.00_0094.SSID", "Home", 7},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // Without this a text left by an earlier row could pass for the message of this one.
    message.Clear();
    EXPECT_EQ(manager.CheckSetupValue(c.name, c.value, message), c.result);
    if (c.result == 5) {
      EXPECT_EQ(message, "That value is not allowed.");
    }
  }

  EXPECT_EQ(manager.SetSetupValue("Efw.SeqMng.ConnectStyle", "1", message), 0);
  EXPECT_EQ(manager.GetConnectStyleInt(), 1);
  // Choosing style 1 also writes to the device values: the wireless switch is turned to "0" there,
  // so setting the style is not a change inside the manager alone.
  EXPECT_EQ(context.values["OVPC.00_0069.EnableWirelessLAN"], "0");
  EXPECT_EQ(manager.GetSetupValue("EFW.SEQMNG.ConnectStyle"), "1");
  EXPECT_EQ(manager.SetSetupValue("EFW.SEQMNG.EnableNavigationType", "3", message), 0);
  // The value does not read back as it was given: 3 goes in and 31 comes out.
  EXPECT_EQ(manager.GetSetupValue("EFW.SEQMNG.EnableNavigationType"), "31");
  EXPECT_EQ(manager.GetSetupValue("EFW.SEQMNG.Unknown"), "");
  EXPECT_EQ(manager.SetSetupValue("OVPC.00_0094.SSID", "Office", message), 0);
  EXPECT_EQ(manager.GetSetupValue("OVPC.00_0094.SSID"), "Office");

  // A result that the device side raises is answered as it was; anything else is unexpected.
  context.onSetValue = [] { throw OVEFW_RESULT_NOT_INITIALIZED; };
  EXPECT_EQ(manager.SetSetupValue("OVPC.00_0094.SSID", "Lab", message), OVEFW_RESULT_NOT_INITIALIZED);
  context.onSetValue = [] { throw _OVECM_RESULT{17}; };
  EXPECT_EQ(manager.SetSetupValue("OVPC.00_0094.SSID", "Lab", message), 17);
  context.onSetValue = [] { throw 2.5; };
  EXPECT_EQ(manager.SetSetupValue("OVPC.00_0094.SSID", "Lab", message), OVEFW_RESULT_UNEXPECTED);
  // None of the three failed attempts may have stored "Lab".
  EXPECT_EQ(manager.GetSetupValue("OVPC.00_0094.SSID"), "Office");
}

TEST_F(AppSequenceTest, ProcedureTablesHoldTheWizardsNames) {
  // The sizes are fixed on purpose: whoever adds or removes a procedure has to change the number
  // here too.
  EXPECT_EQ(CESConditionJudgmentProcProvider().size(), 71u);
  EXPECT_EQ(CESOnEnterScreenProcProvider().size(), 8u);
  EXPECT_EQ(CESOnLeaveScreenProcProvider().size(), 5u);
  EXPECT_EQ(CESOnScreenTransitionProcProvider().size(), 18u);
  // Never initialised, which shows that looking up a procedure needs neither a context nor a
  // definition file.
  CEFWAppSequenceManager fresh;
  // Takes a pointer to one of the lookup methods and counts the names that give a procedure. A
  // failure therefore tells how many names were found, not which.
  const auto count = [&](auto lookup, std::initializer_list<const char*> names) {
    int found = 0;
    for (const char* name : names) found += (fresh.*lookup)(name, nullptr, nullptr) != nullptr;
    return found;
  };
  EXPECT_EQ(count(&CEFWAppSequenceManager::GetConditionJudgmentProc, {"IsAcceptEULA", "isAcceptEULA", "IsNIFProbed"}),
            2);
  // A null name is answered with null, as a name that is not there.
  EXPECT_EQ(fresh.GetOnEnterScreenProc(nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(fresh.GetOnLeaveScreenProc("OnLeaveWirelessSetupMethod", nullptr, nullptr), nullptr);
  EXPECT_NE(fresh.GetOnScreenTransitionProc("SetForceWiredLANForEasy", nullptr, nullptr), nullptr);
}

TEST_F(AppSequenceTest, ProceduresChangeTheWizardsState) {
  Initialize();
  IESManagerIF& host = manager;
  // Calls the procedure directly, as a walk would, with made-up screens 1 and 2 and event 0. The
  // lookup is not tested for null, so a misspelt name crashes the test instead of failing it.
  const auto transition = [&](const char* name, const char* param) {
    manager.GetOnScreenTransitionProc(name, nullptr, nullptr)(host, 1, 2, 0, param);
  };
  transition("SetNavigationType", "usenavigation_wired");
  EXPECT_TRUE(manager.CheckNavigationDisplay());
  transition("SetNavigationType", "WIRED");
  EXPECT_FALSE(manager.CheckNavigationDisplay());

  context.values["OVPC.00_0064.SecurityMode"] = "4";
  transition("SetSendType", "OVEFW_SENDTYPE_WIRELESS_AUTO");
  EXPECT_EQ(manager.GetSetupCategory(), 0x0Au);
  // Cancelling takes back what the same send type had set, so 0x0A returns to 0.
  transition("CancelSendType", "OVEFW_SENDTYPE_WIRELESS_AUTO");
  EXPECT_EQ(manager.GetSetupCategory(), 0u);
  transition("SetSendType", "OVEFW_SENDTYPE_SECURITY_WPA");
  transition("SetSendType", "OVEFW_SENDTYPE_SECURITY_WEP");
  // A single bit is left after WPA and then WEP, so the two security types do not add up; the one
  // set last counts.
  EXPECT_EQ(manager.GetSetupCategory(), 0x04u);

  // The arguments are the screen left, the next one, the event and whether the step was chained.
  // Events 0 and 2, unchained, end with the mark set; event 1 in a chain ends with it cleared. The
  // state between the first two calls is not checked.
  const auto leave = manager.GetOnLeaveScreenProc("OnLeaveConnectionSettingChanged", nullptr, nullptr);
  leave(host, 1, 2, 0, false);
  leave(host, 1, 2, 2, false);
  EXPECT_TRUE(manager.IsConnectionSettingChanged());
  leave(host, 1, 2, 1, true);
  EXPECT_FALSE(manager.IsConnectionSettingChanged());

  const auto condition = [&](const char* name) {
    return manager.GetConditionJudgmentProc(name, nullptr, nullptr)(host);
  };
  // The results are cast from plain numbers. 17 counts as a failed setup but not as a setting
  // error, while 20 is a setting error, so the two conditions must stay apart.
  manager.SetCablelessSetupProgressResult(static_cast<_OVECS_RESULT>(17));
  EXPECT_FALSE(condition("IsCablelessSettingError"));
  EXPECT_TRUE(condition("IsCablelessSetupFailed"));
  manager.SetCablelessSetupProgressResult(static_cast<_OVECS_RESULT>(20));
  EXPECT_TRUE(condition("IsCablelessSettingError"));
  EXPECT_FALSE(condition("IsWindowsOS"));
  EXPECT_FALSE(condition("AlwaysButtonDisable"));
  EXPECT_TRUE(condition("IsSingleNIFProbed"));

  COVString message;
  manager.SetSetupValue("EFW.SEQMNG.SkipPCSetting", "1", message);
  // An enter procedure answers with the event to run next, and 0 is such an event, not "none".
  // With skipping switched on it moves on at once and the PC setting counts as done.
  EXPECT_EQ(manager.GetOnEnterScreenProc("OnEnterPrePCSettingWithSupportForSkip", nullptr, nullptr)(host, 1, 2, 0), 0);
  EXPECT_TRUE(condition("IsPCSettingSuccess"));
  // Gives back the event it was entered with, so the walk continues in the direction it came from.
  EXPECT_EQ(manager.GetOnEnterScreenProc("OnEnterAutoSkip", nullptr, nullptr)(host, 1, 2, 1), 1);
}

// A wired device staying wired needs no check for a change of network, unless the device itself asks for one.
TEST_F(AppSequenceTest, TheDeviceCanAskForTheNetworkChangeCheck) {
  Initialize();
  IESManagerIF& host = manager;
  const auto check = [&] {
    return manager.GetConditionJudgmentProc("IsAutoChangeNetworkCheck", nullptr, nullptr)(host);
  };
  context.device.topologyWired = true;
  context.device.topologyWireless = false;
  COVString message;
  // The style is set through the public call, so its effects on the other values are the same as
  // in a real run.
  ASSERT_EQ(manager.SetSetupValue("EFW.SEQMNG.ConnectStyle", "2", message), 0);
  EXPECT_FALSE(check());
  // Of the values tried, the odd ones, 1 and 3, ask for the check; 2 and an empty value do not.
  for (const auto& [settings, asked] : {std::pair{"1", true}, {"3", true}, {"2", false}, {"", false}}) {
    // Goes into currentValues, a different map from the values that the wizard is about to send.
    context.currentValues["OVPC.00_0100.SupportWLanSettings"] = settings;
    EXPECT_EQ(check(), asked) << settings;
  }
  // The last setting was empty and asked for nothing, so the true answer now comes from the
  // missing device alone.
  context.chosen = false;
  EXPECT_TRUE(check());
}

TEST_F(AppSequenceTest, AutomaticSSIDSetupJudgesTheKeyItsSecurityNeeds) {
  Initialize();
  struct Case {
    const char* security;
    std::string ssid, key;
    // 0 means no automatic setup, 1 that the SSID can be set but not the key, and 2 that both can.
    // The two expectations below split this into two questions: only 2 answers yes to the first, 1
    // and 2 to the second.
    int mode;
  };
  // A network name may have 32 bytes, so 33 give 0 whatever the key is. Under security "3" seven
  // characters are one too few for a WPA passphrase and give 1, while 64 give 2. Security "0"
  // needs no key, "1" is content with five characters, "254" is not with four, and "9" is not
  // handled and gives 0.
  const Case cases[] = {
      {"3", std::string(33, 's'), "password", 0},
      {"3", "Home", "seven77", 1},
      {"3", "Home", std::string(64, 'k'), 2},
      {"0", "Home", "", 2},
      {"1", "Home", "12345", 2},
      {"254", "Home", "1234", 1},
      {"9", "Home", "password", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.security) + "/" + c.key);
    // Replaces the whole map, so a key from the row before cannot help this one.
    context.values = {{"OVPC.00_0064.SecurityMode", c.security}, {"OVPC.00_0094.SSID", c.ssid}};
    if (!c.key.empty()) {
      // The item that holds the key depends on the security, so the key is put under all three and
      // each row can stay free of item names. An empty key leaves them absent.
      for (const char* item : {"OVPC.00_0065.Password", "UI.OVPC.WEPKeyInfo.WEPKey.0", "OVPC.00_006C.SecurityPassword"})
        context.values[item] = c.key;
    }
    // Follows the values, because they are what the automatic setup is judged by.
    manager.SetSSIDAutoSetupMode(static_cast<_OVEFW_SSIDAUTOSETUP>(1));
    EXPECT_EQ(manager.IsAutoSSIDSettingPasswordMode(), c.mode == 2);
    EXPECT_EQ(manager.IsAutoSSIDSetting(), c.mode != 0);
  }
  manager.SetSSIDAutoSetupMode(static_cast<_OVEFW_SSIDAUTOSETUP>(0));
  EXPECT_FALSE(manager.IsAutoSSIDSetting());
}

TEST_F(AppSequenceTest, StartOptionsAreCheckedAgainstTheHardwareTypes) {
  Initialize(0, 2);
  EXPECT_FALSE(manager.IsUSBSupportedbyHardwareType());
  EXPECT_TRUE(manager.IsWirelessLANSupportedbyHardwareType());
  // 0 accepts the start options and 3 refuses them. Without any device information connection 2
  // passes, while 0 is refused in line with the missing USB support above.
  EXPECT_EQ(manager.CheckStartOption(), 0);
  manager.SetConnectionType(static_cast<_OVEFW_CONNECTIONMODE>(0));
  EXPECT_EQ(manager.CheckStartOption(), 3);

  context.deviceInfoPath = "/device.xml";
  context.deviceProperties = {{"hwd", "true"}, {"hu", "0"}};
  manager.SetConnectionType(static_cast<_OVEFW_CONNECTIONMODE>(6));
  EXPECT_TRUE(manager.IsSimpleAPSupportedbyHardwareType());
  // The device information alone is not enough for connection 6. The same call passes once the
  // context has its hardware filter, so both have to be there.
  EXPECT_EQ(manager.CheckStartOption(), 3);  // no hardware-type filter
  context.hardwareFilter = true;
  EXPECT_EQ(manager.CheckStartOption(), 0);
  manager.SetConnectionType(static_cast<_OVEFW_CONNECTIONMODE>(1));
  EXPECT_EQ(manager.CheckStartOption(), 3);
}

// The failure text: each case sets the wizard's state and names the text it must give.
struct ReasonCase {
  const char* name;
  int errorType = 0;
  int connectionType = 2;
  int wirelessMethod = 0;
  int cablelessResult = 0;
  // 0 stands for "not reported": the loop then does not call the setter at all.
  int driverResult = 0;
  int ssidState = 0;  // 0, 1 or 2, through the SSID check
  const char* ssid = "Home";
  const char* key = "s3cr3t!";  // The network key sent, WPA.
  std::map<std::string, std::string> values;
  // From the stage to its result. In the rows stage 1 leads to the text for getting details, 3 and
  // 4 to the one for sending them, 5 to the search after the restart, and 6 is the diagnosis.
  std::map<std::int32_t, std::int32_t> statuses;
  bool conflict = false;
  bool unicast = true;
  bool probeTimeout = false;
  const char* text;
};

// Several causes can be present at once, and the text must come from the first rule that gives
// one. With status 1 at 5 the text is about getting details, but the same status with driver
// result -8 gives none, so the driver is judged earlier. A cable-less result of 4 gives nothing by
// itself and lets driver result -5 speak.
TEST_F(AppSequenceTest, TheFailureReasonFollowsTheFirstRuleThatApplies) {
  // Stage 6 with result 0 marks the diagnosis as done. The same data without it is ignored, as the
  // row "diagnosis not run" shows.
  const std::map<std::int32_t, std::int32_t> diagnosed{{6, 0}};
  const char* kDiag = "OCSS.DIAGNOSISDataInfo.DiagnosisData";
  // Diagnosis data is a letter and two digits for each part. In "A-01B-00H-09" part A has a
  // finding, so its text and its addition are given and H is not reached. The marks for the key
  // are counted in characters: "s3cr3t!" gives seven, and the later key of seven bytes gives five.
  // A placeholder inside a network name must stay as it is, so "Cafe%2%1" appears unchanged and
  // the key is filled in just once.
  const ReasonCase cases[] = {
      {.name = "Wi-Fi Direct",
       .errorType = 6,
       .connectionType = 5,
       .cablelessResult = 3,
       .text = "<ERROR_NOT_UNICAST_WIFI_DIRECT>"},
      {.name = "cable-less 8, result 1",
       .connectionType = 8,
       .cablelessResult = 1,
       .text = "<MSG_ERROR_CABLELESS_NOT_WIRELESSLAN>"},
      {.name = "cable-less 9, result 1",
       .connectionType = 9,
       .cablelessResult = 1,
       .text = "<MSG_ERROR_CABLELESS_OTHER_ERROR>"},
      {.name = "cable-less 14 on 5",
       .connectionType = 5,
       .cablelessResult = 14,
       .text = "<MSG_ERROR_CABLELESS_REBOOTPOLLING_TIMEOUT>"},
      {.name = "type 10 with WAC",
       .connectionType = 10,
       .wirelessMethod = 3,
       .cablelessResult = 3,
       .text = "<MSG_ERROR_CABLELESS_FAILED>"},
      {.name = "type 10 without WAC", .connectionType = 10, .cablelessResult = 3, .text = ""},
      {.name = "result 4 falls through",
       .connectionType = 5,
       .cablelessResult = 4,
       .driverResult = -5,
       .text = "<ERROR_CALL_OLVEXSCAN>"},
      {.name = "A before H",
       .values = {{kDiag, "A-01B-00H-09"}},
       .statuses = diagnosed,
       .text = "<ERROR_USBDIAGNOSIS_A01>\n<ERROR_USBDIAGNOSIS_ADD_X01>"},
      {.name = "diagnosis not run", .values = {{kDiag, "A-01"}}, .text = ""},
      {.name = "B 3 names the SSID",
       .values = {{kDiag, "B-03"}},
       .statuses = diagnosed,
       .text = "<ERROR_USBDIAGNOSIS_B03>\nIs Home on?"},
      {.name = "F 7 masks the key",
       .ssidState = 1,
       .values = {{kDiag, "F-07"}},
       .statuses = diagnosed,
       .text = "<ERROR_USBDIAGNOSIS_F07>\nJoin Home with the key \xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
               "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2."},
      {.name = "a network name that holds a placeholder",
       .ssidState = 1,
       .ssid = "Cafe%2%1",
       .values = {{kDiag, "F-07"}},
       .statuses = diagnosed,
       .text = "<ERROR_USBDIAGNOSIS_F07>\nJoin Cafe%2%1 with the key \xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
               "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2."},
      // The marks count the key's characters, not its bytes.
      {.name = "a key beyond ASCII",
       .ssidState = 1,
       .key = "Gr\xC3\xBC\xC3\x9F"
              "e",  // Five characters in seven bytes.
       .values = {{kDiag, "F-07"}},
       .statuses = diagnosed,
       .text = "<ERROR_USBDIAGNOSIS_F07>\nJoin Home with the key \xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
               "\xE2\x80\xA2\xE2\x80\xA2."},
      {.name = "H 13 of a sent connection, several SSIDs",
       .errorType = 1,
       .ssidState = 0,
       .values = {{kDiag, "H-13"}, {"OCSS.DIAGNOSISDataInfo.MultipleSSID", "2"}},
       .statuses = diagnosed,
       .text = "<ERROR_USBDIAGNOSIS_H13A>\nSeveral networks are named Home; the key was "
               "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2."},
      {.name = "G 8 with a manual address",
       .values = {{kDiag, "G-08"}, {"OVPC.00_0010.NICAutoIP", "32769"}},
       .statuses = diagnosed,
       .text = "<ERROR_USBDIAGNOSIS_G08>\n<ERROR_USBDIAGNOSIS_ADD_X09>"},
      {.name = "no H tag", .values = {{kDiag, "A-00"}}, .statuses = diagnosed, .text = ""},
      {.name = "driver -8", .driverResult = -8, .statuses = {{1, 5}}, .text = ""},
      {.name = "get detail retry", .statuses = {{1, 5}}, .text = "<MSG_ERROR_GETDETAIL>"},
      {.name = "password", .statuses = {{3, 7}}, .text = "<ERROR_SETDETAIL>"},
      // A device that falls silent while it is sent its settings fails the same way as a refused password.
      {.name = "password check timed out", .statuses = {{3, 10}}, .text = "<ERROR_SETDETAIL>"},
      {.name = "sending timed out", .statuses = {{4, 10}}, .text = "<ERROR_SETDETAIL>"},
      {.name = "all not run", .text = ""},
      {.name = "probe timeout", .probeTimeout = true, .text = "<ERROR_PROBE>"},
      {.name = "polled, address conflict",
       .statuses = {{5, 0}},
       .conflict = true,
       .text = "<ERROR_REBOOTPOLLING_IP_CONFLICT>"},
      {.name = "not polled, address conflict", .statuses = {{5, 23}}, .conflict = true, .text = ""},
      {.name = "not broadcast, wireless",
       .values = {{"OVPC.00_0069.EnableWirelessLAN", "1"}},
       .statuses = {{5, 10}},
       .text = "Not found on Home."},
      {.name = "not broadcast, wired",
       .values = {{"OVPC.00_0069.EnableWirelessLAN", "0"}},
       .statuses = {{5, 10}},
       .text = "<ERROR_REBOOTPOLLING_NOT_BROADCAST_WIRED>"},
      {.name = "connect style", .statuses = {{5, 9}}, .text = "Sent as wireless, found as wireless."},
      {.name = "not unicast, manual address",
       .values = {{"OVPC.00_0010.NICAutoIP", "32768"}},
       .statuses = {{5, 9}},
       .unicast = false,
       .text = "<ERROR_REBOOTPOLLING_NOT_UNICAST_IP_MANUAL>"},
      {.name = "not unicast",
       .statuses = {{5, 0}},
       .unicast = false,
       .text = "<ERROR_REBOOTPOLLING_NOT_UNICAST_IP_AUTO>"},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh context for each row, while the manager is kept and initialised again. The root has
    // to be set once more because it was part of what was replaced.
    context = FakeContext{};
    context.root = root.c_str();
    // Only texts with placeholders and the two words put into them are given. The other keys show
    // up in angle brackets, which is how the rows recognise them.
    context.strings = {{"ERROR_USBDIAGNOSIS_ADD_X07C", "Join %1 with the key %2."},
                       {"ERROR_USBDIAGNOSIS_ADD_X13D", "Several networks are named %1; the key was %2."},
                       {"ERROR_USBDIAGNOSIS_ADD_X03", "Is %1 on?"},
                       {"ERROR_REBOOTPOLLING_CONNECT_STYLE", "Sent as %1, found as %2."},
                       {"ERROR_REBOOTPOLLING_NOT_BROADCAST_WIRELESS", "Not found on %1."},
                       {"RADIO_CONNECTSTYLE_WIRED", "wired"},
                       {"RADIO_CONNECTSTYLE_WIRELESS_MANUAL", "wireless"}};
    Initialize();
    // The network sent: WPA with a seven-character key, then the SSID state asked for.
    context.values = {{"OVPC.00_0064.SecurityMode", "3"},
                      {"OVPC.00_0094.SSID", c.ssid},
                      {"OVPC.00_0065.Password", c.ssidState == 2 ? "longenough" : c.key}};
    COVString message;
    manager.SetSetupValue("EFW.SEQMNG.ConnectStyle", "2", message);
    // Keeps the network as it was sent. It has to come after the style and before the row's own
    // values, which describe what is found later and must not count as sent.
    manager.SaveWirelessSetting();
    if (c.ssidState != 0) manager.SetSSIDAutoSetupMode(static_cast<_OVEFW_SSIDAUTOSETUP>(1));
    // Added one by one, so the network set above stays unless the row replaces it.
    for (const auto& [name, value] : c.values) context.values[name] = value;
    context.device.statuses = c.statuses;
    context.device.conflict = c.conflict;
    context.device.unicast = c.unicast;
    // The row's state is set after Initialize, which starts from nothing and would wipe it.
    manager.SetConnectionType(static_cast<_OVEFW_CONNECTIONMODE>(c.connectionType));
    manager.SetErrorType(c.errorType);
    manager.SetWirelessSetupMethodInt(static_cast<_OVEFW_WIRELESS_SETUP_METHOD>(c.wirelessMethod));
    manager.SetCablelessSetupProgressResult(static_cast<_OVECS_RESULT>(c.cablelessResult));
    manager.SetProbeTimeout(c.probeTimeout);
    if (c.driverResult != 0) manager.SetDriverSettingsResult(c.driverResult);
    const COVString text = manager.GetInstallFailedReasonMessage();
    EXPECT_EQ(std::string(text.View()), c.text);
    // Holds for each row, whichever rule gave the text: the network key must not be shown in it.
    EXPECT_EQ(std::string(text.View()).find(c.key), std::string::npos);
  }
}

}  // namespace
