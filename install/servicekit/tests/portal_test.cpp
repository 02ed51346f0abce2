// The portal offer's decisions, with the windows stood in for: what the redirect answer offers, when the view shows,
// the install condition, and a failed download that moves on by one view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sstream>
#include "install/servicekit/host_preferences.h"
#include "install/servicekit/portal_view.h"
#include "install/servicekit/reminder_view.h"
#include "install/servicekit/research_view.h"
#include "install/servicekit/updater_view.h"
#include "install/servicekit/view_support.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/distributed_notice.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"
#include "plugins/care/research/api/research_page.h"
#include "tests/support/api/fields.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/api/paths.h"
#include "update/engine/tests/fixture.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the install views through a real FrameworkController, with faces in place of windows that
// append words to a shared log, so a test can compare the exact order of pages, sheets, removals
// and the step that follows. A factory hands the controller these views together with network,
// redirect and printer managers that give preset answers. A chain is built and run for one request
// kind, then the test presses the view's buttons directly and, for downloads, turns the run loop
// until the chain has moved on. The install condition is read beside the log: 1 is the research
// bit and 2 the portal's. Tests that leave an application, record or marker on disk remove it,
// since later chains look at the same paths.
std::string Read(const fs::path& path);

TEST(AccessURL, SplitsIntoArchiveAndBanner) {
  struct Case {
    const char* access;
    const char* archive;
    const char* banner;
    bool withdrawn;
  };
  const Case cases[] = {
      {"https://s/kit.zip?msg=https://s/banner.html", "https://s/kit.zip", "https://s/banner.html", false},
      {"http://s/kit.zip?msg=http://s/b?msg=http://s/c", "http://s/kit.zip", "http://s/b", false},
      {"https://s/MXPDownloaderStop.zip?msg=https://s/banner.html", "", "", true},
      {"ftp://s/kit.zip?msg=https://s/banner.html", "", "", true},
      {"https://s/kit.zip?msg=https://s/MXPDownloaderStop", "https://s/kit.zip", "", false},
      {"https://s/kit.zip?msg=banner.html", "https://s/kit.zip", "", false},
      {"https://s/kit.zip", "", "", false},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    const PortalAddresses addresses = SplitAccessURL(c.access);
    EXPECT_EQ(addresses.archive, c.archive) << c.access;
    EXPECT_EQ(addresses.banner, c.banner) << c.access;
    EXPECT_EQ(addresses.withdrawn, c.withdrawn) << c.access;
  }
}

struct Face : PortalFace {
  // A reference to the factory's log, so the factory has to outlive the faces and sheets that
  // write to it.
  std::vector<std::string>& log;
  explicit Face(std::vector<std::string>& events) : log(events) {}
  void Show(const Texts&, bool narrow, const std::optional<std::string>& banner) override {
    log.push_back(std::string(narrow ? "show narrow" : "show wide") + (banner ? " " + *banner : ""));
  }
  void EnableNext(bool) override { log.push_back("next enabled"); }
  void Remove() override { log.push_back("removed"); }
  // Defined further down, because Sheet must be a complete type before one can be made and
  // returned as its base.
  std::unique_ptr<GdsProgressSheet> MakeSheet() override;
};

struct Sheet : GdsProgressSheet {
  std::vector<std::string>& log;
  // The view's callback, kept from the moment the sheet begins until a test or the view ends the
  // sheet.
  std::function<void(int)> end;
  // The view is given a pointer to this member, which is valid as long as the sheet lives. Its
  // methods do nothing, so progress leaves no trace in the log.
  struct : care::ProgressIndicator {
    void SetIndeterminate(bool) override {}
    void SetDoubleValue(double) override {}
    void StartAnimation() override {}
    void StopAnimation() override {}
  } indicator;
  explicit Sheet(std::vector<std::string>& events) : log(events) {}
  bool BeginSheetModalForWindow(void*, std::function<void(int)> didEnd) override {
    end = std::move(didEnd);
    log.push_back("sheet");
    return true;
  }
  void EndSheetModal(int code) override {
    // Logged before the callback runs, because the callback may remove the view and start the next
    // step. That is why "sheet 0" stands before "removed" and "after" in the expected logs.
    log.push_back("sheet " + std::to_string(code));
    if (end) end(code);
  }
  care::ProgressIndicator* ProgressIndicator() override { return &indicator; }
  void EndDownloadInstaller() override { log.push_back("installing"); }
  void SetCancelButtonEnabled(bool) override {}
};

// Lets a test end the portal's sheet from outside, as its Cancel button would. It does not own the
// sheet and is set by Face alone; the sheets of the other pages are not recorded here.
Sheet* lastSheet = nullptr;

std::unique_ptr<GdsProgressSheet> Face::MakeSheet() {
  auto sheet = std::make_unique<Sheet>(log);
  lastSheet = sheet.get();
  return sheet;
}

// Both research pages write to one log, so going from guidance to questionnaire and back can be
// followed. Enabling Next is not logged here, unlike on the portal's face, and the research logs
// therefore have no "next enabled".
struct ResearchPages : ResearchFace {
  std::vector<std::string>& log;
  explicit ResearchPages(std::vector<std::string>& events) : log(events) {}
  void ShowGuidance(const Texts&, bool, const std::optional<std::string>& banner) override {
    log.push_back(banner ? "guidance " + *banner : "guidance");
  }
  void ShowQuestionnaire(bool) override { log.push_back("questionnaire"); }
  void EnableNext(bool) override {}
  void Remove() override { log.push_back("removed"); }
  std::unique_ptr<GdsProgressSheet> MakeSheet() override { return std::make_unique<Sheet>(log); }
};

