// The shipped settings as the framework finds them: the start-up check passes from the program's bundle, every
// sequence definition loads with the wizard's own procedures and connects for every device family, every screen that
// can be reached has a page, and the wizard's procedure names are all in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "netsetup/base/api/ee_file_stream.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/process_check.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "netsetup/framework/sequence/api/es_sequence.h"
#include "netsetup/framework/sequence/api/proc_provider.h"
#include "netsetup/framework/sequence/tests/fake_context.h"

namespace {

namespace fs = std::filesystem;
using es_test::FakeContext;

// The pages that the wizard's window has. A screen whose page is not among them leaves the window empty.
const std::set<int> kWindowPages = {0,  57, 1, 2,  46, 6,  7,  8,  9,  3,  12, 13, 15, 10, 11, 18, 19,
                                    20, 4,  5, 14, 16, 22, 26, 47, 48, 49, 50, 51, 53, 54, 55, 60};

// The only page that answers Skip: the window stops a set-up without cable there, and does nothing elsewhere.
constexpr int kCablelessOperationPage = 50;

const char* const kFamilies[] = {"WiredLAN", "WirelessLAN", "MultipleLAN", "Unknown"};

struct Options {
  const char* file;
  int appMode, product, connection;
  const char* destination;
  bool scanOnly;
};

// Start options that choose each shipped definition.
const Options kDefinitions[] = {
    {"ovres305.dat", 1, 0, 2, "WW", false}, {"ovres306.dat", 0, 0, 2, "WW", false},
    {"ovres307.dat", 0, 0, 3, "JP", false}, {"ovres308.dat", 0, 1, 2, "WW", false},
    {"ovres309.dat", 0, 0, 5, "WW", false}, {"ovres311.dat", 0, 1, 8, "WW", false},
    {"ovres312.dat", 0, 0, 6, "WW", false}, {"ovres313.dat", 0, 1, 9, "WW", false},
    {"ovres314.dat", 0, 2, 7, "WW", false}, {"ovres315.dat", 0, 1, 10, "WW", false},
    {"ovres316.dat", 0, 0, 10, "WW", true},
};

std::string Settings() { return SHIPPED_SETTINGS; }

// Starts `manager` on the shipped definition that `options` choose, with `context` as the program around it.
void Start(CEFWAppSequenceManager& manager, FakeContext& context, const Options& options) {
  context.root = Settings().c_str();
  context.productType = options.product;
  context.destination = options.destination;
  manager.SetSingleScanModel(options.scanOnly);
  manager.Initialize(&context, options.appMode, nullptr, options.connection);
}

// Every name in the four procedure tables.
template <class Provider>
struct Names : Provider {
  void AddTo(std::set<std::string>& names) const {
    for (const auto& [name, proc] : this->m_ProcNamedMap) names.insert(std::string(name.View()));
  }
};

std::set<std::string> ProcedureNames() {
  std::set<std::string> names;
  Names<CESConditionJudgmentProcProvider>().AddTo(names);
  Names<CESOnEnterScreenProcProvider>().AddTo(names);
  Names<CESOnLeaveScreenProcProvider>().AddTo(names);
  Names<CESOnScreenTransitionProcProvider>().AddTo(names);
  return names;
}

// The screen a definition starts on, where the sequence stands once reset.
int StartScreen(const CESSequence& sequence) { return sequence.GetCurrentScreenInfo()->GetScreenID(); }

// Walks every screen that the start screen leads to; a transition to a screen that is not registered, a screen that
// the page table leaves out or whose page the window lacks, and a Skip the page cannot answer, are faults of the
// definition.
void CheckReachable(CEFWAppSequenceManager& manager, std::set<std::string>& used) {
  const CESSequence& sequence = *manager.GetSequenceInstance();
  std::vector<int> todo{StartScreen(*manager.GetSequenceInstance())};
  std::set<int> seen;
  while (!todo.empty()) {
    const int id = todo.back();
    todo.pop_back();
    if (!seen.insert(id).second) continue;
    const IESScreenInfoIF* screen = sequence.GetScreenInfo(id);
    ASSERT_NE(screen, nullptr) << "screen " << id << " is led to but not defined";
    const int page = manager.pageOf(id);
    EXPECT_NE(page, -2) << "screen " << id << " is not in the page table";
    EXPECT_TRUE(kWindowPages.contains(page)) << "screen " << id << " shows page " << page << ", which the window lacks";
    if (screen->GetScreenEvent(4) != nullptr) {
      EXPECT_EQ(page, kCablelessOperationPage) << "screen " << id << " offers Skip, which its page cannot answer";
    }
    if (const auto* enter = screen->GetOnEnterScreenProc()) used.insert(std::string(enter->strProcName.View()));
    if (const auto* leave = screen->GetOnLeaveScreenProc()) used.insert(std::string(leave->strProcName.View()));
    for (const IESScreenEventIF* event : *screen->GetScreenEventList()) {
      for (const auto& condition : *event->GetActiveEventJudgmentProcList()) {
        used.insert(std::string(condition.strProcName.View()));
      }
      for (const IESScreenTransitionInfoIF* transition : *event->GetScreenTransitionInfoList()) {
        for (const auto& condition : *transition->GetScreenTransitionJudgmentProcList()) {
          used.insert(std::string(condition.strProcName.View()));
        }
        for (const auto& proc : *transition->GetOnScreenTransitionProcList()) {
          used.insert(std::string(proc.strProcName.View()));
        }
        todo.push_back(transition->GetNextScreenID());
      }
    }
  }
}

// How a screen lets the user leave the wizard. The window shows Cancel, and allows Close and Quit, by the screen's
// cancel event: a screen without one traps the user.
enum class Leaving {
  kOffered,         // Cancel is enabled
  kWaits,           // Cancel shows disabled: the device is being written to or restarting, or the set-up is done
  kWhileStoppable,  // a set-up without cable: Cancel is enabled while the device can still stop it
};

// Every screen with a page and how it lets the user leave, the same in every definition that has it.
Leaving ExpectedLeaving(int screen) {
  static const std::set<int> kWaits = {3700, 3900, 4300, 4400, 1012, 6000};
  static const std::set<int> kWhileStoppable = {1010, 1011};
  if (kWaits.contains(screen)) return Leaving::kWaits;
  if (kWhileStoppable.contains(screen)) return Leaving::kWhileStoppable;
  return Leaving::kOffered;
}

// What the definition says of the screen's cancel event; nullopt when it has none.
std::optional<Leaving> DefinedLeaving(const IESScreenInfoIF& screen) {
  const IESScreenEventIF* cancel = screen.GetScreenEvent(3);
  if (cancel == nullptr) return std::nullopt;
  std::vector<std::string> conditions;
  for (const auto& condition : *cancel->GetActiveEventJudgmentProcList()) {
    conditions.push_back((condition.bNotFlag ? "!" : "") + std::string(condition.strProcName.View()));
  }
  if (conditions.empty()) return Leaving::kOffered;
  if (conditions == std::vector<std::string>{"AlwaysButtonDisable"}) return Leaving::kWaits;
  if (conditions == std::vector<std::string>{"IsCanDoAbortCablelessSetup"}) return Leaving::kWhileStoppable;
  ADD_FAILURE() << "screen " << screen.GetScreenID() << ": Cancel depends on " << testing::PrintToString(conditions);
  return std::nullopt;
}

// The screens that the start screen leads to, with every setup sequence of the family connected.
std::set<int> ReachableScreens(const CESSequence& sequence, int start) {
  std::vector<int> todo{start};
  std::set<int> seen;
  while (!todo.empty()) {
    const int id = todo.back();
    todo.pop_back();
    const IESScreenInfoIF* screen = sequence.GetScreenInfo(id);
    if (screen == nullptr || !seen.insert(id).second) continue;
    for (const IESScreenEventIF* event : *screen->GetScreenEventList()) {
      for (const IESScreenTransitionInfoIF* transition : *event->GetScreenTransitionInfoList()) {
        todo.push_back(transition->GetNextScreenID());
      }
    }
  }
  return seen;
}

TEST(ShippedSettingsTest, TheStartUpCheckFindsEveryFileInTheBundle) {
  CEFWProcessCheck check;
  EXPECT_EQ(check.StartCheck("00", "00"), 0);
}

TEST(ShippedSettingsTest, EveryDefinitionLoadsAndConnectsForEveryFamily) {
  std::set<std::string> used;
  for (const Options& options : kDefinitions) {
    SCOPED_TRACE(options.file);
    ASSERT_STREQ(
        CEFWAppSequenceManager::ChooseDefinitionFile(options.appMode, options.product, options.connection,
                                                     std::string(options.destination) == "JP", options.scanOnly)
            .file,
        options.file);
    FakeContext context;
    CEFWAppSequenceManager manager;
    ASSERT_NO_THROW(Start(manager, context, options));
    ASSERT_NE(manager.GetSequenceInstance(), nullptr);
    EXPECT_EQ(manager.GetCurrentPageID(), 0);
    for (const char* family : kFamilies) {
      SCOPED_TRACE(family);
      context.device.family = family;
      ASSERT_EQ(manager.ConnectSetupSequence(&context.device), 0);
      CheckReachable(manager, used);
    }
  }
  EXPECT_EQ(used, ProcedureNames());
  EXPECT_EQ(ProcedureNames().size(), 102u);
}

// Every screen a user can reach lets them leave, unless leaving must wait for the device; the welcome screen's leave
// button is Cancel, not a Skip that the window would title "Cancel" and that does nothing there.
TEST(ShippedSettingsTest, EveryReachableScreenLetsTheUserLeaveUnlessTheDeviceIsBusy) {
  for (const Options& options : kDefinitions) {
    SCOPED_TRACE(options.file);
    FakeContext context;
    CEFWAppSequenceManager manager;
    ASSERT_NO_THROW(Start(manager, context, options));
    EXPECT_EQ(manager.CanGoCancel(), 1) << "the welcome page";
    EXPECT_EQ(manager.CanGoSkip(), -1) << "the welcome page";
    for (const char* family : kFamilies) {
      SCOPED_TRACE(family);
      context.device.family = family;
      ASSERT_EQ(manager.ConnectSetupSequence(&context.device), 0);
      const CESSequence& sequence = *manager.GetSequenceInstance();
      for (const int id : ReachableScreens(sequence, StartScreen(*manager.GetSequenceInstance()))) {
        SCOPED_TRACE(id);
        const std::optional<Leaving> defined = DefinedLeaving(*sequence.GetScreenInfo(id));
        ASSERT_TRUE(defined.has_value()) << "no Cancel: the user cannot leave";
        EXPECT_EQ(*defined, ExpectedLeaving(id));
      }
    }
  }
}

// The events that a page sends of its own accord, whatever its buttons show: the device list its diagnosis (101), or
// in Easy mode for a device moved to another network (10) its set-up without cable (103), and the restart wait a new
// start when the device came back on another connection than the one set up (200). A screen without the event leaves
// the page's request unheard.
std::set<int> EventsThePageSends(int page, const Options& options) {
  switch (page) {
    case 2: return {options.appMode == 0 && options.connection == 10 ? 103 : 101};
    case 15: return {200};
    default: return {};
  }
}

TEST(ShippedSettingsTest, EveryScreenAnswersWhatItsPageAsksForOfItsOwnAccord) {
  for (const Options& options : kDefinitions) {
    SCOPED_TRACE(options.file);
    FakeContext context;
    CEFWAppSequenceManager manager;
    ASSERT_NO_THROW(Start(manager, context, options));
    for (const char* family : kFamilies) {
      SCOPED_TRACE(family);
      context.device.family = family;
      ASSERT_EQ(manager.ConnectSetupSequence(&context.device), 0);
      const CESSequence& sequence = *manager.GetSequenceInstance();
      for (const int id : ReachableScreens(sequence, StartScreen(sequence))) {
        const IESScreenInfoIF& screen = *sequence.GetScreenInfo(id);
        // A screen passed straight through never shows its page.
        const auto* enter = screen.GetOnEnterScreenProc();
        if (enter != nullptr && enter->strProcName.View() == "OnEnterAutoSkip") continue;
        for (const int event : EventsThePageSends(manager.pageOf(id), options)) {
          EXPECT_NE(screen.GetScreenEvent(event), nullptr) << "screen " << id << " does not answer event " << event;
        }
      }
    }
  }
}

// A search that ends without a device moves on, as the search page asks once it told the user: the list searches
// again, and its Next waits for a device. Before the search has ended, Next waits too.
TEST(ShippedSettingsTest, ASearchWithoutADeviceGoesOnToTheListToSearchAgain) {
  for (const Options& options : kDefinitions) {
    FakeContext context;
    context.probed = 0;
    CEFWAppSequenceManager manager;
    ASSERT_NO_THROW(Start(manager, context, options));
    manager.SetAcceptEULA(true);
    ASSERT_EQ(manager.DoNextPage(), 57);
    if (manager.DoNextPage() != 1) continue;  // a set-up without a search
    SCOPED_TRACE(options.file);
    EXPECT_EQ(manager.CanGoNext(), 0) << "searching";
    manager.SetProbeTimeout(true);
    EXPECT_EQ(manager.CanGoNext(), 1) << "the search ended";
    EXPECT_EQ(manager.DoNextPage(), 2);
    EXPECT_EQ(manager.CanGoNext(), 0) << "no device to go on with";
    EXPECT_TRUE(context.internalErrors.empty());
  }
}

// In Easy mode the search page chooses the one device it found and reads its settings itself; the wizard then goes on
// as the list would, without showing the list. With more than one device, or the settings not read, the list shows.
TEST(ShippedSettingsTest, TheSearchGoesOnAsTheListWouldWhenItReadTheOneDevice) {
  struct Case {
    int probed;
    bool read;
    int page;
  };
  const Case cases[] = {{1, true, 3}, {1, false, 2}, {2, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.probed << " found, read " << c.read);
    FakeContext context;
    context.root = Settings().c_str();
    context.probed = c.probed;
    CEFWAppSequenceManager manager;
    ASSERT_NO_THROW(manager.Initialize(&context, 0, nullptr, 0));
    manager.SetAcceptEULA(true);
    EXPECT_EQ(manager.DoNextPage(), 57);
    EXPECT_EQ(manager.DoNextPage(), 1);
    ASSERT_EQ(manager.ConnectSetupSequence(&context.device), 0);
    if (c.read) context.device.statuses[0] = 0;
    EXPECT_EQ(manager.DoNextPage(), c.page);
    EXPECT_TRUE(context.internalErrors.empty());
  }
}

// A device moved to another network is set up without cable from the device list, whose second button asks for it
// there, and goes on to this computer's part once the device is back.
TEST(ShippedSettingsTest, TheListSetsAMovedDeviceUpWithoutCable) {
  for (const Options& options : kDefinitions) {
    if (options.connection != 10) continue;
    SCOPED_TRACE(options.file);
    FakeContext context;
    CEFWAppSequenceManager manager;
    ASSERT_NO_THROW(Start(manager, context, options));
    manager.SetAcceptEULA(true);
    EXPECT_EQ(manager.DoNextPage(), 57);
    EXPECT_EQ(manager.DoNextPage(), 1);
    EXPECT_EQ(manager.DoNextPage(), 2);
    ASSERT_EQ(manager.ConnectSetupSequence(&context.device), 0);
    EXPECT_EQ(manager.DoWirelessSetupPage(), 49);
    manager.SetCablelessSetupProgressStep(_OVECS_STEP{2});  // this computer joined the set-up network
    EXPECT_EQ(manager.DoNextPage(), 50);
    manager.SetCablelessSetupProgressStep(_OVECS_STEP{5});  // the device found
    EXPECT_EQ(manager.DoNextPage(), 51);
    EXPECT_EQ(manager.CanGoNext(), 0) << "the settings are still on their way";
    manager.SetCablelessSetupProgressStep(_OVECS_STEP{9});
    EXPECT_EQ(manager.DoNextPage(), 16);
    EXPECT_TRUE(context.internalErrors.empty());
  }
}

// The Easy WW sequence as the wizard walks it: a wireless network with a WPA key and a fixed address, sent together
// once and the device back, the computer set up; and again with a device password that the device refuses.
class EasyWalkTest : public testing::Test {
 protected:
  void SetUp() override {
    context.root = Settings().c_str();
    context.values["OVPC.00_0064.SecurityMode"] = "4";
    context.device.family = "MultipleLAN";
    ASSERT_NO_THROW(manager.Initialize(&context, 0, nullptr, 2));
    manager.SetAcceptEULA(true);
  }

