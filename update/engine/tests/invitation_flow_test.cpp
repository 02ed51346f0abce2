// The research invitation check against a research server of the tests' own: candidates, their rotation, retries of
// a busy server, and the target that the first recruited printer becomes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/api/clock.h"
#include "platform/events/api/distributed_notice.h"
#include "tests/support/api/opener.h"
#include "tests/support/api/waiting.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/preferences.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"
#include "update/engine/tests/fixture.h"

namespace update {
namespace {

using namespace std::chrono_literals;
using testing::Engine;

class Printers : public testing::Devices {
 public:
  std::map<std::string, std::string> models{{"SER0001A", "Sample P100"}, {"SER0002B", "Sample P200"}};
  int loads = 0;
  void LoadPrinterInformation() override { ++loads; }
  std::vector<std::string> PrinterSerialList() override {
    std::vector<std::string> serials;
    for (const auto& [serial, model] : models) serials.push_back(serial);
    return serials;
  }
  std::optional<std::string> PrinterModelNameWithSerial(const std::string& serial) override {
    const auto found = models.find(serial);
    return found == models.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<PropertyList> PrinterInfoWithSerial(const std::string& serial) override {
    if (!models.contains(serial)) return std::nullopt;
    PropertyList entry{PropertyList::Dictionary{}};
    entry.Set("InfoAddress", PropertyList{platform::Bytes{'u', 's', 'b', ':', '/', '/', 'x'}});
    entry.Set("AppletD4Data", PropertyList{platform::Bytes{'@', 'B', 'D', 'C'}});
    return entry;
  }
};

class Country : public testing::Information {
 public:
  std::string country = "DE";
  std::optional<std::string> CountryCode() override { return country; }
};

class Remembered : public InvitationPreferences {
 public:
  bool declined = false;
  std::optional<std::vector<std::string>> list;
  bool DoNotShowAppletInvitation() override { return declined; }
  std::optional<std::vector<std::string>> InvitationSerialList() override { return list; }
  void SetInvitationSerialList(const std::optional<std::vector<std::string>>& given) override { list = given; }
};

class Invitation : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    // The research server is named by the setting file, as a test installation does.
    const std::string setting = MachinePath(kSettingFile);
    std::ofstream(setting) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                              "<key>ServerURLPathKey</key><string>"
                           << engine->Server().Base()
                           << "/dsc/du/01/DriverUpdateInfo?</string><key>AppletServerURLPathKey</key><string>"
                           << engine->Server().Base() << "/ocrp/</string></dict></plist>";
    SettingModeManager::Shared().ReloadForTests();
    // Printers that another case enrolled are no business of this one.
    for (const std::string_view path : {kAppletPreferencePath, kAppletOldPreferencePath})
      std::filesystem::remove(MachinePath(path));
    SetDeviceFacts(&printers);
    SetInvitationPreferences(&preferences);
    InvitationInfoManager::Shared().ResetForTests();
  }
  void TearDown() override {
    SetInvitationPreferences(nullptr);
    engine.reset();
  }
  std::string Query(const std::string& model) { return "/ocrp/status?dev_id=" + model + "&con_id=DE&os_info=0x91"; }
  std::size_t Asked(const std::string& path) {
    const auto requests = engine->Server().Requests();
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), path));
  }
  std::unique_ptr<Engine> engine;
  Printers printers;
  Remembered preferences;
};

const std::string kRecruiting =
    "OK\n3\n2\n10\nhttps://dl.example/Research.pkg\nJoin with your %s;https://banner.example/";

TEST_F(Invitation, ABusyServerIsAskedFourTimesThenTheNextPrinterIsRecruited) {
  engine->Server().Set(Query("Sample_P100"), {200, "NG\n305", ""});
  engine->Server().Set(Query("Sample_P200"), {200, kRecruiting, ""});
  auto checker = InvitationCheckApplet::Create();
  ASSERT_TRUE(checker);
  const platform::Duration start = platform::Now();
  checker->Execute();
  EXPECT_GE(platform::Now() - start, 9s) << "three pauses of 3 s";
  EXPECT_EQ(Asked(Query("Sample_P100")), 4u);
  EXPECT_EQ(Asked(Query("Sample_P200")), 1u);
  const InvitationInfoManager& state = InvitationInfoManager::Shared();
  EXPECT_EQ(state.AppletTargetSerial(), "SER0002B");
  EXPECT_EQ(state.AppletBaseURLString(), engine->Server().Base() + "/ocrp/");
  ASSERT_TRUE(state.AppletServerRespondDataModelValue());
  EXPECT_EQ(state.AppletServerRespondDataModelValue()->TitleString(), "Join with your %@");
  EXPECT_EQ(preferences.list, std::vector<std::string>{"SER0002B"});
  EXPECT_EQ(printers.loads, 1);

  // One check a run.
  checker->Execute();
  EXPECT_EQ(Asked(Query("Sample_P200")), 1u);
}

