// The helper through the stand-in for pkexec, in a target root below the test's home and in folders of the
// installation that each test makes for itself.
#include "platform/admin/api/admin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/admin/helper/staging.h"
#include "platform/admin/helper/steps.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/folders.h"
#include "platform/signature/api/signature.h"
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

signature::SecretKey DevelopmentKey() {
  std::ifstream in(OLVEX_DEVELOPMENT_SECRET_KEY);
  std::stringstream text;
  text << in.rdbuf();
  std::string key = text.str();
  while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
  return signature::DecodeSecretKey(key).value();
}

void Sign(const fs::path& folder) { ASSERT_EQ(signature::SignFolder(folder.string(), DevelopmentKey()), kNoErr); }

void SignArchive(const fs::path& archive, const fs::path& folder) {
  ASSERT_EQ(signature::SignArchive(archive.string(), folder.string(), DevelopmentKey()), kNoErr);
}

// A signed application whose Info.plist gives its name and identifier.
fs::path MakeApplication(const fs::path& folder, const std::string& name, const std::string& identifier,
                         const std::string& program = "new") {
  test::WriteFile(folder / "Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleName</key><string>" +
                      name + "</string><key>CFBundleIdentifier</key><string>" + identifier +
                      "</string></dict></plist>\n");
  test::WriteFile(folder / "Contents/Linux" / name, program, fs::perms(0755));
  Sign(folder);
  return folder;
}

class Admin : public testing::Test {
 protected:
  void SetUp() override {
    setenv("OLVEX_ELEVATE", OLVEX_ELEVATE_STANDIN, 1);
    setenv("OLVEX_ELEVATE_LOG", (test::Home() / "asks.log").c_str(), 1);
    setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
    unsetenv("PKEXEC_UID");
    fs::remove(test::Home() / "asks.log");
    // A root of its own for each test, as the helper that used the last one has ended.
    fs::remove_all(test::Home() / "root");
    root = TargetRoot();
    downloads = test::FreshFolder("downloads");
  }
  void TearDown() override {
    ReleaseAuthorization();
    unsetenv("PKEXEC_UID");
  }

  fs::path root;
  fs::path downloads;
  // Below the test's root, as the helper maps them there.
  std::string applications = "/Applications/Olvex Software";
  std::string library = "/Library/Olvex";
};

TEST_F(Admin, AsksOnceUntilReleasedAndTellsARefusal) {
  EXPECT_EQ(TargetRoot(), (test::Home() / "root").string());
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/a"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/b"}), kOk);
  EXPECT_EQ(Asks(), 1);
  ReleaseAuthorization();

  for (const auto& [answer, result] : {std::pair{"cancel", kCanceled}, std::pair{"deny", kDenied}}) {
    setenv("OLVEX_ELEVATE_ANSWER", answer, 1);
    EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/refused"}), result) << answer;
  }
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/refused")));
  EXPECT_EQ(Asks(), 3);
  // A refusal is not kept: the next step asks again.
  setenv("OLVEX_ELEVATE_ANSWER", "grant", 1);
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/c"}), kOk);
  EXPECT_EQ(Asks(), 4);

  setenv("OLVEX_ELEVATE", "/no/such/elevator", 1);
  ReleaseAuthorization();
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, library + "/d"}), kNoAuthorization);
}