struct ReminderPage : ReminderFace {
  std::vector<std::string>& log;
  explicit ReminderPage(std::vector<std::string>& events) : log(events) {}
  void Show(const Texts&, bool) override { log.push_back("reminder"); }
  void EnableNext(bool) override {}
  void Remove() override { log.push_back("removed"); }
  std::unique_ptr<GdsProgressSheet> MakeSheet() override { return std::make_unique<Sheet>(log); }
};

// One Show covers two pages: "appeal" when the updater is installed already, and "guidance" when
// it is being offered.
struct UpdaterPages : UpdaterFace {
  std::vector<std::string>& log;
  explicit UpdaterPages(std::vector<std::string>& events) : log(events) {}
  void Show(bool appeal, const std::string&, const std::string&, const std::string&, const std::string&) override {
    log.push_back(appeal ? "appeal" : "guidance");
  }
  void Remove() override { log.push_back("removed"); }
  std::unique_ptr<GdsProgressSheet> MakeSheet() override { return std::make_unique<Sheet>(log); }
};

struct Network : GdsNetworkManager {
  std::string status;
  std::string NetworkConnectionStatusWithMode(int) override { return status; }
};

struct Redirects : GdsGoOlvexManager {
  std::string access;
  // Counts the questions for the portal address, so a test can prove that the service was not
  // consulted at all and not merely that its answer went unused.
  int asked = 0;
  std::optional<std::string> Launguage() override { return "EN"; }
  std::optional<std::string> Country() override { return "US"; }
  void SetSerialID(const std::string&) override {}
  std::optional<std::string> BrowserURLWithPrinterParam(const PropertyList&) override { return std::nullopt; }
  std::optional<std::string> MxpAccessURL(const std::string&) override {
    ++asked;
    // An empty string is how a test asks for no answer; the view then gets nullopt and not an
    // empty address.
    if (access.empty()) return std::nullopt;
    return access;
  }
  std::string research;
  // The base address of the research server. The view adds its own path to it, as the queries that
  // the Research fixture records show.
  std::optional<std::string> AppletServerURL(const std::string&) override {
    if (research.empty()) return std::nullopt;
    return research;
  }
};

// A connected printer with fixed data. The serial and the model must agree with the registration
// record and the notification fields that the research tests expect, so a change here has to be
// made there too.
struct Printer : GdsPrinterStatusManager {
  std::optional<std::string> PrinterD4Serial() const override { return "SN0042"; }
  std::optional<std::string> PrinterD4USBID() const override { return std::nullopt; }
  std::optional<std::string> PrinterStatusReplaySerial() const override { return std::nullopt; }
  std::optional<platform::Bytes> PrinterAddress() const override { return platform::Bytes{1, 2, 3, 4}; }
  std::optional<std::string> ModelName() const override { return "PX-740"; }
  std::optional<platform::Bytes> AppletD4Data() const override { return platform::Bytes{0xD4, 0x01}; }
  std::optional<PropertyList> PrinterInfo() const override { return PropertyList(); }
  bool IsDriverLog() const override { return false; }
  std::string PrinterConnect() const override { return "Online"; }
};

// A step after the portal view, to see the chain move on.
struct After : GdsInstallBaseController {
  // Showing this step leaves one word and goes no further, so the chain rests here. The number of
  // "after" entries is thus the number of times the chain moved on to it.
  std::vector<std::string>& log;
  After(FrameworkController& controller, std::vector<std::string>& events)
      : GdsInstallBaseController(controller), log(events) {}
  void ShowInvitationView() override { log.push_back("after"); }
};

// Supplies the controller with its managers and views. The managers copy the strings when they are
// made, so the addresses and the network status must be set before the controller asks for them.
// The kinds without a view give null, and the chain passes over those on its way to the next step.
struct Factory : ServiceFactory {
  std::vector<std::string> log;
  std::string network = "Online";
  std::string access;
  // Points into a manager that the controller owns, and is good for as long as the controller
  // keeps it.
  Redirects* redirects = nullptr;
  // Off by default, so that portal and research logs do not contain a reminder. It is looked at
  // when the view is made, which lets a test set it after building the chain but before running
  // it.
  bool reminder = false;
  std::unique_ptr<GdsNetworkManager> MakeNetworkManager() override {
    auto manager = std::make_unique<Network>();
    manager->status = network;
    return manager;
  }
  std::unique_ptr<GdsGoOlvexManager> MakeGoOlvexManager(const PropertyList&) override {
    auto manager = std::make_unique<Redirects>();
    manager->access = access;
    manager->research = research;
    redirects = manager.get();
    return manager;
  }
  bool printer = false;
  std::string research;
  std::unique_ptr<GdsPrinterStatusManager> MakePrinterStatusManager(const PropertyList&) override {
    // Without a printer no manager exists, which is how the portal, reminder and updater chains
    // run.
    if (!printer) return nullptr;
    return std::make_unique<Printer>();
  }
  std::unique_ptr<GdsInstallBaseController> MakeView(ViewKind kind, FrameworkController& controller) override {
    if (kind == ViewKind::kMXP) return std::make_unique<GdsMXPController>(controller, std::make_unique<Face>(log));
    if (kind == ViewKind::kApplet) {
      return std::make_unique<GdsAppletController>(controller, std::make_unique<ResearchPages>(log));
    }
    if (kind == ViewKind::kOReg) return std::make_unique<After>(controller, log);
    if (kind == ViewKind::kRemainder && reminder) {
      return std::make_unique<GdsRemainderController>(controller, std::make_unique<ReminderPage>(log));
    }
    if (kind == ViewKind::kFetchwise) {
      return std::make_unique<GdsFetchwiseController>(controller, std::make_unique<UpdaterPages>(log));
    }
    return nullptr;
  }
  std::unique_ptr<GdsWaitController> MakeWaitView(FrameworkController&) override { return nullptr; }
};

