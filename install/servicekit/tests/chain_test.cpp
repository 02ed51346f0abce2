// The framework controller's rules, without windows: parameters and status, the status items, the order of the
// views, the install condition, the preview chord and the navigator's buttons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "install/servicekit/framework_controller.h"
#include "tests/support/api/folders.h"

namespace servicekit {
namespace {

using Array = PropertyList::Array;
using Dictionary = PropertyList::Dictionary;

PropertyList Text(const char* text) { return PropertyList(std::string(text)); }
PropertyList Texts(std::initializer_list<const char*> texts) {
  Array array;
  for (const char* text : texts) array.push_back(Text(text));
  return PropertyList(std::move(array));
}

const char* Name(ViewKind kind) {
  switch (kind) {
    case ViewKind::kApplet: return "Applet";
    case ViewKind::kMXP: return "MXP_MEC";
    case ViewKind::kOReg: return "o-Reg";
    case ViewKind::kRemainder: return "Remainder";
    case ViewKind::kFetchwise: return "Fetchwise";
  }
  return "";
}

struct Log {
  std::vector<std::string> events;
};

class RecordingView : public GdsInstallBaseController {
 public:
  RecordingView(FrameworkController& controller, ViewKind kind, Log& log, long check, bool skip)
      : GdsInstallBaseController(controller), name_(Name(kind)), log_(log), check_(check), skip_(skip) {}
  void ShowInvitationView() override {
    log_.events.push_back(std::string("show ") + name_);
    if (skip_) framework_Controller.NextViewWithController(this);
  }
  long InstallCheck() override { return check_; }
  void ShowNextView() override {
    log_.events.push_back(std::string("next ") + name_);
    framework_Controller.NextViewWithController(this);
  }
  void ShowBackView() override { log_.events.push_back(std::string("back ") + name_); }

 private:
  std::string name_;
  Log& log_;
  long check_;
  bool skip_;
};

class FixedNetwork : public GdsNetworkManager {
 public:
  explicit FixedNetwork(std::string status) : status_(std::move(status)) {}
  std::string NetworkConnectionStatusWithMode(int) override { return status_; }

 private:
  std::string status_;
};

class NoRedirects : public GdsGoOlvexManager {
 public:
  std::optional<std::string> Launguage() override { return "EN"; }
  std::optional<std::string> Country() override { return "US"; }
  void SetSerialID(const std::string&) override {}
  std::optional<std::string> BrowserURLWithPrinterParam(const PropertyList&) override { return std::nullopt; }
  std::optional<std::string> MxpAccessURL(const std::string&) override { return std::nullopt; }
  std::optional<std::string> AppletServerURL(const std::string&) override { return std::nullopt; }
};

class NoPrinter : public GdsPrinterStatusManager {
 public:
  std::optional<std::string> PrinterD4Serial() const override { return std::nullopt; }
  std::optional<std::string> PrinterD4USBID() const override { return std::nullopt; }
  std::optional<std::string> PrinterStatusReplaySerial() const override { return std::nullopt; }
  std::optional<platform::Bytes> PrinterAddress() const override { return std::nullopt; }
  std::optional<std::string> ModelName() const override { return std::nullopt; }
  std::optional<platform::Bytes> AppletD4Data() const override { return std::nullopt; }
  std::optional<PropertyList> PrinterInfo() const override { return std::nullopt; }
  bool IsDriverLog() const override { return false; }
  std::string PrinterConnect() const override { return "Online"; }
};

class Wait : public GdsWaitController {
 public:
  explicit Wait(Log& log) : log_(log) {}
  void ShowInvitationView() override { log_.events.push_back("wait shown"); }
  void StopWaitView() override { log_.events.push_back("wait stopped"); }

 private:
  Log& log_;
};

struct Factory : ServiceFactory {
  Log log;
  bool network = true;
  bool redirects = true;
  std::string networkStatus = "Online";
  std::map<ViewKind, long> checks;
  std::set<ViewKind> skipping;
  std::set<ViewKind> missing;