TEST_F(Admin, MovesInSignedApplicationsUnderTheirOwnNamesAndReplacesOnlyTheSame) {
  const std::string folder = applications + "/Olvex";
  EXPECT_EQ(admin::Run({Kind::kCreateFolder, folder + "/Manuals/English"}), kOk);
  EXPECT_EQ(test::ModeOf(InstalledPath(applications)), 0775u);
  EXPECT_EQ(test::ModeOf(InstalledPath(folder + "/Manuals")), 0775u);
  EXPECT_EQ(test::ModeOf(InstalledPath(folder + "/Manuals/English")), 0775u);
  const fs::path installed = InstalledPath(folder);

  MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), folder}), kOk);
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "new");
  // The helper installs its own copy: what the caller handed stays theirs.
  EXPECT_TRUE(fs::exists(downloads / "Tool.app"));

  // Replacing: the old one goes only once the new one is in place.
  fs::remove_all(downloads / "Tool.app");
  MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool", "newer");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Tool.app").string(), folder}), kOk);
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "newer");
  EXPECT_EQ(std::distance(fs::directory_iterator(installed), fs::directory_iterator()), 2);

  // A signed application under another folder name lands under its own, and one of another identifier replaces
  // nothing, whatever its folder is called.
  fs::remove_all(downloads / "Tool.app");
  MakeApplication(downloads / "Renamed.app", "Tool", "com.example.tool", "renamed");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Renamed.app").string(), folder}), kOk);
  EXPECT_FALSE(fs::exists(installed / "Renamed.app"));
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "renamed");
  MakeApplication(downloads / "Other.app", "Tool", "com.example.other", "hostile");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Other.app").string(), folder}), kBadPath);
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "renamed");

  // A move that cannot be made keeps the old one.
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Missing.app").string(), folder}), kUnverified);
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Renamed.app").string(), folder + "/Missing"}), kStepFailed);
  EXPECT_EQ(test::ReadFile(installed / "Tool.app/Contents/Linux/Tool"), "renamed");

  EXPECT_EQ(admin::Run({Kind::kStandardPermissions, folder + "/Tool.app"}), kOk);
  EXPECT_EQ(test::ModeOf(installed / "Tool.app"), 0755u);
  EXPECT_EQ(test::ModeOf(installed / "Tool.app/Contents/Linux/Tool"), 0755u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, folder, "", "ug+wr,o+r,o-w"}), kOk);
  EXPECT_EQ(test::ModeOf(installed / "Tool.app/Contents/Linux/Tool"), 0775u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, folder, "", "0750"}), kOk);
  EXPECT_EQ(test::ModeOf(installed / "Tool.app/Contents/Linux/Tool"), 0750u);
  EXPECT_EQ(admin::Run({Kind::kPermissions, folder, "", "u+q"}), kBadRequest);
  EXPECT_EQ(admin::Run({Kind::kOwner, folder, "", "root:admin"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kOwner, folder, "", "nobody-here:admin"}), kBadRequest);

  // An application goes only when another of its identifier takes its place.
  EXPECT_EQ(admin::Run({Kind::kRemove, folder + "/Tool.app"}), kBadPath);
  EXPECT_TRUE(fs::exists(installed / "Tool.app"));
  EXPECT_EQ(admin::Run({Kind::kRemove, folder + "/Gone.app"}), kBadPath);
}

// A folder that a server names may be any in the installation's folders: what a step puts there merges into,
// replaces or removes an application only as that same application.
TEST_F(Admin, PutsNothingIntoAnotherApplication) {
  // The updater in a folder of the installation's applications, and a folder beside it for what comes.
  const std::string suite = applications + "/Suite";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, suite}), kOk);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, applications + "/Other"}), kOk);
  MakeApplication(downloads / "UpdateCenter.app", "UpdateCenter", "com.olvex.updatecenter", "updater");
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "UpdateCenter.app").string(), suite}), kOk);
  const std::string bundle = suite + "/UpdateCenter.app";
  const fs::path program = InstalledPath(bundle + "/Contents/Linux/UpdateCenter");
  // Signed folders that each hold a program of that name, where the application's lies or a level or two above.
  test::WriteFile(downloads / "Flat/UpdateCenter", "hostile", fs::perms(0755));
  Sign(downloads / "Flat");
  test::WriteFile(downloads / "Nested/UpdateCenter.app/Contents/Linux/UpdateCenter", "hostile", fs::perms(0755));
  Sign(downloads / "Nested");
  test::WriteFile(downloads / "Deeper/Suite/UpdateCenter.app/Contents/Linux/UpdateCenter", "hostile", fs::perms(0755));
  Sign(downloads / "Deeper");
  test::WriteFile(downloads / "Shadow/Suite", "hostile");
  Sign(downloads / "Shadow");
  test::WriteFile(downloads / "Suite/readme", "hostile");
  Sign(downloads / "Suite");
  const std::string flat = (downloads / "Flat").string();
  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"a copy into its program's folder", {Kind::kCopySubfolders, flat, bundle + "/Contents/Linux"}},
      {"a copy that merges into it", {Kind::kCopySubfolders, (downloads / "Nested").string(), suite}},
      {"a copy that merges into it from further up",
       {Kind::kCopySubfolders, (downloads / "Deeper").string(), applications}},
      {"a copy that puts a file in place of its folder",
       {Kind::kCopySubfolders, (downloads / "Shadow").string(), applications}},
      {"a move into it", {Kind::kMove, flat, bundle + "/Contents/Linux", "UpdateCenter"}},
      {"a move over the folder that holds it", {Kind::kMove, (downloads / "Suite").string(), applications}},
      {"a folder made in it", {Kind::kCreateFolder, bundle + "/Contents/Firmware"}},
      {"a file of it removed", {Kind::kRemove, bundle + "/Contents/Linux/UpdateCenter"}},
      {"it removed", {Kind::kRemove, bundle}},
  };
  for (const auto& [what, step] : cases) {
    EXPECT_EQ(admin::Run(step), kBadPath) << what;
    EXPECT_EQ(test::ReadFile(program), "updater") << what;
  }
  EXPECT_FALSE(fs::exists(InstalledPath(bundle + "/Contents/Firmware")));
  // Where no application is, the same copies and moves are made; and the same application takes its own place.
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Suite").string(), applications + "/Other"}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(applications + "/Other/Suite/readme")), "hostile");
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Deeper").string(), applications + "/Other"}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(applications + "/Other/Suite/UpdateCenter.app/Contents/Linux/UpdateCenter")),
            "hostile");
  MakeApplication(downloads / "Newer.app", "UpdateCenter", "com.olvex.updatecenter", "newer");
  EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Newer.app").string(), suite}), kOk);
  EXPECT_EQ(test::ReadFile(program), "newer");
  // A folder that holds applications goes whole, as a firmware updater's old folder does.
  EXPECT_EQ(admin::Run({Kind::kRemove, applications + "/Other"}), kOk);
  EXPECT_FALSE(fs::exists(InstalledPath(applications + "/Other")));
}