// Only the addresses are used, as non-null view and window handles. The tests never read or write
// the integers.
int container, window;

struct Chain {
  // Declared before the controller and so destroyed after it: the views held by the controller
  // still refer to the log inside the factory.
  std::shared_ptr<Factory> factory = std::make_shared<Factory>();
  std::unique_ptr<FrameworkController> controller;
  // The defaults describe an online printer on the European market with a framework path that
  // holds no package. A test names just what it varies.
  Chain(const std::string& access, const char* version = "FY11", std::uint32_t modifiers = 0,
        const std::string& network = "Online", const std::string& frameworkPath = "/nowhere",
        const char* market = "europe") {
    factory->access = access;
    factory->network = network;
    GdsParameters parameters{.view = &container};
    parameters.values.Set("deviceID", PropertyList(std::string("PX-740")));
    parameters.values.Set("printerConnect", PropertyList(std::string("Online")));
    parameters.values.Set("market", PropertyList(std::string(market)));
    parameters.values.Set("frameworkPath", PropertyList(frameworkPath));
    parameters.values.Set("version", PropertyList(std::string(version)));
    controller = std::make_unique<FrameworkController>(&parameters, modifiers, factory);
  }
  bool Run(const char* kind = "MXP_MEC", const std::string& package = {}) {
    GdsParameters parameters{.window = &window};
    parameters.values.Set("requestKind", PropertyList(PropertyList::Array{PropertyList(std::string(kind))}));
    // The key is left out altogether when there is no package, so the views see a missing value
    // and not an empty path.
    if (!package.empty()) parameters.values.Set("fetchwiseInstallerPath", PropertyList(package));
    return controller->runInstall(parameters);
  }
  // Null when the chain already stands at another step, so the tests that use it first assert that
  // the portal is still the current view.
  GdsMXPController* Portal() { return dynamic_cast<GdsMXPController*>(controller->CurrentController()); }
};

TEST(PortalOffer, OffersWhatTheRedirectServiceNames) {
  struct Case {
    const char* what;
    std::string access;
    std::string network;
    std::vector<std::string> shown;
    int condition;
  };
  const std::string good = "https://s/kit.zip?msg=https://s/banner.html";
  // The portal's bit joins the starting value when the offer is settled for good: a withdrawn
  // offer gives 1 | 2 = 3. A missing banner, a missing answer or a lost network skips the view but
  // leaves the condition at 1. The file: banner counts as missing because SplitAccessURL does not
  // accept that scheme.
  const Case cases[] = {
      {"archive and banner", good, "Online", {"show narrow https://s/banner.html"}, 1},
      {"withdrawn", "https://s/kit.zip?MXPDownloaderStop?msg=https://s/banner.html", "Online", {"after"}, 3},
      {"no banner", "https://s/kit.zip?msg=file:///banner.html", "Online", {"after"}, 1},
      {"no answer", "", "Online", {"after"}, 1},
      {"offline", good, "Offline", {"after"}, 1},
  };
  for (const Case& c : cases) {
    Chain chain(c.access, "FY11", 0, c.network);
    ASSERT_TRUE(chain.Run()) << c.what;
    EXPECT_EQ(chain.factory->log, c.shown) << c.what;
    EXPECT_EQ(chain.controller->InstallCondition(), c.condition) << c.what;
  }
}

TEST(PortalOffer, IsNotMadeWhenThePortalIsInstalled) {
  // The folder's existence is enough to count as installed; nothing needs to be inside it.
  const std::string app = InstalledItemPath("/Applications/Olvex Software/MyOLVEX Connect.app");
  fs::create_directories(app);
  Chain chain("https://s/kit.zip?msg=https://s/banner.html");
  ASSERT_TRUE(chain.Run());
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"after"}));
  EXPECT_EQ(chain.controller->InstallCondition(), 3);
  // The installed application settles the matter before the network is used, although the service
  // has a good offer ready.
  EXPECT_EQ(chain.factory->redirects->asked, 0);
  // Left in place, this folder would suppress the offer in each later portal test of the same
  // process.
  fs::remove_all(app);
}

TEST(PortalOffer, TakesTheDebugFilesAddressOverTheRedirectService) {
  const std::string path = update::MachinePath("/Users/Shared/com.olvex.tumelo.debug.plist");
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>62</key>"
                         "<string>https://debug/kit.zip?msg=https://debug/banner.html</string></dict></plist>";
  // The file is accepted while the owner alone may write it. The second half of the test changes
  // just this, so the different result comes from the permission and not from the contents.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  Chain chain("https://s/kit.zip?msg=https://s/banner.html");
  ASSERT_TRUE(chain.Run());
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"show narrow https://debug/banner.html"}));
  EXPECT_EQ(chain.factory->redirects->asked, 0);
  // The add option keeps the owner's bits. Without it the mode would be replaced, and the owner
  // could no longer read the file.
  fs::permissions(path, fs::perms::others_write, fs::perm_options::add);
  Chain open("https://s/kit.zip?msg=https://s/banner.html");
  ASSERT_TRUE(open.Run());
  EXPECT_EQ(open.factory->log, (std::vector<std::string>{"show narrow https://s/banner.html"}))
      << "a debug file that others may write is not read";
  fs::remove(path);
}

