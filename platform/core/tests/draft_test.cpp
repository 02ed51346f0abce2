#include "platform/core/api/draft.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/core/tests/helpers.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) { return *ListFolder(folder); }
std::string NameOf(const std::string& path) { return fs::path(path).filename(); }

OSErr WriteDraft(Draft& draft, std::string_view text) {
  return write(draft.Descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? kNoErr : kDiskFull;
}

// A process id that no process has: one that has ended and been waited for.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(Draft, TakesTheTargetsNameOnlyOnCommit) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("drafts"), target = folder + "/scan.pdf";
  ASSERT_TRUE(EnsureFolder(folder));
  ASSERT_EQ(SaveFile(target, AsBytes("old")), kNoErr);
  {
    Draft draft = *Draft::Begin(target);
    EXPECT_EQ(draft.Path(), target + "." + std::to_string(getpid()) + ".part");
    EXPECT_EQ(WriteDraft(draft, "half"), kNoErr);
    EXPECT_EQ(TextOf(target), "old");
  }
  // Abandoned: the old file stays, and no draft.
  EXPECT_EQ(Names(folder), std::vector<std::string>{"scan.pdf"});
  EXPECT_EQ(TextOf(target), "old");

  Draft draft = *Draft::Begin(target);
  EXPECT_EQ(WriteDraft(draft, "new"), kNoErr);
  EXPECT_EQ(draft.Commit(), kNoErr);
  EXPECT_EQ(TextOf(target), "new");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"scan.pdf"});
  EXPECT_EQ(draft.Commit(), kFileNotOpen);
}

// A write that the disk has no room for fails, and the draft goes with the writer.
TEST(Draft, AFullDiskLeavesTheOldFileWhole) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("full"), target = folder + "/page.tif";
  ASSERT_TRUE(EnsureFolder(folder));
  ASSERT_EQ(SaveFile(target, AsBytes("old")), kNoErr);
  rlimit usual;
  getrlimit(RLIMIT_FSIZE, &usual);
  const rlimit tight{100, usual.rlim_max};
  std::signal(SIGXFSZ, SIG_IGN);
  {
    Draft draft = *Draft::Begin(target);
    setrlimit(RLIMIT_FSIZE, &tight);
    const std::string bytes(1000, 'x');
    const ssize_t written = write(draft.Descriptor(), bytes.data(), bytes.size());
    setrlimit(RLIMIT_FSIZE, &usual);
    EXPECT_LT(written, static_cast<ssize_t>(bytes.size()));
  }
  EXPECT_EQ(TextOf(target), "old");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"page.tif"});
}

// Drafts of the name whose writer is gone are removed; a live writer's, another name's and a link stay.
TEST(Draft, RemovesOnlyDraftsOfTheNameThatAKillLeft) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("orphans"), target = folder + "/a.png";
  ASSERT_TRUE(EnsureFolder(folder));
  const std::string gone = std::to_string(GonePid()), alive = std::to_string(getppid());
  for (const std::string& name :
       {"a.png." + gone + ".part", "a.png." + alive + ".part", "b.png." + gone + ".part", "a.png.x" + gone + ".part"}) {
    ASSERT_EQ(SaveFile(folder + "/" + name, AsBytes("left")), kNoErr);
  }
  ASSERT_EQ(SaveFile(InHome("elsewhere"), AsBytes("kept")), kNoErr);
  const std::string link = "a.png." + std::to_string(GonePid()) + ".part";
  fs::create_symlink(InHome("elsewhere"), folder + "/" + link);

  Draft draft = *Draft::Begin(target);
  std::vector<std::string> expected{"a.png." + alive + ".part", "a.png.x" + gone + ".part", "b.png." + gone + ".part",
                                    NameOf(draft.Path()), link};
  std::ranges::sort(expected);
  EXPECT_EQ(Names(folder), expected);
  EXPECT_EQ(TextOf(InHome("elsewhere")), "kept");
}

// A target's name that fills the folder's limit gets a draft whose name is cut to fit, between characters; one
// beyond the limit is refused before anything is written.
TEST(Draft, CutsALongNameToFitAndRefusesOneTooLong) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("long");
  ASSERT_TRUE(EnsureFolder(folder));
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 20);
  std::string name(static_cast<std::size_t>(limit) - 6, 'a');
  name += "\xC3\xA9";  // a character of two bytes where the cut may fall
  name += ".png";
  ASSERT_EQ(name.size(), static_cast<std::size_t>(limit));

  for (int round = 0; round < 2; ++round) {
    Result<Draft> draft = Draft::Begin(folder + "/" + name);
    ASSERT_TRUE(draft) << draft.error;
    const std::string draftName = NameOf(draft->Path());
    EXPECT_LE(draftName.size(), static_cast<std::size_t>(limit));
    EXPECT_TRUE(draftName.ends_with("." + std::to_string(getpid()) + ".part"));
    EXPECT_NE(static_cast<unsigned char>(draftName[draftName.find('.') - 1]) & 0xC0, 0xC0u) << "cut inside é";
    EXPECT_EQ(WriteDraft(*draft, "whole"), kNoErr);
    EXPECT_EQ(draft->Commit(), kNoErr);
  }
  EXPECT_EQ(TextOf(folder + "/" + name), "whole");
  EXPECT_EQ(Names(folder), std::vector<std::string>{name});

  EXPECT_EQ(Draft::Begin(folder + "/a" + name).error, kBadName);
  EXPECT_EQ(Draft::Begin(InHome("missing/a.png")).error, kFileNotFound);
  EXPECT_EQ(Names(folder), std::vector<std::string>{name});
}

// A finished file replaces the target whole, from the same file system by a rename and from another by a copy
// beside the target.
TEST(Draft, ReplaceWithFileReachesAcrossFileSystems) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("replaced"), target = folder + "/job.pdf";
  ASSERT_TRUE(EnsureFolder(folder));
  ASSERT_EQ(SaveFile(target, AsBytes("old")), kNoErr);
  ASSERT_EQ(SaveFile(InHome("finished"), AsBytes("pages")), kNoErr);
  EXPECT_EQ(ReplaceWithFile(InHome("finished"), target), kNoErr);
  EXPECT_EQ(TextOf(target), "pages");
  EXPECT_FALSE(fs::exists(InHome("finished")));

  struct stat home {
  }, shm{};
  ASSERT_EQ(stat(folder.c_str(), &home), 0);
  if (stat("/dev/shm", &shm) != 0 || shm.st_dev == home.st_dev) GTEST_SKIP() << "no second file system at hand";
  char other[] = "/dev/shm/olvex-draft-XXXXXX";
  const int descriptor = mkstemp(other);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(write(descriptor, "copied", 6), 6);
  close(descriptor);
  EXPECT_EQ(ReplaceWithFile(other, target), kNoErr);
  EXPECT_EQ(TextOf(target), "copied");
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"job.pdf"});

  EXPECT_EQ(ReplaceWithFile(InHome("no such file"), target), kFileNotFound);
  EXPECT_EQ(TextOf(target), "copied");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"job.pdf"});
}

}  // namespace
}  // namespace platform
