// The scan settings helper: which installed utilities it takes, the one argument it hands them, and what each end of
// the utility, or its absence, answers.
#include "apps/netsetup/app/scan_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/app/tests/helper_fixture.h"
#include "platform/core/api/clock.h"
#include "tests/support/api/fields.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;
using netsetup_test::HelperTest;

// A stand-in for the utility: it writes its arguments, one a line after their count, beside itself, and exits with
// the status that the file "exit" beside it holds.
OVOlvexScanHelper::Location InstallTool(const std::string& name, const std::optional<std::string>& version,
                                        int exitStatus = 1) {
  const fs::path bundle = test::Home() / name / "ScanPrefsTool.app";
  fs::create_directories(bundle / "Contents/Linux");
  std::ofstream(bundle / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      << "<key>CFBundleIdentifier</key><string>com.olvex.scan.settingutility</string>"
      << "<key>CFBundleExecutable</key><string>ScanPrefsTool</string>"
      << (version ? "<key>CFBundleVersion</key><string>" + *version + "</string>" : "") << "</dict></plist>\n";
  const fs::path program = bundle / "Contents/Linux/ScanPrefsTool";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >\"$0.args\"\nexit $(cat \"$0.exit\")\n";
  std::ofstream(program.string() + ".exit") << exitStatus << "\n";
  fs::permissions(program, fs::perms::owner_all);
  return {bundle.string(), program.string()};
}

std::string Arguments(const OVOlvexScanHelper::Location& tool) {
  std::ifstream in(tool.executablePath + ".args");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScanHelper : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    platform::SetClockSpeed(100.0);
  }
  void TearDown() override { platform::SetClockSpeed(1.0); }

  std::unique_ptr<OVOlvexScanHelper> Helper(const OVOlvexScanHelper::Location& tool) {
    auto helper = OVOlvexScanHelper::Create(tool);
    helper->SetupWithOVEFWHandle(handle_.get());
    return helper;
  }
  std::optional<std::int64_t> Run(OVOlvexScanHelper& helper) {
    return Result(Await(kDriverSettingCompletedNotification, &helper, [&] { helper.RunScanPrefsTool(); }));
  }
  // The helper's thread posts its answer just before it ends, so a request right after the answer may still find it
  // there, and be refused or dropped as one made meanwhile. Giving the handle up and back ends that thread first.
  void Settle(OVOlvexScanHelper& helper) {
    helper.SetupWithOVEFWHandle(nullptr);
    helper.SetupWithOVEFWHandle(handle_.get());
  }
  // The answer when it is posted before the call returns.
  std::optional<std::int64_t> AnsweredAtOnce(OVOlvexScanHelper& helper, const std::function<void()>& act) {
    std::optional<platform::PropertyList> heard;
    const platform::Observation observation(kDriverSettingCompletedNotification, &helper,
                                            [&](const platform::Notification& notice) { heard = notice.userInfo; });
    act();
    return Result(heard);
  }
};

TEST(ScanHelperVersion, ComparesUpToThreeDottedNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"3.7.0", "3.7.0", 0},  {"3.7", "3.7.0", 0},     {"3.10.0", "3.7.0", 1}, {"4", "3.7.0", 1},
      {"3.6.9", "3.7.0", -1}, {"3.6.10", "3.7.0", -1}, {"", "3.7.0", -1},      {"3.7.0.9", "3.7.0", 0},
      {"3..8", "3.7.0", 1},   {" 3.8", "3.7.0", -1},   {"3.x.9", "3.7.0", -1}, {"3.7a", "3.7", 0},
      {".3.8", "3.7.0", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(OVOlvexScanHelper::IsCompareVersion(c.a, c.b), c.order) << c.a;
}