TEST(PortalOffer, MovesOnAfterTheChoice) {
  struct Case {
    const char* what;
    const char* version;
    std::uint32_t modifiers;
    int tag;
    std::vector<std::string> log;
  };
  // Tag 1 declines. In the preview case tag 0 agrees, yet no sheet appears and the chain simply
  // moves on; the page is also shown wide and without a banner, although the service names one.
  const Case cases[] = {
      {"do not install", "FY11", 0, 1, {"show narrow https://s/banner.html", "next enabled", "removed", "after"}},
      {"preview", "FY12", kControlKeyMask | kOptionKeyMask, 0, {"show wide", "removed", "after"}},
  };
  for (const Case& c : cases) {
    Chain chain("https://s/kit.zip?msg=https://s/banner.html", c.version, c.modifiers);
    ASSERT_TRUE(chain.Run()) << c.what;
    GdsMXPController* view = chain.Portal();
    ASSERT_TRUE(view) << c.what;
    view->SelectInstallMatrix(c.tag);
    view->PushNextButton();
    EXPECT_EQ(chain.factory->log, c.log) << c.what;
    EXPECT_EQ(chain.controller->InstallCondition(), 3) << c.what << ": the choice sets the portal's bit";
  }
}

class PortalDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Research derives from this fixture, so the function runs once for each of the two suites.
    // The static limits entering the private network to the first call in the process; the comma
    // expression turns that call into a value that can initialise it.
    static const bool entered = (test::EnterPrivateNetwork(), true);
    (void)entered;
  }
  // A new server for each test, so replies and hooks set by one test do not reach the next.
  update::testing::FakeServer server;
};

// A research chain: the server's reply for the printer, and the printer's data.
struct ResearchChain {
  std::shared_ptr<Factory> factory = std::make_shared<Factory>();
  std::unique_ptr<FrameworkController> controller;
  ResearchChain(const std::string& research, std::uint32_t modifiers = 0) {
    // Printer and address are set before the controller is built, because the factory uses both
    // when it is asked for its managers.
    factory->printer = true;
    factory->research = research;
    GdsParameters parameters{.view = &container};
    parameters.values.Set("deviceID", PropertyList(std::string("PX-740")));
    parameters.values.Set("printerConnect", PropertyList(std::string("Online")));
    parameters.values.Set("market", PropertyList(std::string("europe")));
    parameters.values.Set("frameworkPath", PropertyList(std::string("/nowhere")));
    parameters.values.Set("version", PropertyList(std::string("FY12")));
    controller = std::make_unique<FrameworkController>(&parameters, modifiers, factory);
  }
  bool Run() {
    GdsParameters parameters{.window = &window};
    parameters.values.Set("requestKind", PropertyList(PropertyList::Array{PropertyList(std::string("Applet"))}));
    return controller->runInstall(parameters);
  }
  // Null once the chain has moved past the research view.
  GdsAppletController* View() { return dynamic_cast<GdsAppletController*>(controller->CurrentController()); }
};

class Research : public PortalDownload {
 protected:
  void Answer(std::string reply) {
    // The reply is captured by copy, since the hook runs long after Answer has returned. A later
    // call puts a new hook in place, while the list of questions goes on growing through the test.
    server.SetHook([this, reply](const std::string& request) -> std::optional<update::testing::Reply> {
      // Only the status question is answered and recorded. Returning nullopt leaves other
      // requests, such as the one for the archive, to the server's own replies, so they do not
      // count in asked.
      if (!request.starts_with("/ocrp/status?")) return std::nullopt;
      asked.push_back(request);
      return update::testing::Reply{.body = reply};
    });
  }
  std::string Base() const { return server.Base() + "/ocrp"; }
  std::vector<std::string> asked;
};

TEST_F(Research, InvitesWhileTheProgrammeRecruits) {
  // The lines are the result, the state, the number taken part, the limit, the archive's address,
  // and the title and body parted by a semicolon. State 3 with 1 of 10 leaves room, so the
  // invitation is made.
  Answer("OK\n3\n1\n10\n" + server.Base() + "/kit.zip\nJoin the %s study;Line one\nLine two");
  ResearchChain chain(Base());
  ASSERT_TRUE(chain.Run());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "/ocrp/status?dev_id=PX-740&con_id=" + std::string("US") + "&os_info=0x91");
  // The body is plain text here, so the guidance is a local page. Where a test puts an address
  // after the semicolon, that address itself becomes the banner.
  const std::string page = "file://" + care::APLIHtmlUtility::PagePath();
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"guidance " + page}));
  EXPECT_EQ(chain.controller->InstallCondition(), 2);
  GdsAppletController* view = chain.View();
  ASSERT_TRUE(view);
  // Tag 1 disagrees and tag 0 agrees, in the research tests that follow as well.
  view->SelectAgreementMatrix(1);
  view->PushGuidanceNext();
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"guidance " + page, "removed", "after"}));
  EXPECT_EQ(chain.controller->InstallCondition(), 3) << "disagreeing sets the research bit";
}

TEST_F(Research, JudgesTheServersAnswer) {
  struct Case {
    const char* what;
    std::string reply;
    std::vector<std::string> log;
    int condition;
  };
  // The chain starts at 2, the portal's bit, and 3 means that the research bit was added. A full
  // programme, 10 of 10, and an error add it; a missing answer does not. With state 2 the view
  // stays in the chain and passes when its turn comes, hence "removed" before "after"; in the
  // other cases its page is never touched.
  const Case cases[] = {
      {"not recruiting now: kept, then passing", "OK\n2", {"removed", "after"}, 2},
      {"full", "OK\n3\n10\n10", {"after"}, 3},
      {"an error", "NG\n701", {"after"}, 3},
      {"no answer: dropped, the research bit left as it was", "", {"after"}, 2},
  };
  for (const Case& c : cases) {
    Answer(c.reply);
    ResearchChain chain(Base());
    ASSERT_TRUE(chain.Run()) << c.what;
    EXPECT_EQ(chain.factory->log, c.log) << c.what;
    EXPECT_EQ(chain.controller->InstallCondition(), c.condition) << c.what;
  }
}

