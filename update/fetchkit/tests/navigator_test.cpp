// FetchKit as the setup navigator meets it: the framework loaded from a copy of the installation, the simulated update
// server over HTTPS on loopback, the verifier, and the administrator helper behind the pkexec stand-in. Each case runs
// in a process of its own (see navigator_test.sh), since the framework's engine keeps its state for the process.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/print_system.h"
#include "update/fetchkit/api/fetchkit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::PropertyList;
// WriteSettings puts this port into the list addresses and Serve passes it to the server, so the
// two cannot drift apart.
constexpr int kPort = 8443;
// With its extension, this is the name used in applicationList and startAction, and also the last
// part of the installed path. The download-and-install controller is given the name without
// ".app".
constexpr std::string_view kApp = "Sim Test App.app";

// Starts from an explicit empty dictionary, so that even without entries the result is a
// dictionary and not some other kind of value.
PropertyList Dictionary(std::initializer_list<std::pair<std::string, PropertyList>> entries) {
  PropertyList dictionary{PropertyList::Dictionary{}};
  for (const auto& [key, value] : entries) dictionary.Set(key, value);
  return dictionary;
}
// Taking a std::string turns a literal into text before PropertyList's constructor sees it.
PropertyList Text(std::string text) { return PropertyList(std::move(text)); }
PropertyList Flag(bool value) { return PropertyList(value); }

// A missing key and a value of another type both give nullopt, so a comparison such as
// IntegerOf(info, "errorCode") == 4 fails plainly in either case and nothing is dereferenced.
std::optional<std::int64_t> IntegerOf(const PropertyList& dictionary, std::string_view key) {
  const PropertyList* value = dictionary.Find(key);
  if (!value) return std::nullopt;
  if (const auto* number = value->As<std::int64_t>()) return *number;
  return std::nullopt;
}

// Items that are not text are skipped, and a missing key or a value that is no array gives an
// empty vector. An empty result therefore does not prove that the list was there; a case that
// cares checks the key with Find first.
std::vector<std::string> TextsOf(const PropertyList& dictionary, std::string_view key) {
  std::vector<std::string> texts;
  if (const auto* array = dictionary.Find<PropertyList::Array>(key)) {
    for (const PropertyList& item : *array) {
      if (const auto* text = item.As<std::string>()) texts.push_back(*text);
    }
  }
  return texts;
}

// A copy of one notification, kept because the original belongs to the callback that delivers it.
// The fixture stores these in the order of their arrival.
struct Notice {
  std::string name;
  PropertyList info;
};

// The framework's delegate for the cases that drive the download-and-install controller itself.
struct Delegate : fetchkit::FkfFrameworkDelegate {
  bool setupEnded = false;
  // Errors are collected in lists and not in a flag, so that a case can check that exactly one was
  // reported.
  std::vector<fetchkit::FkfError> setupErrors, actionErrors;
  std::vector<int> progress;
  bool installed = false;
  // Lets a case act from inside a progress report, while the download is still under way. It may
  // stay empty.
  std::function<void(int)> onProgress;
  void fetchwiseSetupDidEnd(fetchkit::FkfFrameworkController*) override { setupEnded = true; }
  void fetchwiseSetupStopWithError(fetchkit::FkfFrameworkController*, const fetchkit::FkfError& error) override {
    setupErrors.push_back(error);
  }
  void fetchwiseDownlaodProgress(fetchkit::FkfFrameworkController*, int percent) override {
    progress.push_back(percent);
    // The percentage is recorded before the hook runs. The check is needed because calling an
    // empty std::function throws.
    if (onProgress) onProgress(percent);
  }
  void fetchwiseDownloadInstallWithError(fetchkit::FkfFrameworkController*, const fetchkit::FkfError& error) override {
    actionErrors.push_back(error);
  }
  void fetchwiseInstallDidFinished(fetchkit::FkfFrameworkController*) override { installed = true; }
};