TEST_F(Invitation, DeclinedEnrolledAndRefusedPrintersGetNoInvitation) {
  engine->Server().Set(Query("Sample_P100"), {200, "NG\n50", ""});
  engine->Server().Set(Query("Sample_P200"), {200, kRecruiting, ""});
  auto enrolled = AppletPreferenceController::Init();
  ASSERT_TRUE(enrolled);
  ASSERT_TRUE(enrolled->AddPrinterData(platform::Bytes{'a'}, "SER0002B", "Sample P200"));

  preferences.declined = true;
  InvitationCheckApplet::Create()->Execute();
  EXPECT_TRUE(engine->Server().Requests().empty());

  preferences.declined = false;
  InvitationCheckApplet::Create()->Execute();
  EXPECT_EQ(Asked(Query("Sample_P100")), 1u) << "a refusal of another class is not asked again";
  EXPECT_EQ(Asked(Query("Sample_P200")), 0u) << "already enrolled";
  EXPECT_EQ(InvitationInfoManager::Shared().AppletTargetSerial(), "");
  EXPECT_FALSE(preferences.list);
}

TEST_F(Invitation, TheRegistrationNoticeGoesToThisUsersProgramsWithTheAnswers) {
  Country country;
  SetInformationFacts(&country);
  std::vector<PropertyList> heard;
  const platform::DistributedNoticeObserver observer(std::string(kUserRegistrationDidFinish),
                                                     [&](const PropertyList& info) { heard.push_back(info); });
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  EXPECT_FALSE(state.PostAppletRegistrationNotification()) << "no target";
  state.SetAppletTargetSerial("SER0002B");
  EXPECT_FALSE(state.PostAppletRegistrationNotification()) << "no research server";
  state.SetAppletBaseURLString("https://research.example/ocrp/");
  state.SetAppletQuestionnairAnswer("<answers/>");
  EXPECT_EQ(state.AppletTargetModelName(), "Sample P200");
  ASSERT_TRUE(state.PostAppletRegistrationNotification());
  country.country = "US";
  ASSERT_TRUE(state.PostAppletRegistrationNotification());
  ASSERT_TRUE(engine->RunUntil([&] { return heard.size() == 2; }, 5));
  EXPECT_EQ(TextOf(heard[0], "PrinterSerialNotificationKey"), "SER0002B");
  EXPECT_EQ(TextOf(heard[0], "PrinterModelNameNotificationKey"), "Sample P200");
  EXPECT_EQ(TextOf(heard[0], "PrinterServerURLKey"), "https://research.example/ocrp/");
  EXPECT_EQ(TextOf(heard[0], "PrinterQuestionnaireAnserKey"), "<answers/>");
  EXPECT_TRUE(Has(heard[0], "PrinterInformation"));
  EXPECT_FALSE(Has(heard[1], "PrinterQuestionnaireAnserKey")) << "no questionnaire in the US";
  SetInformationFacts(&engine->information);
}

TEST_F(Invitation, IsOfferedOnceToARecruitedTarget) {
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  state.SetAppletServerRespondDataModel(AppletServerRespondDataModel::DefaultModel(platform::AsBytes(kRecruiting)));
  EXPECT_TRUE(state.IsAppletInvitation());
  EXPECT_FALSE(state.IsAppletInvitation());
  state.AppendAppletInformationToSoftwareInfoManager();
  EXPECT_EQ(SoftwareTable::Shared().DownloadUrl("AppletSoftware"), "https://dl.example/Research.pkg");
  state.RemoveAppletInformationFormSoftwareInfoManager();
  EXPECT_FALSE(SoftwareTable::Shared().HasEntry("AppletSoftware"));
}