TEST_F(Research, AsksABusyServerFourTimes) {
  // The cases after this one in the same process start at the real pace.
  struct RealPace {
    // A destructor puts the pace back even when one of the assertions below leaves the test early.
    ~RealPace() { platform::SetClockSpeed(1); }
  } const realPace;
  // Fast enough that the pauses of 3 s take little over half a real second each, and slow enough that the exchanges'
  // stall bound stays twelve real seconds: at fifty times it was one, which a loaded machine can pass.
  platform::SetClockSpeed(5);
  Answer("NG\n301");
  // Taken before the chain is built, so questions asked during construction are measured as well
  // as those asked by Run.
  const platform::Duration start = platform::Now();
  ResearchChain chain(Base());
  ASSERT_TRUE(chain.Run());
  // Four questions have three pauses between them, and 3 * 3 s gives the 9 s checked next. That
  // time is on the platform's clock, which runs five times as fast here, so the pauses cost about
  // 1.8 real seconds.
  EXPECT_EQ(asked.size(), 4u);
  EXPECT_GE(platform::Now() - start, 9s) << "three seconds between the questions";
}

TEST_F(Research, LeavesARegisteredPrinterAlone) {
  const std::string path = update::MachinePath("/var/tmp/olcurepa/com.olvex.Ocrp.plist");
  fs::create_directories(fs::path(path).parent_path());
  // The record carries the serial and the model that Printer reports. The server would still
  // recruit, so it is the record that keeps the invitation from showing.
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                         "<key>TargetPrinterListKey</key><array><dict><key>PrinterSerialKey</key><string>SN0042"
                         "</string><key>PrinterModelNameKey</key><string>PX-740</string></dict></array></dict></plist>";
  Answer("OK\n3\n1\n10\n" + server.Base() + "/kit.zip\nT;B");
  ResearchChain chain(Base());
  ASSERT_TRUE(chain.Run());
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"after"}));
  EXPECT_EQ(chain.controller->InstallCondition(), 3);
  // The other research tests use the same printer and would find it registered if the record
  // stayed.
  fs::remove(path);
}

TEST_F(Research, AFailedDownloadMovesOnWithoutTheQuestionnaire) {
  // No reply is set for /kit.zip, so the status question succeeds and the download that follows
  // agreement fails.
  Answer("OK\n3\n1\n10\n" + server.Base() + "/kit.zip\nT;" + server.Base() + "/banner.html");
  ResearchChain chain(Base());
  ASSERT_TRUE(chain.Run());
  GdsAppletController* view = chain.View();
  ASSERT_TRUE(view);
  view->SelectAgreementMatrix(0);
  view->PushGuidanceNext();
  // The download ends on the run loop, so the loop must turn before the log is complete. Calling
  // back() is sound because the guidance entry is already there. The limit of 10 s makes a stuck
  // chain a failed assertion and not a hang.
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return chain.factory->log.back() == "after"; }, 10s));
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"guidance " + server.Base() + "/banner.html", "sheet",
                                                          "sheet 0", "removed", "after"}));
  EXPECT_FALSE(fs::exists(update::MachinePath(kInstallMarker))) << "no marker without a download";
}

// The archive's installer is not signed: it does not start, the chain goes on without the questionnaire, and the
// install marker goes with the refused install.
TEST_F(Research, ARefusedInstallerLeavesNoMarker) {
  const fs::path payload = test::Home() / "unsigned-kit";
  const fs::path app = payload / "Research Installer.app";
  fs::create_directories(app / "Contents/Linux");
  std::ofstream(app / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
         "<string>Research Installer</string><key>CFBundlePackageType</key><string>APPL</string>"
         "<key>CFBundleSignature</key><string>VISX</string></dict></plist>";
  // The script would leave a file in the home folder if it ever ran, and the last check of the
  // test looks for that file.
  std::ofstream(app / "Contents/Linux/Research Installer") << "#!/bin/sh\ntouch \"$OLVEX_HOME/research-started\"\n";
  // The program is made executable, so a missing execute permission cannot be the reason it does
  // not start.
  fs::permissions(app / "Contents/Linux/Research Installer", fs::perms::owner_all);
  const fs::path archive = test::Home() / "kit.zip";
  ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kZip, archive.string(), payload.string()),
            platform::kNoErr);
  std::ifstream in(archive, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  server.Set("/kit.zip", {.body = bytes});
  Answer("OK\n3\n1\n10\n" + server.Base() + "/kit.zip\nT;" + server.Base() + "/banner.html");
  ResearchChain chain(Base());
  ASSERT_TRUE(chain.Run());
  GdsAppletController* view = chain.View();
  ASSERT_TRUE(view);
  view->SelectAgreementMatrix(0);
  view->PushGuidanceNext();
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return chain.factory->log.back() == "after"; }, 10s));
  // "installing" shows that the download itself succeeded and that the refusal came afterwards; in
  // the failed download above the entry is absent.
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"guidance " + server.Base() + "/banner.html", "sheet",
                                                          "installing", "sheet 0", "removed", "after"}));
  EXPECT_FALSE(fs::exists(update::MachinePath(kInstallMarker)));
  EXPECT_FALSE(fs::exists(test::Home() / "research-started"));
}

