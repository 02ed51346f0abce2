// UpdateAgent's run without its program: the launch rules, and whole runs against a loopback update server.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/updateagent/agent_controller.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/user_defaults.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/tests/fixture.h"

// POSIX leaves it to the program to declare this variable, which posix_spawn needs to pass the
// environment on.
extern char** environ;

namespace updateagent {
namespace {

namespace fs = std::filesystem;
using Date = PropertyList::Date;
const std::string kQuery = "/dsc/du/01/DriverUpdateInfo?";
// The agent leaves the check to an updater of this identifier that is running: each test process has its own, as
// the cases of another process may run theirs at the same time.
const std::string kUpdaterIdentifier = "com.olvex.test.UpdateCenter.p" + std::to_string(getpid());

// The first mention decides, even if it is a plain folder:
// "/a/UpdateCenter/b/UpdateCenter.app/..." gives "/a/UpdateCenter.app" and not the bundle further
// down.
TEST(Rules, TheUpdaterLiesWhereTheAgentsPathFirstNamesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/o/Applications/UpdateCenter.app/Contents/Resources/UpdateAgent.app",
       "/opt/o/Applications/UpdateCenter.app"},
      {"/a/UpdateCenter/b/UpdateCenter.app/Contents/Resources/UpdateAgent.app", "/a/UpdateCenter.app"},
      {"/a/Olvex.UpdateCenter.app/UpdateAgent.app", "/a/Olvex.app"},
      {"/opt/o/Applications/UpdateAgent.app", ""},
      {"", ""},
  };
  for (const auto& [agent, updater] : cases) EXPECT_EQ(UpdaterBundlePath(agent), updater) << agent;
}

TEST(Rules, ACheckIsDueAfterMoreThanThirtyDays) {
  const Date now{800'000'000};
  // Thirty days are 30 * 86400 = 2,592,000 seconds: exactly that age is not due, one second more
  // is. The negative age stands for a last check dated a day ahead of now.
  const std::pair<std::int64_t, bool> cases[] = {{0, false},          {2'592'000, false}, {2'592'001, true},
                                                 {29 * 86400, false}, {31 * 86400, true}, {-86400, false}};
  for (const auto& [age, due] : cases) {
    const Date last{static_cast<std::int32_t>(now.secondsSince2001 - age)};
    EXPECT_EQ(IsCheckDue(&last, now), due) << age;
  }
  EXPECT_TRUE(IsCheckDue(nullptr, now));
}

TEST(Rules, TheUpdatersPreferencesAllowANotice) {
  PropertyList yes, no, other;
  yes.Set(kNotifyKey, PropertyList(true));
  no.Set(kNotifyKey, PropertyList(false));
  // A readable file with some other key is not the same as no file: the missing notice key counts
  // as a refusal.
  other.Set("LaunchOnlineRegistration", PropertyList(true));
  EXPECT_TRUE(IsNotificationAllowed(std::nullopt));
  EXPECT_TRUE(IsNotificationAllowed(yes));
  EXPECT_FALSE(IsNotificationAllowed(no));
  EXPECT_FALSE(IsNotificationAllowed(other));
}

// Gives each case an updater bundle on disk, a loopback server and a fast clock. A case usually
// calls Offer for the server's answers, SetDefaults for the agent's own settings and then Run, and
// looks at launched, the hand-off file and the server's requests.
class Agent : public ::testing::Test {
 protected:
  const test::OwnHome home_;  // Nothing that an earlier case of the same process left in its home.
  // At this speed the settle time of 30 seconds takes 0.3 seconds.
  static constexpr double kSpeed = 100;

