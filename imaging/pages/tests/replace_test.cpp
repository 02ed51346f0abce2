// Files that a save replaces, and files that it must leave alone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "imaging/pages/tests/host.h"
#include "platform/core/api/fsspec.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace pages::test {
namespace {

// Pages of every depth, three or more so that a fault can strike the third.
std::vector<Page> ThreePages() {
  return {MakePage(40, 30, 24, 2, 1), MakePage(33, 20, 8, 0, 2), MakePage(50, 9, 1, 1, 3)};
}

struct Format {
  std::uint16_t format;
  const char* extension;
};
const Format kFormats[] = {{kFormatTIFF, "tif"}, {kFormatPDF, "pdf"}};

class Replacing : public testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    host.format = GetParam().format;
    host.AddPages(ThreePages());
    host.SetName("Scan", 1, GetParam().extension, true);
    ::test::WriteFile(Target(), "the old file", fs::perms(0640));
  }
  fs::path Target() const { return host.out / (std::string("Scan001.") + GetParam().extension); }

  Host host;
};

TEST_P(Replacing, LeavesNoCopyBehindWhenItSucceeds) {
  ASSERT_EQ(host.Call(), 0);
  EXPECT_EQ(Host::Names(host.out), std::vector<std::string>{Target().filename()});
  EXPECT_NE(::test::ReadFile(Target()), "the old file");
  EXPECT_EQ(::test::ModeOf(Target()), 0640u) << "the mode of the file that it replaced";
  EXPECT_EQ(+host.settings.number, 1);
  EXPECT_EQ(+host.settings.pagesWritten, 3);
  EXPECT_TRUE(host.WorkLeftovers().empty()) << testing::PrintToString(host.WorkLeftovers());
}

TEST_P(Replacing, PutsTheOldFileBackWhenThePlugInFailsAtPageThree) {
  for (const char* fault : {"2:3:-36", "5:3:-36", "6:3:-34"}) {
    SCOPED_TRACE(fault);
    setenv("OLVEX_PAGEFORMATS_FAULT", fault, 1);
    const std::int32_t result = host.Call();
    unsetenv("OLVEX_PAGEFORMATS_FAULT");
    EXPECT_EQ(result, std::string_view(fault) == "6:3:-34" ? kDiskFull : kSaveFailed);
    EXPECT_EQ(::test::ReadFile(Target()), "the old file");
    EXPECT_EQ(::test::ModeOf(Target()), 0640u);
    EXPECT_EQ(Host::Names(host.out), std::vector<std::string>{Target().filename()});
    EXPECT_TRUE(host.WorkLeftovers().empty()) << testing::PrintToString(host.WorkLeftovers());
  }
}

TEST_P(Replacing, NeverReplacesAFileThatItsBitsKeepFromTheUser) {
  constexpr uid_t kOtherUser = 4321;
  constexpr gid_t kOtherGroup = 4321;
  const struct {
    const char* whose;
    uid_t owner;
    gid_t group;
    unsigned mode;
  } cases[] = {
      {"the owner's", getuid(), getgid(), 0466},       // others may write, the owner may not
      {"the group's", kOtherUser, getgid(), 0646},     // others may write, the group may not
      {"the others'", kOtherUser, kOtherGroup, 0664},  // owner and group may write
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whose);
    fs::remove_all(host.out);
    fs::create_directories(host.out);
    ::test::WriteFile(Target(), "not yours", fs::perms(c.mode));
    ASSERT_EQ(chown(Target().c_str(), c.owner, c.group), 0);
    host.settings.number = 1;
    ASSERT_EQ(host.Call(), 0);
    EXPECT_EQ(::test::ReadFile(Target()), "not yours");
    EXPECT_EQ(::test::ModeOf(Target()), c.mode);
    EXPECT_EQ(+host.settings.number, 2);
    EXPECT_EQ(Host::Names(host.out).size(), 2u);
  }
  EXPECT_TRUE(host.WorkLeftovers().empty());
}

TEST_P(Replacing, FollowsNoLinkThatStandsForItsWorkFolders) {
  const fs::path precious = host.out.parent_path() / "precious";
  fs::create_directories(precious);
  ::test::WriteFile(precious / "keep", "mine", fs::perms(0644));
  fs::create_directory_symlink(precious, host.work / kCopyFolderName);
  fs::create_directory_symlink(precious, host.work / kSaveFolderName);
  ASSERT_EQ(host.Call(), 0);
  EXPECT_EQ(::test::ReadFile(precious / "keep"), "mine");
  EXPECT_TRUE(host.WorkLeftovers().empty()) << testing::PrintToString(host.WorkLeftovers());
}

INSTANTIATE_TEST_SUITE_P(BothFormats, Replacing, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.extension); });