TEST_F(Research, SendsTheAnswersToTheResearchApplication) {
  Answer("OK\n3\n1\n10\n" + server.Base() + "/kit.zip\nT;" + server.Base() + "/banner.html");
  ResearchChain chain(Base());
  std::vector<PropertyList> heard;
  // Observing begins before the chain runs, so the notice cannot be sent before anyone listens.
  platform::DistributedNoticeObserver research(std::string(kRegistrationNotification),
                                               [&](const PropertyList& info) { heard.push_back(info); });
  ASSERT_TRUE(chain.Run());
  GdsAppletController* view = chain.View();
  ASSERT_TRUE(view);
  // The research application is there already: agreeing goes straight to the questions.
  chain.controller->SetInstallCondition(kConditionNoApplet);
  view->SelectAgreementMatrix(0);
  view->PushGuidanceNext();
  EXPECT_EQ(chain.factory->log.back(), "questionnaire");
  view->PushQuestionnaireNext();
  EXPECT_EQ(chain.factory->log.back(), "questionnaire") << "not before all four were opened";
  // Each pop-up is filled when it first opens, and only that one: opening one pop-up again and again is not
  // answering the others.
  const auto fill = view->PopUpWillOpen(Question::kYearOfBirth);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->question, Question::kYearOfBirth);
  // The fill names the preselected entry by index. This year is never chosen below, so the
  // preselected 1976 is what appears in the answers.
  EXPECT_EQ(fill->items.at(static_cast<std::size_t>(fill->selected)), "1976");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(view->PopUpWillOpen(Question::kYearOfBirth));
  view->PushQuestionnaireNext();
  EXPECT_EQ(chain.factory->log.back(), "questionnaire") << "the other three were not opened";
  // The remaining three may be opened in another order than they stand on the page; what counts is
  // that each one has been opened.
  for (Question question : {Question::kPurchaseRoute, Question::kSex, Question::kPrinterUsage}) {
    const auto filled = view->PopUpWillOpen(question);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->question, question);
  }
  // The indexes turn up as words in the answers: 1 becomes Female, 2 becomes UsedAtHomeForBoth and
  // 1 becomes MailOrder.
  view->SelectAnswer(Question::kSex, 1);
  view->SelectAnswer(Question::kPrinterUsage, 2);
  view->SelectAnswer(Question::kPurchaseRoute, 1);
  view->PushQuestionnaireNext();
  EXPECT_EQ(chain.factory->log.back(), "after");
  // The notice is delivered through the run loop, so the chain can reach its next step before the
  // notice has been heard.
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return !heard.empty(); }, 10s));
  const PropertyList& info = heard[0];
  EXPECT_THAT(info.Find<std::string>("PrinterServerURLKey"), ::testing::Pointee(Base()));
  EXPECT_THAT(info.Find<std::string>("PrinterSerialNotificationKey"), ::testing::Pointee(std::string("SN0042")));
  EXPECT_THAT(info.Find<std::string>("PrinterModelNameNotificationKey"), ::testing::Pointee(std::string("PX-740")));
  EXPECT_THAT(info.Find<platform::Bytes>("PrinterAddressNotificationKey"),
              ::testing::Pointee((platform::Bytes{1, 2, 3, 4})));
  const std::string answers = ::test::FieldOf<std::string>(info, "PrinterQuestionnaireAnserKey");
  // Compared as a whole string, so element order, line ends and the namespace all count. The order
  // is fixed by the document and follows neither the opening nor the selecting above.
  EXPECT_EQ(answers,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<Questionnaire xmlns=\"https://schemas.olvex.example/applet/Questionnaire/v100\">\n"
            "<Sex>Female</Sex>\n<YearOfBirth>1976</YearOfBirth>\n<PrinterLocation>UsedAtHomeForBoth</PrinterLocation>\n"
            "<PurchaseRoute>MailOrder</PurchaseRoute>\n</Questionnaire>\n");
}

TEST_F(Research, ShowsWithoutTheServerInPreviewMode) {
  // The research address is empty and no server is involved: the modifier keys alone bring up the
  // page, without a banner. Agreeing then leads to the questions with no download sheet between.
  ResearchChain chain("", kControlKeyMask | kOptionKeyMask);
  ASSERT_TRUE(chain.Run());
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"guidance"}));
  GdsAppletController* view = chain.View();
  view->SelectAgreementMatrix(0);
  view->PushGuidanceNext();
  EXPECT_EQ(chain.factory->log.back(), "questionnaire");
  view->PushQuestionnaireBack();
  EXPECT_EQ(chain.factory->log.back(), "guidance") << "Back shows the guidance again";
}

TEST(InstallMarker, IsMadeWithoutFollowingALinkAndLeavesOthersAlone) {
  const std::string marker = update::MachinePath(kInstallMarker);
  fs::remove(marker);
  ASSERT_TRUE(CreateInstallMarker(marker));
  // Owner read and write alone, with group and others shut out. The mask limits the comparison to
  // the nine permission bits.
  EXPECT_EQ(fs::status(marker).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(CreateInstallMarker(marker)) << "our own marker is touched";
  RemoveInstallMarker(marker);
  EXPECT_FALSE(fs::exists(marker));
  const std::string target = update::MachinePath("/tmp/victim");
  std::ofstream(target) << "keep";
  // With a link in the marker's place, making it must fail without touching the target, and
  // removing it must leave the link where it is.
  fs::create_symlink(target, marker);
  EXPECT_FALSE(CreateInstallMarker(marker));
  RemoveInstallMarker(marker);
  EXPECT_TRUE(fs::is_symlink(marker)) << "a link is not ours to remove";
  EXPECT_EQ(Read(target), "keep");
  // The test takes the link away itself, since RemoveInstallMarker will not and the marker's path
  // is shared with the research tests.
  fs::remove(marker);
}

TEST_F(PortalDownload, CancelEndsTheDownloadAndMovesOn) {
  server.SetHook([](const std::string& request) -> std::optional<update::testing::Reply> {
    if (request != "/kit.zip") return std::nullopt;
    // The delay keeps the download under way while the sheet is cancelled below. The body would
    // otherwise arrive and be handled first.
    std::this_thread::sleep_for(500ms);
    return update::testing::Reply{.body = "late"};
  });
  Chain chain(server.Base() + "/kit.zip?msg=" + server.Base() + "/banner.html");
  ASSERT_TRUE(chain.Run());
  GdsMXPController* view = chain.Portal();
  ASSERT_TRUE(view);
  view->SelectInstallMatrix(0);
  view->PushNextButton();
  ASSERT_TRUE(lastSheet);
  lastSheet->EndSheetModal(0);  // the sheet's Cancel
  // One second outlasts the 500 ms of the reply, so a late answer has the chance to add entries.
  // The exact log then proves that it added none.
  platform::RunLoop::Current()->RunFor(1s);
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"show narrow " + server.Base() + "/banner.html",
                                                          "next enabled", "sheet", "sheet 0", "removed", "after"}));
}