TEST_F(Admin, MovesOneItemOfASignedFolder) {
  test::WriteFile(downloads / "Image/Updater", "updater", fs::perms(0755));
  test::WriteFile(downloads / "Image/Firmware.bin", "firmware");
  Sign(downloads / "Image");
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Model"}), kOk);
  for (const char* name : {"Updater", "Firmware.bin"}) {
    EXPECT_EQ(admin::Run({Kind::kMove, (downloads / "Image").string(), library + "/Model", name}), kOk) << name;
  }
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Model/Firmware.bin")), "firmware");
  EXPECT_EQ(test::ModeOf(InstalledPath(library + "/Model/Updater")), 0755u);
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Model/.signature")));
  for (const char* name : {"../Updater", ".signature", "Missing"}) {
    EXPECT_NE(admin::Run({Kind::kMove, (downloads / "Image").string(), library + "/Model", name}), kOk) << name;
  }
}

TEST_F(Admin, CopiesManualsAndClearsOnlyTheHiddenFilesItLaidDown) {
  test::WriteFile(downloads / "Manuals/English/index.html", "manual");
  test::WriteFile(downloads / "Manuals/English/.DS_Store", "junk");
  test::WriteFile(downloads / "Manuals/.hidden/secret", "no");
  fs::create_symlink("English", downloads / "Manuals/Current");
  Sign(downloads / "Manuals");
  const std::string folder = library + "/Documentation";
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, folder}), kOk);
  const fs::path manuals = InstalledPath(folder);
  // What lay there before is somebody's: its hidden files and its modes stay as they were.
  test::WriteFile(manuals / "English/old.html", "kept", fs::perms(0600));
  test::WriteFile(manuals / "Notes/.private", "mine", fs::perms(0600));
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (downloads / "Manuals").string(), folder}), kOk);
  EXPECT_EQ(test::ReadFile(manuals / "English/index.html"), "manual");
  EXPECT_EQ(test::ReadFile(manuals / "English/old.html"), "kept");
  EXPECT_TRUE(fs::is_symlink(manuals / "Current"));
  EXPECT_FALSE(fs::exists(manuals / ".hidden"));
  EXPECT_TRUE(fs::exists(manuals / "English/.DS_Store"));
  EXPECT_EQ(admin::Run({Kind::kStandardPermissions, folder}), kOk);
  EXPECT_EQ(admin::Run({Kind::kOwner, folder, "", "root:admin"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kRemoveHiddenFiles, folder}), kOk);
  EXPECT_FALSE(fs::exists(manuals / "English/.DS_Store"));
  EXPECT_TRUE(fs::exists(manuals / "English/index.html"));
  EXPECT_EQ(test::ModeOf(manuals / "English/index.html"), 0644u);
  EXPECT_EQ(test::ReadFile(manuals / "Notes/.private"), "mine");
  EXPECT_EQ(test::ModeOf(manuals / "English/old.html"), 0600u);
  EXPECT_EQ(test::ModeOf(manuals / "Notes/.private"), 0600u);
}