// In a file system of its own that is too small for the pages: the old file comes back and nothing else is left;
// with room made, the same save goes to the same name, not beside it.
TEST(FullDisk, PutsTheOldFileBackAndTheRetryTakesTheSameName) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const int status = OnSmallDisk(std::string("disk-") + format.extension, "700k", [&](const fs::path& disk) {
      Host host;
      host.format = format.format;
      FillTheDisk(host, disk);
      const fs::path target = host.out / (std::string("Scan001.") + format.extension);
      ::test::WriteFile(target, "the old file", fs::perms(0604));
      host.SetName("Scan", 1, format.extension, true);

      int failed = 0;
      const std::int32_t full = host.Call();
      if (full != kDiskFull) failed |= 1;
      if (::test::ReadFile(target) != "the old file" || ::test::ModeOf(target) != 0604) failed |= 2;
      if (Host::Names(host.out).size() != 1 || !host.WorkLeftovers().empty()) failed |= 4;
      fs::remove(disk / "filler");
      if (host.Call() != kDone || Host::Names(host.out).size() != 1 || ::test::ReadFile(target) == "the old file")
        failed |= 8;
      if (!host.WorkLeftovers().empty()) failed |= 16;
      if (failed) std::fprintf(stderr, "first %d, failures %d\n", full, failed);
      return failed;
    });
    if (status == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
  }
}

// A save that is killed halfway, here by the limit on a file's size within the second page, leaves an older file
// whole under its name and with its mode, and without one nothing under the name; the next save of that name sweeps
// away the draft that the kill left.
TEST(Killed, LeavesTheOlderFileWholeAndTheNextSaveSweepsTheDraft) {
  constexpr rlim_t kKilledAt = 200000;  // past the first page's 150,000 bytes, and the reduced copies'
  for (const Format& format : kFormats) {
    for (const bool older : {true, false}) {
      SCOPED_TRACE(testing::Message() << format.extension << (older ? " over an older file" : " as a new file"));
      Host host;
      host.format = format.format;
      host.AddPages({MakePage(1000, 50, 24, 0, 1), MakePage(1000, 50, 24, 0, 2)});
      host.SetName("Scan", 1, format.extension, true);
      const fs::path target = host.out / (std::string("Scan001.") + format.extension);
      if (older) ::test::WriteFile(target, "the old file", fs::perms(0600));

      const pid_t child = fork();
      if (child == 0) {
        const rlimit size{kKilledAt, kKilledAt}, core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_FSIZE, &size);
        host.Call();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended by itself, with " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
      // The kill came within the writing: what it was writing stands beside the target.
      const std::vector<std::string> left = Host::Names(host.out);
      const auto draft = std::ranges::find_if(left, [](const std::string& name) { return name.ends_with(".part"); });
      ASSERT_NE(draft, left.end()) << testing::PrintToString(left);
      EXPECT_EQ(left.size(), older ? 2u : 1u) << testing::PrintToString(left);
      EXPECT_EQ(::test::ModeOf(host.out / *draft), 0600u) << "private while it was written";
      if (older) {
        EXPECT_EQ(::test::ReadFile(target), "the old file");
        EXPECT_EQ(::test::ModeOf(target), 0600u);
      } else {
        EXPECT_FALSE(fs::exists(target));
      }

      ASSERT_EQ(host.Call(), kDone);
      EXPECT_EQ(Host::Names(host.out), std::vector<std::string>{target.filename()});
      EXPECT_EQ(+host.settings.pagesWritten, 2);
      const mode_t mask = umask(0);
      umask(mask);
      EXPECT_EQ(::test::ModeOf(target), older ? 0600u : 0666u & ~mask) << "the older file's mode, or a new file's";
    }
  }
}

// A work folder whose file system has not twice the room of a reduced copy ends the call before anything is shown or
// written, and leaves no reduced copy; with the file system made larger, the same call goes through.
TEST(FullDisk, NoRoomForTheReducedCopiesEndsTheCallWithNothingLeft) {
  const int status = OnSmallDisk("small-work", "256k", [](const fs::path& disk) {
    Host host;
    host.work = disk;
    host.format = kFormatTIFF;
    host.AddPages({MakePage(350, 100, 24, 0, 1)});  // 105,000 bytes, which its reduced copy keeps
    host.SetName("Scan", 1, "tif");
    int failed = 0;
    const std::int32_t first = host.Call();
    if (first != kNoRoom) failed |= 1;
    if (!Host::Names(host.out).empty() || !host.WorkLeftovers().empty()) failed |= 2;
    if (mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, "size=1m") != 0) failed |= 4;
    if (host.Call() != kDone || Host::Names(host.out).size() != 1 || !host.WorkLeftovers().empty()) failed |= 8;
    if (failed) std::fprintf(stderr, "first %d, failures %d\n", first, failed);
    return failed;
  });
  if (status == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace pages::test