// Holds what a case needs around the framework. The usual order is: change the catalogue or the
// stage, Serve, MakeSetuvia, RunSetup, then startAction, with the results read from the recorded
// notices. SetUp writes the setting file first because the engine reads it once a process.
class Navigator : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = platform::FolderPath(platform::Folder::kInstallation);
    // With the clock at speed 20, RunFor(2s) takes about a tenth of a second of real time.
    // RunUntil's limit is not shortened by this.
    platform::SetClockSpeed(20);
    // These variables are set before Framework() loads the bundle, so the code in it finds them
    // from the start. The last argument, 1, replaces a value inherited from the calling shell.
    setenv("OLVEX_CA_FILE", (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").c_str(), 1);
    setenv("OLVEX_ELEVATE", (test::SourceFolder() / "tests/support/elevate_standin").c_str(), 1);
    // The mere existence of this file is evidence: the cases with a refused package require that
    // it is absent, and the normal install looks for "grant" in it.
    setenv("OLVEX_ELEVATE_LOG", (test::Home() / "elevate.log").c_str(), 1);
    // The printer that the navigator has just set up, in a print system of the test's own.
    printSystem = std::make_unique<test::PrintSystem>();
    printSystem->AddQueue("Sim_Printer", "OLVEX Sim Printer", "usb://OLVEX/Sim%20Printer");
    loop = platform::RunLoop::Current();
    for (std::string_view name :
         {fetchkit::kFetchwiseSetupWillStartNotification, fetchkit::kFetchwiseSetupDidEndNotification,
          fetchkit::kFetchwiseActionWillStartNotification, fetchkit::kFetchwiseActionProgressNotification,
          fetchkit::kFetchwiseActionDidEndNotification}) {
      // The callback captures the fixture, so each id is kept and TearDown removes the observer
      // before the fixture goes away.
      observers.push_back(
          platform::NotificationCenter::Default().AddObserver(name, nullptr, [this](const platform::Notification& n) {
            notices.push_back({n.name, n.userInfo});
          }));
    }
    catalogue = test::Home() / "catalogue";
    // Cases rewrite catalogue.plist, so they work on a copy and leave the fixtures as they were
    // for the next case.
    fs::copy(fs::path(OLVEX_FETCHKIT_FIXTURES), catalogue, fs::copy_options::recursive);
    WriteSettings();
  }
  // The controllers go first, through functions that live in the framework, which the fixture
  // keeps loaded until after TearDown. Both pointers are null unless a create function returned
  // something, so an unbound destroy function is not called.
  void TearDown() override {
    if (setuvia) destroySetuvia(setuvia);
    if (controller) destroyController(controller);
    for (auto id : observers) platform::NotificationCenter::Default().RemoveObserver(id);
    server.reset();
    printSystem.reset();
  }

  // The setting file points each of FetchKit's four lists at the server.
  void WriteSettings(std::string_view base = "") {
    // The prefix ends with the question mark, and the texts below continue the query. Each stops
    // after "LG2=", where the language code is added: the software list's ending "CTI=61&LG2="
    // shows up in the server's log as "CTI=61&LG2=EN".
    const std::string prefix = base.empty()
                                   ? "https://localhost:" + std::to_string(kPort) + "/dsc/du/01/DriverUpdateInfo?"
                                   : std::string(base);
    const fs::path setting = test::Home() / "Shared/com.olvex.Smart_Fetchwise.plist";
    fs::create_directories(setting.parent_path());
    // The ampersands are escaped for XML and are read back as plain ones. The stream is a
    // temporary, so the file is flushed and closed at the end of this statement, before its
    // permissions are set.
    std::ofstream(setting) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                           << "<key>ModelListURLPathKey</key><string>" << prefix
                           << "PR=INK&amp;PR=AIO&amp;PR=SC&amp;CTI=60&amp;LG2="
                           << "</string><key>SoftwareListURLPathKey</key><string>" << prefix
                           << "PR=SW&amp;CTI=61&amp;LG2="
                           << "</string><key>RCXFileURLPathKey</key><string>" << prefix
                           << "PR=INK&amp;PR=AIO&amp;CTI=64&amp;LG2="
                           << "</string><key>FirmwareInformationURLPathKey</key><string>" << prefix
                           << "PR=INK&amp;PR=AIO&amp;CTI=63&amp;LG2=</string></dict></plist>";
    // Gives mode 0644 whatever the umask is, so that nobody but the owner can write the file.
    fs::permissions(setting,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }

  // Points the test application's list entry at another of the server's packages.
  void OfferPackage(std::string_view path) {
    // Called before Serve, so that the server starts with the changed catalogue.
    const fs::path file = catalogue / "catalogue.plist";
    std::string text = test::ReadFile(file);
    // The closing tag in the pattern ties the match to the end of the address. If nothing matched,
    // the normal package would stay on offer and the case expecting error 20 would fail, so a
    // changed fixture does not go unnoticed.
    text = std::regex_replace(text, std::regex("/fetchkit/SimTestApp\\.pkg</string>"), std::string(path) + "</string>");
    std::ofstream(file) << text;
  }

  // Each fault becomes a "--fault" argument pair. "not-found:/fetchkit/Fetchwise.pkg" names the
  // path it applies to, while "refuse" stands without one.
  void Serve(const std::vector<std::string>& faults = {}) {
    std::vector<std::string> arguments{(fs::path(stage) / "bin/olvex-update-server").string(),
                                       "--catalogue",
                                       (catalogue / "catalogue.plist").string(),
                                       "--port",
                                       std::to_string(kPort),
                                       "--log",
                                       (test::Home() / "requests.log").string()};
    for (const std::string& fault : faults) arguments.insert(arguments.end(), {"--fault", fault});
    const fs::path output = test::Home() / "server.out";
    server = std::make_unique<test::Peer>(arguments, std::vector<std::string>{}, output);
    // The first complete line of output is taken as the sign that the server is ready; without the
    // wait, the setup could ask before the port is open. ASSERT needs a function returning void,
    // and on failure it leaves this function, not the calling test.
    ASSERT_TRUE(test::WaitFor([&] { return test::ReadFile(output).find('\n') != std::string::npos; }, 10s));
  }

  // Loads the bundle on first use and binds its four entry points; later calls return the same
  // bundle. Until then the create pointers are null, so a case that calls one directly must call
  // this first.
  platform::BundlePtr Framework() {
    if (!framework) {
      // Loading waits until here so that a case can first remove parts of the bundle from the
      // installation.
      framework = platform::OpenBundle(stage + "/Library/Frameworks/FetchKit.framework");
      // EXPECT and not ASSERT, since this function returns a value.
      EXPECT_TRUE(framework && framework->Load());
      framework->Bind("FkfSetuviaFrameworkController_Create", createSetuvia);
      framework->Bind("FkfSetuviaFrameworkController_Destroy", destroySetuvia);
      framework->Bind("FkfFrameworkController_Create", createController);
      framework->Bind("FkfFrameworkController_Destroy", destroyController);
    }
    return framework;
  }

  fetchkit::FkfSetuviaFrameworkController* MakeSetuvia(bool debug = false,
                                                       std::vector<std::string> applications = {std::string(kApp)}) {
    Framework();
    PropertyList::Array entries;
    // Each name becomes a dictionary of its own, so {"One.app", "Two.app"} gives a list of two
    // dictionaries with one key each.
    for (const std::string& name : applications) entries.push_back(Dictionary({{"applicationName", Text(name)}}));
    const PropertyList list{std::move(entries)};
    PropertyList information = Dictionary({{"model_ModelName", Text("Sim Printer")},
                                           {"applicationList", list},
                                           {"launguage_code", Text("EN")},
                                           {"country_code", Text("DE")}});
    // The key is added only for debug mode, so the other cases also show that its absence means
    // normal mode.
    if (debug) information.Set("DebugMode", Flag(true));
    // The result is null when the information is refused. It is stored as well as returned, so
    // that TearDown destroys the controller even if the test stops early.
    setuvia = createSetuvia(&information);
    return setuvia;
  }

  // Up to `limit` of real time, however fast the clock runs.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = test::kPatience) {
    return test::RunUntil(done, limit);
  }
  // As long on the clock.
  void RunFor(platform::Duration duration) { loop->RunFor(duration); }
  // Returns copies, which stay valid when further notices arrive or the list is cleared.
  std::vector<Notice> Named(std::string_view name) const {
    std::vector<Notice> found;
    for (const Notice& notice : notices) {
      if (notice.name == name) found.push_back(notice);
    }
    return found;
  }
  bool Has(std::string_view name) const { return !Named(name).empty(); }
  // The reference points into notices: it ends with notices.clear() and may end when another
  // notice arrives. With no match it is an empty notice, in which a check for a missing errorCode
  // would pass, so cases first wait with Has.
  const Notice& Last(std::string_view name) const {
    static const Notice none;
    for (auto it = notices.rbegin(); it != notices.rend(); ++it) {
      if (it->name == name) return *it;
    }
    return none;
  }
  // The whole setup chain, to its end.
  void RunSetup() {
    // Acceptance only means that the chain has begun; its result comes later as a notification.
    ASSERT_EQ(setuvia->setupInformation(), fetchkit::kFkfAccepted);
    // Waits for the end, not for success: a setup that failed passes here too, and the case must
    // look at errorCode. An end notice left from an earlier setup would satisfy this at once.
    ASSERT_TRUE(RunUntil([&] { return Has(fetchkit::kFetchwiseSetupDidEndNotification); }));
  }
  // Packages unpack below the administrator helper's target root.
  static fs::path Installed() { return test::Home() / "root/Applications/Olvex Software" / kApp; }
  // The test application writes this log when it runs, so an empty text means that it was not
  // started.
  std::string Starts() const { return test::ReadFile(test::Home() / "sim-test-app.log"); }

  std::string stage;
  fs::path catalogue;
  std::shared_ptr<platform::RunLoop> loop;
  std::unique_ptr<test::Peer> server;
  std::unique_ptr<test::PrintSystem> printSystem;
  // Held for the fixture's whole life, because the bound functions and the controllers' code are
  // inside the loaded bundle.
  platform::BundlePtr framework;
  FkfSetuviaFrameworkControllerCreate* createSetuvia = nullptr;
  FkfSetuviaFrameworkControllerDestroy* destroySetuvia = nullptr;
  FkfFrameworkControllerCreate* createController = nullptr;
  FkfFrameworkControllerDestroy* destroyController = nullptr;
  // Owned by the fixture but created and destroyed by the framework's own functions, so it must
  // not be deleted here.
  fetchkit::FkfSetuviaFrameworkController* setuvia = nullptr;
  fetchkit::FkfFrameworkController* controller = nullptr;
  std::vector<platform::NotificationCenter::ObserverId> observers;
  std::vector<Notice> notices;
};