  std::unique_ptr<GdsNetworkManager> MakeNetworkManager() override {
    return network ? std::make_unique<FixedNetwork>(networkStatus) : nullptr;
  }
  std::unique_ptr<GdsGoOlvexManager> MakeGoOlvexManager(const PropertyList&) override {
    return redirects ? std::make_unique<NoRedirects>() : nullptr;
  }
  std::unique_ptr<GdsPrinterStatusManager> MakePrinterStatusManager(const PropertyList&) override {
    log.events.push_back("printer search");
    return std::make_unique<NoPrinter>();
  }
  std::unique_ptr<GdsInstallBaseController> MakeView(ViewKind kind, FrameworkController& controller) override {
    log.events.push_back(std::string("make ") + Name(kind));
    if (missing.contains(kind)) return nullptr;
    return std::make_unique<RecordingView>(controller, kind, log, checks[kind], skipping.contains(kind));
  }
  std::unique_ptr<GdsWaitController> MakeWaitView(FrameworkController&) override { return std::make_unique<Wait>(log); }
};

int container = 0;
int window = 0;

GdsParameters Parameters(std::initializer_list<std::pair<const char*, PropertyList>> changes = {}) {
  GdsParameters parameters{.view = &container};
  parameters.values.Set("deviceID", Text("Olvex PX-740 Series"));
  parameters.values.Set("printerConnect", Text("Online"));
  parameters.values.Set("market", Text("europe"));
  parameters.values.Set("frameworkPath", Text("/opt/navigator/Frameworks"));
  for (const auto& [key, value] : changes) parameters.values.Set(key, value);
  return parameters;
}

GdsParameters RunParameters(std::initializer_list<std::pair<const char*, PropertyList>> values = {}) {
  GdsParameters parameters{.window = &window};
  for (const auto& [key, value] : values) parameters.values.Set(key, value);
  return parameters;
}

std::vector<std::string> Shown(const Log& log) {
  std::vector<std::string> shown;
  for (const std::string& event : log.events) {
    if (event.starts_with("show ")) shown.push_back(event.substr(5));
  }
  return shown;
}

TEST(Setup, ChecksTheRequiredParametersAndNormalisesThem) {
  struct Case {
    const char* what;
    GdsParameters parameters;
    long status;
  };
  GdsParameters noView = Parameters();
  noView.view = nullptr;
  GdsParameters nothing;
  const Case cases[] = {
      {"complete", Parameters(), 0},
      {"empty market", Parameters({{"market", Text("")}}), -50},
      {"no view", noView, -50},
      {"nothing", nothing, -50},
      {"a number for the framework path", Parameters({{"frameworkPath", PropertyList(std::int64_t{1})}}), -50},
  };
  for (const Case& c : cases) {
    auto factory = std::make_shared<Factory>();
    FrameworkController controller(&c.parameters, 0, factory);
    EXPECT_EQ(controller.StatusCode(), c.status) << c.what;
  }
  auto factory = std::make_shared<Factory>();
  const GdsParameters given = Parameters({{"printerConnect", Text("online")},
                                          {"version", Text("fy12")},
                                          {"language", Texts({"de", "en"})},
                                          {"country", Text("")}});
  FrameworkController controller(&given, 0, factory);
  EXPECT_EQ(controller.ModelName(), "Olvex PX-740 Series");
  EXPECT_EQ(controller.DeviceID(), "PX-740 Series");
  EXPECT_THAT(controller.Parameters().Find<std::string>("printerConnect"), ::testing::Pointee(std::string("Offline")));
  EXPECT_EQ(controller.VersionInfo(), "FY12");
  EXPECT_THAT(controller.Parameters().Find<std::string>("language"), ::testing::Pointee(std::string("de")));
  EXPECT_FALSE(controller.Parameters().Find("country"));
  EXPECT_EQ(factory->log.events, (std::vector<std::string>{"wait shown"}));
  for (const char* other : {"FY13", "FY11", ""}) {
    const GdsParameters version = Parameters({{"version", Text(other)}});
    EXPECT_EQ(FrameworkController(&version, 0, factory).VersionInfo(), "FY11") << other;
  }
}

TEST(Setup, WithoutItsManagersIsAFaultUnlessPreviewing) {
  struct Case {
    bool network, redirects;
    std::uint32_t modifiers;
    long status;
  };
  const Case cases[] = {
      {true, false, 0, -18},
      {false, true, 0, -18},
      {false, false, kControlKeyMask | kOptionKeyMask, 0},
      {true, true, kControlKeyMask | kOptionKeyMask, 0},
  };
  for (const Case& c : cases) {
    auto factory = std::make_shared<Factory>();
    factory->network = c.network;
    factory->redirects = c.redirects;
    const GdsParameters parameters = Parameters();
    FrameworkController controller(&parameters, c.modifiers, factory);
    EXPECT_EQ(controller.StatusCode(), c.status) << c.network << c.redirects << c.modifiers;
    EXPECT_EQ(controller.ActionMode(), c.modifiers ? 1 : 0);
  }
}

TEST(PreviewChord, IsControlWithOptionAndNothingAbove) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> flags;  // 0 stands for a key press
    bool preview;
  };
  const Case cases[] = {
      {"control and option", {kControlKeyMask | kOptionKeyMask | 0x101}, true},
      {"one after the other", {kControlKeyMask, kOptionKeyMask}, true},
      {"with shift", {kControlKeyMask | kOptionKeyMask | kShiftKeyMask}, false},
      {"with caps lock", {kControlKeyMask | kOptionKeyMask | kCapsLockKeyMask}, false},
      {"with command", {kControlKeyMask | kOptionKeyMask | kCommandKeyMask}, false},
      {"a key between them", {kControlKeyMask, 0, kOptionKeyMask}, false},
      {"control alone", {kControlKeyMask}, false},
      {"device bits only", {0xFF}, false},
  };
  for (const Case& c : cases) {
    auto factory = std::make_shared<Factory>();
    const GdsParameters parameters = Parameters();
    FrameworkController controller(&parameters, 0, factory);
    for (std::uint32_t flags : c.flags) {
      if (flags == 0) {
        controller.keyDown();
      } else {
        controller.flagsChanged(flags);
      }
    }
    EXPECT_EQ(controller.ActionMode(), c.preview ? 1 : 0) << c.what;
    EXPECT_EQ(controller.StatusCode(), c.preview ? 1000 : 0) << c.what;
  }
}