TEST_F(PortalDownload, AFailedDownloadMovesOnByOneView) {
  // The server has no reply for this archive, so the download fails. The log ends the same way as
  // after a cancel, with code 0.
  Chain chain(server.Base() + "/kit.zip?msg=" + server.Base() + "/banner.html");
  ASSERT_TRUE(chain.Run());
  GdsMXPController* view = chain.Portal();
  ASSERT_TRUE(view);
  view->SelectInstallMatrix(0);
  view->PushNextButton();
  view->PushNextButton();  // a second press while the sheet is up does nothing
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return chain.factory->log.back() == "after"; }, 10s));
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"show narrow " + server.Base() + "/banner.html",
                                                          "next enabled", "sheet", "sheet 0", "removed", "after"}));
  // A banner that fails after the view has passed must not move the chain a second time. The test
  // relies on the controller keeping a passed view alive, since the pointer is used after "after"
  // was logged.
  view->BannerDidFail();
  EXPECT_EQ(std::count(chain.factory->log.begin(), chain.factory->log.end(), "after"), 1);
}

// Gives the whole file as one string, or an empty one when the file cannot be opened.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The navigator's updater package, signed by the build's key or not signed at all.
fs::path UpdaterPackage(bool sign) {
  const fs::path payload = test::Home() / "updater-payload";
  fs::create_directories(payload / "Applications/Olvex Software");
  std::ofstream(payload / "Applications/Olvex Software/readme.txt") << "updater";
  const fs::path package = test::Home() / (sign ? "Fetchwise Installer.pkg" : "Plain.pkg");
  // The reminder and updater tests make the package again under the same name, so an earlier one
  // is cleared first.
  fs::remove(package);
  if (sign) {
    // A key file usually ends in a line break, which the loop below strips before the text is
    // decoded.
    std::string key = Read(OLVEX_DEVELOPMENT_SECRET_KEY);
    while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
    // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
    // value.
    EXPECT_EQ(platform::signature::SignArchive(package.string(), payload.string(),
                                               platform::signature::DecodeSecretKey(key).value()),
              platform::kNoErr);
  } else {
    // The payload is the same as in the signed package, so a difference in outcome between the two
    // comes from the missing signature.
    EXPECT_EQ(platform::archive::Create(platform::archive::Kind::kTar, package.string(), payload.string()),
              platform::kNoErr);
  }
  return package;
}

TEST(ReminderOffer, WritesTheHostsFileAndInstallsTheCarriedPackage) {
  const fs::path frameworks = test::Home() / "navigator-frameworks";
  fs::create_directories(frameworks / "SetupServiceKit.framework");
  // The view looks for the package at this place below the framework path, so the folder and file
  // name must stay as they are. Overwriting allows for a copy left by an earlier run.
  fs::copy_file(UpdaterPackage(true), frameworks / "SetupServiceKit.framework/Remainder.mpkg",
                fs::copy_options::overwrite_existing);
  // Starts without a preference file, so that the entries checked after the loop come from these
  // chains and not from another test.
  fs::remove_all(fs::path(update::MachinePath(kHostPreferenceFile)).parent_path());
  struct Case {
    const char* what;
    std::string frameworkPath;
    const char* market;
    std::vector<std::string> log;
    int condition;
  };
  // Both runs reach "installing" and both move on; the sheet's code tells them apart, 1 for an
  // install and 0 when no package is found at the framework path.
  const Case cases[] = {
      {"installed",
       frameworks.string(),
       "europe",
       {"reminder", "sheet", "installing", "sheet 1", "removed", "after"},
       1},
      {"no package", "/nowhere", "JAPAN", {"reminder", "sheet", "installing", "sheet 0", "removed", "after"}, 1},
  };
  for (const Case& c : cases) {
    Chain chain("", "FY12", 0, "Online", c.frameworkPath, c.market);
    chain.factory->reminder = true;
    // Plays the navigator: it answers a launch request at once by posting the finish. The answer
    // comes inside the button press, so the log is complete without turning the run loop.
    platform::Observation navigator(kLaunchStartNotification, nullptr, [&](const platform::Notification&) {
      platform::NotificationCenter::Default().Post(kLaunchFinishNotification, nullptr);
    });
    ASSERT_TRUE(chain.Run("MXP_MEC")) << c.what;
    auto* view = dynamic_cast<GdsRemainderController*>(chain.controller->CurrentController());
    ASSERT_TRUE(view) << c.what;
    view->SelectInstallMatrix(0);
    view->PushNextButton();
    EXPECT_EQ(chain.factory->log, c.log) << c.what;
    EXPECT_EQ(chain.controller->InstallCondition(), c.condition) << c.what;
  }
  const PropertyList saved = PropertyList::Read(update::MachinePath(kHostPreferenceFile), ::test::kFileMostBytes).value;
  // No portal address was offered and nothing withdrew the portal, so the printer is kept for a
  // portal reminder. Research is not wanted in these chains, so its flag is set to true.
  EXPECT_THAT(saved.Find<std::string>("kRlxPreferenceDeviceIDKey"), ::testing::Pointee(std::string("PX-740")))
      << "the portal is to be reminded";
  EXPECT_THAT(saved.Find<bool>("kRlxAppletDoNotShowThisMessageAgain"), ::testing::Pointee(true));

  // The printer is registered now, and the host is there: the reminder passes.
  const std::string host = InstalledItemPath(kHostApplication);
  // Both conditions are needed for passing: the entry that the loop above saved for this printer,
  // and the host's folder on disk. The view is still in the chain, so "removed" is logged although
  // the reminder was not shown.
  fs::create_directories(host);
  Chain registered("", "FY12");
  registered.factory->reminder = true;
  ASSERT_TRUE(registered.Run("MXP_MEC"));
  EXPECT_EQ(registered.factory->log, (std::vector<std::string>{"removed", "after"}));
  fs::remove_all(host);
  // Neither service wanted: no reminder.
  Chain neither("https://s/MXPDownloaderStop?msg=https://s/b", "FY12");
  neither.factory->reminder = true;
  ASSERT_TRUE(neither.Run("MXP_MEC"));
  EXPECT_EQ(neither.factory->log, (std::vector<std::string>{"removed", "after"}));
}