TEST_F(ScanHelper, TakesAnInstalledUtilityFromVersion370) {
  struct Case {
    std::optional<std::string> version;
    bool usable;
  } cases[] = {{"3.7.0", true},  {"3.7", true},     {"3.10.0", true},     {"4", true},
               {"3.6.9", false}, {"3.6.10", false}, {std::nullopt, false}};
  int n = 0;
  for (const Case& c : cases) {
    const auto tool = InstallTool("versions" + std::to_string(n++), c.version);
    EXPECT_EQ(Helper(tool)->IsScanPrefsToolEnabled(), c.usable) << c.version.value_or("none");
  }
  auto tool = InstallTool("noprogram", "3.7.0");
  fs::remove(tool.executablePath);
  EXPECT_FALSE(Helper(tool)->IsScanPrefsToolEnabled());
  EXPECT_FALSE(
      Helper({(test::Home() / "nowhere.app").string(), (test::Home() / "nowhere").string()})->IsScanPrefsToolEnabled());

  device_.scanner = false;
  EXPECT_FALSE(Helper(InstallTool("printer", "3.7.0"))->IsScanPrefsToolEnabled());
}

TEST_F(ScanHelper, HandsTheUtilityOneArgumentAndAnswersByItsExitStatus) {
  struct Case {
    int exitStatus;
    std::int64_t result;
  } cases[] = {{1, 0}, {0, 1}, {2, 1}, {4, 1}};
  for (const Case& c : cases) {
    const auto tool = InstallTool("exit" + std::to_string(c.exitStatus), "3.7.0", c.exitStatus);
    auto helper = Helper(tool);
    EXPECT_EQ(Run(*helper), c.result) << c.exitStatus;
    EXPECT_EQ(Arguments(tool), "1\n-OVPC:\"Sim Scanner\",MAC:00:26:AB:01:02:03\n");
  }
}

TEST_F(ScanHelper, AnswersWithoutTheUtilityWhenItCannotOrNeedNotRun) {
  const auto installed = InstallTool("installed", "3.7.0");
  const auto old = InstallTool("old", "3.6.9");
  struct Case {
    const char* what;
    OVOlvexScanHelper::Location tool;
    bool scanner;
    bool dummy;
    std::int64_t result;
  } cases[] = {
      {"a printer", installed, false, false, 0},
      {"a printer, no utility", old, false, false, 0},
      {"a placeholder record", old, true, true, 0},
      {"a scanner, the utility too old", old, true, false, 1},
  };
  for (const Case& c : cases) {
    device_.scanner = c.scanner;
    device_.SetDummyNIFInfo(c.dummy);
    auto helper = Helper(c.tool);
    const platform::Duration start = platform::Now();
    EXPECT_EQ(Run(*helper), c.result) << c.what;
    EXPECT_GE(platform::Now() - start, OVOlvexScanHelper::kPauseAfterTool) << c.what;
    EXPECT_FALSE(fs::exists(c.tool.executablePath + ".args")) << c.what;
  }
}

TEST_F(ScanHelper, RefusesAtOnceWithoutADeviceOrWithNamesThatWouldBreakTheArgument) {
  const auto tool = InstallTool("refusing", "3.7.0");
  auto helper = Helper(tool);
  struct Case {
    const char* model;
    const char* mac;
  } cases[] = {
      {"", "00:26:AB:01:02:03"},
      {"Sim Scanner", ""},
      {"Sim \"Scanner", "00:26:AB:01:02:03"},
      {"Sim Scanner\",MAC:00:00:00:00:00:00", "00:26:AB:01:02:03"},
      {"Sim Scanner", "00:26:AB:01:02:03\""},
      {"Sim\nScanner", "00:26:AB:01:02:03"},
      {"Sim Scanner", "00:26:AB:01:02:03\t"},
  };
  for (const Case& c : cases) {
    device_.model = c.model;
    device_.SetMACAddress(c.mac);
    EXPECT_EQ(AnsweredAtOnce(*helper, [&] { helper->RunScanPrefsTool(); }), 1) << c.model << " " << c.mac;
  }
  core_->targetDevice = nullptr;
  EXPECT_EQ(AnsweredAtOnce(*helper, [&] { helper->RunScanPrefsTool(); }), 1);
  EXPECT_FALSE(fs::exists(tool.executablePath + ".args"));
}

