// The program's start and quit as tables, without a window: which alert a start ends in, and which files a quit
// leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "apps/netsetup/app/app_delegate.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/tests/options.h"
#include "apps/netsetup/app/tests/scripted_core.h"
#include "netsetup/handoff/api/scanner_addresses.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/files.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;
using netsetup_test::Options;
using netsetup_test::ScriptedCore;
using platform::PropertyList;
using namespace std::chrono_literals;

// One case's answers for the scripted core and the controller. The defaults describe a start that
// succeeds and a controller that has no window.
struct Script {
  int initializeResult = 0;
  std::string bootMode;
  int exitStatus = -1;
  // The window, for a quit.
  bool window = false, onScreen = false, mayClose = true;
};

// The window controller with the window left out: showing it is noted.
class Controller : public MainWindowControllerCore {
 public:
  // The factory takes its own copy of the script, because the base class keeps it and calls it
  // only in SetupWithOptions, and because script_ does not exist yet while the base is being
  // built.
  Controller(const Script& script, bool& shown)
      : MainWindowControllerCore([script] {
          auto core = std::make_unique<ScriptedCore>();
          core->initializeResult = script.initializeResult;
          core->bootMode = script.bootMode;
          return core;
        }),
        shown_(shown),
        script_(script) {
    SetExitStatus(script.exitStatus);
  }
  void ShowWindow() override { shown_ = true; }
  bool HasWindow() const override { return script_.window; }
  bool IsWindowOnScreen() const override { return script_.onScreen; }
  bool ShouldClose() override { return script_.mayClose; }
  // Only counts the request and never completes the quit, so a test can tell whether the window
  // was asked.
  void QuitRequestWithApplicationDelegate(OVEasyAppDelegate&) override { ++quitRequests; }
  void LocalizeCheck() override { ++localizeChecks; }

  int quitRequests = 0;
  int localizeChecks = 0;

 private:
  // Refers to the fixture's flag, which is how Run learns that the window was shown. The fixture
  // must therefore outlive the controller.
  bool& shown_;
  Script script_;
};

// Holds the files and the record of what the program did through its services. The tables call
// SetUp again for each row, but it resets only the files and the network reads; the flags and
// alerts are cleared by the tests that need it.
class Startup : public testing::Test {
 protected:
  void SetUp() override {
    bundle_ = test::FreshFolder("NetSetupWizard.app");
    fs::remove(InstallerStartOptionPath());
    fs::remove(platform::SystemPath("/private/tmp/olvextempTG.plist"));
    fs::remove_all(fs::path(ScannerAddressFilePath()).parent_path());
    networkReads_.clear();
  }
  void Installer(const PropertyList& options) { test::WriteFile(InstallerStartOptionPath(), options.ToXml()); }
  void Own(const PropertyList& options) {
    test::WriteFile(OwnStartOptionPath(bundle_, "olvextempBV.plist"), options.ToXml());
  }

  // Runs the start until the program shows its window or asks to terminate.
  std::unique_ptr<OVEasyAppDelegate> Run(const Script& script = {}, bool wifi = true) {
    // Every outside effect goes to a lambda that writes into the fixture, so the delegate must not
    // outlive the test. The network read notes whether the window was already up, which turns the
    // order of the two into a text that can be compared.
    auto delegate = std::make_unique<OVEasyAppDelegate>(AppServices{
        .bundlePath = bundle_,
        .wifiAvailable = [wifi] { return wifi; },
        .cleanupWifi = [this] { ++cleanups_; },
        .readCurrentNetwork = [this] { networkReads_.push_back(shown_ ? "after the window" : "before the window"); },
        .makeController = [this, script] { return std::make_unique<Controller>(script, shown_); },
        .localizedString = [](std::string_view key) { return "text of " + std::string(key); },
        .criticalAlert = [this](const std::string& message,
                                const std::string& button) { alerts_.push_back(message + " [" + button + "]"); },
        .terminate = [this] { terminated_ = true; },
    });
    delegate->ApplicationWillFinishLaunching();
    delegate->ApplicationDidFinishLaunching();
    // The controller's completion is posted to the main loop, so nothing would be shown unless the
    // loop ran here. After 10 s without an outcome the check fails, but the delegate is still
    // returned.
    EXPECT_TRUE(platform::RunLoop::Main()->RunUntil([&] { return shown_ || terminated_; }, 10s));
    return delegate;
  }
  // Gives "none" when the copy has no return code, which keeps that apart from every code, "0"
  // included.
  std::string ReturnCode() const {
    const auto list = PropertyList::Read(platform::FileRef(InstallerStartOptionPath()), ::test::kFileMostBytes);
    const std::string* code = list.value.Find<std::string>("ReturnCode");
    return code != nullptr ? *code : "none";
  }