  // Next from the welcome page to the page that sends the connection settings, with the device chosen on the list.
  void WalkToSending() {
    EXPECT_EQ(manager.DoNextPage(), 57);
    EXPECT_EQ(manager.DoNextPage(), 1);
    EXPECT_EQ(manager.CanGoCancel(), 1) << "the user can leave while searching";
    EXPECT_EQ(manager.DoNextPage(), 2);
    ASSERT_EQ(manager.ConnectSetupSequence(&context.device), 0);
    context.device.statuses[0] = 0;  // the settings were read
    EXPECT_EQ(manager.DoNextPage(), 3);
    EXPECT_EQ(manager.DoNextPage(), 4);
    EXPECT_EQ(manager.DoNextPage(), 5);
    EXPECT_EQ(manager.DoNextPage(), 6);   // wireless, chosen by hand
    EXPECT_EQ(manager.DoNextPage(), 8);   // its WPA key
    EXPECT_EQ(manager.DoNextPage(), 10);  // the address, before anything is sent
    EXPECT_EQ(manager.GetCategolyID(), 2) << "part of the device's settings";
    EXPECT_EQ(manager.DoNextPage(), 12);
    EXPECT_EQ(manager.CanGoCancel(), 1) << "the user can still leave before anything is sent";
    EXPECT_EQ(manager.DoNextPage(), 13);
    EXPECT_EQ(manager.CanGoCancel(), 0) << "leaving waits while the settings are sent";
  }