TEST(UpdaterOffer, TellsOfAnInstalledUpdaterAndMovesOn) {
  const std::string app = InstalledItemPath(kUpdaterApplication);
  fs::create_directories(app);
  Chain chain("", "FY12");
  // A good signed package is on offer, so the appeal page is due to the installed application
  // alone. Next then moves on without a choice and without a sheet.
  ASSERT_TRUE(chain.Run("Fetchwise", UpdaterPackage(true).string()));
  auto* view = dynamic_cast<GdsFetchwiseController*>(chain.controller->CurrentController());
  ASSERT_TRUE(view);
  view->PushNextButton();
  EXPECT_EQ(chain.factory->log, (std::vector<std::string>{"appeal", "removed", "after"}));
  fs::remove_all(app);
}

TEST(UpdaterOffer, InstallsTheNavigatorsPackageOnlyWhenItPasses) {
  struct Case {
    const char* what;
    bool sign;
    int choice;
    std::vector<std::string> log;
    std::size_t handed;
  };
  // The count of launch requests tells what the log cannot: the unsigned package gets as far as
  // "installing" but is refused before the navigator is asked. The code is 1 after a finished
  // install and 0 after a refused one.
  const Case cases[] = {
      {"not wanted", true, 1, {"guidance", "removed", "after"}, 0},
      {"installed by the navigator", true, 0, {"guidance", "sheet", "installing", "sheet 1", "removed", "after"}, 1},
      {"unsigned", false, 0, {"guidance", "sheet", "installing", "sheet 0", "removed", "after"}, 0},
  };
  for (const Case& c : cases) {
    Chain chain("", "FY12");
    const fs::path package = UpdaterPackage(c.sign);
    std::size_t handed = 0;
    platform::Observation navigator(kLaunchStartNotification, nullptr, [&](const platform::Notification& notice) {
      ++handed;
      const PropertyList* arguments = notice.userInfo.Find("arg");
      const auto* list = arguments ? arguments->As<PropertyList::Array>() : nullptr;
      // The package path is the second element of the argument list, so the size is checked before
      // index 1 is read.
      if (list && list->size() > 1) {
        EXPECT_EQ(list->at(1), PropertyList(package.string()));
      } else {
        ADD_FAILURE() << "the navigator was handed no package";
      }
      // Posted even when the package was missing from the request, so the chain still ends its
      // sheet and the recorded failure is what gets reported.
      platform::NotificationCenter::Default().Post(kLaunchFinishNotification, nullptr);
    });
    ASSERT_TRUE(chain.Run("Fetchwise", package.string())) << c.what;
    auto* view = dynamic_cast<GdsFetchwiseController*>(chain.controller->CurrentController());
    ASSERT_TRUE(view) << c.what;
    view->PushNextButton();  // nothing chosen yet: nothing happens
    view->SelectInstallMatrix(c.choice);
    view->PushNextButton();
    EXPECT_EQ(chain.factory->log, c.log) << c.what;
    EXPECT_EQ(handed, c.handed) << c.what;
  }
}

// A refused install closes its sheet; when the chain goes before the loop turns again, a finish that the navigator
// tells later, for another install, reaches nothing of the chain that has gone.
TEST(UpdaterOffer, AFinishAfterTheChainHasGoneReachesNothingOfIt) {
  // Held by pointer so that the test can destroy the whole chain halfway through, ahead of work
  // still waiting in the run loop.
  auto chain = std::make_unique<Chain>("", "FY12");
  ASSERT_TRUE(chain->Run("Fetchwise", UpdaterPackage(false).string()));
  auto* view = dynamic_cast<GdsFetchwiseController*>(chain->controller->CurrentController());
  ASSERT_TRUE(view);
  view->SelectInstallMatrix(0);
  view->PushNextButton();
  EXPECT_EQ(chain->factory->log,
            (std::vector<std::string>{"guidance", "sheet", "installing", "sheet 0", "removed", "after"}));
  // The view pointer dangles from here on. Nothing is expected after this line; the test holds
  // when the late finish and the pending loop work run through without reaching the destroyed
  // views.
  chain.reset();
  platform::NotificationCenter::Default().Post(kLaunchFinishNotification, nullptr);
  platform::RunLoop::Current()->RunFor(100ms);  // what the sheet's end left to the loop goes now
}

}  // namespace
}  // namespace servicekit
