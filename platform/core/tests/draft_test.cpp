#include "platform/core/api/draft.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <functional>

#include "platform/core/tests/helpers.h"
#include "platform/core/tests/mode_watch.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) { return *ListFolder(folder); }
std::string NameOf(const std::string& path) { return fs::path(path).filename(); }

OSErr WriteDraft(Draft& draft, std::string_view text) {
  return write(draft.Descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? kNoErr : kDiskFull;
}

// A file of `bytes` on another file system than `folder`'s, from which a replace must copy: its path in `path`, which
// stays empty where no second file system is at hand.
void FileOnAnotherFileSystem(const std::string& folder, std::string_view bytes, std::string& path) {
  struct stat here {
  }, shm{};
  ASSERT_EQ(stat(folder.c_str(), &here), 0);
  if (stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev) return;
  char name[] = "/dev/shm/olvex-draft-XXXXXX";
  const int descriptor = mkstemp(name);
  ASSERT_GE(descriptor, 0);
  const bool written = write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(descriptor);
  path = name;
  ASSERT_TRUE(written);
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

// The folder is moved while its draft is written, and another, or a link, comes to stand at its path: the draft takes
// its name in the folder that it was begun in, an abandoned one is deleted there, and nothing is written at the path.
// A draft that another deleted is told as such.
TEST(Draft, StaysWithItsFolderWhereverThatGoes) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("out"), moved = InHome("moved"), elsewhere = InHome("elsewhere");
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link in its place" : "a folder in its place");
    for (const bool commit : {true, false}) {
      ASSERT_TRUE(EnsureFolder(folder));
      ASSERT_TRUE(EnsureFolder(elsewhere));
      ASSERT_EQ(SaveFile(folder + "/scan.png", AsBytes("old")), kNoErr);
      {
        Draft draft = *Draft::Begin(folder + "/scan.png");
        EXPECT_EQ(WriteDraft(draft, "new"), kNoErr);
        fs::rename(folder, moved);
        if (link) {
          fs::create_directory_symlink(elsewhere, folder);
        } else {
          fs::create_directory(folder);
        }
        if (commit) {
          EXPECT_EQ(draft.Commit(), kNoErr);
        }
      }
      EXPECT_EQ(Names(moved), std::vector<std::string>{"scan.png"});
      EXPECT_EQ(TextOf(moved + "/scan.png"), commit ? "new" : "old");
      EXPECT_TRUE(Names(folder).empty());
      fs::remove_all(moved);
      fs::remove(folder);
      fs::remove_all(elsewhere);
    }
  }

  ASSERT_TRUE(EnsureFolder(folder));
  ASSERT_EQ(SaveFile(folder + "/scan.png", AsBytes("old")), kNoErr);
  Draft draft = *Draft::Begin(folder + "/scan.png");
  EXPECT_EQ(WriteDraft(draft, "new"), kNoErr);
  fs::remove(draft.Path());
  EXPECT_EQ(draft.Commit(), kDraftDeleted);
  EXPECT_EQ(TextOf(folder + "/scan.png"), "old");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"scan.png"});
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

// A writer whose process number is free here (in another process namespace, or on another machine sharing the
// folder) still holds the folder while its draft lives: its draft stays until that writer has let go.
TEST(Draft, KeepsTheDraftOfAWriterWhoseNumberIsNotSeenHereWhileItHoldsTheFolder) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("unseen"), target = folder + "/a.png";
  ASSERT_TRUE(EnsureFolder(folder));
  const std::string unseen = "a.png." + std::to_string(GonePid()) + ".part";
  ASSERT_EQ(SaveFile(folder + "/" + unseen, AsBytes("live")), kNoErr);
  {
    // The other writer, as it holds the folder while its draft lives.
    const int writer = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_SH), 0);
    Draft draft = *Draft::Begin(target);
    EXPECT_EQ(TextOf(folder + "/" + unseen), "live");
    draft.Abandon();
    close(writer);
  }
  Draft after = *Draft::Begin(target);
  EXPECT_EQ(Names(folder), std::vector<std::string>{NameOf(after.Path())});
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

  std::string other;
  ASSERT_NO_FATAL_FAILURE(FileOnAnotherFileSystem(folder, "copied", other));
  if (other.empty()) GTEST_SKIP() << "no second file system at hand";
  EXPECT_EQ(ReplaceWithFile(other, target), kNoErr);
  EXPECT_EQ(TextOf(target), "copied");
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"job.pdf"});

  EXPECT_EQ(ReplaceWithFile(InHome("no such file"), target), kFileNotFound);
  EXPECT_EQ(TextOf(target), "copied");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"job.pdf"});
}