  FakeContext context;
  CEFWAppSequenceManager manager;
};

TEST_F(EasyWalkTest, ASentSetUpEndsOnTheCompletionPage) {
  WalkToSending();
  EXPECT_EQ(manager.DoNextPage(), 13) << "Next waits for the password check and the settings";
  context.device.statuses[3] = 0;
  context.device.statuses[4] = 0;
  EXPECT_EQ(manager.DoNextPage(), 15);
  context.device.statuses[5] = 0;
  EXPECT_EQ(manager.DoNextPage(), 16) << "the address went with the connection: nothing more to send";
  EXPECT_EQ(manager.GetCategolyID(), 3) << "this computer's step of the side bar";
  EXPECT_EQ(manager.CanGoSkip(), -1) << "the notice before this computer's part offers no Skip";
  EXPECT_EQ(manager.DoNextPage(), 18) << "the notice runs nothing: its Next waits for no result";
  manager.SetDriverSettingsResult(0);
  EXPECT_EQ(manager.DoNextPage(), 19);
  EXPECT_EQ(manager.GetCategolyID(), 4) << "the side bar's last step";
  EXPECT_TRUE(context.internalErrors.empty());
}

// The window goes back when the user cancels the device password prompt; the sending page has no Back otherwise.
TEST_F(EasyWalkTest, ACancelledPasswordPromptGoesBackToTheConfirmation) {
  WalkToSending();
  EXPECT_EQ(manager.CanGoBack(), 0);
  manager.SetNIFPasswordCanceled(true);
  EXPECT_EQ(manager.DoBackPage(), 12);
  EXPECT_EQ(manager.DoNextPage(), 13) << "sent again from the confirmation";
  EXPECT_EQ(manager.CanGoBack(), 0) << "the next prompt starts afresh";
}

TEST_F(EasyWalkTest, ARefusedPasswordEndsOnTheFailurePage) {
  WalkToSending();
  context.device.statuses[3] = 7;
  EXPECT_EQ(manager.DoNextPage(), 20);
  EXPECT_EQ(std::string(manager.GetInstallFailedReasonMessage().View()), "<ERROR_SETDETAIL>");
  EXPECT_EQ(manager.CanGoCancel(), 1) << "the user can leave the failure page";
}

// The maps and the configuration are the framework's own kind of document once deciphered.
TEST(ShippedSettingsTest, TheEncipheredDocumentsHaveTheirRootsAndNamespaces) {
  struct Case {
    const char* file;
    const char* root;
    const char* ns;
  };
  const Case cases[] = {{"ovres300.dat", "Configurations", ovefw::kConfigurationNamespace},
                        {"ovres302.dat", "Resource", ovefw::kResourceMapNamespace},
                        {"ovres303.dat", "Help", ovefw::kHelpMapNamespace}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    COVEEFileStream stream;
    stream.SetFilePath((Settings() + "/Framework/" + c.file).c_str());
    COVXmlDocument document;
    ASSERT_NO_THROW(document.Load(stream));
    const COVXmlElement* root = document.GetRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(root->GetTagName().View()), c.root);
    EXPECT_EQ(std::string(root->GetAttribute("xmlns").View()), c.ns);
  }
}

}  // namespace
