// Where the start options come from, and what the program hands back in the files around it.
#include "apps/netsetup/app/start_options.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "apps/netsetup/app/tests/options.h"
#include "platform/core/api/folders.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;
using netsetup_test::Options;
using platform::PropertyList;

// Puts a property list at the given name as a new file with a chosen modification time. The old
// name goes first, so a link left by an earlier step is removed itself and its target is not
// written to. An ASSERT that fails here ends only this helper, and the calling test runs on.
void Write(const fs::path& file, const PropertyList& list, std::time_t modified = std::time(nullptr)) {
  fs::create_directories(file.parent_path());
  fs::remove(file);
  test::WriteFile(file, list.ToXml());
  // Access and modification time get the same whole second, so an age computed from them has no
  // fraction to blur a limit.
  const timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Gives an empty text when there is no model name, so a load that found nothing cannot be taken
// for "fallback" or "installer".
std::string ModelOf(const LoadedStartOptions& loaded) {
  const std::string* model = loaded.options.Find<std::string>("ModelName");
  return model != nullptr ? *model : "";
}

// Only root can give a file away, so this returns false for an ordinary user, as it does where the
// account does not exist. lchown changes the name itself, even when it is a link.
bool GiveToNobody(const fs::path& path) {
  const passwd* nobody = ::getpwnam("nobody");
  return ::geteuid() == 0 && nobody != nullptr && ::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

// What another user on the machine could leave at a name in the shared temporary folder. False when this cannot be
// made here: a file of another user needs root.
struct Planted {
  const char* what;
  // The first path is the shared name to occupy, the second an ordinary file of ours with
  // well-formed options. Lambdas without captures convert to this plain function pointer, which
  // lets the table be constexpr.
  bool (*make)(const fs::path& at, const fs::path& elsewhere);
};
// Each entry differs from an acceptable file in one respect. The second name, for instance, has
// the right owner, mode and contents, and only its link count of 2 gives it away.
constexpr Planted kPlanted[] = {
    {"a file of another user",
     [](const fs::path& at, const fs::path& elsewhere) {
       // copy_file fails on a name that exists, so the caller has to clear the name first.
       fs::copy_file(elsewhere, at);
       return GiveToNobody(at);
     }},
    {"a file of ours that others may write",
     [](const fs::path& at, const fs::path& elsewhere) {
       fs::copy_file(elsewhere, at);
       // 0646 adds only the write bit for others to 0644. chmod sets it exactly, whereas a mode
       // given at creation would be cut by the umask.
       return ::chmod(at.c_str(), 0646) == 0;
     }},
    {"a file of ours that its group may write",
     [](const fs::path& at, const fs::path& elsewhere) {
       fs::copy_file(elsewhere, at);
       // 0664 adds only the group's write bit, so this case fails separately from the one above.
       return ::chmod(at.c_str(), 0664) == 0;
     }},
    {"a second name of a file elsewhere",
     [](const fs::path& at, const fs::path& elsewhere) { return ::link(elsewhere.c_str(), at.c_str()) == 0; }},
    {"a link",
     [](const fs::path& at, const fs::path& elsewhere) { return ::symlink(elsewhere.c_str(), at.c_str()) == 0; }},
    {"a pipe", [](const fs::path& at, const fs::path&) { return ::mkfifo(at.c_str(), 0644) == 0; }},
};

class StartOptions : public testing::Test {
 protected:
  void SetUp() override {
    bundle_ = test::FreshFolder("Wizard.app");
    // These two files lie outside the bundle, so a fresh bundle does not clear them and one test's
    // files would otherwise reach the next.
    fs::remove(InstallerStartOptionPath());
    fs::remove(platform::SystemPath("/private/tmp/olvextempTG.plist"));
  }
  fs::path Own(const char* name) const { return OwnStartOptionPath(bundle_, name); }
  LoadedStartOptions Load() const { return LoadStartOption(bundle_); }

  std::string bundle_;
};

// The sources are added from the weakest to the strongest and none is removed, so each step shows
// that the new one wins over those already there.
TEST_F(StartOptions, TheProgramsOwnCopyComesFirstThenTheInstallersThenTheFallback) {
  EXPECT_FALSE(Load().found);

  Write(Own("olvextempBV_Secondary.plist"), Options({{"ModelName", "fallback"}}));
  EXPECT_EQ(ModelOf(Load()), "fallback");
  EXPECT_TRUE(Load().local);

  Write(InstallerStartOptionPath(), Options({{"ModelName", "installer"}}));
  EXPECT_EQ(ModelOf(Load()), "installer");
  // The local flag is false for the installer's copy alone; the program's own copy and the
  // fallback both set it.
  EXPECT_FALSE(Load().local);

  Write(Own("olvextempBV.plist"), Options({{"ModelName", "own"}}));
  EXPECT_EQ(ModelOf(Load()), "own");
  EXPECT_TRUE(Load().local);
}

// The installer's copy lies where any user may write: only a recent regular file of this user or root is believed,
// and one that holds only an earlier run's return code is no set of options.
TEST_F(StartOptions, TheInstallersCopyCountsOnlyWhenRecentTrustedAndMoreThanAReturnCode) {
  // With a fallback in place, a refused installer's copy shows as "fallback", which proves that
  // the search went on to the next source.
  Write(Own("olvextempBV_Secondary.plist"), Options({{"ModelName", "fallback"}}));
  // One clock value serves both the file times and the load. With two readings, a slow run could
  // push the 3599 s case past the limit.
  const std::time_t now = std::time(nullptr);
  struct Case {
    const char* what;
    PropertyList contents;
    std::time_t age;
    const char* expected;
  } cases[] = {
      {"3599 s old", Options({{"ModelName", "installer"}}), 3599, "installer"},
      {"3601 s old", Options({{"ModelName", "installer"}}), 3601, "fallback"},
      {"only a return code", Options({{"ReturnCode", "0"}}), 0, "fallback"},
      {"a return code and options", Options({{"ReturnCode", "0"}, {"ModelName", "installer"}}), 0, "installer"},
  };
  for (const Case& c : cases) {
    Write(InstallerStartOptionPath(), c.contents, now - c.age);
    EXPECT_EQ(ModelOf(LoadStartOption(bundle_, now)), c.expected) << c.what;
  }

  // The link's target is recent, ours and full of options, so the link itself is the only ground
  // for refusing it.
  const fs::path elsewhere = test::FreshFolder("elsewhere") / "options.plist";
  Write(elsewhere, Options({{"ModelName", "planted"}}));
  fs::remove(InstallerStartOptionPath());
  fs::create_symlink(elsewhere, InstallerStartOptionPath());
  EXPECT_EQ(ModelOf(Load()), "fallback") << "a link";

  fs::remove(InstallerStartOptionPath());
  Write(InstallerStartOptionPath(), Options({{"ModelName", "planted"}}));
  // This step stands last because GTEST_SKIP leaves the test at once, and without root the file
  // cannot change hands.
  if (!GiveToNobody(InstallerStartOptionPath())) GTEST_SKIP() << "cannot give a file to another user here";
  EXPECT_EQ(ModelOf(Load()), "fallback") << "another user's file";
}

TEST_F(StartOptions, TheReturnCodeGoesBackIntoTheInstallersCopyKeepingItsEntriesAndMode) {
  PropertyList inMemory = Options({{"ModelName", "installer"}});
  // Without an installer's copy the call fails and creates no file, yet the code still enters the
  // list in memory, as the text "-1".
  EXPECT_FALSE(SaveTerminateOptionWithReturnCode(-1, inMemory)) << "no installer copy";
  EXPECT_FALSE(fs::exists(InstallerStartOptionPath()));
  ASSERT_NE(inMemory.Find<std::string>("ReturnCode"), nullptr);
  EXPECT_THAT(inMemory.Find<std::string>("ReturnCode"), ::testing::Pointee(std::string("-1")));

  Write(InstallerStartOptionPath(), Options({{"ModelName", "installer"}, {"UI", "0x01"}}));
  // 0640 is unlike the 0644 used elsewhere, so a rewrite that fell back to a usual mode would
  // show.
  fs::permissions(InstallerStartOptionPath(), fs::perms(0640));
  EXPECT_TRUE(SaveTerminateOptionWithReturnCode(-3, inMemory));
  const PropertyList written =
      *PropertyList::Read(platform::FileRef(InstallerStartOptionPath()), ::test::kFileMostBytes);
  // The UI entry was only in the file, never in the list in memory, so its survival shows that the
  // file's own entries are the base. The code is -3 from this call, not the -1 still in memory
  // from the first.
  EXPECT_TRUE(written == Options({{"ModelName", "installer"}, {"UI", "0x01"}, {"ReturnCode", "-3"}}))
      << written.ToXml();
  EXPECT_EQ(test::ModeOf(InstallerStartOptionPath()), 0640u);

  const fs::path victim = test::FreshFolder("victim") / "precious.plist";
  Write(victim, Options({{"Mine", "yes"}}));
  fs::remove(InstallerStartOptionPath());
  fs::create_symlink(victim, InstallerStartOptionPath());
  // A link at the installer's name makes the call fail, and the file that it points to keeps its
  // one entry.
  EXPECT_FALSE(SaveTerminateOptionWithReturnCode(0, inMemory));
  EXPECT_TRUE(*PropertyList::Read(platform::FileRef(victim.string()), ::test::kFileMostBytes) ==
              Options({{"Mine", "yes"}}));
}

TEST_F(StartOptions, TheLastTargetFileHoldsTheAddressAsTheFrameworkGaveIt) {
  const std::string path = platform::SystemPath("/private/tmp/olvextempTG.plist");
  const fs::path victim = test::FreshFolder("victim") / "precious";
  test::WriteFile(victim, "mine");
  fs::create_symlink(victim, path);
  ASSERT_TRUE(SaveLastTargetFile("02004F4C5811"));
  EXPECT_TRUE(*PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes) ==
              Options({{"TargetMACAddress", "02004F4C5811"}}));
  EXPECT_EQ(test::ModeOf(path), 0644u);
  EXPECT_EQ(test::ReadFile(victim), "mine") << "the link was replaced, not followed";
}

// Nothing that another user could have made or changed at the installer's copy counts as options or takes the return
// code, and the last-target file replaces whatever stands at its name with a file that only this user may change.
TEST_F(StartOptions, NothingInTheSharedFolderThatAnotherUserCouldHaveWrittenIsBelieved) {
  Write(Own("olvextempBV_Secondary.plist"), Options({{"ModelName", "fallback"}}));
  const fs::path elsewhere = test::FreshFolder("elsewhere") / "options.plist";
  const std::string planted = Options({{"ModelName", "planted"}}).ToXml();
  const std::string target = platform::SystemPath("/private/tmp/olvextempTG.plist");
  bool skipped = false;
  for (const Planted& p : kPlanted) {
    test::WriteFile(elsewhere, planted);
    fs::remove(InstallerStartOptionPath());
    fs::remove(target);
    // When the first name cannot be made, the second is not tried. Whatever half of the case was
    // left behind is removed at the top of the next round.
    if (!p.make(InstallerStartOptionPath(), elsewhere) || !p.make(target, elsewhere)) {
      skipped = true;
      continue;
    }
    // For the pipe this also checks that the load returns at all: a plain blocking open for
    // reading would wait for a writer and hang the test.
    EXPECT_EQ(ModelOf(Load()), "fallback") << p.what;
    PropertyList inMemory;
    EXPECT_FALSE(SaveTerminateOptionWithReturnCode(0, inMemory)) << p.what;
    // symlink_status looks at the name without following it, so the link and the pipe, which have
    // no contents of their own, are left out here.
    if (fs::is_regular_file(fs::symlink_status(InstallerStartOptionPath()))) {
      EXPECT_EQ(test::ReadFile(InstallerStartOptionPath()), planted) << p.what;
    }

    ASSERT_TRUE(SaveLastTargetFile("02004F4C5811")) << p.what;
    struct stat status {};
    ASSERT_EQ(::lstat(target.c_str(), &status), 0) << p.what;
    // A link count of 1 shows that a new file took the name. Writing in place would have kept the
    // second name's shared file and its count.
    EXPECT_TRUE(S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1) << p.what;
    EXPECT_EQ(status.st_mode & 07777, 0644u) << p.what;
    EXPECT_TRUE(*PropertyList::Read(platform::FileRef(target), ::test::kFileMostBytes) ==
                Options({{"TargetMACAddress", "02004F4C5811"}}))
        << p.what;
    // In the two link cases, a write that went through the shared name would have landed in this
    // file.
    EXPECT_EQ(test::ReadFile(elsewhere), planted) << p.what;
  }
  // The skip is reported after the loop, so the cases that can be made are still checked.
  if (skipped) GTEST_SKIP() << "some of the cases cannot be made here (a file of another user needs root)";
}

TEST(AliasFile, LiesBesideTheProgramsFolderNamedByTheModel) {
  const fs::path installation = test::FreshFolder("Applications");
  const fs::path bundle = installation / "Olvex Software/OlvexNet/NetSetupWizard.app";
  fs::create_directories(bundle);
  const std::optional<std::string> link = MakeAliasFile(bundle, "%s Setup", "Sim Scanner");
  // The link goes beside the folder that holds the program, one level above OlvexNet, and its name
  // is the filled-in pattern with ".app" added: "%s Setup" with "Sim Scanner" gives "Sim Scanner
  // Setup.app".
  ASSERT_EQ(link, (installation / "Olvex Software/Sim Scanner Setup.app").string());
  EXPECT_EQ(fs::read_symlink(*link), bundle);
  EXPECT_EQ(MakeAliasFile(bundle, "%s Setup", "Sim Scanner"), std::nullopt) << "something is there already";
  EXPECT_EQ(fs::read_symlink(*link), bundle);

  // With the bare pattern "%s" the model is the whole name. None of these names matches the link
  // made above, so the refusal comes from the name: "../../evil", for one, would climb out of the
  // folder.
  for (const char* model : {"", ".", "..", "../../evil", "a/b"}) {
    EXPECT_EQ(MakeAliasFile(bundle, "%s", model), std::nullopt) << model;
  }
  // The explicit length 8 keeps the zero byte and the four letters after it; built from a plain
  // literal, the string would end at "nul".
  EXPECT_EQ(MakeAliasFile(bundle, "%s", std::string("nul\0name", 8)), std::nullopt);
  // Here the program lies directly in a folder without the two levels above it, and no link is
  // made.
  const fs::path elsewhere = test::FreshFolder("Elsewhere") / "NetSetupWizard.app";
  fs::create_directories(elsewhere);
  EXPECT_EQ(MakeAliasFile(elsewhere, "%s Setup", "Sim Scanner"), std::nullopt);
}

}  // namespace
}  // namespace netsetup