// A stop, as the user's Ctrl-C, leaves the target as it was and no draft beside it, whether it comes while the bytes
// are copied from another file system or after a rename reached.
TEST(Draft, ReplaceWithFileStopsWithoutTouchingTheTarget) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("stopped"), target = folder + "/job.tif";
  ASSERT_TRUE(EnsureFolder(folder));
  ASSERT_EQ(SaveFile(target, AsBytes("old")), kNoErr);
  static int asked;
  const auto stopAtOnce = [] { return ++asked > 0; };
  const auto stopLater = [] { return ++asked > 1; };
  ASSERT_EQ(SaveFile(InHome("finished"), AsBytes("pages")), kNoErr);
  EXPECT_EQ(ReplaceWithFile(InHome("finished"), target, +stopAtOnce), kUserCanceled);
  EXPECT_EQ(TextOf(target), "old");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"job.tif"});

  std::string other;
  ASSERT_NO_FATAL_FAILURE(FileOnAnotherFileSystem(folder, std::string(3 << 20, 'x'), other));
  if (other.empty()) GTEST_SKIP() << "no second file system at hand";
  asked = 0;
  EXPECT_EQ(ReplaceWithFile(other, target, +stopLater), kUserCanceled);
  EXPECT_EQ(asked, 2);  // in the middle of the copy
  EXPECT_EQ(TextOf(target), "old");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"job.tif"});
  unlink(other.c_str());
}