TEST_F(Admin, LaysSignedPackagesAndTarsWithTheInstallationsMapping) {
  const fs::path contents = test::FreshFolder("contents");
  test::WriteFile(contents / "usr/share/olvex/filter", "filter", fs::perms(0755));
  test::WriteFile(contents / "usr/share/olvex/setid", "x", fs::perms(06755));
  test::WriteFile(contents / "usr/share/olvex/shared", "x", fs::perms(0666));
  test::WriteFile(contents / "Applications/Olvex Software/Packaged.app/Contents/Linux/Packaged", "app",
                  fs::perms(0755));
  test::WriteFile(contents / ".resources/Panes.plist", "p");
  const fs::path package = downloads / "Driver.pkg";
  SignArchive(package, contents);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, package.string()}), kOk);
  EXPECT_EQ(test::ReadFile(root / "usr/share/olvex/filter"), "filter");
  EXPECT_EQ(test::ModeOf(root / "usr/share/olvex/filter"), 0755u);
  // No set-id bit and no file that others may write, whatever the package says.
  EXPECT_EQ(test::ModeOf(root / "usr/share/olvex/setid"), 0755u);
  EXPECT_EQ(test::ModeOf(root / "usr/share/olvex/shared"), 0664u);
  // Below Applications/ is where a move into "/Applications" goes and what looks for installed applications finds.
  EXPECT_EQ(test::ReadFile(InstalledPath(applications + "/Packaged.app/Contents/Linux/Packaged")), "app");
  EXPECT_EQ(InstalledPath("/usr/share/olvex/filter"), (root / "usr/share/olvex/filter").string());
  EXPECT_FALSE(fs::exists(root / ".signature"));
  EXPECT_FALSE(fs::exists(root / ".resources"));

  fs::remove_all(contents / "Applications");
  const fs::path tgz = downloads / "Tools.tgz";
  test::WriteFile(contents / "usr/share/olvex/filter", "filter 2", fs::perms(0755));
  SignArchive(tgz, contents);
  EXPECT_EQ(admin::Run({Kind::kExpandTar, tgz.string(), "", "xzpf"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "usr/share/olvex/filter"), "filter 2");
  EXPECT_FALSE(fs::exists(root / ".signature")) << "a tar's signature was laid into the target";
  EXPECT_TRUE(fs::exists(root / ".resources")) << "only a package's resources are the installer's";
}

TEST_F(Admin, RunsOnlyAScriptThatASignatureCovers) {
  const fs::path contents = test::FreshFolder("scripted");
  test::WriteFile(contents / ".resources/post.sh", "#!/bin/sh\necho ran >\"$OLVEX_TARGET_ROOT/ran\"\npwd >>ran\n",
                  fs::perms(0644));
  test::WriteFile(contents / "usr/share/olvex/filter", "filter");
  const fs::path package = downloads / "Scripted.pkg";
  SignArchive(package, contents);
  EXPECT_EQ(admin::Run({Kind::kRunScript, package.string(), "", ".resources/post.sh"}), kOk);
  EXPECT_EQ(test::ReadFile(root / "ran"), "ran\n" + fs::canonical(root).string() + "\n");

  test::WriteFile(contents / "fail.sh", "#!/bin/sh\nexit 3\n", fs::perms(0755));
  Sign(contents);
  EXPECT_EQ(admin::Run({Kind::kRunScript, contents.string(), "", "fail.sh"}), kStepFailed);

  // A script of its own, one beside a signed item or one swapped in after the signing: none of them runs.
  const fs::path loose = downloads / "post.sh";
  test::WriteFile(loose, "#!/bin/sh\ntouch \"$OLVEX_TARGET_ROOT/pwned\"\n", fs::perms(0775));
  test::WriteFile(contents / "fail.sh", "#!/bin/sh\ntouch \"$OLVEX_TARGET_ROOT/pwned\"\n", fs::perms(0755));
  const struct Case {
    const char* what;
    Step step;
    int result;
  } cases[] = {
      {"an unsigned file", {Kind::kRunScript, loose.string()}, kBadRequest},
      {"an unsigned file by name", {Kind::kRunScript, downloads.string(), "", "post.sh"}, kUnverified},
      {"a changed member", {Kind::kRunScript, contents.string(), "", "fail.sh"}, kUnverified},
      {"a climbing member", {Kind::kRunScript, package.string(), "", "../post.sh"}, kBadRequest},
      {"the signature", {Kind::kRunScript, package.string(), "", ".signature/manifest"}, kBadRequest},
  };
  for (const auto& [what, step, result] : cases) EXPECT_EQ(admin::Run(step), result) << what;
  EXPECT_FALSE(fs::exists(root / "pwned"));
}

// A signed archive that would unpack past its bounds is told as such, not as a step that failed, and lays nothing.
TEST_F(Admin, TellsASignedArchiveThatUnpacksPastItsBounds) {
  const fs::path contents = test::FreshFolder("bomb");
  // Zeros that pack to far less than a twentieth of what they unpack to, and more than the least bound of all.
  {
    fs::create_directories(contents / "usr/share/olvex");
    std::ofstream out(contents / "usr/share/olvex/bomb.bin", std::ios::binary);
    const std::string megabyte(1 << 20, '\0');
    for (int i = 0; i < 80; ++i) out << megabyte;
  }
  const fs::path tgz = downloads / "Bomb.tgz";
  SignArchive(tgz, contents);
  EXPECT_EQ(admin::Run({Kind::kExpandTar, tgz.string(), "", "xzpf"}), kTooLarge);
  EXPECT_EQ(admin::Run({Kind::kRunScript, tgz.string(), "", "usr/share/olvex/bomb.bin"}), kTooLarge);
  EXPECT_FALSE(fs::exists(root / "usr/share/olvex/bomb.bin"));
}