TEST_F(Navigator, NormalModeListsInstallsVerifiedAndLaunches) {
  Serve();
  // The second name has no entry on the server. It must drop out of the offered list without
  // turning the setup into an error.
  ASSERT_TRUE(MakeSetuvia(false, {std::string(kApp), "Not On The Server.app"}));
  RunSetup();
  ASSERT_TRUE(Has(fetchkit::kFetchwiseSetupWillStartNotification));
  const Notice& end = Last(fetchkit::kFetchwiseSetupDidEndNotification);
  EXPECT_EQ(end.info.Find("errorCode"), nullptr) << IntegerOf(end.info, "errorCode").value_or(0);
  EXPECT_EQ(TextsOf(end.info, "applicationNameList"), std::vector<std::string>{std::string(kApp)});
  // The chain read all four lists and the application's information, with the plain language code.
  const std::string requests = test::ReadFile(test::Home() / "requests.log");
  for (const char* query :
       {"CTI=61&LG2=EN", "CTI=60&LG2=EN", "CTI=64&LG2=EN", "CTI=63&LG2=EN", "SimTestAppInfo.plist"}) {
    EXPECT_NE(requests.find(query), std::string::npos) << query;
  }
  // The setup only gathers information; nothing may be installed before startAction.
  EXPECT_FALSE(fs::exists(Installed()));

  // Leaves only the action's notices for the checks below. The reference taken from Last above is
  // no longer valid after this.
  notices.clear();
  const PropertyList action =
      Dictionary({{"applicationName", Text(std::string(kApp))}, {"needStartApplication", Flag(true)}});
  ASSERT_EQ(setuvia->startAction(action), fetchkit::kFkfAccepted);
  // No run loop turn lies between the call and this check, so startAction must post the start
  // notice before it returns.
  ASSERT_TRUE(Has(fetchkit::kFetchwiseActionWillStartNotification));
  ASSERT_TRUE(RunUntil([&] { return Has(fetchkit::kFetchwiseActionDidEndNotification); }));
  const Notice& done = Last(fetchkit::kFetchwiseActionDidEndNotification);
  EXPECT_EQ(done.info.Find("errorCode"), nullptr) << IntegerOf(done.info, "errorCode").value_or(0);
  ASSERT_NE(done.info.Find<std::string>("applicationName"), nullptr);
  EXPECT_EQ(*done.info.Find<std::string>("applicationName"), kApp);
  // Download from 0, the install, the launch; the application ran before the action ended.
  std::vector<std::int64_t> kinds;
  for (const Notice& notice : Named(fetchkit::kFetchwiseActionProgressNotification)) {
    const auto kind = IntegerOf(notice.info, "operationKind").value_or(-1);
    // Runs of the same kind are folded into one, so 0, 0, 0, 1, 2 becomes 0, 1, 2. A step back to
    // an earlier kind would still show as an extra entry. A notice without a kind enters as -1 and
    // fails the comparison.
    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_TRUE(fs::exists(Installed() / "Contents/Info.plist"));
  EXPECT_NE(Starts().find("started"), std::string::npos);
  // Installed as administrator: the helper was asked for its rights.
  EXPECT_NE(test::ReadFile(test::Home() / "elevate.log").find("grant"), std::string::npos);
}

TEST_F(Navigator, WithoutLaunchTheActionEndsAfterTheInstall) {
  Serve();
  ASSERT_TRUE(MakeSetuvia());
  RunSetup();
  // needStartApplication is left out altogether, which must count as no launch.
  ASSERT_EQ(setuvia->startAction(Dictionary({{"applicationName", Text(std::string(kApp))}})), 0);
  ASSERT_TRUE(RunUntil([&] { return Has(fetchkit::kFetchwiseActionDidEndNotification); }));
  EXPECT_EQ(Last(fetchkit::kFetchwiseActionDidEndNotification).info.Find("errorCode"), nullptr);
  EXPECT_TRUE(fs::exists(Installed()));
  EXPECT_EQ(Starts(), "");
}

TEST_F(Navigator, DebugModeSimulatesWithTimedNotices) {
  ASSERT_TRUE(MakeSetuvia(true, {"One.app", "Two.app"}));
  RunSetup();
  EXPECT_EQ(TextsOf(Last(fetchkit::kFetchwiseSetupDidEndNotification).info, "applicationNameList"),
            (std::vector<std::string>{"One.app", "Two.app"}));
  // Both rounds use the same controller, so this also shows that a second action is accepted once
  // the first has ended.
  for (const bool launch : {false, true}) {
    notices.clear();
    ASSERT_EQ(setuvia->startAction(
                  Dictionary({{"applicationName", Text("Two.app")}, {"needStartApplication", Flag(launch)}})),
              0);
    ASSERT_TRUE(RunUntil([&] { return Has(fetchkit::kFetchwiseActionDidEndNotification); }));
    // The launch adds exactly one progress notice to those of the download and the install.
    EXPECT_EQ(Named(fetchkit::kFetchwiseActionProgressNotification).size(), launch ? 104u : 103u);
  }
  // No server was asked.
  EXPECT_FALSE(fs::exists(test::Home() / "requests.log"));
}

TEST_F(Navigator, DebugModeWithoutNamesListsNone) {
  ASSERT_TRUE(MakeSetuvia(true, {}) == nullptr);  // an empty list is no usable information
  Framework();
  // The list is not empty, so the information is usable, but its one entry has no applicationName
  // and gives no name to offer.
  PropertyList information =
      Dictionary({{"model_ModelName", Text("Sim Printer")},
                  {"applicationList", PropertyList(PropertyList::Array{Dictionary({{"x", Text("y")}})})},
                  {"DebugMode", Flag(true)}});
  setuvia = createSetuvia(&information);
  ASSERT_TRUE(setuvia);
  RunSetup();
  const PropertyList& info = Last(fetchkit::kFetchwiseSetupDidEndNotification).info;
  // The key itself must be there with an empty list; TextsOf alone could not tell that from a
  // missing key.
  ASSERT_NE(info.Find("applicationNameList"), nullptr);
  EXPECT_TRUE(TextsOf(info, "applicationNameList").empty());
}

TEST_F(Navigator, WithoutTheInformationServiceNothingStarts) {
  // Must come before MakeSetuvia, which loads the framework.
  fs::remove_all(fs::path(stage) /
                 "Library/Frameworks/FetchKit.framework/Versions/A/Frameworks/OlvexInformationService.framework");
  Serve();
  ASSERT_TRUE(MakeSetuvia());
  // The refusal is the return value itself. The run that follows gives a late notification time to
  // appear, and not even the start notice may come.
  EXPECT_EQ(setuvia->setupInformation(), fetchkit::kFkfNoInformationService);
  RunFor(2s);
  EXPECT_TRUE(notices.empty());
}

TEST_F(Navigator, UnknownNamesAndActionsBeforeTheSetupAreRefused) {
  Serve();
  ASSERT_TRUE(MakeSetuvia());
  // The name is one that the setup will offer, so this refusal is due to the missing setup alone.
  EXPECT_EQ(setuvia->startAction(Dictionary({{"applicationName", Text(std::string(kApp))}})), -1);
  RunSetup();
  EXPECT_EQ(setuvia->startAction(Dictionary({{"applicationName", Text("Unknown.app")}})), -1);
  EXPECT_EQ(setuvia->startAction(PropertyList(PropertyList::Dictionary{})), -1);
  EXPECT_FALSE(Has(fetchkit::kFetchwiseActionWillStartNotification));
}

TEST_F(Navigator, ARefusingServerEndsTheSetupWithItsError) {
  Serve({"refuse"});
  ASSERT_TRUE(MakeSetuvia());
  RunSetup();
  const PropertyList& info = Last(fetchkit::kFetchwiseSetupDidEndNotification).info;
  // On failure the notice carries the error and no list at all, not an empty one.
  EXPECT_EQ(IntegerOf(info, "errorCode"), 4);
  EXPECT_EQ(info.Find("applicationNameList"), nullptr);
}

// One candidate's information that cannot be had costs that candidate alone: the setup ends without an error, once,
// and offers the others.
TEST_F(Navigator, AnInformationFileThatCannotBeHadCostsOnlyItsCandidate) {
  const fs::path file = catalogue / "catalogue.plist";
  // Read in full first, because opening the output stream below empties the file.
  std::string text = test::ReadFile(file);
  text =
      std::regex_replace(text, std::regex("/fetchkit/FetchwiseInfo\\.plist</string>"), "/fetchkit/Gone.plist</string>");
  std::ofstream(file) << text;
  Serve();
  ASSERT_TRUE(MakeSetuvia());
  RunSetup();
  // RunSetup returns at the first end notice; this extra second would let a second one arrive and
  // be counted.
  RunFor(1s);
  const std::vector<Notice> ends = Named(fetchkit::kFetchwiseSetupDidEndNotification);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends.front().info.Find("errorCode"), nullptr);
  EXPECT_EQ(TextsOf(ends.front().info, "applicationNameList"), std::vector<std::string>{std::string(kApp)});
  EXPECT_NE(test::ReadFile(test::Home() / "requests.log").find("/fetchkit/Gone.plist"), std::string::npos)
      << "the broken candidate was asked for";
}