// A writer that creates the file itself, by the path of a reserved draft: the draft takes the target's name with the
// mode of the file there, a name cut to the writer's limit included, or a new file's mode; what stands at the draft's
// name and is not a regular file of this user's is neither taken nor deleted.
TEST(Draft, AReservedDraftTakesWhatItsWriterCreated) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("reserved"), target = folder + "/scan.tif";
  ASSERT_TRUE(EnsureFolder(folder));
  ASSERT_EQ(SaveFile(target, AsBytes("old")), kNoErr);
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  {
    Draft draft = *Draft::Reserve(target);
    EXPECT_EQ(draft.Path(), DraftPath(target));
    EXPECT_FALSE(Exists(draft.Path())) << "the writer creates it";
    ASSERT_EQ(SaveFile(draft.Path(), AsBytes("half")), kNoErr);
  }
  EXPECT_EQ(Names(folder), std::vector<std::string>{"scan.tif"});

  Draft draft = *Draft::Reserve(target, 12);
  EXPECT_LE(NameOf(draft.Path()).size(), 12u);
  ASSERT_EQ(SaveFile(draft.Path(), AsBytes("new")), kNoErr);
  ASSERT_EQ(chmod(draft.Path().c_str(), 0644), 0);
  EXPECT_EQ(TextOf(target), "old");
  EXPECT_EQ(draft.Commit(), kNoErr);
  EXPECT_EQ(TextOf(target), "new");
  EXPECT_EQ(test::ModeOf(target), 0600u);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"scan.tif"});

  Draft unwritten = *Draft::Reserve(target);
  EXPECT_EQ(unwritten.Commit(), kDraftDeleted);
  EXPECT_EQ(TextOf(target), "new");

  const std::string elsewhere = InHome("elsewhere");
  ASSERT_EQ(SaveFile(elsewhere, AsBytes("not the draft")), kNoErr);
  Draft linked = *Draft::Reserve(target);
  ASSERT_EQ(symlink(elsewhere.c_str(), linked.Path().c_str()), 0);
  EXPECT_NE(linked.Commit(), kNoErr);
  EXPECT_EQ(TextOf(target), "new");
  EXPECT_EQ(TextOf(elsewhere), "not the draft");
  EXPECT_TRUE(fs::is_symlink(DraftPath(target))) << "not this draft's to delete";

  // A new file that its writer kept private while it wrote gets what creating a file gives.
  const std::string fresh = folder + "/fresh.tif";
  Draft made = *Draft::Reserve(fresh);
  ASSERT_EQ(SaveFile(made.Path(), AsBytes("new"), 0600), kNoErr);
  ASSERT_EQ(chmod(made.Path().c_str(), 0600), 0);
  EXPECT_EQ(made.Commit(), kNoErr);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(test::ModeOf(fresh), 0666u & ~mask);

  // Or the mode that the writer asks for, a copy's of its source; a file that it replaces still lends its own.
  ASSERT_EQ(chmod(fresh.c_str(), 0600), 0);
  for (const auto& [name, expected] : {std::pair{"program", 0755u}, std::pair{"fresh.tif", 0600u}}) {
    Draft copy = *Draft::Reserve(folder + "/" + name);
    copy.SetNewFileMode(04755);
    ASSERT_EQ(SaveFile(copy.Path(), AsBytes("copied"), 0600), kNoErr);
    EXPECT_EQ(copy.Commit(), kNoErr) << name;
    EXPECT_EQ(test::ModeOf(folder + "/" + name), expected) << name;
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Every writer that replaces a file of the user's leaves it with the mode that it had, a private one above all, and
// gives a new file what the writer chooses.
TEST(Replacing, KeepsTheModeOfTheFileReplaced) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("kept");
  ASSERT_TRUE(EnsureFolder(folder));
  const auto draft = [](const std::string& target) {
    Result<Draft> draft = Draft::Begin(target);
    if (!draft) return draft.error;
    if (const OSErr error = WriteDraft(*draft, "new")) return error;
    return draft->Commit();
  };
  // Its writer keeps it private while it writes, as every such writer does.
  const auto reserved = [](const std::string& target) {
    Result<Draft> draft = Draft::Reserve(target);
    if (!draft) return draft.error;
    if (const OSErr error = SaveFile(draft->Path(), AsBytes("new"), 0600)) return error;
    return draft->Commit();
  };
  const auto copy = [](const std::string& target) {
    const std::string source = InHome("source");
    if (const OSErr error = SaveFile(source, AsBytes("new"), 0644)) return error;
    Result<Draft> draft = Draft::Begin(target);
    if (!draft) return draft.error;
    draft->SetNewFileMode(0644);
    if (const OSErr error = draft->CopyFrom(source)) return error;
    return draft->Commit();
  };
  const auto replaceWith = [&](const std::string& target) {
    const std::string finished = InHome("finished");
    if (const OSErr error = SaveFile(finished, AsBytes("new"), 0644)) return error;
    return ReplaceWithFile(finished, target);
  };
  const struct {
    const char* writer;
    std::function<OSErr(const std::string&)> write;
  } kWriters[] = {
      {"a draft", draft},
      {"a draft that its writer creates", reserved},
      {"a copy", copy},
      {"a finished file", replaceWith},
      {"a finished file on another file system",
       [&](const std::string& target) {
         std::string finished;
         FileOnAnotherFileSystem(folder, "new", finished);
         if (finished.empty()) return replaceWith(target);
         chmod(finished.c_str(), 0644);
         return ReplaceWithFile(finished, target);
       }},
      {"a save", [](const std::string& target) { return SaveFile(target, AsBytes("new")); }},
      {"a save with a mode", [](const std::string& target) { return SaveFile(target, AsBytes("new"), 0644); }},
      {"an atomic save",
       [](const std::string& target) { return SaveFileAtomically(target, "new", 0644) ? kNoErr : kDiskFull; }},
      {"a save within an opened folder",
       [&](const std::string& target) {
         const int opened = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         const OSErr error = SaveFileIn(opened, "picture.png", AsBytes("new"), 0644, getegid());
         close(opened);
         return target == folder + "/picture.png" ? error : kBadParameter;
       }},
  };
  for (const auto& [writer, write] : kWriters) {
    for (const unsigned mode : {0600u, 0640u, 0604u}) {
      const std::string target = folder + "/picture.png";
      ASSERT_EQ(SaveFile(target, AsBytes("old"), mode), kNoErr);
      ASSERT_EQ(chmod(target.c_str(), mode), 0);
      test::ModeWatch watch(folder);
      EXPECT_EQ(write(target), kNoErr) << writer;
      // Nothing of the new file may be open to more than the old one was, at any moment, a kill's included.
      const std::vector<test::SeenFile> seen = watch.Take();
      EXPECT_FALSE(seen.empty()) << writer;
      for (const test::SeenFile& each : seen) {
        EXPECT_EQ(each.mode & 077 & ~mode, 0u) << writer << ", " << each.what << ": " << std::oct << each.mode;
      }
      EXPECT_EQ(TextOf(target), "new") << writer;
      struct stat status {};
      ASSERT_EQ(stat(target.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, mode) << writer;
      EXPECT_EQ(status.st_uid, geteuid()) << writer;
      EXPECT_EQ(Names(folder), std::vector<std::string>{"picture.png"}) << writer;
      fs::remove(target);
    }
    // A set-id bit is never handed on, and a file that nobody may open stays so (one that only root may replace).
    for (const unsigned mode : geteuid() == 0 ? std::vector{06755u, 0u} : std::vector{06755u}) {
      const std::string target = folder + "/picture.png";
      ASSERT_EQ(SaveFile(target, AsBytes("old"), 0600), kNoErr);
      ASSERT_EQ(chmod(target.c_str(), mode), 0);
      EXPECT_EQ(write(target), kNoErr) << writer;
      struct stat status {};
      ASSERT_EQ(stat(target.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07000, 0u) << writer;
      EXPECT_EQ(status.st_mode & 0777 & ~mode, 0u) << writer << ": wider than " << std::oct << mode;
      EXPECT_EQ(Names(folder), std::vector<std::string>{"picture.png"}) << writer;
      fs::remove(target);
    }
  }
}

// Another user who may write the folder replaces a file there: the file that they put in its place may be narrowed by
// the old file's mode, never widened by it, and what the old mode gave its group goes to that group or to none, never
// to the group that the new file happened to be made with.
TEST(Replacing, GivesTheOldGroupsAccessToThatGroupOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kOther = 65534;
  char base[] = "/tmp/olvex-kept-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  ASSERT_EQ(chmod(base, 0755), 0);
  const struct {
    const char* name;
    uid_t owner;
    gid_t group;
    unsigned mode;
    bool setgidFolder;
    unsigned wantedMode;
    gid_t wantedGroup;
  } kCases[] = {
      {"root's file, its group not the writer's", 0, 0, 0646, false, 0604, kOther},
      {"the writer's file in a group not theirs", kOther, 0, 0640, false, 0600, kOther},
      {"root's file in a folder that gives its group", 0, 0, 0646, true, 0644, 0},
      {"root's file open to all, which the umask narrows", 0, kOther, 0666, false, 0644, kOther},
      {"the writer's own private file", kOther, kOther, 0600, false, 0600, kOther},
  };
  const struct {
    const char* writer;
    std::function<OSErr(const std::string&)> write;
  } kWriters[] = {
      {"a draft",
       [](const std::string& target) {
         Result<Draft> draft = Draft::Begin(target);
         if (!draft) return draft.error;
         if (const OSErr error = WriteDraft(*draft, "new")) return error;
         return draft->Commit();
       }},
      {"a save", [](const std::string& target) { return SaveFile(target, AsBytes("new")); }},
  };
  for (const auto& [writer, write] : kWriters) {
    for (const auto& each : kCases) {
      const std::string folder = std::string(base) + "/shared";
      ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
      ASSERT_EQ(chmod(folder.c_str(), each.setgidFolder ? 02777 : 0777), 0);
      const std::string target = folder + "/picture.png";
      ASSERT_EQ(SaveFile(target, AsBytes("old"), 0600), kNoErr);
      ASSERT_EQ(chown(target.c_str(), each.owner, each.group), 0);
      ASSERT_EQ(chmod(target.c_str(), each.mode), 0);
      const pid_t child = fork();
      if (child == 0) {
        umask(022);
        if (setgroups(0, nullptr) != 0 || setgid(kOther) != 0 || setuid(kOther) != 0) _exit(100);
        _exit(write(target) == kNoErr ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writer << ", " << each.name;
      struct stat replaced {};
      ASSERT_EQ(stat(target.c_str(), &replaced), 0);
      EXPECT_EQ(TextOf(target), "new") << writer << ", " << each.name;
      EXPECT_EQ(replaced.st_uid, kOther) << writer << ", " << each.name;
      EXPECT_EQ(replaced.st_mode & 07777, each.wantedMode) << writer << ", " << each.name;
      EXPECT_EQ(replaced.st_gid, each.wantedGroup) << writer << ", " << each.name;
      fs::remove_all(folder);
    }
  }
  fs::remove_all(base);
}

// An access list in the kernel's form: its version, then a tag, the permissions and an id for each entry.
std::string AccessList(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string list;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) put(tag, 2), put(permissions, 2), put(id, 4);
  return list;
}

std::string AccessListOn(const std::string& path) {
  std::string list(4096, '\0');
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size());
  list.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return list;
}

// A folder whose default access list lets another user in: a file that a writer replaces there is open to that user
// exactly as far as the old file was, by its mode alone or by a list of its own, whatever the folder gives new files.
TEST(Replacing, KeepsTheAccessListOfTheFileReplaced) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("listed");
  ASSERT_TRUE(EnsureFolder(folder));
  constexpr std::uint32_t kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kMask = 0x10, kOthers = 0x20, kAny = ~0u;
  constexpr std::uint32_t kOther = 65534;
  const std::string inherited =
      AccessList({{kOwner, 7, kAny}, {kUser, 7, kOther}, {kGroup, 7, kAny}, {kMask, 7, kAny}, {kOthers, 5, kAny}});
  if (setxattr(folder.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
    GTEST_SKIP() << "the file system keeps no access lists: " << std::strerror(errno);
  const struct {
    const char* writer;
    std::function<OSErr(const std::string&)> write;
  } kWriters[] = {
      {"a draft",
       [](const std::string& target) {
         Result<Draft> draft = Draft::Begin(target);
         if (!draft) return draft.error;
         if (const OSErr error = WriteDraft(*draft, "new")) return error;
         return draft->Commit();
       }},
      {"a draft that its writer creates",
       [](const std::string& target) {
         Result<Draft> draft = Draft::Reserve(target);
         if (!draft) return draft.error;
         if (const OSErr error = SaveFile(draft->Path(), AsBytes("new"), 0600)) return error;
         return draft->Commit();
       }},
      {"a finished file",
       [](const std::string& target) {
         const std::string finished = InHome("finished");
         if (const OSErr error = SaveFile(finished, AsBytes("new"), 0644)) return error;
         return ReplaceWithFile(finished, target);
       }},
      {"a save", [](const std::string& target) { return SaveFile(target, AsBytes("new")); }},
      {"a save with a mode", [](const std::string& target) { return SaveFile(target, AsBytes("new"), 0644); }},
  };
  // The old file's own list: the other user may read it, and its group may not.
  const std::string own =
      AccessList({{kOwner, 6, kAny}, {kUser, 4, kOther}, {kGroup, 0, kAny}, {kMask, 4, kAny}, {kOthers, 0, kAny}});
  for (const auto& [writer, write] : kWriters) {
    for (const std::string& list : {std::string(), own}) {
      const std::string target = folder + "/picture.png";
      const int old = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(old, 0);
      ASSERT_EQ(fremovexattr(old, "system.posix_acl_access"), 0);  // what the folder gave it
      ASSERT_EQ(fchmod(old, 0640), 0);
      if (!list.empty()) {
        ASSERT_EQ(fsetxattr(old, "system.posix_acl_access", list.data(), list.size(), 0), 0);
      }
      close(old);
      struct stat before {};
      ASSERT_EQ(stat(target.c_str(), &before), 0);
      EXPECT_EQ(write(target), kNoErr) << writer;
      EXPECT_EQ(TextOf(target), "new") << writer;
      EXPECT_EQ(AccessListOn(target), list) << writer << (list.empty() ? ", over a file without a list" : "");
      struct stat after {};
      ASSERT_EQ(stat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << writer;
      fs::remove(target);
    }
  }
  // A new file has what its folder gives it.
  const std::string fresh = folder + "/fresh.png";
  ASSERT_EQ(SaveFile(fresh, AsBytes("new"), 0644), kNoErr);
  EXPECT_FALSE(AccessListOn(fresh).empty());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// What a file that is made anew has: its access bits, group and access list.
struct Access {
  unsigned mode = 0;
  gid_t group = 0;
  std::string list;
  bool operator==(const Access&) const = default;
};

Access AccessOfFile(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return {.mode = status.st_mode & 07777, .group = status.st_gid, .list = AccessListOn(path)};
}

std::ostream& operator<<(std::ostream& out, const Access& access) {
  return out << std::oct << access.mode << std::dec << " group " << access.group << ", a list of " << access.list.size()
             << " bytes";
}

// Every writer gives a file that it makes anew what the system's own tools give a file made in that folder: `touch`
// for a file, `cp` for a copy. `folder` is the target's; the writers run in this process, with its umask.
void ExpectWhatTheToolsGive(const std::string& folder, const std::string& scratch) {
  const std::string source = scratch + "/source";
  const auto draft = [](const std::string& target) {
    Result<Draft> draft = Draft::Begin(target);
    if (!draft) return draft.error;
    if (const OSErr error = WriteDraft(*draft, "new")) return error;
    return draft->Commit();
  };
  const auto reserved = [](const std::string& target) {
    Result<Draft> draft = Draft::Reserve(target);
    if (!draft) return draft.error;
    if (const OSErr error = SaveFile(draft->Path(), AsBytes("new"), 0600)) return error;
    return draft->Commit();
  };
  const auto finished = [&](const std::string& target) {
    const std::string file = scratch + "/finished";
    if (const OSErr error = SaveFile(file, AsBytes("new"), 0644)) return error;
    return ReplaceWithFile(file, target);
  };
  const auto copy = [&](const std::string& target) {
    Result<Draft> draft = Draft::Begin(target);
    if (!draft) return draft.error;
    draft->SetNewFileMode(0755);
    if (const OSErr error = draft->CopyFrom(source)) return error;
    return draft->Commit();
  };
  const struct {
    const char* writer;
    bool copies;  // of `source`, mode 0755
    std::function<OSErr(const std::string&)> write;
  } kWriters[] = {
      {"a draft", false, draft},
      {"a draft that its writer creates", false, reserved},
      {"a finished file", false, finished},
      {"a finished file on another file system", false,
       [&](const std::string& target) {
         std::string file;
         FileOnAnotherFileSystem(folder, "new", file);
         if (file.empty()) return finished(target);
         chmod(file.c_str(), 0644);
         return ReplaceWithFile(file, target);
       }},
      {"a save", false, [](const std::string& target) { return SaveFile(target, AsBytes("new")); }},
      {"a copy of a program", true, [&](const std::string& target) { return CopyFile(source, target); }},
      {"a draft's copy of a program", true, copy},
  };
  ASSERT_EQ(SaveFile(source, AsBytes("new")), kNoErr);
  ASSERT_EQ(chmod(source.c_str(), 0755), 0);
  const std::string made = folder + "/made", target = folder + "/picture.png";
  const std::string touch = "touch '" + made + "'", cp = "cp '" + source + "' '" + made + "'";
  for (const auto& [writer, copies, write] : kWriters) {
    ASSERT_EQ(std::system((copies ? cp : touch).c_str()), 0);
    const Access wanted = AccessOfFile(made);
    fs::remove(made);
    EXPECT_EQ(write(target), kNoErr) << writer;
    EXPECT_EQ(TextOf(target), "new") << writer;
    EXPECT_EQ(AccessOfFile(target), wanted) << writer;
    EXPECT_EQ(Names(folder), std::vector<std::string>{"picture.png"}) << writer;
    fs::remove(target);
  }
}

// A folder whose default access list keeps others out: nothing that is written there anew is open to them.
TEST(NewFiles, HaveWhatTheirFolderGivesWithItsDefaultAccessList) {
  const test::OwnHome ownHome;
  const std::string folder = InHome("private"), scratch = InHome("scratch");
  ASSERT_TRUE(EnsureFolder(folder));
  ASSERT_TRUE(EnsureFolder(scratch));
  constexpr std::uint32_t kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kMask = 0x10, kOthers = 0x20, kAny = ~0u;
  const struct {
    const char* name;
    std::string list;
  } kLists[] = {
      {"others kept out", AccessList({{kOwner, 7, kAny}, {kGroup, 5, kAny}, {kOthers, 0, kAny}})},
      {"another user let in",
       AccessList({{kOwner, 7, kAny}, {kUser, 7, 65534}, {kGroup, 5, kAny}, {kMask, 7, kAny}, {kOthers, 0, kAny}})},
  };
  const mode_t usual = umask(022);
  for (const auto& [name, list] : kLists) {
    SCOPED_TRACE(name);
    if (setxattr(folder.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0) {
      umask(usual);
      GTEST_SKIP() << "the file system keeps no access lists: " << std::strerror(errno);
    }
    ExpectWhatTheToolsGive(folder, scratch);
  }
  // The umask alone, where the folder has no list.
  ASSERT_EQ(removexattr(folder.c_str(), "system.posix_acl_default"), 0);
  umask(027);
  ExpectWhatTheToolsGive(folder, scratch);
  umask(usual);
}

// A folder that hands its group on, to a user who is no member of that group: what they write there is in the
// folder's group, as what they `touch` there is, a finished file from elsewhere too.
TEST(NewFiles, TakeTheGroupThatTheirFolderHandsOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of a group that the writer is not in";
  constexpr uid_t kWriter = 65534;
  constexpr gid_t kFolderGroup = 4242;
  char base[] = "/tmp/olvex-group-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  ASSERT_EQ(chmod(base, 0755), 0);
  const std::string folder = std::string(base) + "/shared", scratch = std::string(base) + "/scratch";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chown(folder.c_str(), 0, kFolderGroup), 0);
  ASSERT_EQ(chmod(folder.c_str(), 02777), 0);
  ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
  // Root, who may give any group, gives the folder's.
  {
    const std::string rootsScratch = std::string(base) + "/root";
    ASSERT_EQ(mkdir(rootsScratch.c_str(), 0700), 0);
    const mode_t usual = umask(022);
    ExpectWhatTheToolsGive(folder, rootsScratch);
    umask(usual);
  }
  ASSERT_EQ(chown(scratch.c_str(), kWriter, kWriter), 0);
  const pid_t child = fork();
  if (child == 0) {
    umask(022);
    if (setgroups(0, nullptr) != 0 || setgid(kWriter) != 0 || setuid(kWriter) != 0) _exit(100);
    ExpectWhatTheToolsGive(folder, scratch);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer's own checks, above, failed";
  fs::remove_all(base);
}

}  // namespace
}  // namespace platform