TEST(StatusInfo, AnswersTheItemsAsked) {
  auto factory = std::make_shared<Factory>();
  const GdsParameters parameters = Parameters({{"version", Text("FY12")}});
  FrameworkController controller(&parameters, 0, factory);
  const auto all = controller.statusInfo({});
  ASSERT_TRUE(all);
  const auto& entries = *all->As<Dictionary>();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.back().first, "status") << "the status comes last";
  EXPECT_THAT(all->Find("supportKind"), ::testing::Pointee(Texts({"Applet", "MXP_MEC", "o-Reg", "Fetchwise"})));
  EXPECT_THAT(all->Find("operationKind"), ::testing::Pointee(Texts({"Applet", "MXP_MEC", "o-Reg"})));
  EXPECT_THAT(all->Find<std::string>("networkConnect"), ::testing::Pointee(std::string("Online")));
  const PropertyList* allStatus = all->Find("status");
  ASSERT_TRUE(allStatus) << "the answer has no status";
  EXPECT_THAT(allStatus->Find<std::int64_t>("code"), ::testing::Pointee(0));
  EXPECT_THAT(allStatus->Find<std::string>("domain"), ::testing::Pointee(std::string("NSOSStatusErrorDomain")));
  EXPECT_EQ(factory->log.events,
            (std::vector<std::string>{"wait shown", "printer search", "make Applet", "make MXP_MEC", "make o-Reg"}));

  PropertyList onlyStatus;
  onlyStatus.Set("mode", Texts({"status"}));
  const auto status = controller.statusInfo(onlyStatus);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->As<Dictionary>()->size(), 1u);
  PropertyList noItems;
  noItems.Set("other", Text("x"));
  EXPECT_FALSE(controller.statusInfo(noItems));
}

TEST(StatusInfo, MarksAnItemThatCannotBeHad) {
  struct Case {
    const char* what;
    std::set<ViewKind> missing;
    std::map<ViewKind, long> checks;
    std::string network;
    long status;
  };
  const Case cases[] = {
      {"no view at all", {ViewKind::kApplet, ViewKind::kMXP, ViewKind::kOReg}, {}, "Online", -18},
      {"checks refuse, registration stays", {}, {{ViewKind::kApplet, -50}, {ViewKind::kMXP, -50}}, "Online", 0},
      {"no network answer", {}, {}, "", -18},
  };
  for (const Case& c : cases) {
    auto factory = std::make_shared<Factory>();
    factory->missing = c.missing;
    factory->checks = c.checks;
    factory->networkStatus = c.network;
    const GdsParameters parameters = Parameters();
    FrameworkController controller(&parameters, 0, factory);
    const auto answer = controller.statusInfo({});
    ASSERT_TRUE(answer) << c.what;
    const PropertyList* status = answer->Find("status");
    ASSERT_TRUE(status) << c.what << ": the answer has no status";
    EXPECT_THAT(status->Find<std::int64_t>("code"), ::testing::Pointee(c.status)) << c.what;
  }
  // After a fault there is nothing to support.
  auto factory = std::make_shared<Factory>();
  factory->redirects = false;
  const GdsParameters parameters = Parameters();
  FrameworkController controller(&parameters, 0, factory);
  const auto answer = controller.statusInfo({});
  EXPECT_FALSE(answer->Find("supportKind"));
  EXPECT_FALSE(answer->Find("operationKind"));
}