  std::string bundle_;
  bool shown_ = false, terminated_ = false;
  int cleanups_ = 0;
  std::vector<std::string> alerts_;
  std::vector<std::string> networkReads_;
};

// Each row breaks one thing: an option, the Wi-Fi check or the core's initialize result. Results
// 6, 21 and 20 end in three different errors, and 20 shares its error and text with the absent
// Wi-Fi bundle.
TEST_F(Startup, EachFailedStartEndsInItsOneAlertAndHandsBackMinusOne) {
  struct Case {
    const char* what;
    PropertyList options;
    Script script;
    bool wifi;
    int error;
    std::string alert;
  } cases[] = {
      {"an unknown option",
       Options({{"Foo", "Bar"}}),
       {},
       true,
       kStartupInvalidOption,
       "An unknown option Foo = Bar is specified."},
      {"a connection type 0",
       Options({{"ConnectionType", "0"}}),
       {},
       true,
       kStartupInvalidOption,
       "An unknown option ConnectionType = 0 is specified."},
      {"a connection type 12a",
       Options({{"ConnectionType", "12a"}}),
       {},
       true,
       kStartupInvalidOption,
       "An unknown option ConnectionType = 12a is specified."},
      {"no Wi-Fi control bundle", Options({}), {}, false, kStartupNoWifi, "text of MSG_ERROR_DEFAULT_FILE"},
      {"no network", Options({}), {.initializeResult = 6}, true, kStartupNoNetwork, "text of MSG_ERROR_NO_NETWORK"},
      {"too old a system",
       Options({}),
       {.initializeResult = 21},
       true,
       kStartupOSTooOld,
       "text of MSG_ERROR_OSVERSION"},
      {"missing data files",
       Options({}),
       {.initializeResult = 20},
       true,
       kStartupNoWifi,
       "text of MSG_ERROR_DEFAULT_FILE"},
  };
  for (const Case& c : cases) {
    SetUp();
    // A flag left over from the row before would end Run's wait at once, before this row's start
    // had come to its result.
    shown_ = terminated_ = false;
    alerts_.clear();
    Installer(c.options);
    const auto delegate = Run(c.script, c.wifi);
    EXPECT_FALSE(shown_) << c.what;
    EXPECT_EQ(delegate->ErrorCode(), c.error) << c.what;
    // Comparing the whole list also rules out a second alert. The fake adds the button in
    // brackets, so its localized text is checked too.
    EXPECT_EQ(alerts_, std::vector<std::string>{c.alert + " [text of BUTTON_OK]"}) << c.what;
    EXPECT_TRUE(networkReads_.empty()) << c.what;
    // The return code is looked for only after this call, since it is the quit that hands it back.
    delegate->ApplicationWillTerminate();
    EXPECT_EQ(ReturnCode(), "-1") << c.what;
  }
}

// Both spellings of the mode must be accepted, so the comparison cannot depend on upper and lower
// case.
TEST_F(Startup, GoodOptionsShowTheWindow) {
  for (const char* mode : {"easy", "EASY"}) {
    SetUp();
    shown_ = terminated_ = false;
    Installer(Options({{"Mode", mode}, {"UI", "0x10"}}));
    const auto delegate = Run();
    EXPECT_TRUE(shown_) << mode;
    EXPECT_EQ(delegate->ErrorCode(), kStartupOK);
    EXPECT_TRUE(alerts_.empty());
    // The device list exists only after the framework's completion was handled, so this shows that
    // the real controller code ran before the window was shown.
    ASSERT_NE(delegate->MainWindowController()->NIFList(), nullptr);
    // This computer's network is taken while it is still the one the person chose, before any page can change it.
    EXPECT_EQ(networkReads_, std::vector<std::string>{"before the window"});
  }
}