// A package that fails its check is neither installed nor started: error 20, and no rights were asked for.
class RefusedPackage : public Navigator, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedPackage, InstallsNothing) {
  // The order matters: the catalogue is changed before the server starts and before the setup
  // reads the package's address.
  OfferPackage(GetParam());
  Serve();
  ASSERT_TRUE(MakeSetuvia());
  RunSetup();
  ASSERT_EQ(setuvia->startAction(
                Dictionary({{"applicationName", Text(std::string(kApp))}, {"needStartApplication", Flag(true)}})),
            0);
  ASSERT_TRUE(RunUntil([&] { return Has(fetchkit::kFetchwiseActionDidEndNotification); }));
  EXPECT_EQ(IntegerOf(Last(fetchkit::kFetchwiseActionDidEndNotification).info, "errorCode"), 20);
  EXPECT_FALSE(fs::exists(Installed()));
  EXPECT_EQ(Starts(), "");
  EXPECT_FALSE(fs::exists(test::Home() / "elevate.log"));
}

// Both paths replace the normal package's address and must lead to the same refusal.
INSTANTIATE_TEST_SUITE_P(Packages, RefusedPackage,
                         ::testing::Values("/fetchkit/SimTestAppUnsigned.pkg", "/fetchkit/SimTestAppAltered.pkg"));

