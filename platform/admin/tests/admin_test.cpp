// The helper through the stand-in for pkexec, in a target root below the test's home.
#include "platform/admin/api/admin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/admin/helper/steps.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/folders.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;
using Kind = Step::Kind;

int Asks() {
  std::ifstream log(test::Home() / "asks.log");
  int lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  return lines;
}

class Admin : public testing::Test {
 protected:
  void SetUp() override {
    setenv("OLVEX_ELEVATE", OLVEX_ELEVATE_STANDIN, 1);
    setenv("OLVEX_ELEVATE_LOG", (test::Home() / "asks.log").c_str(), 1);
    setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
    root = TargetRoot();
    downloads = test::Home() / "downloads";
    fs::create_directories(downloads);
  }
  void TearDown() override { ReleaseAuthorization(); }

  fs::path root;
  fs::path downloads;
};

TEST_F(Admin, AsksOnceUntilReleasedAndTellsARefusal) {
  EXPECT_EQ(TargetRoot(), (test::Home() / "root").string());
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, "/opt/olvex/a"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, "/opt/olvex/b"}), kOk);
  EXPECT_EQ(Asks(), 1);
  ReleaseAuthorization();

  for (const auto& [answer, result] : {std::pair{"cancel", kCanceled}, std::pair{"deny", kDenied}}) {
    setenv("OLVEX_ELEVATE_ANSWER", answer, 1);
    EXPECT_EQ(admin::Run({Kind::kCreateFolder, "/opt/olvex/refused"}), result) << answer;
  }
  EXPECT_FALSE(fs::exists(root / "opt/olvex/refused"));
  EXPECT_EQ(Asks(), 3);
  // A refusal is not kept: the next step asks again.
  setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, "/opt/olvex/c"}), kOk);
  EXPECT_EQ(Asks(), 4);

  setenv("OLVEX_ELEVATE", "/no/such/elevator", 1);
  ReleaseAuthorization();
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, "/opt/olvex/d"}), kNoAuthorization);
}

TEST_F(Admin, MakesFoldersMovesAndReplacesInThatOrder) {
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, "/opt/Olvex/Manuals/English"}), kOk);
  EXPECT_EQ(test::ModeOf(root / "opt"), 0775u);
  EXPECT_EQ(test::ModeOf(root / "opt/Olvex/Manuals/English"), 0775u);

  test::WriteFile(downloads / "Tool.app/Contents/Linux/Tool", "new", fs::perms(0700));
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), "/opt/Olvex"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "opt/Olvex/Tool.app/Contents/Linux/Tool"), "new");
  EXPECT_FALSE(fs::exists(downloads / "Tool.app"));

  // Replacing: the old one goes only once the new one is in place.
  test::WriteFile(downloads / "Tool.app/Contents/Linux/Tool", "newer", fs::perms(0700));
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), "/opt/Olvex"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "opt/Olvex/Tool.app/Contents/Linux/Tool"), "newer");
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "opt/Olvex"), fs::directory_iterator()), 2);
  // A move that cannot be made keeps the old one.
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Missing.app").string(), "/opt/Olvex"}), kBadPath);
  test::WriteFile(downloads / "Tool.app/Contents/Linux/Tool", "broken", fs::perms(0700));
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), "/opt/Olvex/Missing"}), kStepFailed);
  fs::remove_all(downloads / "Tool.app");
  EXPECT_EQ(test::ReadFile(root / "opt/Olvex/Tool.app/Contents/Linux/Tool"), "newer");

  EXPECT_EQ(admin::Run({Kind::kStandardPermissions, "/opt/Olvex/Tool.app"}), kOk);
  EXPECT_EQ(test::ModeOf(root / "opt/Olvex/Tool.app"), 0755u);
  EXPECT_EQ(test::ModeOf(root / "opt/Olvex/Tool.app/Contents/Linux/Tool"), 0744u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, "/opt/Olvex", "", "ug+wr,o+r,o-w"}), kOk);
  EXPECT_EQ(test::ModeOf(root / "opt/Olvex/Tool.app/Contents/Linux/Tool"), 0764u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, "/opt/Olvex", "", "0750"}), kOk);
  EXPECT_EQ(test::ModeOf(root / "opt/Olvex/Tool.app/Contents/Linux/Tool"), 0750u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, "/opt/Olvex", "", "u+q"}), kBadRequest);
  EXPECT_EQ(admin::Run({Kind::kOwner, "/opt/Olvex", "", "root:admin"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kOwner, "/opt/Olvex", "", "nobody-here:admin"}), kBadRequest);

  EXPECT_EQ(admin::Run({Kind::kRemove, "/opt/Olvex/Tool.app"}), kOk);
  EXPECT_FALSE(fs::exists(root / "opt/Olvex/Tool.app"));
  EXPECT_EQ(admin::Run({Kind::kRemove, "/opt/Olvex/Tool.app"}), kOk);
}