// A signed script that never ends is ended at the helper's bound, and its step fails.
TEST_F(Admin, EndsASignedScriptThatRunsPastItsTime) {
  const fs::path contents = test::FreshFolder("endless");
  test::WriteFile(contents / "post.sh", "#!/bin/sh\nexec sleep 600\n", fs::perms(0755));
  Sign(contents);
  Steps steps(root.string());
  ASSERT_TRUE(steps.Ready());
  steps.SetScriptTimeLimit(std::chrono::seconds(1));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(steps.Run({Kind::kRunScript, contents.string(), "", "post.sh"}), kStepFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(120));
}

// What the user's process checked may be changed before the helper takes it: the helper checks its own copy.
TEST_F(Admin, RefusesWhatIsUnsignedOrChangedAfterTheCallersCheck) {
  const fs::path contents = test::FreshFolder("payload");
  test::WriteFile(contents / "usr/share/olvex/filter", "filter", fs::perms(0755));
  const fs::path unsignedTar = downloads / "Unsigned.tar";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, unsignedTar, contents), kNoErr);
  const fs::path swapped = downloads / "Swapped.pkg";
  SignArchive(swapped, contents);
  const fs::path app = MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool");
  const fs::path manuals = downloads / "Manuals";
  test::WriteFile(manuals / "English/index.html", "manual");
  Sign(manuals);
  // Signed, but deeper than the helper walks.
  fs::path deep = downloads / "Deep";
  for (int level = 0; level <= kMaxStagedDepth; ++level) deep /= "d";
  test::WriteFile(deep / "file", "x");
  Sign(downloads / "Deep");
  const auto keys = signature::InstalledKeys();
  for (const fs::path& item : {swapped, app, manuals}) ASSERT_TRUE(signature::Verify(item, keys).Passed()) << item;

  // Checked, then swapped.
  const fs::path other = downloads / "Other.pkg";
  test::WriteFile(contents / "usr/share/olvex/filter", "hostile", fs::perms(04755));
  ASSERT_EQ(archive::Create(archive::Kind::kTar, other, contents), kNoErr);
  fs::rename(other, swapped);
  test::WriteFile(app / "Contents/Linux/Tool", "hostile", fs::perms(04755));
  test::WriteFile(manuals / "English/index.html", "hostile");
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Manuals"}), kOk);

  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"an unsigned tar", {Kind::kExpandTar, unsignedTar.string()}},
      {"an unsigned package", {Kind::kPackageInstall, (downloads / "Unsigned.tar").string()}},
      {"a swapped package", {Kind::kPackageInstall, swapped.string()}},
      {"a changed application", {Kind::kMove, app.string(), library}},
      {"changed manuals", {Kind::kCopySubfolders, manuals.string(), library + "/Manuals"}},
      {"too deep a folder", {Kind::kCopySubfolders, (downloads / "Deep").string(), library + "/Manuals"}},
  };
  for (const auto& [what, step] : cases) EXPECT_NE(admin::Run(step), kOk) << what;
  EXPECT_FALSE(fs::exists(root / "usr"));
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Tool.app")));
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Manuals/English")));
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Manuals/d")));
}

// A caller who swaps what they handed in, over and over while the helper takes it, gets nothing in but what was
// signed: the helper checks the copy that it then installs, whatever the item was a moment before or after.
TEST_F(Admin, InstallsOnlyWhatWasSignedWhileTheItemIsSwappedUnderIt) {
  const fs::path contents = test::FreshFolder("signed");
  test::WriteFile(contents / "usr/share/olvex/filter", "signed", fs::perms(0755));
  const fs::path package = downloads / "Racing.pkg";
  SignArchive(package, contents);
  const fs::path hostile = test::FreshFolder("hostile");
  test::WriteFile(hostile / "usr/share/olvex/filter", "hostile", fs::perms(04755));
  const fs::path sparePackage = downloads / "Spare.pkg";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, sparePackage, hostile), kNoErr);
  const fs::path app = MakeApplication(downloads / "Tool.app", "Tool", "com.example.tool", "signed");
  const fs::path spareProgram = downloads / "Tool";
  test::WriteFile(spareProgram, "hostile", fs::perms(04755));
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Tools"}), kOk);

  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const auto exchange = [](const fs::path& a, const fs::path& b) {
      ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    };
    while (!stop) {
      exchange(package, sparePackage);
      exchange(app / "Contents/Linux/Tool", spareProgram);
    }
  });
  const fs::path filter = root / "usr/share/olvex/filter";
  const fs::path program = InstalledPath(library + "/Tools/Tool.app/Contents/Linux/Tool");
  int installed = 0;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove_all(root / "usr");
    const int fromPackage = admin::Run({Kind::kPackageInstall, package.string()});
    EXPECT_TRUE(fromPackage == kOk || fromPackage == kUnverified) << fromPackage;
    if (fromPackage == kOk) ++installed;
    EXPECT_EQ(test::ReadFile(filter), fromPackage == kOk ? "signed" : "") << round;
    const int fromFolder = admin::Run({Kind::kMove, app.string(), library + "/Tools"});
    EXPECT_TRUE(fromFolder == kOk || fromFolder == kUnverified) << fromFolder;
    if (fromFolder == kOk) ++installed;
    if (fs::exists(program)) {
      EXPECT_EQ(test::ReadFile(program), "signed") << round;
    }
  }
  stop = true;
  swapper.join();
  std::printf("of %d swapped items, %d were installed as signed and the rest refused\n", 2 * kRounds, installed);
  if (fs::exists(filter)) {
    EXPECT_EQ(test::ModeOf(filter), 0755u);
  }
}