  void SetUp() override {
    platform::SetClockSpeed(kSpeed);
    engine = std::make_unique<update::testing::Engine>();
    updater = fs::path(std::getenv("OLVEX_HOME")) / "Olvex" / "UpdateCenter.app";
    fs::create_directories(updater / "Contents/Linux");
    // The property list has to exist before the bundle is opened below. Its identifier leads the
    // agent to the preference file and to the running updater, and its version equals the one that
    // Offer lists for UpdateCenter2, so that the updater itself is no candidate.
    std::ofstream(updater / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
        << kUpdaterIdentifier
        << "</string><key>CFBundlePackageType</key><string>APPL</string><key>CFBundleExecutable</key>"
           "<string>UpdateCenter</string><key>CFBundleShortVersionString</key><string>2.0.0</string>"
           "</dict></plist>";
    update::SetApplicationBundle(platform::OpenBundle(updater.string()));
    // Nothing is created at this path: the agent only takes the updater's path from the text.
    agentPath = (updater / "Contents/Resources/UpdateAgent.app").string();
    engine->devices.models = std::vector<std::string>{"OLVEX Sample Printer"};
  }
  void TearDown() override {
    if (running > 0) {
      kill(running, SIGTERM);
      waitpid(running, nullptr, 0);
    }
    // The software table and the application bundle are shared by the whole process, so a later
    // case would otherwise find what this one left.
    update::SoftwareTable::Shared().ResetForTests();
    update::SetApplicationBundle({});
    platform::SetClockSpeed(1);
  }
  // With a candidate, the printer's section names Alpha as its driver, the list gives Alpha's
  // package, and AlphaInfo leads to the property list that describes it. Without one, the list
  // holds the updater's own entry alone and the printer's answer is empty.
  void Offer(bool candidate = true) {
    const std::string base = engine->Server().Base();
    std::string list =
        "[UpdateCenter2;MacI10]\nDriverVersion=2.0.0\nDriverLocation=" + base + "/pkg/self.pkg\nDriverSize=100\n";
    if (candidate) {
      list += "[Alpha;MacI10]\nDriverVersion=1.0\nDriverLocation=" + base +
              "/pkg/Alpha.pkg\nDriverSize=1000\n[AlphaInfo;MacI10]\nDriverLocation=" + base + "/info/Alpha.plist\n";
    }
    engine->Server().Set(kQuery + "PR=SW&CTI=61&LG2=EN", {200, list, ""});
    engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN",
                         {200, candidate ? "[Sample Printer;MacI10]\nScannerDriver=Alpha\n" : "", ""});
    engine->Server().Set("/info/Alpha.plist",
                         {200,
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ApplicationName</key>"
                          "<string>Alpha.app</string><key>InstallFolderPath</key><string>/nowhere</string>"
                          "<key>MinimumOS</key><string>10.6</string>"
                          "<key>ApplicationDescription</key><dict><key>EN</key><string>Alpha</string></dict>"
                          "</dict></plist>",
                          ""});
  }
  // The age is in seconds before now. Leaving out the age or the force flag does not clear a value
  // stored earlier, so a case that needs a clean start calls Reset first. The values must reach
  // the file, because the agent reads them through a UserDefaults object of its own.
  void SetDefaults(std::optional<std::int64_t> age, bool force = false) {
    platform::UserDefaults defaults(kAgentIdentifier);
    if (age) {
      defaults.Set(kLastCheckDateKey,
                   PropertyList(Date{static_cast<std::int32_t>(platform::CurrentDate().secondsSince2001 - *age)}));
    }
    if (force) defaults.Set(kForceLaunchKey, PropertyList(true));
    ASSERT_TRUE(defaults.Synchronize());
  }
  void SetUpdaterPreferences(std::optional<bool> notify) {
    PropertyList preferences;
    // This unrelated key goes in every time, so that leaving out the notice still gives a file
    // with content, just without the notice key.
    preferences.Set("LaunchOnlineRegistration", PropertyList(true));
    if (notify) preferences.Set(kNotifyKey, PropertyList(*notify));
    ASSERT_EQ(preferences.Save(platform::FileRef(UpdaterPreferencePath(kUpdaterIdentifier))), platform::kNoErr);
  }
  std::optional<std::int32_t> LastCheck() {
    const platform::UserDefaults defaults(kAgentIdentifier);
    const auto* date = defaults.Find<Date>(kLastCheckDateKey);
    return date ? std::optional(date->secondsSince2001) : std::nullopt;
  }
  // Puts the updater and both settings files back to the start between runs of one case. The
  // server's log of requests and the hand-off file stay, so a case that runs twice has to compare
  // counts. The old program must be removed because StartUpdater's copy fails on an existing file.
  void Reset() {
    if (running > 0) {
      kill(running, SIGTERM);
      waitpid(running, nullptr, 0);
      running = 0;
    }
    fs::remove(updater / "Contents/Linux/UpdateCenter");
    fs::remove(UpdaterPreferencePath(kUpdaterIdentifier));
    fs::remove(platform::UserDefaults(kAgentIdentifier).Path());
    ended = false;
    launched.clear();
  }
  // Runs the agent until it ends; the real time that its start took. With `realClock` the start runs on the real
  // clock, so that one that sat out the settle time would take all 30 s of it.
  std::chrono::milliseconds Run(std::string path = "", bool realClock = false) {
    // No prepareCheck hook is given, which the controller allows; the devices come from the engine
    // fixture instead. The controller must outlive RunUntil, as it is the delegate that the check
    // calls back.
    AgentController controller(
        path.empty() ? agentPath : path,
        {.terminate = [&] { ended = true; }, .launch = [&](const std::string& at) { launched.push_back(at); }});
    if (realClock) platform::SetClockSpeed(1);
    const auto start = std::chrono::steady_clock::now();
    controller.ApplicationDidFinishLaunching();
    // The measured time takes in the settle wait but not the loop that follows, in which the check
    // is awaited.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (realClock) platform::SetClockSpeed(kSpeed);
    // An agent that quit at once has already set the flag by now; otherwise the loop runs until a
    // callback ends it.
    EXPECT_TRUE(engine->RunUntil([&] { return ended; }));
    return took;
  }
  // A program of the updater's bundle runs.
  void StartUpdater() {
    // The program has to lie inside the updater's bundle for the agent to count the updater as
    // running. A copy of sleep does nothing for 60 seconds, and Reset or TearDown ends it sooner.
    fs::copy_file("/bin/sleep", updater / "Contents/Linux/UpdateCenter");
    const std::string program = (updater / "Contents/Linux/UpdateCenter").string();
    char seconds[] = "60";
    char* arguments[] = {const_cast<char*>(program.c_str()), seconds, nullptr};
    // The result is an error number and not -1 on failure, hence the comparison with 0.
    ASSERT_EQ(posix_spawn(&running, program.c_str(), nullptr, nullptr, arguments, environ), 0);
  }