TEST_F(Navigator, NoRoomForTheDownloadIs1001) {
  // A small volume under the download folder, in this test's own mount namespace.
  const fs::path items = test::Home() / "TemporaryItems";
  fs::create_directories(items);
  // Mounted before the controller exists, so the room check sees this volume. Its quarter of a
  // megabyte is too little for any package: the check wants more than twice the package's whole
  // megabytes, and even for 0 it refuses 0.5.
  ASSERT_EQ(mount("tmpfs", items.c_str(), "tmpfs", 0, "size=256k"), 0) << "run in a mount namespace of its own";
  Serve();
  ASSERT_TRUE(MakeSetuvia());
  RunSetup();
  // The shortage is found before anything starts, so it is the return value and no notification
  // follows.
  EXPECT_EQ(setuvia->startAction(Dictionary({{"applicationName", Text(std::string(kApp))}})),
            fetchkit::kFkfNoDiskSpace);
  RunFor(2s);
  EXPECT_FALSE(Has(fetchkit::kFetchwiseActionWillStartNotification));
  // The package was not even requested.
  EXPECT_EQ(test::ReadFile(test::Home() / "requests.log").find("SimTestApp.pkg"), std::string::npos);
  umount(items.c_str());
}

// The printer behind the queue is a simulated USB printer (see navigator_test.sh). It reports firmware 1.05; the
// server's description brings 1.07, so its firmware updater is offered beside the application.
TEST_F(Navigator, UsbPrinterFirmwareIsReadThroughThePrinterIoPlugin) {
  Serve();
  ASSERT_TRUE(MakeSetuvia(false, {std::string(kApp), "Sim Printer Firmware Updater.app"}));
  RunSetup();
  // The comparison is of the whole list, so the order counts too: the application comes before the
  // updater.
  EXPECT_EQ(TextsOf(Last(fetchkit::kFetchwiseSetupDidEndNotification).info, "applicationNameList"),
            (std::vector<std::string>{std::string(kApp), "Sim Printer Firmware Updater.app"}));
  const std::string requests = test::ReadFile(test::Home() / "requests.log");
  EXPECT_NE(requests.find("/fetchkit/SimPrinter.rcx.zip"), std::string::npos);
  EXPECT_NE(requests.find("/fetchkit/SimPrinterFirmwareInfo.plist"), std::string::npos);
}