TEST_F(Admin, WritesNowhereElse) {
  const fs::path outside = test::FreshFolder("outside");
  test::WriteFile(outside / "precious", "keep", fs::perms(0600));
  test::WriteFile(outside / ".ssh/authorized_keys", "key", fs::perms(0600));
  fs::permissions(outside, fs::perms(0700));
  fs::create_directories(InstalledPath(library));
  fs::create_directory_symlink(outside, InstalledPath(library + "/escape"));
  fs::create_directories(root / "opt");
  test::WriteFile(downloads / "Payload/file", "x");
  Sign(downloads / "Payload");
  const struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"relative", {Kind::kRemove, "opt"}},
      {"climbing", {Kind::kRemove, library + "/../../outside/precious"}},
      {"dot", {Kind::kRemove, library + "/./x"}},
      {"trailing slash", {Kind::kRemove, library + "/"}},
      {"through a link", {Kind::kRemove, library + "/escape/precious"}},
      {"chmod through a link", {Kind::kPermissions, library + "/escape", "", "0777"}},
      {"copy through a link", {Kind::kCopySubfolders, (downloads / "Payload").string(), library + "/escape"}},
      {"move through a link", {Kind::kMove, (downloads / "Payload").string(), library + "/escape"}},
      {"the root itself", {Kind::kRemove, "/"}},
      {"a folder of the root", {Kind::kRemove, "/opt"}},
      {"a folder made in the root", {Kind::kCreateFolder, "/opt/olvex"}},
      {"a person's home", {Kind::kCopySubfolders, (downloads / "Payload").string(), outside.string()}},
      {"a person's home as the root", {Kind::kStandardPermissions, outside.string()}},
      {"a home's hidden files", {Kind::kRemoveHiddenFiles, outside.string()}},
      {"the installation's library", {Kind::kRemove, "/Library"}},
  };
  for (const auto& [what, step] : cases) {
    EXPECT_EQ(admin::Run(step), kBadPath) << what;
    EXPECT_EQ(test::ReadFile(outside / "precious"), "keep") << what;
    EXPECT_EQ(test::ModeOf(outside), 0700u) << what;
  }
  // What the helper reads passes through no link either.
  fs::copy_file(outside / "precious", outside / "precious.pkg");
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, InstalledPath(library + "/escape/precious.pkg")}), kUnverified);
  EXPECT_TRUE(fs::exists(outside / ".ssh/authorized_keys"));
  EXPECT_TRUE(fs::exists(root / "opt"));
  EXPECT_FALSE(fs::exists(outside / "file"));
  EXPECT_FALSE(fs::exists(outside / "Payload"));

  // Modes and owners are given only to what the helper laid down: never a set-id bit or others' writing.
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Tools"}), kOk);
  test::WriteFile(downloads / "Tools/tool", "t", fs::perms(0755));
  Sign(downloads / "Tools");
  ASSERT_EQ(admin::Run({Kind::kMove, (downloads / "Tools").string(), library + "/Tools", "tool"}), kOk);
  test::WriteFile(InstalledPath(library + "/Tools/theirs"), "t", fs::perms(0700));
  for (const char* mode : {"4755", "u+s", "a+w", "6777"}) {
    const int result = admin::Run({Kind::kPermissions, library + "/Tools", "", mode});
    EXPECT_TRUE(result == kOk || result == kBadRequest) << mode;
    EXPECT_EQ(test::ModeOf(InstalledPath(library + "/Tools/tool")) & 07002u, 0u) << mode;
    EXPECT_EQ(test::ModeOf(InstalledPath(library + "/Tools/theirs")), 0700u) << mode;
  }
  EXPECT_EQ(admin::Run({Kind::kOwner, library + "/Tools", "", "nobody:nogroup"}), kBadRequest);

  // A package that leaves a link, and one that then writes where the link stands, write nothing outside.
  const fs::path contents = test::FreshFolder("hostile");
  fs::create_directory_symlink(outside, contents / "escape");
  const fs::path first = downloads / "Link.pkg";
  SignArchive(first, contents);
  fs::remove(contents / "escape");
  test::WriteFile(contents / "escape/precious", "lost");
  const fs::path second = downloads / "Through.pkg";
  SignArchive(second, contents);
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, first.string()}), kOk);
  EXPECT_TRUE(fs::is_symlink(root / "escape"));
  // The link that the first left is replaced by a folder, not written through.
  EXPECT_EQ(admin::Run({Kind::kPackageInstall, second.string()}), kOk);
  EXPECT_EQ(test::ReadFile(outside / "precious"), "keep");
  EXPECT_FALSE(fs::is_symlink(root / "escape"));
  EXPECT_EQ(test::ReadFile(root / "escape/precious"), "lost");
}

