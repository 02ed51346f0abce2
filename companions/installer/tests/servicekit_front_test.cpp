// The navigator's SetupServiceKit command line and the package step it does for the framework: a handed package is
// installed as administrator (the pkexec stand-in grants the rights) only when the verifier passes it.
#include "companions/installer/setup/servicekit_front.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "install/servicekit/api/setup_service_kit.h"
#include "platform/admin/api/admin.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/folders.h"

namespace fs = std::filesystem;
using platform::PropertyList;

namespace {

// Reads the build's development key, with which the test packages are signed. Line ends and blanks
// at the end are cut off before decoding, and the loop checks for an empty string first because
// back() on one is undefined.
platform::signature::SecretKey DevelopmentKey() {
  std::ifstream in(OLVEX_DEVELOPMENT_SECRET_KEY);
  std::stringstream text;
  text << in.rdbuf();
  std::string key = text.str();
  while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
  return platform::signature::DecodeSecretKey(key).value();
}

// Builds the launch description as the step receives it: the tool's path and its arguments "-pkg",
// the package, "-target" and "/". The package is to be found in the argument list, not under a key
// of its own.
PropertyList LaunchInfo(const fs::path& package) {
  PropertyList info;
  info.Set("path", PropertyList(std::string("file:///usr/sbin/installer")));
  info.Set("arg",
           PropertyList(PropertyList::Array{PropertyList(std::string("-pkg")), PropertyList(package.string()),
                                            PropertyList(std::string("-target")), PropertyList(std::string("/"))}));
  return info;
}

// A package that puts opt/olvex/NAME.txt into place.
fs::path Package(const std::string& name, bool sign) {
  // A payload folder for each name keeps the files of one package out of the next.
  const fs::path payload = test::Home() / ("payload-" + name);
  fs::create_directories(payload / "opt/olvex");
  std::ofstream(payload / "opt/olvex" / (name + ".txt")) << name;
  // The blank in the file name is carried through every step of the install, so a path split at
  // blanks would fail. It is also why the tar command below puts its paths in quotes.
  const fs::path package = test::Home() / (name + " Kit.pkg");
  if (sign) {
    // EXPECT rather than ASSERT, as the fatal kind needs a function that returns void.
    EXPECT_EQ(platform::signature::SignArchive(package.string(), payload.string(), DevelopmentKey()), platform::kNoErr);
  } else {
    const std::string command = "tar -cf '" + package.string() + "' -C '" + payload.string() + "' opt";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  return package;
}

// The place below the administrator helper's target root where a package's file must turn up, not
// the path from the root of the system.
fs::path Installed(const std::string& name) {
  return fs::path(platform::admin::TargetRoot()) / "opt/olvex" / (name + ".txt");
}

class PackageStep : public testing::Test {
 protected:
  void SetUp() override {
    setenv("OLVEX_ELEVATE", OLVEX_ELEVATE_STANDIN, 1);
    setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
  }
};

}  // namespace

TEST(ServiceKitArguments, TakesTheVersionKindsAndPackage) {
  const auto options = setup::ParseServiceKitArguments(
      {"Olvex Setup", "--servicekit-version", "FY12", "--servicekit-kind", "Fetchwise", "--servicekit-kind", "o-Reg",
       "--servicekit-installer", "/media/Fetchwise.pkg", "--servicekit-market", "japan"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->version, "FY12");
  EXPECT_EQ(options->kinds, (std::vector<std::string>{"Fetchwise", "o-Reg"}));
  EXPECT_EQ(options->installerPath, "/media/Fetchwise.pkg");
  EXPECT_EQ(options->market, "japan");
  // Not among the arguments above, so this is the value that a missing flag leaves.
  EXPECT_EQ(options->printerConnect, "Offline");
  EXPECT_FALSE(setup::ParseServiceKitArguments({"Olvex Setup", "--exec", "Main"}));
  EXPECT_FALSE(setup::ParseServiceKitArguments({"Olvex Setup", "--servicekit-version"})) << "a flag without value";
}

TEST_F(PackageStep, InstallsASignedPackageAndNoUnsignedOrAlteredOne) {
  const fs::path good = Package("signed", true);
  // Called directly, the install runs to its end before the result comes back, so the file can be
  // checked at once without a loop.
  EXPECT_EQ(setup::InstallHandedPackage(LaunchInfo(good)), platform::admin::kOk);
  EXPECT_TRUE(fs::exists(Installed("signed")));

  const fs::path bare = Package("unsigned", false);
  EXPECT_EQ(setup::InstallHandedPackage(LaunchInfo(bare)), setup::kPackageRefused);
  EXPECT_FALSE(fs::exists(Installed("unsigned")));

  // Signed, then a file added that the manifest does not list.
  const fs::path changed = Package("altered", true);
  std::ofstream(test::Home() / "planted.txt") << "planted";
  // tar -r appends to the finished archive, so the signed entries stay as they were and only the
  // extra file is new.
  const std::string add = "tar -rf '" + changed.string() + "' -C '" + test::Home().string() + "' planted.txt";
  // Fatal, because without the added file the package would still be intact and its install would
  // rightly succeed.
  ASSERT_EQ(std::system(add.c_str()), 0);
  EXPECT_EQ(setup::InstallHandedPackage(LaunchInfo(changed)), setup::kPackageRefused);
  EXPECT_FALSE(fs::exists(Installed("altered")));

  // An empty launch description names no package, which has a result of its own, apart from a
  // refusal.
  EXPECT_EQ(setup::InstallHandedPackage(PropertyList{}), setup::kPackageNotNamed);
}

// Runs the main loop until `done` holds, looking often: what it waits for does not always wake the loop.
bool Until(const std::function<bool()>& done) {
  // The timer does nothing itself: it wakes the loop every 10 ms so that the condition is looked
  // at again. It must be a named object, as a temporary would be gone before the wait begins.
  const platform::Timer look(std::chrono::milliseconds(10), std::chrono::milliseconds(10), [] {});
  // Gives up after 30 seconds and returns false, so callers assert on the result.
  return platform::RunLoop::Current()->RunUntil(done, std::chrono::seconds(30));
}

// The finish notice of each launch, as the framework's silent installer hears it.
struct Finishes {
  // Collects what each finish notice brings, one entry per notice in each list, so that the lists
  // can be compared by position.
  int count = 0;
  std::vector<std::int64_t> results;  // as the notices give them
  std::vector<bool> onMainThread;
  std::vector<bool> installedBefore;  // whether the package stood in place when its notice came
  std::string package;
  // The callback captures this object's address, so the object must stay where it was built as
  // long as the observation lives.
  platform::Observation observation{
      servicekit::kLaunchFinishNotification, nullptr, [this](const platform::Notification& notice) {
        ++count;
        const auto* result = notice.userInfo.Find<std::int64_t>(servicekit::kLaunchResultKey);
        // A notice without a result is noted as 1000, which no test expects, so it shows up as a
        // mismatch and the lists keep their equal length.
        results.push_back(result ? *result : 1000);
        onMainThread.push_back(std::this_thread::get_id() == main);
        // Looks for the package named at the moment of the notice, so a test must set the name
        // before it launches.
        installedBefore.push_back(fs::exists(Installed(package)));
      }};
  // The thread that builds this object counts as the main one, so it must be built on the test's
  // own thread.
  std::thread::id main = std::this_thread::get_id();
  // Counts all notices since the object was built, not new ones: after a first launch, the second
  // is awaited with 2.
  bool Await(int wanted) {
    return Until([&] { return count >= wanted; });
  }
};

// Posts the start notice in the framework's place. A living ServiceKitPackageStep hears it and
// starts the install, and this call does not wait for the end.
void Launch(const fs::path& package) {
  platform::NotificationCenter::Default().Post(servicekit::kLaunchStartNotification, nullptr, LaunchInfo(package));
}

// The stand-in's prompt, held open until Answer().
class HeldPrompt {
 public:
  // The prompt stays open as long as the first file exists. The log of an earlier prompt is
  // removed, or Asked() would be true before this one has opened.
  HeldPrompt() : hold_(test::Home() / "prompt-open"), log_(test::Home() / "prompt.log") {
    std::ofstream(hold_) << "waiting";
    fs::remove(log_);
    setenv("OLVEX_ELEVATE_HOLD", hold_.c_str(), 1);
    setenv("OLVEX_ELEVATE_LOG", log_.c_str(), 1);
  }
  ~HeldPrompt() {
    // Lets a waiting install go on even when a test ends early. Declared after the step, this
    // object is destroyed before it, so the step's destructor does not wait for a prompt that
    // nobody answers.
    Answer();
    unsetenv("OLVEX_ELEVATE_HOLD");
    unsetenv("OLVEX_ELEVATE_LOG");
  }
  // Existence is checked first because file_size throws for a missing file. An empty log does not
  // count yet, as a file can be there before its text is.
  bool Asked() const { return fs::exists(log_) && fs::file_size(log_) > 0; }
  // Removing a file that is already gone is no error, so the destructor may answer a second time.
  void Answer() { fs::remove(hold_); }

 private:
  fs::path hold_, log_;
};

TEST_F(PackageStep, AnswersEachLaunchOnTheMainLoopAfterItsInstall) {
  setup::ServiceKitPackageStep step;
  Finishes finishes;
  finishes.package = "noticed";
  Launch(Package("noticed", true));
  EXPECT_EQ(finishes.count, 0) << "the install runs on a thread of its own, not inside the notice";
  EXPECT_TRUE(step.Installing());
  ASSERT_TRUE(finishes.Await(1));
  EXPECT_EQ(step.LastResult(), platform::admin::kOk);
  EXPECT_FALSE(step.Installing());

  // Changed only after the first notice has come, as the callback reads the name when the notice
  // arrives.
  finishes.package = "refused";
  Launch(Package("refused", false));
  ASSERT_TRUE(finishes.Await(2));
  EXPECT_EQ(step.LastResult(), setup::kPackageRefused);
  EXPECT_FALSE(fs::exists(Installed("refused")));
  EXPECT_EQ(finishes.onMainThread, (std::vector<bool>{true, true}));
  EXPECT_EQ(finishes.installedBefore, (std::vector<bool>{true, false})) << "the finish follows the install";
  // Each notice says how its install ended, so that a refused package is not taken for an installed one.
  EXPECT_EQ(finishes.results, (std::vector<std::int64_t>{platform::admin::kOk, setup::kPackageRefused}));
}

TEST_F(PackageStep, KeepsTheMainLoopGoingWhileThePromptWaits) {
  setup::ServiceKitPackageStep step;
  Finishes finishes;
  finishes.package = "prompted";
  HeldPrompt prompt;
  int ticks = 0;
  const platform::Timer tick(std::chrono::milliseconds(20), std::chrono::milliseconds(20), [&] { ++ticks; });
  Launch(Package("prompted", true));
  ASSERT_TRUE(Until([&] { return prompt.Asked(); }));
  // Noted only once the prompt is open, so the ticks from before do not count towards the
  // comparison below.
  const int asked = ticks;
  // With a tick every 20 ms, 300 ms leave room for about 15, so a slow machine still gets more
  // than the one that is needed.
  platform::RunLoop::Current()->RunFor(std::chrono::milliseconds(300));
  EXPECT_GT(ticks, asked) << "the loop stood still while the rights were asked for";
  EXPECT_EQ(finishes.count, 0);
  EXPECT_FALSE(fs::exists(Installed("prompted")));

  prompt.Answer();
  ASSERT_TRUE(finishes.Await(1));
  EXPECT_EQ(finishes.installedBefore, std::vector<bool>{true});
  EXPECT_EQ(step.LastResult(), platform::admin::kOk);
}

TEST_F(PackageStep, GoneWhileInstallingWaitsForTheInstallAndSaysNoMore) {
  // Both stand outside the scope of the step, so they outlive it: the notices are still counted
  // after it is gone, and the prompt can be answered while it is being destroyed.
  Finishes finishes;
  auto prompt = std::make_unique<HeldPrompt>();
  std::thread answer;
  {
    setup::ServiceKitPackageStep step;
    Launch(Package("abandoned", true));
    ASSERT_TRUE(Until([&] { return prompt->Asked(); }));
    // The answer has to come from another thread, as this one is held in the step's destructor
    // until the install ends. The pause lets the destructor begin before the prompt is answered.
    answer = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      prompt->Answer();
    });
  }
  // Checked right after the scope without running the loop, so the file can only be there because
  // the destructor waited for the install.
  EXPECT_TRUE(fs::exists(Installed("abandoned"))) << "the install was not left halfway";
  answer.join();
  // Gives a report still queued for the main loop the chance to arrive. Without this run the count
  // would be 0 in any case.
  platform::RunLoop::Current()->RunFor(std::chrono::milliseconds(200));
  EXPECT_EQ(finishes.count, 0) << "the report of an install whose step is gone was delivered";
}