  std::unique_ptr<update::testing::Engine> engine;
  fs::path updater;
  std::string agentPath;
  bool ended = false;
  std::vector<std::string> launched;
  // Zero means that no program was started. The tests for a positive value matter, because kill
  // with 0 would signal the test's whole process group.
  pid_t running = 0;
};

TEST_F(Agent, ADueCheckWithCandidatesHandsItsTablesToTheHiddenUpdater) {
  Offer();
  SetDefaults(31 * 86400);
  // A printer's firmware version, as the check's firmware steps would have read it.
  update::FirmwareUpdateInfoManager::Shared().SetFirmwareVersion("OVPF.1.05", "Inkjet");
  const std::int32_t before = platform::CurrentDate().secondsSince2001;
  const auto took = Run();
  // The expected wait is 300 milliseconds; the bound of 250 leaves some slack for the clock.
  EXPECT_GE(took.count(), 250);  // the 30 seconds, at a hundred times the speed
  ASSERT_EQ(launched, std::vector<std::string>{updater.string()});
  ASSERT_TRUE(LastCheck());
  EXPECT_GE(*LastCheck(), before);

  const std::string handOff = update::AgentHandOffPath();
  EXPECT_EQ(fs::path(handOff).parent_path(), fs::path(update::PrivateRuntimeFolder()));
  struct stat info {};
  ASSERT_EQ(stat(handOff.c_str(), &info), 0);
  // The mask drops the file type bits, so that only the permissions are compared.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto file = update::ReadDictionaryFile(handOff, ::test::kFileMostBytes);
  ASSERT_TRUE(file);
  const PropertyList* software = file->Find("FchSoftwareInfoManager");
  ASSERT_TRUE(software);
  const auto* names = software->Find<PropertyList::Array>("mutableArray_UniqueSoftwareName");
  ASSERT_TRUE(names);
  // The one name is that of the candidate Alpha; the updater's own entry in the list adds none.
  EXPECT_EQ(names->size(), 1u);
  const PropertyList* firmware = file->Find("FchFirmwareUpdateInfoManager");
  ASSERT_TRUE(firmware);
  EXPECT_TRUE(firmware->Find("mutableDictionary_PrinterFirmwareVersion"));
}

TEST_F(Agent, QuitsWithoutACheckUnlessEveryConditionHolds) {
  struct Case {
    const char* what;
    // There are three states in two layers: no file at all, a file without the notice key (the
    // inner value absent), and a file with the key on or off.
    std::optional<std::optional<bool>> notify;  // absent: no preference file
    std::int64_t age;
    bool updaterRuns;
  };
  // Each case breaks a single condition and keeps the others, so that a quit can be put down to
  // that one. The 29-day case, for example, has no preference file, which allows notices.
  const Case cases[] = {
      {"notices off", std::optional<bool>(false), 31 * 86400, false},
      {"notice key missing", std::optional<bool>(), 31 * 86400, false},
      {"29 days", std::nullopt, 29 * 86400, false},
      {"updater runs", std::optional<bool>(true), 31 * 86400, true},
  };
  Offer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    SetDefaults(c.age);
    if (c.notify) SetUpdaterPreferences(*c.notify);
    if (c.updaterRuns) StartUpdater();
    const std::optional<std::int32_t> before = LastCheck();
    // Well under the settle time, whatever the machine's load: the agent did not wait for it.
    EXPECT_LT(Run("", true), kSettleTime / 3);
    EXPECT_EQ(LastCheck(), before);
    EXPECT_TRUE(launched.empty());
    // The log is never cleared between the cases, so this also shows that no earlier one sent a
    // request.
    EXPECT_TRUE(engine->Server().Requests().empty());
    EXPECT_FALSE(fs::exists(update::AgentHandOffPath()));
  }
  // The same agent checks once nothing stands in its way.
  Reset();
  SetDefaults(31 * 86400);
  Run();
  EXPECT_FALSE(engine->Server().Requests().empty());
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(Agent, ForceLaunchChecksAtOnceAndStillWritesTheDate) {
  Offer();
  // Refused notices and a check only one day old would each stop a normal run; the force flag set
  // below overrides both.
  SetUpdaterPreferences(false);
  SetDefaults(86400, true);
  const std::int32_t before = platform::CurrentDate().secondsSince2001;
  EXPECT_LT(Run("", true), kSettleTime / 3);
  ASSERT_TRUE(LastCheck());
  EXPECT_GE(*LastCheck(), before);
  EXPECT_EQ(launched.size(), 1u);
  EXPECT_FALSE(engine->Server().Requests().empty());
}