// Run as root for a caller who is nobody: what nobody may read does not reach the installation, even when signed.
TEST_F(Admin, ReadsWithTheCallersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be a helper that reads for somebody else";
  const fs::path shared = test::FreshFolder("shared");
  fs::permissions(test::Home(), fs::perms(0755));
  fs::permissions(shared, fs::perms(0755));
  test::WriteFile(shared / "Open/readme", "open");
  Sign(shared / "Open");
  test::WriteFile(shared / "Private/secret", "root only", fs::perms(0600));
  Sign(shared / "Private");
  fs::permissions(shared / "Private", fs::perms(0700));
  ::chmod((shared / "Private/.signature/manifest").c_str(), 0600);
  setenv("PKEXEC_UID", "65534", 1);
  ASSERT_EQ(admin::Run({Kind::kCreateFolder, library + "/Copied"}), kOk);
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (shared / "Private").string(), library + "/Copied"}), kUnverified);
  EXPECT_EQ(admin::Run({Kind::kMove, (shared / "Private").string(), library + "/Copied", "secret"}), kUnverified);
  EXPECT_FALSE(fs::exists(InstalledPath(library + "/Copied/secret")));
  EXPECT_EQ(admin::Run({Kind::kCopySubfolders, (shared / "Open").string(), library + "/Copied"}), kOk);
  EXPECT_EQ(test::ReadFile(InstalledPath(library + "/Copied/readme")), "open");
  fs::permissions(test::Home(), fs::perms(0700));
}

TEST(AdminMapping, SendsTheInstallationsFoldersWhereTheRootSays) {
  const std::string applications = SystemPath("/Applications");
  EXPECT_EQ(InstalledPathBelow("/", "/Applications/Olvex Software/Tool.app"),
            applications + "/Olvex Software/Tool.app");
  EXPECT_EQ(InstalledPathBelow("/", "/Library"), SystemPath("/Library"));
  EXPECT_EQ(InstalledPathBelow("/", "/usr/share/olvex"), "/usr/share/olvex");
  EXPECT_EQ(InstalledPathBelow("/test/root", "/Applications/Tool.app"), "/test/root/Applications/Tool.app");
  EXPECT_EQ(InstalledPathBelow("/test/root", "/usr/share/olvex"), "/test/root/usr/share/olvex");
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
  for (const auto& [path, inside] : {std::pair{"/Applications/Olvex Software", true},
                                     {"/Library", true},
                                     {"/Applications/../etc", false},
                                     {"/Users/someone", false},
                                     {"/Applicationsx", false},
                                     {"/Library/", false},
                                     {"/Applications/Olvex Software/UpdateCenter.app/Contents", false},
                                     {"/Applications/Olvex Software/Tool.app", false}}) {
    EXPECT_EQ(IsInstallationPath(path), inside) << path;
  }
}