TEST_F(Invitation, TheResearchApplicationIsDownloadedInstalledAndTold) {
  engine->Server().Set("/applet/Research.pkg", {200, "package", "Research.pkg"});
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  state.SetAppletServerRespondDataModel(AppletServerRespondDataModel::DefaultModel(
      platform::AsBytes("OK\n3\n2\n10\n" + engine->Server().Base() + "/applet/Research.pkg\nT;B")));
  state.SetAppletTargetSerial("SER0002B");
  state.SetAppletBaseURLString("https://research.example/ocrp/");
  int notices = 0;
  const platform::DistributedNoticeObserver observer(std::string(kUserRegistrationDidFinish),
                                                     [&](const PropertyList&) { ++notices; });
  testing::Recorder recorder({kInstallAppletDidStart, kInstallAppletDidFinish});
  // Run in place, the download and the install tell the main window nothing of their own.
  testing::Recorder requests({note::kDownloadSoftwareWillStart, note::kDownloadSoftwareDidFinish,
                              note::kInstallSoftwareWillStart, note::kInstallSoftwareDidFinish,
                              note::kInstallSoftwareDidPause});
  EXPECT_TRUE(InstallApplet().Execute());
  ASSERT_FALSE(engine->services.steps.empty()) << "installed with administrator rights";
  EXPECT_TRUE(engine->RunUntil([&] { return notices == 1 && recorder.seen.size() == 2; }, 5));
  EXPECT_EQ(recorder.Count(kInstallAppletDidStart), 1u);
  EXPECT_TRUE(requests.seen.empty());
  EXPECT_FALSE(std::filesystem::exists(MachinePath(kAppletInstallMarker)));
  EXPECT_FALSE(SoftwareTable::Shared().HasEntry("AppletSoftware"));

  // A download that fails installs nothing and tells nobody.
  engine->services.steps.clear();
  engine->Server().Set("/applet/Research.pkg", {404, "", ""});
  EXPECT_FALSE(InstallApplet().Execute());
  EXPECT_TRUE(engine->services.steps.empty());
  engine->RunUntil([] { return false; }, 0);
  EXPECT_EQ(notices, 1);

  // One that downloads but fails its signature check is not installed, so nobody is told that it was, and the
  // printer's answers go nowhere.
  engine->Server().Set("/applet/Research.pkg", {200, "package", "Research.pkg"});
  engine->services.badSignatures = {"Research.pkg"};
  recorder.seen.clear();
  EXPECT_FALSE(InstallApplet().Execute());
  EXPECT_TRUE(engine->services.steps.empty());
  engine->RunUntil([] { return false; }, 1);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(recorder.Count(kInstallAppletDidFinish), 0u);
  EXPECT_FALSE(std::filesystem::exists(MachinePath(kAppletInstallMarker))) << "the install is over";
  EXPECT_FALSE(SoftwareTable::Shared().HasEntry("AppletSoftware"));
  engine->services.badSignatures.clear();
}

class Registration : public testing::Information {
 public:
  bool american = false;
  bool IsAmericanTimeZone() override { return american; }
  std::optional<std::string> GoOlvexUrl(const RedirectQuery& query) override {
    std::string url = "https://go.example/registration?";
    for (const auto& [key, value] : query) url += key + "=" + value + "&";
    return url;
  }
};

class Opted : public Remembered {
 public:
  bool launch = true;
  bool LaunchOnlineRegistration() override { return launch; }
  void SetLaunchOnlineRegistration(bool value) override { launch = value; }
};

TEST(OnlineRegistration, OfferedOnceForTheTargetAndOpenedInTheBrowser) {
  Printers printers;
  Registration information;
  Opted preferences;
  SetDeviceFacts(&printers);
  SetInformationFacts(&information);
  SetInvitationPreferences(&preferences);
  InvitationInfoManager& state = InvitationInfoManager::Shared();
  state.ResetForTests();
  information.american = true;
  EXPECT_FALSE(state.IsNerovaInvitation()) << "not in American time zones";
  information.american = false;
  state.SetAppletTargetSerial("SER0001A");
  EXPECT_TRUE(state.IsNerovaInvitation());
  EXPECT_EQ(state.NerovaModelName(), "Sample P100");
  EXPECT_EQ(state.NerovaSerial(), "SER0001A");
  EXPECT_FALSE(preferences.launch);
  EXPECT_FALSE(state.IsNerovaInvitation()) << "once, until asked for again";

  // The browser is a stand-in that writes down what it was given.
  const ::test::FakeOpener opener;
  EXPECT_TRUE(InvitationInfoManager::ShowNerovaPage("Sample P100", "SER0001A"));
  EXPECT_TRUE(::test::WaitFor([&] { return opener.Settled(1); }));
  const std::vector<std::string> opened = opener.Opened();
  EXPECT_EQ(opened.size(), 1u) << "the browser was started once";
  const std::string url = opened.empty() ? "" : opened.front();
  EXPECT_TRUE(url.starts_with("https://go.example/registration?")) << url;
  EXPECT_NE(url.find("SER0001A"), std::string::npos);
  SetInvitationPreferences(nullptr);
  SetInformationFacts(nullptr);
  SetDeviceFacts(nullptr);
}

TEST(InvitationRotation, NewPrintersFirstAndAFullListStartsAgain) {
  Remembered preferences;
  SetInvitationPreferences(&preferences);
  EXPECT_EQ(ManageSerialList({"A", "B"}), (std::vector<std::string>{"A", "B"}));
  preferences.list = std::vector<std::string>{"A"};
  EXPECT_EQ(ManageSerialList({"A", "B", "C"}), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_TRUE(preferences.list);
  preferences.list = std::vector<std::string>{"B", "A"};
  EXPECT_EQ(ManageSerialList({"A", "B"}), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(preferences.list);
  SetInvitationPreferences(nullptr);
}

}  // namespace
}  // namespace update