TEST_F(Agent, NothingToOfferOpensNothing) {
  Offer(false);
  // Without a last date, the date found after the run can only be the one that this run wrote.
  SetDefaults(std::nullopt, true);
  Run();
  EXPECT_TRUE(LastCheck());
  EXPECT_TRUE(launched.empty());
  EXPECT_FALSE(fs::exists(update::AgentHandOffPath()));
  EXPECT_FALSE(engine->Server().Requests().empty());
}

TEST_F(Agent, AFailedCheckOpensNothingAndStillCounts) {
  // The hook answers every request with an error, whatever its path.
  engine->Server().SetHook([](const std::string&) { return update::testing::Reply{500, "broken", ""}; });
  SetDefaults(31 * 86400);
  Run();
  ASSERT_TRUE(LastCheck());
  // The date set above is 31 days old, so one from the last minute must have been written by the
  // failed run.
  EXPECT_GT(*LastCheck(), platform::CurrentDate().secondsSince2001 - 60);
  EXPECT_TRUE(launched.empty());
  EXPECT_FALSE(fs::exists(update::AgentHandOffPath()));
  EXPECT_FALSE(engine->Server().Requests().empty());
}

// The agent's own settings file, damaged or out of reach, costs the user no check.
TEST_F(Agent, ASettingsFileTooLargeOrAFolderInItsPlaceStillChecks) {
  Offer();
  const std::string settings = platform::UserDefaults(kAgentIdentifier).Path();
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "a gigabyte");
    Reset();
    // Requests add up over both rounds, so this round is judged by the increase.
    const std::size_t asked = engine->Server().Requests().size();
    if (folder) {
      // The inner folder makes the obstacle non-empty, so a plain remove cannot take it away and
      // remove_all is needed at the end of the round.
      fs::create_directories(fs::path(settings) / "inside");
    } else {
      ::test::WriteFile(settings, "");
      // Growing the empty file sets its length without writing a gigabyte of data.
      fs::resize_file(settings, std::uintmax_t{1} << 30);
    }
    Run();
    EXPECT_GT(engine->Server().Requests().size(), asked);
    EXPECT_EQ(launched.size(), 1u);
    if (folder) {
      EXPECT_TRUE(fs::is_directory(settings)) << "not ours to move";
      fs::remove_all(settings);
    } else {
      EXPECT_EQ(fs::file_size(settings + ".corrupt"), std::uintmax_t{1} << 30) << "set aside";
      EXPECT_TRUE(LastCheck()) << "and a fresh one written";
      fs::remove(settings + ".corrupt");
    }
  }
}

TEST_F(Agent, AnAgentOutsideTheUpdaterQuitsAndForcedOpensNothing) {
  Offer();
  const std::string outside = (fs::path(std::getenv("OLVEX_HOME")) / "Elsewhere/UpdateAgent.app").string();
  SetDefaults(31 * 86400);
  Run(outside);
  EXPECT_TRUE(engine->Server().Requests().empty());

  // The flag is still set from the first run; left so, RunUntil would return before the forced
  // check had ended.
  ended = false;
  SetDefaults(31 * 86400, true);
  // Force passes the launch conditions but gives no updater path, so the check runs and the
  // hand-over stops before it writes the file.
  Run(outside);
  EXPECT_FALSE(engine->Server().Requests().empty());
  EXPECT_TRUE(launched.empty());
  EXPECT_FALSE(fs::exists(update::AgentHandOffPath()));
}

}  // namespace
}  // namespace updateagent