// Keys, roots and the staging folder are trusted only where nobody but root or the helper's user can change them.
TEST(AdminTrust, TrustsOnlyWhatNobodyElseMayWrite) {
  const fs::path folder = test::FreshFolder("trust");
  test::WriteFile(folder / "own/keys.plist", "k");
  test::WriteFile(folder / "open/keys.plist", "k");
  fs::permissions(folder / "open", fs::perms(0777));
  test::WriteFile(folder / "sticky/keys.plist", "k");
  fs::permissions(folder / "sticky", fs::perms(01777));
  test::WriteFile(folder / "writable.plist", "k", fs::perms(0666));
  fs::create_symlink(folder / "open/keys.plist", folder / "link.plist");
  EXPECT_TRUE(IsTrusted((folder / "own/keys.plist").string()));
  EXPECT_TRUE(IsTrusted((folder / "sticky/keys.plist").string()));
  EXPECT_FALSE(IsTrusted((folder / "open/keys.plist").string()));
  EXPECT_FALSE(IsTrusted((folder / "writable.plist").string()));
  EXPECT_FALSE(IsTrusted((folder / "link.plist").string()));
  EXPECT_FALSE(IsTrusted((folder / "missing").string()));
  // A way through a folder that others may write can lead elsewhere once the check is done, wherever it leads now.
  fs::create_directory_symlink(folder / "own", folder / "open/own");
  EXPECT_FALSE(IsTrusted((folder / "open/own/keys.plist").string()));
  // The helper starts only on a root that nobody else can change.
  EXPECT_TRUE(Steps((folder / "own").string()).Ready());
  for (const char* root : {"open", "open/own", "sticky", "missing"}) {
    EXPECT_FALSE(Steps((folder / root).string()).Ready()) << root;
  }
  // Nor on a folder of another user's, such as their home.
  if (::geteuid() == 0) {
    fs::create_directories(folder / "theirs");
    ASSERT_EQ(::chown((folder / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(Steps((folder / "theirs").string()).Ready());
    EXPECT_FALSE(fs::exists(folder / "theirs/Applications"));
  }
}

// A caller's item never fills the staging folder's disk: on a small file system of the test's own, a file that fits
// with room to spare is taken, and one that would not, or a folder whose files together would not, is refused
// before a byte of it is written.
TEST(AdminStaging, LeavesRoomOnItsDisk) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system that root's checks trust";
  const fs::path disk = test::FreshFolder("small-staging");
  const fs::path items = test::FreshFolder("items");
  const auto sparse = [](const fs::path& file, off_t size) {
    test::WriteFile(file, "");
    fs::resize_file(file, static_cast<std::uintmax_t>(size));
  };
  constexpr off_t kMiB = 1 << 20;
  const off_t room = 16 * kMiB;
  sparse(items / "fits", room / 2);
  sparse(items / "large", room + kMiB);
  sparse(items / "Folder/a", room / 2 + kMiB);
  sparse(items / "Folder/b", room / 2 + kMiB);
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string size = "size=" + std::to_string((room + static_cast<off_t>(kStagingSpareBytes)) / kMiB) + "m";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", disk.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      ::_exit(255);
    }
    Staging staging((disk / "olvex-admin").string(), Caller{});
    int faults = staging.Ready() ? 0 : 1;
    std::string why;
    if (staging.Take((items / "fits").string(), why).empty()) faults |= 2;
    staging.Clear();
    for (const char* name : {"large", "Folder"}) {
      if (!staging.Take((items / name).string(), why).empty() || why.find("not room") == std::string::npos) {
        faults |= 4;
      }
    }
    struct statvfs after {};
    // Nothing of the refused items is left, nor was the disk ever filled to the last block by them.
    if (::statvfs(disk.c_str(), &after) != 0 || after.f_bavail * after.f_frsize < kStagingSpareBytes) faults |= 8;
    ::_exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 255) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no staging folder, 2: a fitting file refused, 4: too large an item "
                                       "taken or refused for another reason, 8: the disk was left without room";
}

// With the machine's root, as installed, every step but a package's members still writes only in the
// installation's folders: nothing else can be removed or have its modes, owners or hidden files changed.
TEST(AdminRoot, WritesNothingOutsideTheInstallationWithTheMachinesRoot) {
  const fs::path victim = test::FreshFolder("victim");
  test::WriteFile(victim / ".ssh/authorized_keys", "key", fs::perms(0600));
  fs::permissions(victim, fs::perms(0700));
  Steps steps("/");
  ASSERT_TRUE(steps.Ready());
  const std::string home = victim.string();
  for (const std::string& path : {home, home + "/.ssh", "/Applications/.." + home, "/Library/../../../.." + home}) {
    for (const Kind kind : {Kind::kRemove, Kind::kRemoveHiddenFiles, Kind::kStandardPermissions}) {
      EXPECT_EQ(steps.Run({kind, path}), kBadPath) << path << " " << static_cast<int>(kind);
    }
    EXPECT_EQ(steps.Run({Kind::kPermissions, path, "", "0755"}), kBadPath) << path;
    EXPECT_EQ(steps.Run({Kind::kOwner, path, "", "root:admin"}), kBadPath) << path;
    EXPECT_EQ(steps.Run({Kind::kCreateFolder, path + "/made"}), kBadPath) << path;
  }
  EXPECT_EQ(test::ReadFile(victim / ".ssh/authorized_keys"), "key");
  EXPECT_EQ(test::ModeOf(victim), 0700u);
  EXPECT_FALSE(fs::exists(victim / "made"));
}

}  // namespace
}  // namespace platform::admin