// An updater image without a signature: nothing of it is copied, and the action ends with error 20.
TEST_F(Navigator, UsbPrinterUpdaterThatFailsItsCheckIsNotCopied) {
  const fs::path file = catalogue / "catalogue.plist";
  const std::string app = "<key>App</key><string>Sim Printer Firmware Updater.app</string>";
  std::string text = test::ReadFile(file);
  // Without this check a changed fixture would make replace throw for a position that is not
  // found.
  ASSERT_NE(text.find(app), std::string::npos);
  // The new key goes right behind the App entry and so lands in the same dictionary.
  text.replace(text.find(app), app.size(), app + "<key>Signature</key><string>unsigned</string>");
  std::ofstream(file) << text;
  Serve();
  ASSERT_TRUE(MakeSetuvia(false, {"Sim Printer Firmware Updater.app"}));
  RunSetup();
  ASSERT_EQ(setuvia->startAction(Dictionary(
                {{"applicationName", Text("Sim Printer Firmware Updater.app")}, {"needStartApplication", Flag(true)}})),
            0);
  ASSERT_TRUE(RunUntil([&] { return Has(fetchkit::kFetchwiseActionDidEndNotification); }));
  EXPECT_EQ(IntegerOf(Last(fetchkit::kFetchwiseActionDidEndNotification).info, "errorCode"), 20);
  EXPECT_FALSE(fs::exists(test::Home() / "elevate.log"));
  // The pipeline's status is that of grep, which is 1 when find printed nothing. Both the helper's
  // root and the installation's own Applications folder are searched, and the quotes keep paths
  // with spaces whole.
  EXPECT_EQ(test::Run("find '" + test::Home().string() + "/root' '" + stage +
                      "/Applications' -name 'Sim Printer Firmware Updater.app' | grep -q ."),
            1);
}