TEST_F(Admin, CopiesManualsAndClearsHiddenFiles) {
  test::WriteFile(downloads / "Manuals/English/index.html", "manual");
  test::WriteFile(downloads / "Manuals/English/.DS_Store", "junk");
  test::WriteFile(downloads / "Manuals/.hidden/secret", "no");
  fs::create_symlink("English", downloads / "Manuals/Current");
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, "/Library/Documentation/Olvex"}), kOk);
  const fs::path manuals = SystemPath("/Library/Documentation/Olvex");
  test::WriteFile(manuals / "English/old.html", "kept");
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Manuals").string(), "/Library/Documentation/Olvex"}), kOk);
  EXPECT_EQ(test::ReadFile(manuals / "English/index.html"), "manual");
  EXPECT_EQ(test::ReadFile(manuals / "English/old.html"), "kept");
  EXPECT_TRUE(fs::is_symlink(manuals / "Current"));
  EXPECT_FALSE(fs::exists(manuals / ".hidden"));
  EXPECT_TRUE(fs::exists(manuals / "English/.DS_Store"));
  EXPECT_EQ(admin::Run({Kind::kRemoveHiddenFiles, "/Library/Documentation/Olvex"}), kOk);
  EXPECT_FALSE(fs::exists(manuals / "English/.DS_Store"));
  EXPECT_TRUE(fs::exists(manuals / "English/index.html"));
  fs::remove_all(SystemPath("/Library/Documentation"));
}

TEST_F(Admin, InstallsPackagesAndTarsBelowTheRootAndRunsScripts) {
  const fs::path contents = test::Home() / "contents";
  test::WriteFile(contents / "usr/share/olvex/filter", "filter", fs::perms(0755));
  test::WriteFile(contents / ".signature/manifest", "m");
  test::WriteFile(contents / ".resources/Panes.plist", "p");
  const fs::path package = downloads / "Driver.pkg";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, package, contents), kNoErr);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, package.string()}), kOk);
  EXPECT_EQ(test::ReadFile(root / "usr/share/olvex/filter"), "filter");
  EXPECT_EQ(test::ModeOf(root / "usr/share/olvex/filter"), 0755u);
  EXPECT_FALSE(fs::exists(root / ".signature"));
  EXPECT_FALSE(fs::exists(root / ".resources"));

  const fs::path tgz = downloads / "Tools.tgz";
  test::WriteFile(contents / "usr/share/olvex/filter", "filter 2", fs::perms(0755));
  ASSERT_EQ(archive::Create(archive::Kind::kTarGz, tgz, contents), kNoErr);
  EXPECT_EQ(admin::Run({Kind::kExpandTar, tgz.string(), "", "xzpf"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "usr/share/olvex/filter"), "filter 2");
  EXPECT_FALSE(fs::exists(root / ".signature")) << "a tar's signature was laid into the target";
  EXPECT_TRUE(fs::exists(root / ".resources")) << "only a package's resources are the installer's";

  const fs::path script = downloads / "post.sh";
  test::WriteFile(script, "#!/bin/sh\necho ran >\"$OLVEX_TARGET_ROOT/ran\"\npwd >>ran\n", fs::perms(0775));
  EXPECT_EQ(admin::Run({Kind::kRunScript, script.string()}), kOk);
  EXPECT_EQ(test::ReadFile(root / "ran"), "ran\n" + fs::canonical(root).string() + "\n");
  test::WriteFile(script, "#!/bin/sh\nexit 3\n", fs::perms(0775));
  EXPECT_EQ(admin::Run({Kind::kRunScript, script.string()}), kStepFailed);
}