TEST_F(ScanHelper, SkipAnswersDoneAfterThePauseAndASecondRequestMeanwhileIsRefusedOrDropped) {
  // Slow enough that the requests made meanwhile come within the pause on a loaded machine too: a tenth of its 3 s.
  platform::SetClockSpeed(10.0);
  const auto tool = InstallTool("skip", "3.7.0", 0);
  auto helper = Helper(tool);
  EXPECT_EQ(Result(Await(kDriverSettingCompletedNotification, helper.get(), [&] { helper->SkipScanPrefsTool(); })), 0);
  EXPECT_FALSE(fs::exists(tool.executablePath + ".args"));
  Settle(*helper);

  int answers = 0;
  std::vector<std::int64_t> results;
  const platform::Observation observation(kDriverSettingCompletedNotification, helper.get(),
                                          [&](const platform::Notification& notice) {
                                            ++answers;
                                            results.push_back(::test::FieldOf<std::int64_t>(notice.userInfo, "Result"));
                                          });
  helper->SkipScanPrefsTool();
  helper->SkipScanPrefsTool();
  EXPECT_EQ(answers, 0);
  // A run while the skip waits is refused at once, and it has already taken back the skip: the waiting skip then
  // finds a scanner whose utility never ran.
  helper->RunScanPrefsTool();
  EXPECT_EQ(results, std::vector<std::int64_t>{1});
  test::RunUntil([&] { return answers == 2; });
  EXPECT_EQ(results, (std::vector<std::int64_t>{1, 1}));
  EXPECT_FALSE(fs::exists(tool.executablePath + ".args"));

  // A run after a skip judges the utility again: it exits 0 here.
  Settle(*helper);
  EXPECT_EQ(Run(*helper), 1);
  EXPECT_TRUE(fs::exists(tool.executablePath + ".args"));
}

TEST_F(ScanHelper, GivingUpTheHandleEndsAWaitingRunFirst) {
  // A quarter of real speed: a helper that sat out the skipped run's pause would take 12 s.
  platform::SetClockSpeed(0.25);
  auto helper = Helper(InstallTool("handover", "3.7.0"));
  helper->SkipScanPrefsTool();
  const auto start = std::chrono::steady_clock::now();
  helper->SetupWithOVEFWHandle(nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  platform::SetClockSpeed(1.0);
  // Without a handle there is no device to register.
  EXPECT_EQ(AnsweredAtOnce(*helper, [&] { helper->RunScanPrefsTool(); }), 1);
}

// A utility that has not ended (its window open for a user without administrator rights, say) does not hold up a
// helper that goes: the utility runs on, and its end is no longer waited for.
TEST_F(ScanHelper, GivingUpTheHandleDoesNotWaitForAUtilityThatRunsOn) {
  platform::SetClockSpeed(1.0);
  const auto tool = InstallTool("open window", "3.7.0");
  const std::string started = tool.executablePath + ".started", go = tool.executablePath + ".go";
  // It runs until told to end, ten seconds at the most, and says when it has ended.
  std::ofstream(tool.executablePath) << "#!/bin/sh\n: >\"$0.started\"\ni=0\n"
                                     << "while [ ! -e \"$0.go\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                     << "rm -f \"$0.started\"\n";
  auto helper = Helper(tool);
  helper->RunScanPrefsTool();
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(started); }));
  // Left alone, the utility runs on for its ten seconds: a helper that waited for it would take as long, and then fail
  // rather than hang.
  const auto start = std::chrono::steady_clock::now();
  helper->SetupWithOVEFWHandle(nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  std::ofstream{go};
  EXPECT_TRUE(test::WaitFor([&] { return !fs::exists(started); })) << "the stand-in has ended";
}

// Released while its thread waits: the thread is ended first.
TEST_F(ScanHelper, TheSharedHelperGoesWhenTheApplicationTerminates) {
  ExpectSharedHelperGoesAtQuit<OVOlvexScanHelper>(&OVOlvexScanHelper::SharedOlvexScanHelper,
                                                  [&](OVOlvexScanHelper& shared) {
                                                    shared.SetupWithOVEFWHandle(handle_.get());
                                                    shared.SkipScanPrefsTool();
                                                  });
}

}  // namespace
}  // namespace netsetup