TEST(Chain, OrdersTheViewsByTheRequest) {
  const std::filesystem::path installer = test::Home() / "Fetchwise.pkg";
  std::ofstream(installer) << "package";
  struct Case {
    const char* what;
    const char* version;
    PropertyList kinds;
    std::vector<std::string> order;
    int condition;
  };
  const Case cases[] = {
      {"portal first", "FY11", Texts({"MXP_MEC", "Applet"}), {"MXP_MEC", "Applet", "Remainder", "o-Reg"}, 0},
      {"registration alone", "FY11", Texts({"o-Reg"}), {"o-Reg"}, 3},
      {"research only", "FY11", Texts({"Applet"}), {"Applet", "Remainder", "o-Reg"}, 2},
      {"unknown kinds take the defaults", "FY11", Texts({"Scanner"}), {"Applet", "MXP_MEC", "Remainder", "o-Reg"}, 0},
      {"no kinds", "FY12", PropertyList(Array{}), {"Fetchwise", "Applet", "MXP_MEC", "Remainder", "o-Reg"}, 0},
      {"updater in the narrow layout", "FY11", Texts({"Fetchwise", "o-Reg"}), {"o-Reg"}, 3},
      {"updater and portal",
       "FY12",
       Texts({"MXP_MEC", "Fetchwise"}),
       {"Fetchwise", "MXP_MEC", "Remainder", "o-Reg"},
       1},
  };
  for (const Case& c : cases) {
    auto factory = std::make_shared<Factory>();
    const GdsParameters parameters = Parameters({{"version", Text(c.version)}});
    FrameworkController controller(&parameters, 0, factory);
    factory->skipping = {ViewKind::kFetchwise, ViewKind::kApplet, ViewKind::kMXP, ViewKind::kRemainder,
                         ViewKind::kOReg};
    std::vector<std::string> finished;
    platform::Observation end(kDidFinishButtonSelectionNotification, &controller,
                              [&](const platform::Notification&) { finished.push_back("end"); });
    ASSERT_TRUE(controller.runInstall(
        RunParameters({{"requestKind", c.kinds}, {"fetchwiseInstallerPath", PropertyList(installer.string())}})))
        << c.what;
    EXPECT_EQ(Shown(factory->log), c.order) << c.what;
    EXPECT_EQ(controller.InstallCondition(), c.condition) << c.what;
    EXPECT_EQ(finished.size(), 1u) << c.what << ": views that pass end the chain once";
    EXPECT_FALSE(controller.Parameters().Find("requestKind"));
    EXPECT_TRUE(controller.Parameters().Find("fetchwiseInstallerPath"));
  }
}

TEST(Chain, LeavesOutWhatCannotBeMade) {
  auto factory = std::make_shared<Factory>();
  factory->checks = {{ViewKind::kApplet, -50}};
  factory->missing = {ViewKind::kRemainder};
  const GdsParameters parameters = Parameters({{"version", Text("FY12")}});
  FrameworkController controller(&parameters, 0, factory);
  factory->skipping = {ViewKind::kMXP};
  // No updater installer: no updater view.
  ASSERT_TRUE(controller.runInstall(RunParameters({{"requestKind", Texts({"Fetchwise", "Applet", "MXP_MEC"})}})));
  EXPECT_EQ(Shown(factory->log), (std::vector<std::string>{"MXP_MEC", "o-Reg"}));
  EXPECT_EQ(factory->log.events.front(), "wait shown");
  EXPECT_NE(std::find(factory->log.events.begin(), factory->log.events.end(), "wait stopped"),
            factory->log.events.end());
}

TEST(Chain, RefusesARunWithoutAWindowOrViews) {
  auto factory = std::make_shared<Factory>();
  const GdsParameters parameters = Parameters();
  FrameworkController controller(&parameters, 0, factory);
  GdsParameters noWindow = RunParameters({{"requestKind", Texts({"o-Reg"})}});
  noWindow.window = nullptr;
  EXPECT_FALSE(controller.runInstall(noWindow));
  EXPECT_EQ(controller.StatusCode(), -50);
  EXPECT_TRUE(Shown(factory->log).empty());

  auto none = std::make_shared<Factory>();
  none->missing = {ViewKind::kApplet, ViewKind::kMXP, ViewKind::kOReg, ViewKind::kRemainder};
  FrameworkController empty(&parameters, 0, none);
  EXPECT_FALSE(empty.runInstall(RunParameters()));
  EXPECT_EQ(empty.StatusCode(), -50);
}

