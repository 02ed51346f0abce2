// The navigator's SetupServiceKit command line and the package step it does for the framework: a handed package is
// installed as administrator (the pkexec stand-in grants the rights) only when the verifier passes it.
#include "companions/installer/setup/servicekit_front.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "install/servicekit/api/setup_service_kit.h"
#include "platform/admin/api/admin.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/folders.h"

namespace fs = std::filesystem;
using platform::PropertyList;

namespace {

platform::signature::SecretKey DevelopmentKey() {
  std::ifstream in(OLVEX_DEVELOPMENT_SECRET_KEY);
  std::stringstream text;
  text << in.rdbuf();
  std::string key = text.str();
  while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
  return platform::signature::DecodeSecretKey(key).value();
}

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
  const fs::path payload = test::Home() / ("payload-" + name);
  fs::create_directories(payload / "opt/olvex");
  std::ofstream(payload / "opt/olvex" / (name + ".txt")) << name;
  const fs::path package = test::Home() / (name + " Kit.pkg");
  if (sign) {
    EXPECT_EQ(platform::signature::SignArchive(package.string(), payload.string(), DevelopmentKey()), platform::kNoErr);
  } else {
    const std::string command = "tar -cf '" + package.string() + "' -C '" + payload.string() + "' opt";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  return package;
}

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
  EXPECT_EQ(options->printerConnect, "Offline");
  EXPECT_FALSE(setup::ParseServiceKitArguments({"Olvex Setup", "--exec", "Main"}));
  EXPECT_FALSE(setup::ParseServiceKitArguments({"Olvex Setup", "--servicekit-version"})) << "a flag without value";
}

TEST_F(PackageStep, InstallsASignedPackageAndNoUnsignedOrAlteredOne) {
  const fs::path good = Package("signed", true);
  EXPECT_EQ(setup::InstallHandedPackage(LaunchInfo(good)), platform::admin::kOk);
  EXPECT_TRUE(fs::exists(Installed("signed")));

  const fs::path bare = Package("unsigned", false);
  EXPECT_EQ(setup::InstallHandedPackage(LaunchInfo(bare)), setup::kPackageRefused);
  EXPECT_FALSE(fs::exists(Installed("unsigned")));

  // Signed, then a file added that the manifest does not list.
  const fs::path changed = Package("altered", true);
  std::ofstream(test::Home() / "planted.txt") << "planted";
  const std::string add = "tar -rf '" + changed.string() + "' -C '" + test::Home().string() + "' planted.txt";
  ASSERT_EQ(std::system(add.c_str()), 0);
  EXPECT_EQ(setup::InstallHandedPackage(LaunchInfo(changed)), setup::kPackageRefused);
  EXPECT_FALSE(fs::exists(Installed("altered")));

  EXPECT_EQ(setup::InstallHandedPackage(PropertyList{}), setup::kPackageNotNamed);
}

TEST_F(PackageStep, AnswersEachLaunchWithTheFinishNotice) {
  setup::ServiceKitPackageStep step;
  int finishes = 0;
  platform::Observation finished(servicekit::kLaunchFinishNotification, nullptr,
                                 [&](const platform::Notification&) { ++finishes; });
  platform::NotificationCenter::Default().Post(servicekit::kLaunchStartNotification, nullptr,
                                               LaunchInfo(Package("noticed", true)));
  EXPECT_EQ(step.LastResult(), platform::admin::kOk);
  EXPECT_TRUE(fs::exists(Installed("noticed")));
  platform::NotificationCenter::Default().Post(servicekit::kLaunchStartNotification, nullptr,
                                               LaunchInfo(Package("refused", false)));
  EXPECT_EQ(step.LastResult(), setup::kPackageRefused);
  EXPECT_FALSE(fs::exists(Installed("refused")));
  EXPECT_EQ(finishes, 2) << "the framework's view goes on either way";
}
