// Launching one item by the route its flags ask for, and handing the launch to the installer helper.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "install/actions/api/apple_event_util.h"
#include "install/actions/api/install_act.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/notification_center.h"
#include "tests/support/api/fields.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

class Launch : public ::testing::Test {
 protected:
  const test::OwnHome home_;  // A tool that an earlier case started may still write into its own.
  void SetUp() override {
    root_ = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "launch";
    fs::remove_all(root_);
    fs::create_directories(root_);
    tool_ = (root_ / "tool").string();
    // The record appears whole, by a rename: the shell makes the file it writes into before it writes.
    const std::string ran = (root_ / "ran").string();
    std::ofstream(tool_) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << ran << ".draft\" && mv \"" << ran << ".draft\" \""
                         << ran << "\"\n";
    fs::permissions(tool_, fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Ran() {
    test::WaitFor([&] { return fs::exists(root_ / "ran"); });
    std::ifstream in(root_ / "ran");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  InstallInfo Tool(std::uint32_t flags, std::string commandLine) {
    InstallInfo info;
    info.ExecFilePath = info.RealExecFilePath = tool_;
    info.ExecControlFlag = flags;
    info.CommandLine = std::move(commandLine);
    return info;
  }
  fs::path root_;
  std::string tool_;
};

TEST_F(Launch, RoutesByFlags) {
  InstallInfo info = Tool(0, "-a \"b c\"");
  EXPECT_TRUE(NCInstallAct::launchApplicationByType(info, false, true, false, false, nullptr, 0x1090));
  EXPECT_EQ(Ran(), "-a|b c|") << "an argument vector, quoted stretches kept together";

  InstallInfo inkTank = Tool(kByCommandLine, "-x");
  inkTank.InternalUseFlag = kInkTankUtilityItem;
  EXPECT_FALSE(NCInstallAct::launchApplicationByType(inkTank, false, true, false, false, nullptr, 0x1090))
      << "the ink-tank utility needs its printer, whatever else the flags say";

  InstallInfo package = Tool(kInstallerPackage | kByCommandLine, "-pkg x");
  EXPECT_FALSE(NCInstallAct::launchApplicationByType(package, false, true, true, false, nullptr, 0x1090))
      << "a package whose installer runs already";
  fs::remove(root_ / "ran");
  InstallInfo document = Tool(0, "");
  document.ExecFilePath = (root_ / "nothing.unknown").string();
  EXPECT_FALSE(NCInstallAct::launchApplicationByType(document, false, false, false, false, nullptr, 0x1090));
  platform::SleepFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(root_ / "ran"));

  const std::optional<std::vector<std::string>> open = NCInstallAct::getOpenCommandLaunchArg("/x", 0x1040);
  EXPECT_EQ(open, std::vector<std::string>{"/x"});
  EXPECT_FALSE(NCInstallAct::getOpenCommandLaunchArg("", 0x1090));
}

TEST_F(Launch, HandsOverToTheHelperWhenOneIsThere) {
  bool storeResult = true;
  std::string method;
  platform::Observation question("NotifiIsEnableInstallGuideHelper", nullptr, [](const platform::Notification& n) {
    static_cast<const HelperExchange*>(n.sender)->dictionary->Set("NotifiBoolEnableInstallGuideHelper",
                                                                  PropertyList(true));
  });
  // The helper's side: the method information is served as the connection would.
  platform::Observation call("NotifiCallInstallGuideHelperMethod", nullptr, [&](const platform::Notification& n) {
    method = ::test::FieldOf<std::string>(n.userInfo, "NotifiStrInstallGuideHelperMethodName");
    PropertyList& info = *static_cast<const HelperExchange*>(n.sender)->dictionary;
    const std::optional<bool> result = method == "launchApplicationByType:"
                                           ? NCInstallAct::launchApplicationByTypeFromDic(info)
                                           : NCInstallAct::isExistProcessIncNoAppFromDic(info);
    if (storeResult && result) info.Set("NotifiIdInstallGuideHelperMethodResult", PropertyList(*result));
  });
  EXPECT_TRUE(NCInstallUtil::isEnableInstallGuideHelper());
  NCInstallAct act;
  InstallInfo info = Tool(kByCommandLine, "one two");
  EXPECT_TRUE(act.callLaunchApplicationByType(info, false, true, false, false, nullptr, 0x1090));
  EXPECT_EQ(method, "launchApplicationByType:");
  EXPECT_EQ(Ran(), "one|two|");
  EXPECT_FALSE(act.callIsExistProcessIncNoApp((root_ / "not-running").string()));
  EXPECT_EQ(method, "isExistProcessIncNoApp:");
  storeResult = false;
  fs::remove(root_ / "ran");
  EXPECT_FALSE(act.callLaunchApplicationByType(info, false, true, false, false, nullptr, 0x1090))
      << "a helper that does not answer";
  // The helper launched the tool all the same; its record is whole only once the tool has done with the folder,
  // which the tear-down then removes.
  EXPECT_EQ(Ran(), "one|two|");
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

TEST(Descriptors, ListsAndEmptiness) {
  CAEDesc empty;
  EXPECT_TRUE(empty.IsValid()) << "a new holder holds the empty descriptor";
  empty.Dispose();
  EXPECT_TRUE(empty.IsValid());
  const std::uint8_t bytes[] = {1, 2, 3};
  CAEDesc text('TEXT', bytes, sizeof bytes);
  EXPECT_FALSE(text.IsValid());
  CAEDesc hook('TEXT', bytes, sizeof bytes);
  hook.CleanupClass();
  EXPECT_TRUE(hook.IsValid()) << "the tear-down hook disposes";
  CAEDescList list;
  EXPECT_EQ(list.CountItems(), 0);
  list.Attach(text.Get());
  EXPECT_EQ(list.CountItems(), 0) << "a descriptor of another type counts nothing";
  ASSERT_EQ(list.Create(), platform::kNoErr);
  EXPECT_EQ(list.AddParam('cstr', "q\0", 2, 0), platform::kNoErr);
  EXPECT_EQ(list.AddDesc(text.Get(), 0), platform::kNoErr);
  EXPECT_EQ(list.AddDesc(text.Get(), 5), kIllegalIndex);
  EXPECT_EQ(list.CountItems(), 2);
  OSType type = 0;
  char buffer[8] = {};
  std::size_t actual = 0;
  EXPECT_EQ(list.GetNthParam(1, buffer, sizeof buffer, &actual, &type, 0, nullptr), platform::kNoErr);
  EXPECT_EQ(type, OSType('cstr'));
  EXPECT_EQ(actual, 2u);
  EXPECT_EQ(list.GetNthDesc(2, 'cstr', nullptr, nullptr), platform::kWrongDescriptorType);
  EXPECT_EQ(list.GetNthDesc(2, 0, nullptr, nullptr), platform::kNoErr);
  EXPECT_EQ(list.Delete(1), platform::kNoErr);
  EXPECT_EQ(list.CountItems(), 1);
}

}  // namespace
}  // namespace install::actions