TEST(Chain, PassesTheNavigatorsButtonsToTheViewThatShows) {
  auto factory = std::make_shared<Factory>();
  const GdsParameters parameters = Parameters({{"version", Text("FY12")}});
  FrameworkController controller(&parameters, 0, factory);
  int finished = 0;
  platform::Observation end(kDidFinishButtonSelectionNotification, &controller,
                            [&](const platform::Notification&) { ++finished; });
  ASSERT_TRUE(controller.runInstall(RunParameters({{"requestKind", Texts({"Applet"})}})));
  auto press = [](const char* button) {
    PropertyList info;
    info.Set("ControlButtonType", Text(button));
    platform::NotificationCenter::Default().Post(kButtonTypeNotification, nullptr, info);
  };
  press("BACK");
  press("Next");
  press("Other");
  platform::NotificationCenter::Default().Post(kButtonTypeNotification, nullptr);
  press("next");
  press("Finish");
  EXPECT_EQ(finished, 1);
  press("Finish");  // the chain has ended: nobody listens
  const std::vector<std::string> expected = {"show Applet",    "back Applet", "next Applet", "show Remainder",
                                             "next Remainder", "show o-Reg",  "next o-Reg"};
  std::vector<std::string> seen;
  for (const std::string& event : factory->log.events) {
    if (event.starts_with("show ") || event.starts_with("next ") || event.starts_with("back ")) seen.push_back(event);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(finished, 1);
}

TEST(Chain, TheNarrowLayoutHearsNoNavigatorButtons) {
  auto factory = std::make_shared<Factory>();
  const GdsParameters parameters = Parameters();
  FrameworkController controller(&parameters, 0, factory);
  ASSERT_TRUE(controller.runInstall(RunParameters({{"requestKind", Texts({"o-Reg"})}})));
  PropertyList info;
  info.Set("ControlButtonType", Text("Next"));
  platform::NotificationCenter::Default().Post(kButtonTypeNotification, nullptr, info);
  EXPECT_EQ(Shown(factory->log), (std::vector<std::string>{"o-Reg"}));
  EXPECT_EQ(std::count(factory->log.events.begin(), factory->log.events.end(), "next o-Reg"), 0);
}

TEST(Chain, SearchesThePrinterOnceBeforeTheViewsThatNeedIt) {
  auto factory = std::make_shared<Factory>();
  const GdsParameters parameters = Parameters();
  FrameworkController controller(&parameters, 0, factory);
  factory->skipping = {ViewKind::kOReg};
  ASSERT_TRUE(controller.runInstall(RunParameters({{"requestKind", Texts({"o-Reg"})}})));
  ASSERT_TRUE(controller.runInstall(RunParameters({{"requestKind", Texts({"o-Reg"})}})));
  EXPECT_EQ(std::count(factory->log.events.begin(), factory->log.events.end(), "printer search"), 1);
  EXPECT_EQ(std::count(factory->log.events.begin(), factory->log.events.end(), "make o-Reg"), 1);
}

// The navigator asks for the status first: the printer search and the views that ask servers at their making are
// done then, so that the run itself only makes the views that wait for nothing and shows the first.
TEST(Chain, TheRunAfterTheStatusOnlyShows) {
  auto factory = std::make_shared<Factory>();
  const GdsParameters parameters = Parameters({{"version", Text("FY12")}});
  FrameworkController controller(&parameters, 0, factory);
  ASSERT_TRUE(controller.statusInfo(PropertyList()));
  const std::string installer = (test::Home() / "Fetchwise.pkg").string();
  std::ofstream(installer) << "package";
  const std::size_t before = factory->log.events.size();
  ASSERT_TRUE(controller.runInstall(RunParameters({{"requestKind", Texts({"Fetchwise", "Applet", "MXP_MEC"})},
                                                   {"fetchwiseInstallerPath", Text(installer.c_str())}})));
  const std::vector<std::string> during(factory->log.events.begin() + static_cast<std::ptrdiff_t>(before),
                                        factory->log.events.end());
  EXPECT_EQ(during, (std::vector<std::string>{"make Fetchwise", "make Remainder", "wait stopped", "show Fetchwise"}));
}

}  // namespace
}  // namespace servicekit