// Only a boolean true under the flag's key counts. The text "YES" does not, and a file that cannot
// be parsed is the same as none; in every row the window still has to appear.
TEST_F(Startup, TheTranslatorsCheckRunsOnlyWhenTheMarkerBesideTheProgramSaysYes) {
  struct Case {
    const char* what;
    std::optional<std::string> marker;
    int checks;
  };
  const std::vector<Case> cases = {
      {"no marker", std::nullopt, 0},
      {"flag YES", "<dict><key>LOCALIZE_CHECK_FLAG</key><true/></dict>", 1},
      {"flag NO", "<dict><key>LOCALIZE_CHECK_FLAG</key><false/></dict>", 0},
      {"flag as text", "<dict><key>LOCALIZE_CHECK_FLAG</key><string>YES</string></dict>", 0},
      {"not a property list", "LOCALIZE_CHECK_FLAG = YES", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    shown_ = terminated_ = false;
    Installer(Options({{"Mode", "Easy"}}));
    // Markers that start with "<" are wrapped into a full property list. The last one is written
    // as it stands, so that the file is not a property list at all.
    if (c.marker)
      test::WriteFile(bundle_ + "/LocalizeCheck.plist",
                      c.marker->front() == '<'
                          ? "<?xml version=\"1.0\"?><plist version=\"1.0\">" + *c.marker + "</plist>"
                          : *c.marker);
    const auto delegate = Run();
    ASSERT_TRUE(shown_);
    // The cast holds because makeController in this fixture makes no other class.
    EXPECT_EQ(static_cast<Controller*>(delegate->MainWindowController())->localizeChecks, c.checks);
  }
}

// Without any start options the program runs with its defaults, unless it runs from the software disc.
TEST_F(Startup, WithoutOptionsOnlyTheDiscStopsTheStart) {
  {
    // The braces end this delegate's life before the second start, so two delegates never listen
    // at the same time.
    const auto delegate = Run({.bootMode = "CD"});
    EXPECT_FALSE(shown_);
    EXPECT_EQ(delegate->ErrorCode(), kStartupNotFromDisc);
    ASSERT_EQ(alerts_.size(), 1u);
    // This alert is not one of the "text of ..." strings that the fake localizer gives, so a piece
    // of its wording is looked for instead.
    EXPECT_NE(alerts_[0].find("Start NetSetupWizard from the screen"), std::string::npos);
  }
  // shown_ needs no reset, as the start from the disc must have left it false.
  terminated_ = false;
  const auto delegate = Run({.bootMode = "HDD"});
  EXPECT_TRUE(shown_);
  EXPECT_EQ(delegate->ErrorCode(), kStartupOK);
}

TEST_F(Startup, AQuitWritesTheReturnCodeAndTheResultFilesOfTheDeviceSetUp) {
  // A device set up before, by this program or the updater.
  ASSERT_TRUE(MergeScannerAddress("00:11:22:33:44:bb", "Earlier Scanner"));
  Installer(Options({{"ConnectionType", "10"}, {"ModelName", "Sim Scanner"}}));
  auto delegate = Run({.exitStatus = 0});
  ASSERT_TRUE(shown_);
  PropertyList succeeded;
  succeeded.Set("Model Name", PropertyList(std::string("Sim Scanner")));
  succeeded.Set("MAC Address", PropertyList(std::string("0011223344aa")));
  succeeded.Set("IsEasyMode", PropertyList(true));
  // Stands in for the end of a successful setup, which no page here can reach. It has to come
  // before the quit, since the result files are built from these three values.
  platform::NotificationCenter::Default().Post(OVSetupSucceedNotification, nullptr, succeeded);
  delegate->ApplicationWillTerminate();

  EXPECT_EQ(ReturnCode(), "0");
  const PropertyList addresses = ReadScannerAddresses();
  // Two entries mean that the new device was merged in and the earlier one kept.
  EXPECT_EQ(addresses.As<PropertyList::Dictionary>()->size(), 2u) << addresses.ToXml();
  // The address came in as "0011223344aa" and is the key here in the form with colons, while the
  // last-target file below keeps it as it was given.
  const PropertyList* entry = addresses.Find("00:11:22:33:44:aa");
  ASSERT_NE(entry, nullptr);
  EXPECT_THAT(entry->Find<std::string>("Model Name"), ::testing::Pointee(std::string("Sim Scanner")));
  EXPECT_EQ(test::ModeOf(ScannerAddressFilePath()), 0644u);
  const std::string target = platform::SystemPath("/private/tmp/olvextempTG.plist");
  const auto last = PropertyList::Read(platform::FileRef(target), ::test::kFileMostBytes);
  ASSERT_NE(last.value.Find<std::string>("TargetMACAddress"), nullptr);
  EXPECT_THAT(last.value.Find<std::string>("TargetMACAddress"), ::testing::Pointee(std::string("0011223344aa")));
  EXPECT_EQ(test::ModeOf(target), 0644u);
  // One whole run, from start to quit, cleans up the Wi-Fi exactly once.
  EXPECT_EQ(cleanups_, 1);
}

// The address file depends on the connection type and on an address of exactly 12 characters, the
// last-target file on Easy mode alone. With "0011223344a", 11 characters long, the first is absent
// and the second is still written. The return code depends only on whose options were used.
TEST_F(Startup, WhatAQuitLeavesDependsOnTheConnectionTypeTheAddressAndWhereTheOptionsCameFrom) {
  struct Case {
    const char* what;
    const char* connectionType;
    const char* mac;
    bool easy, own;
    bool addressFile, lastTarget;
    const char* returnCode;
  } cases[] = {
      {"connection type 2", "2", "0011223344aa", true, false, false, true, "-3"},
      {"an address of 11 characters", "10", "0011223344a", true, false, false, true, "-3"},
      {"an address of 13 characters", "10", "0011223344aab", true, false, false, true, "-3"},
      {"not in Easy mode", "10", "0011223344aa", false, false, true, false, "-3"},
      {"the program's own options", "10", "0011223344aa", true, true, true, true, "none"},
  };
  for (const Case& c : cases) {
    SetUp();
    shown_ = terminated_ = false;
    const PropertyList options = Options({{"ConnectionType", c.connectionType}});
    // An installer's copy exists in every row, so "none" in the last row means that the copy was
    // there and was left without a code.
    Installer(Options({{"ModelName", "installer"}}));
    // In the own-options row both copies exist and the program's own is preferred, so its
    // connection type 10 is the one in force.
    if (c.own) Own(options);
    if (!c.own) Installer(options);
    auto delegate = Run({.exitStatus = -3});
    ASSERT_TRUE(shown_) << c.what;
    PropertyList succeeded;
    succeeded.Set("Model Name", PropertyList(std::string("Sim Scanner")));
    succeeded.Set("MAC Address", PropertyList(std::string(c.mac)));
    succeeded.Set("IsEasyMode", PropertyList(c.easy));
    platform::NotificationCenter::Default().Post(OVSetupSucceedNotification, nullptr, succeeded);
    delegate->ApplicationWillTerminate();

    EXPECT_EQ(fs::exists(ScannerAddressFilePath()), c.addressFile) << c.what;
    EXPECT_EQ(fs::exists(platform::SystemPath("/private/tmp/olvextempTG.plist")), c.lastTarget) << c.what;
    EXPECT_EQ(ReturnCode(), c.returnCode) << c.what;
  }
}

// A quit goes through the window only when there is one to be seen, or the whole application is hidden.
TEST_F(Startup, AQuitAsksTheWindowOnlyWhenThereIsOneToSee) {
  using Reply = OVEasyAppDelegate::TerminateReply;
  // The first row says "on screen" without a window, to show that a missing window decides alone.
  // The rows with mayClose false show that a refusal cancels the quit and no request is sent.
  struct Case {
    const char* what;
    Script script;
    bool hidden;
    Reply reply;
    int quitRequests;
  } cases[] = {
      {"no window", {.window = false, .onScreen = true}, false, Reply::kTerminateNow, 0},
      {"a window out of sight", {.window = true, .onScreen = false}, false, Reply::kTerminateNow, 0},
      {"a window on the screen", {.window = true, .onScreen = true}, false, Reply::kTerminateLater, 1},
      {"hidden with the application", {.window = true, .onScreen = false}, true, Reply::kTerminateLater, 1},
      {"a window that may not close",
       {.window = true, .onScreen = true, .mayClose = false},
       false,
       Reply::kTerminateCancel,
       0},
      {"hidden and may not close", {.window = true, .mayClose = false}, true, Reply::kTerminateCancel, 0},
  };
  for (const Case& c : cases) {
    // The start is run without any options, which the defaults allow, so each row gets as far as a
    // shown window.
    shown_ = terminated_ = false;
    const auto delegate = Run(c.script);
    ASSERT_TRUE(shown_) << c.what;
    // kTerminateLater must come with exactly one request to the window, because the application
    // then waits for the window to finish the quit.
    EXPECT_EQ(delegate->ApplicationShouldTerminate(c.hidden), c.reply) << c.what;
    EXPECT_EQ(static_cast<Controller*>(delegate->MainWindowController())->quitRequests, c.quitRequests) << c.what;
  }
}

}  // namespace
}  // namespace netsetup