// A printer in packet mode answers no control request: its firmware version is not read (18), no description is
// fetched and no updater offered, and the setup still ends with the application.
TEST_F(Navigator, PacketModePrinterHasNoFirmwareVersion) {
  Serve();
  // The updater is asked for here as well, so its absence below comes from the unread version and
  // not from the request.
  ASSERT_TRUE(MakeSetuvia(false, {std::string(kApp), "Sim Printer Firmware Updater.app"}));
  RunSetup();
  EXPECT_EQ(TextsOf(Last(fetchkit::kFetchwiseSetupDidEndNotification).info, "applicationNameList"),
            std::vector<std::string>{std::string(kApp)});
  const std::string requests = test::ReadFile(test::Home() / "requests.log");
  // The firmware list is still read; what is left out is the model's own data that the list leads
  // to.
  EXPECT_NE(requests.find("CTI=63"), std::string::npos);
  EXPECT_EQ(requests.find("/fetchkit/SimPrinter.rcx.zip"), std::string::npos);
}

// The download-and-install controller itself, as the installer services drive it.
TEST_F(Navigator, CancelMidDownloadEndsTheBatchWithoutInstalling) {
  // The stalled package keeps the download unfinished, so that the cancel meets it under way.
  Serve({"stall:/fetchkit/SimTestApp.pkg"});
  Framework();
  Delegate delegate;
  controller = createController(&delegate);
  // There is no information dictionary on this path, so the language is set by hand. It must come
  // before the setup, since without a language code there is no list address.
  controller->setLauncguageCode("EN");
  ASSERT_EQ(controller->setupInformation(), 0);
  ASSERT_TRUE(RunUntil([&] { return delegate.setupEnded; }));
  // Set after the setup has ended. It cancels on each progress report, so repeated cancels must
  // still give a single error.
  delegate.onProgress = [&](int) { controller->downloadCancel(); };
  ASSERT_EQ(controller->downloadAndInstallSoftware({"Sim Test App"}), 0);
  ASSERT_TRUE(RunUntil([&] { return !delegate.actionErrors.empty(); }));
  // Gives a second error or a late install time to show before the counts are checked.
  RunFor(2s);
  ASSERT_EQ(delegate.actionErrors.size(), 1u);
  EXPECT_EQ(delegate.actionErrors[0].code, 1);
  EXPECT_FALSE(delegate.installed);
  EXPECT_FALSE(fs::exists(Installed()));
}

TEST_F(Navigator, TwoFailingDownloadsGiveOneError) {
  // Both packages of the batch fail, so an error for each download would make two.
  Serve({"not-found:/fetchkit/SimTestApp.pkg", "not-found:/fetchkit/Fetchwise.pkg"});
  Framework();
  Delegate delegate;
  controller = createController(&delegate);
  controller->setLauncguageCode("EN");
  ASSERT_EQ(controller->setupInformation(), 0);
  ASSERT_TRUE(RunUntil([&] { return delegate.setupEnded; }));
  ASSERT_EQ(controller->downloadAndInstallSoftware({"Sim Test App", "Fetchwise"}), 0);
  ASSERT_TRUE(RunUntil([&] { return !delegate.actionErrors.empty(); }));
  // Runs well past the first error, so that the other download's failure has time to be reported
  // as well if it were not held back.
  RunFor(15s);
  ASSERT_EQ(delegate.actionErrors.size(), 1u);
  EXPECT_EQ(delegate.actionErrors[0].code, 8);
  EXPECT_FALSE(delegate.installed);
}

}  // namespace