TEST_F(Admin, WritesNowhereElse) {
  const fs::path outside = test::Home() / "outside";
  test::WriteFile(outside / "precious", "keep");
  fs::create_directory_symlink(outside, root / "escape");
  test::WriteFile(downloads / "Payload/file", "x");
  fs::create_directories(root / "opt");
  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"relative", {Kind::kRemove, "opt"}},
      {"climbing", {Kind::kRemove, "/opt/../../outside/precious"}},
      {"dot", {Kind::kRemove, "/opt/./x"}},
      {"trailing slash", {Kind::kRemove, "/opt/"}},
      {"through a link", {Kind::kRemove, "/escape/precious"}},
      {"chmod through a link", {Kind::kPermissions, "/escape", "", "0777"}},
      {"copy through a link", {Kind::kCopySubfolders, (downloads / "Payload").string(), "/escape"}},
      {"move through a link", {Kind::kMove, (downloads / "Payload").string(), "/escape"}},
      {"the root itself", {Kind::kRemove, "/"}},
      {"the installation's library", {Kind::kRemove, "/Library"}},
      {"a source through a link", {Kind::kPackageInstall, (root / "escape/precious").string()}},
  };
  for (const auto& [what, step] : cases) {
    EXPECT_EQ(admin::Run(step), kBadPath) << what;
    EXPECT_EQ(test::ReadFile(outside / "precious"), "keep") << what;
    EXPECT_EQ(test::ModeOf(outside), 0755u) << what;
  }
  EXPECT_FALSE(fs::exists(outside / "file"));
  EXPECT_FALSE(fs::exists(outside / "Payload"));
  EXPECT_TRUE(fs::exists(downloads / "Payload/file"));

  // A package that leaves a link, and one that then writes where the link stands, write nothing outside.
  const fs::path contents = test::Home() / "hostile";
  fs::create_directories(contents);
  fs::create_directory_symlink(outside, contents / "escape");
  const fs::path first = downloads / "Link.pkg";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, first, contents), kNoErr);
  fs::remove(contents / "escape");
  test::WriteFile(contents / "escape/precious", "lost");
  const fs::path second = downloads / "Through.pkg";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, second, contents), kNoErr);
  fs::remove(root / "escape");
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, first.string()}), kOk);
  // The link that the first left is replaced by a folder, not written through.
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, second.string()}), kOk);
  EXPECT_EQ(test::ReadFile(outside / "precious"), "keep");
  EXPECT_FALSE(fs::is_symlink(root / "escape"));
  EXPECT_EQ(test::ReadFile(root / "escape/precious"), "lost");
}

// A helper without root rights (here: in a user namespace of its own, where it is nobody) skips owner changes and does
// the rest.
TEST_F(Admin, SkipsOwnersWithoutRootRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file another owner first";
  const fs::path standIn = test::Home() / "unprivileged";
  test::WriteFile(standIn, "#!/bin/sh\nexec unshare -U \"$@\"\n", fs::perms(0755));
  setenv("OLVEX_ELEVATE", standIn.c_str(), 1);
  test::WriteFile(root / "opt/owned/file", "x");
  ASSERT_EQ(::chown((root / "opt/owned/file").c_str(), 12345, 12345), 0);
  EXPECT_EQ(admin::Run({Kind::kOwner, "/opt/owned", "", "root:admin"}), kOk);
  struct stat status {};
  ASSERT_EQ(::lstat((root / "opt/owned/file").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 12345u);
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, "/opt/owned/more"}), kOk);
  EXPECT_TRUE(fs::is_directory(root / "opt/owned/more"));
}

TEST(AdminModes, FollowsTheUsualSymbolicForms) {
  const struct Case {
    const char* mode;
    unsigned before;
    bool folder;
    std::optional<unsigned> after;
  } cases[] = {
      {"u+wr,go+r", 0600, false, 0644}, {"go-w", 0777, false, 0755},       {"ug+wr,o+r,o-w", 0002, false, 0664},
      {"a+X", 0644, true, 0755},        {"a+X", 0644, false, 0644},        {"a+X", 0744, false, 0755},
      {"775", 0, false, 0775},          {"u=rx", 0777, false, 0577},       {"+w", 0444, false, 0666},
      {"", 0, false, std::nullopt},     {"u", 0, false, std::nullopt},     {"u+q", 0, false, std::nullopt},
      {"99", 0, false, std::nullopt},   {"77777", 0, false, std::nullopt},
  };
  for (const auto& [mode, before, folder, after] : cases) {
    EXPECT_EQ(ApplyMode(mode, before, folder), after) << mode << " on " << std::oct << before;
  }
  EXPECT_TRUE(IsPlainPath("/"));
  EXPECT_FALSE(IsPlainPath("//x"));
}

}  // namespace
}  // namespace platform::admin
