/*
 * Runs the file layer against a real file system and checks what it leaves there with independent
 * means such as std::filesystem and raw system calls. Tests that touch the disk build their paths
 * with InHome, and nearly all of them first set up a test::OwnHome so that leftovers of one cannot
 * reach another. Failures are compared by error code, and a Result is dereferenced where a value
 * is expected. The umask, the file size limit and the effective user belong to the whole process,
 * so a test that changes one puts it back before comparing the outcome. Quota, mount table and
 * removable disk logic is fed made-up input, so its outcome does not depend on the machine.
 */
#include "platform/core/api/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/sysmacros.h>
#include <array>

#include <csignal>
#include <fstream>

#include "platform/core/api/property_list.h"
#include "platform/core/quota.h"
#include "platform/core/tests/helpers.h"
#include "tests/support/api/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Follows links, so a link reports the mode of its target. The set-user, set-group and sticky bits
// are included, which is why shared folders compare with 01777. A missing item gives
// perms::unknown, 0xFFFF, which matches no expected mode.
unsigned ModeOf(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions()); }

TEST(File, ReadsWritesAndReportsAShortRead) {
  const test::OwnHome ownHome;
  const std::string path = InHome("data");
  EXPECT_EQ(File::Open(path, OpenMode::kReadWrite).error, kFileNotFound);
  EXPECT_EQ(File::Open(path, OpenMode::kCreate)->Write(AsBytes("abcdef")), kNoErr);
  // kCreate opens an existing file without emptying it and writes from the start: one X over
  // abcdef leaves Xbcdef.
  EXPECT_EQ(File::Open(path, OpenMode::kCreate)->Write(AsBytes("X")), kNoErr);
  EXPECT_EQ(TextOf(path), "Xbcdef");

  File file = *File::Open(path, OpenMode::kRead);
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_EQ(file.Seek(3), kNoErr);
  // Four bytes are asked for at offset 3 of six. The Result then carries an error and a value
  // together: kEndOfFile and a count of 3, so a caller must use the count before acting on the
  // error. The position moves by what was read, 3 + 3 = 6.
  const Result<std::size_t> count = file.Read(buffer);
  EXPECT_EQ(count.error, kEndOfFile);
  EXPECT_EQ(AsText(std::span(buffer).first(*count)), "def");
  EXPECT_EQ(*file.Position(), 6u);
  EXPECT_EQ(*File::Open(path, OpenMode::kTruncate)->Size(), 0u);
  EXPECT_EQ(File().Write(buffer), kFileNotOpen);
  // Files under /proc report a size of zero though they hold text, so the text has to come from
  // reading to the end and not from the reported size.
  EXPECT_TRUE(TextOf("/proc/self/status").starts_with("Name:"));
}

TEST(File, IsNotMisledByLinksOrPipes) {
  const test::OwnHome ownHome;
  ASSERT_EQ(SaveFile(InHome("precious"), AsBytes("keep")), kNoErr);
  ASSERT_TRUE(EnsureFolder(InHome("private")));
  ASSERT_TRUE(EnsureFolder(InHome("work/deep")));
  fs::create_symlink(InHome("precious"), InHome("work/file"));
  // This link points to the home that contains work itself. A deletion that followed it would
  // reach precious, which the last check would notice.
  fs::create_symlink(InHome(""), InHome("work/deep/folder"));
  mkfifo(InHome("work/pipe").c_str(), 0600);

  // Truncation happens as part of opening, so the link has to be refused by the open itself; a
  // check made afterwards would find precious already emptied.
  EXPECT_EQ(File::Open(InHome("work/file"), OpenMode::kTruncate).error, kPermissionDenied);
  EXPECT_EQ(FileLock::TryLock(InHome("work/file")).error, kPermissionDenied);
  // The trailing slash matters: it makes the system resolve a final link to its folder even in
  // calls told not to follow links.
  EXPECT_NE(EnsureSharedFolder(InHome("work/deep/folder/")), kNoErr);
  // A plain blocking open of a pipe for reading waits until somebody opens it for writing. Nobody
  // does here, so without the refusal the test would hang.
  EXPECT_EQ(ReadFile(InHome("work/pipe"), ::test::kFileMostBytes).error, kNotAFile);

  // DeleteItem does not take a folder that has contents. DeleteTree does, and it removes the links
  // and the pipe inside as items of their own.
  EXPECT_EQ(DeleteItem(InHome("work")), kFileBusy);
  EXPECT_EQ(DeleteTree(InHome("work")), kNoErr);
  EXPECT_EQ(DeleteTree(InHome("work")), kFileNotFound);
  EXPECT_EQ(TextOf(InHome("precious")), "keep");
}

TEST(ReadFile, TakesAFilePastItsBoundAsDamagedWithoutReadingIt) {
  const test::OwnHome ownHome;
  constexpr std::uint64_t kBound = 1000;
  ASSERT_EQ(SaveFile(InHome("exact"), Bytes(kBound, 1)), kNoErr);
  // The bound is inclusive: 1000 bytes pass a bound of 1000 and fail one of 999. A bound of zero
  // is a real bound and does not mean unlimited, so only an empty file passes it.
  EXPECT_EQ(ReadFile(InHome("exact"), kBound)->size(), kBound);
  EXPECT_EQ(ReadFile(InHome("exact"), kBound - 1).error, kDamagedFile);
  EXPECT_EQ(ReadFile(InHome("exact"), 0).error, kDamagedFile);
  ASSERT_EQ(SaveFile(InHome("empty"), {}), kNoErr);
  EXPECT_EQ(ReadFile(InHome("empty"), 0)->size(), 0u);
  EXPECT_TRUE(Exists(InHome("exact"))) << "refused, not moved";

  // A file that claims 64 GiB would not fit in memory: only a byte past the bound is ever asked for.
  const std::string huge = InHome("huge");
  ASSERT_EQ(CreateFile(huge), kNoErr);
  // Lengthening with truncate makes a sparse file, which claims its size without taking up that
  // space on the disk.
  ASSERT_EQ(truncate(huge.c_str(), off_t{64} << 30), 0);
  EXPECT_EQ(ReadFile(huge, kBound).error, kDamagedFile);

  // Set aside: renamed beside itself, in place of an older one of that name. A link is not followed.
  ASSERT_EQ(SaveFile(InHome("settings.corrupt"), AsBytes("older")), kNoErr);
  fs::create_symlink(huge, InHome("link"));
  // The error is the same whether or not something was moved, so only the two checks after it show
  // that the link and its target both stayed where they were.
  EXPECT_EQ(ReadFile(InHome("link"), kBound, Oversized::kSetAside).error, kDamagedFile);
  EXPECT_TRUE(fs::is_symlink(InHome("link")));
  EXPECT_EQ(fs::file_size(huge), std::uint64_t{64} << 30);
  // The size tells the two files apart: after the next read settings.corrupt must have 64 GiB,
  // where the older one had five bytes.
  fs::rename(huge, InHome("settings"));
  EXPECT_EQ(ReadFile(InHome("settings"), kBound, Oversized::kSetAside).error, kDamagedFile);
  EXPECT_FALSE(Exists(InHome("settings")));
  EXPECT_EQ(fs::file_size(InHome("settings.corrupt")), std::uint64_t{64} << 30);
  EXPECT_EQ(SetAsideFile(InHome("")), kNotAFile) << "a folder stays where it is";
}

// What stands at NAME.corrupt already: a link there is replaced itself, never what it points to, and a folder there
// keeps the file in its place, which the log says rather than claiming it was set aside.
TEST(ReadFile, SetsAsideOverALinkAndSaysWhenAFolderHoldsTheName) {
  const test::OwnHome ownHome;
  constexpr std::uint64_t kBound = 100;
  const std::string settings = InHome("settings"), aside = InHome("settings.corrupt");
  // One byte past the bound is enough to be refused, and the size of 101 later identifies this
  // file under its new name.
  ASSERT_EQ(SaveFile(settings, Bytes(kBound + 1, 1)), kNoErr);
  ASSERT_EQ(SaveFile(InHome("elsewhere"), AsBytes("keep")), kNoErr);
  fs::create_symlink(InHome("elsewhere"), aside);
  EXPECT_EQ(ReadFile(settings, kBound, Oversized::kSetAside).error, kDamagedFile);
  EXPECT_FALSE(Exists(settings));
  EXPECT_FALSE(fs::is_symlink(aside));
  EXPECT_EQ(fs::file_size(aside), kBound + 1);
  EXPECT_EQ(TextOf(InHome("elsewhere")), "keep");

  fs::remove(aside);
  // The folder is given contents, so that the check below also shows that it was neither emptied
  // nor replaced.
  ASSERT_TRUE(EnsureFolder(InHome("settings.corrupt/older")));
  ASSERT_EQ(SaveFile(settings, Bytes(kBound + 1, 1)), kNoErr);
  // kDamagedFile is returned whether the setting aside works or not. The log is the one place
  // where the failure shows, so it is captured and searched both for the message that must be
  // there and for the one that must not.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadFile(settings, kBound, Oversized::kSetAside).error, kDamagedFile);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Exists(settings));
  EXPECT_TRUE(fs::is_directory(InHome("settings.corrupt/older")));
  EXPECT_NE(said.find("cannot be set aside as " + aside), std::string::npos) << said;
  EXPECT_EQ(said.find("is set aside"), std::string::npos) << said;
}

TEST(SaveFile, KeepsTheModeAndOnAFullDiskTheOldContents) {
  const test::OwnHome ownHome;
  ASSERT_TRUE(EnsureFolder(InHome("folder")));
  const std::string path = InHome("folder/prefs");
  ASSERT_EQ(CreateFile(path), kNoErr);
  // The mode is set explicitly because a umask would normally take write permission from others. A
  // save that put a new file with default rights in its place would therefore be noticed.
  ASSERT_EQ(SetAccessMode(path, 0666), kNoErr);
  ASSERT_EQ(SaveFile(path, AsBytes("old")), kNoErr);
  EXPECT_EQ(ModeOf(path), 0666u);

  rlimit usual;
  getrlimit(RLIMIT_FSIZE, &usual);
  // Only the soft limit is lowered. The hard limit stays as it was, since a process without
  // privileges could not raise it again afterwards.
  const rlimit tight{100, usual.rlim_max};
  // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, which stands in for a full disk: 100 of the
  // 1000 bytes fit.
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tight);
  const OSErr error = SaveFile(path, Bytes(1000));
  // The limit applies to every file this process writes, so it is lifted before anything else is
  // done.
  setrlimit(RLIMIT_FSIZE, &usual);

  EXPECT_EQ(error, kDiskFull);
  EXPECT_EQ(TextOf(path), "old");
  // The folder must list prefs alone: a failed save may not leave a partly written file under
  // another name.
  EXPECT_EQ(*ListFolder(InHome("folder")), std::vector<std::string>{"prefs"});
}

// In a folder that others may write, the file is new each time: its mode is set before it has the name, and a link
// that stands in its place is replaced, never written through.
TEST(SaveFile, WithAModeMakesAFreshFileThatReplacesALink) {
  const test::OwnHome ownHome;
  ASSERT_TRUE(EnsureFolder(InHome("shared")));
  const std::string victim = InHome("victim"), path = InHome("shared/handoff");
  ASSERT_EQ(SaveFile(victim, AsBytes("mine")), kNoErr);
  std::filesystem::create_symlink(victim, path);
  // Under this mask a file created with 0666 would come out as 0666 & ~077 = 0600. Finding 0666
  // afterwards shows that the requested mode is applied regardless of the mask.
  const mode_t usual = umask(077);
  EXPECT_EQ(SaveFile(path, AsBytes("new"), 0666), kNoErr);
  umask(usual);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(TextOf(path), "new");
  EXPECT_EQ(ModeOf(path), 0666u);
  EXPECT_EQ(TextOf(victim), "mine");

  // A file of this user's that it replaces keeps its mode: one made private stays so.
  ASSERT_EQ(SetAccessMode(path, 0600), kNoErr);
  EXPECT_EQ(SaveFile(path, AsBytes("again"), 0644), kNoErr);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(*ListFolder(InHome("shared")), std::vector<std::string>{"handoff"});

  // A folder that somebody has put a link in place of leads the file nowhere.
  ASSERT_TRUE(EnsureFolder(InHome("elsewhere")));
  std::filesystem::create_directory_symlink(InHome("elsewhere"), InHome("swapped"));
  // Here the link is the folder in the path, not the last name. The save must fail, and the folder
  // behind the link must stay empty.
  EXPECT_EQ(SaveFile(InHome("swapped/handoff"), AsBytes("new"), 0644), kPermissionDenied);
  EXPECT_TRUE(ListFolder(InHome("elsewhere"))->empty());
}

// In the process's own home, the one folder whose mode the case can open to another user; the other cases keep their
// files in homes of their own.
TEST(SaveFile, GoesByTheFilesOwnRightsInAFolderThatIsReadOnly) {
  ASSERT_TRUE(EnsureFolder(InHome("source")));
  const std::string open = InHome("source/open"), closed = InHome("source/closed");
  for (const std::string& path : {open, closed}) ASSERT_EQ(SaveFile(path, AsBytes("the old one")), kNoErr);
  SetAccessMode(open, 0666);
  SetAccessMode(closed, 0444);
  // Nothing can be created or renamed in a folder with 0555, so a save cannot put a new file in
  // place of the old one. It has to write into the existing file, and that file's own mode
  // decides: 0666 allows it, 0444 does not.
  SetAccessMode(InHome("source"), 0555);
  // The home needs search permission for others, or the user switched to below could not reach the
  // files at all.
  SetAccessMode(InHome(""), 0755);

  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  // Root passes over permission bits, so the case would prove nothing with root's rights. Only the
  // effective user changes, which is what allows the return to root later.
  if (root && seteuid(kNobody) != 0) GTEST_SKIP() << "root cannot give up its rights here";
  EXPECT_EQ(SaveFile(open, AsBytes("new")), kNoErr);
  EXPECT_EQ(SaveFile(closed, AsBytes("new")), kPermissionDenied);
  // Root's rights must be back before the folder's mode is changed, because the other user does
  // not own it.
  ASSERT_TRUE(!root || seteuid(0) == 0);
  SetAccessMode(InHome("source"), 0755);

  EXPECT_EQ(TextOf(open), "new");
  EXPECT_EQ(TextOf(closed), "the old one");
}

TEST(ItemInfo, DescribesALinkItselfWhenAskedNotToFollowIt) {
  const test::OwnHome ownHome;
  ASSERT_EQ(SaveFile(InHome("plain"), AsBytes("12345")), kNoErr);
  ASSERT_EQ(SetAccessMode(InHome("plain"), 0640), kNoErr);
  fs::create_symlink(InHome("plain"), InHome("link"));

  const ItemInfo plain = *GetItemInfo(InHome("plain"), Links::kDontFollow);
  EXPECT_EQ(plain.size, 5u);
  // The mode holds the permission bits alone, without the file type bits that stat puts in the
  // same number.
  EXPECT_EQ(plain.mode, 0640);
  EXPECT_EQ(plain.owner, geteuid());
  EXPECT_EQ(plain.group, getegid());
  EXPECT_FALSE(plain.isLink || plain.locked || plain.isFolder);
  EXPECT_TRUE(GetItemInfo(InHome("link"), Links::kDontFollow)->isLink);
  // Links are followed by default: the size is the five bytes of the target, and isLink is false
  // although the path names a link.
  EXPECT_EQ(GetItemInfo(InHome("link"))->size, 5u);
  EXPECT_FALSE(GetItemInfo(InHome("link"))->isLink);
}

TEST(RenameItem, NeverReplacesAndMovesALinkNotItsTarget) {
  const test::OwnHome ownHome;
  ASSERT_EQ(SaveFile(InHome("a"), AsBytes("a")), kNoErr);
  ASSERT_EQ(SaveFile(InHome("b"), AsBytes("b")), kNoErr);
  fs::create_symlink(InHome("a"), InHome("link"));

  // The system's plain rename would silently replace b, so a taken name has to be refused
  // explicitly.
  EXPECT_EQ(RenameItem(InHome("a"), InHome("b")), kDuplicateName);
  EXPECT_EQ(RenameItem(InHome("link"), InHome("moved")), kNoErr);
  EXPECT_TRUE(fs::is_symlink(InHome("moved")));
  EXPECT_EQ(TextOf(InHome("a")), "a");
  EXPECT_EQ(RenameItem(InHome("gone"), InHome("c")), kFileNotFound);
}

TEST(CopyFile, KeepsTheModeAndRefusesTakenNamesLinksAndAFullDisk) {
  const test::OwnHome ownHome;
  ASSERT_EQ(SaveFile(InHome("source"), Bytes(300000, 7)), kNoErr);
  // 0604 is not what a usual umask would leave on a new file, so finding it on the copy shows that
  // it was carried over from the source.
  ASSERT_EQ(SetAccessMode(InHome("source"), 0604), kNoErr);
  ASSERT_EQ(SaveFile(InHome("taken"), AsBytes("mine")), kNoErr);
  fs::create_symlink(InHome("source"), InHome("link"));

  EXPECT_EQ(CopyFile(InHome("source"), InHome("copy")), kNoErr);
  EXPECT_EQ(*ReadFile(InHome("copy"), ::test::kFileMostBytes), Bytes(300000, 7));
  EXPECT_EQ(ModeOf(InHome("copy")), 0604u);
  EXPECT_EQ(CopyFile(InHome("source"), InHome("taken")), kDuplicateName);
  EXPECT_EQ(TextOf(InHome("taken")), "mine");
  // Links are refused on both sides. The second call would otherwise write through the link onto
  // the very file it is reading.
  EXPECT_NE(CopyFile(InHome("link"), InHome("through")), kNoErr);
  EXPECT_NE(CopyFile(InHome("source"), InHome("link")), kNoErr);
  EXPECT_FALSE(fs::exists(InHome("through")));

  // A copy that the disk cannot hold leaves nothing behind.
  rlimit usual;
  getrlimit(RLIMIT_FSIZE, &usual);
  const rlimit tight{1000, usual.rlim_max};
  std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tight);
  const OSErr error = CopyFile(InHome("source"), InHome("halfway"));
  setrlimit(RLIMIT_FSIZE, &usual);
  EXPECT_EQ(error, kDiskFull);
  EXPECT_FALSE(fs::exists(InHome("halfway")));
}

// What lies in a folder that other users may write is believed only as a regular file of root or of this user that
// nobody else may write, looked at as it was opened.
TEST(TrustedFile, OnlyAFileThatNobodyElseCouldHaveWritten) {
  const test::OwnHome ownHome;
  ASSERT_EQ(EnsureSharedFolder(InHome("trusted")), kNoErr);
  ASSERT_EQ(SaveFile(InHome("trusted/own"), AsBytes("mine"), 0644), kNoErr);
  fs::create_symlink(InHome("trusted/own"), InHome("trusted/link"));
  mkfifo(InHome("trusted/pipe").c_str(), 0644);
  ASSERT_EQ(SaveFile(InHome("trusted/linked"), AsBytes("mine"), 0644), kNoErr);
  // From here on the file has a link count of two, and either name shows it. That alone makes it
  // untrusted, although its owner and mode are as good as those of own.
  ASSERT_EQ(link(InHome("trusted/linked").c_str(), InHome("trusted/second name").c_str()), 0);
  ASSERT_TRUE(EnsureFolder(InHome("trusted/folder")));
  const struct {
    const char* name;
    unsigned mode;  // Zero: as it is.
    OSErr error;
  } kCases[] = {
      {"own", 0644, kNoErr},
      {"own", 0600, kNoErr},
      {"own", 0664, kPermissionDenied},
      {"own", 0646, kPermissionDenied},
      {"link", 0, kPermissionDenied},
      {"pipe", 0, kPermissionDenied},
      {"folder", 0, kPermissionDenied},
      {"linked", 0, kPermissionDenied},  // a hard link, as another user could make to a file of root's
      {"missing", 0, kFileNotFound},
  };
  for (const auto& [name, mode, error] : kCases) {
    const std::string path = InHome(std::string("trusted/") + name);
    // The rows run in order and a mode stays set until the next one changes it. 0600 only narrows
    // access and passes, while 0664 lets the group write and 0646 lets others write, so both are
    // refused.
    if (mode) chmod(path.c_str(), mode);
    const Result<Bytes> read = ReadTrustedFile(path, ::test::kFileMostBytes);
    EXPECT_EQ(read.error, error) << name << " " << std::oct << mode;
    // IsTrustedFile has to agree with ReadTrustedFile in each row, so that asking first and
    // reading later follow one rule.
    EXPECT_EQ(IsTrustedFile(path), error == kNoErr) << name << " " << std::oct << mode;
    if (read) {
      EXPECT_EQ(AsText(*read), "mine");
    }
  }
  // The last row for own left it at 0646, which would be refused for its mode before the bound
  // could matter. With 0644 again, the four bytes against a bound of 3 give kDamagedFile.
  chmod(InHome("trusted/own").c_str(), 0644);
  EXPECT_EQ(ReadTrustedFile(InHome("trusted/own"), 3).error, kDamagedFile);
  const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  // A fixed modification time makes the reported one predictable; the time of the save could not
  // be compared exactly.
  ASSERT_EQ(utimensat(AT_FDCWD, InHome("trusted/own").c_str(), times, 0), 0);
  TrustedFileStatus status;
  ASSERT_TRUE(ReadTrustedFile(InHome("trusted/own"), status, ::test::kFileMostBytes));
  EXPECT_EQ(status.modified, 1'700'000'000);
  EXPECT_EQ(status.mode, 0644u);
  EXPECT_EQ(PropertyList::ReadTrusted(InHome("trusted/link"), ::test::kFileMostBytes).error, kPermissionDenied);

  // Another user's file, which only root can make here.
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to be made";
  // Root could read this file whoever owns it, so the refusal comes from the check of the owner
  // and not from the system's permissions.
  ASSERT_EQ(chown(InHome("trusted/own").c_str(), 65534, 65534), 0);
  EXPECT_EQ(ReadTrustedFile(InHome("trusted/own"), ::test::kFileMostBytes).error, kPermissionDenied);
}

TEST(SharedFolder, HasTheStickyBitAndGivesItToAnOpenOneOfOurs) {
  const test::OwnHome ownHome;
  ASSERT_EQ(EnsureSharedFolder(InHome("new shared")), kNoErr);
  // With the sticky bit everybody may add files, but only a file's owner, the folder's owner or
  // root may remove or rename them.
  EXPECT_EQ(ModeOf(InHome("new shared")), 01777u);
  ASSERT_TRUE(EnsureFolder(InHome("older shared")));
  chmod(InHome("older shared").c_str(), 0777);
  ASSERT_EQ(EnsureSharedFolder(InHome("older shared")), kNoErr);
  EXPECT_EQ(ModeOf(InHome("older shared")), 01777u);
  ASSERT_TRUE(EnsureFolder(InHome("private")));
  chmod(InHome("private").c_str(), 0700);
  ASSERT_EQ(EnsureSharedFolder(InHome("private")), kNoErr);
  EXPECT_EQ(ModeOf(InHome("private")), 0700u) << "a folder kept private is not opened up";
}

TEST(FileLock, ExcludesOthersAndIsNotInherited) {
  const test::OwnHome ownHome;
  // The tight mask would cut the lock file's 0444 down to 0400 and shut others out of the folder.
  // The modes checked below must come out in full despite it.
  const mode_t mask = umask(077);
  const std::string path = InHome("locks/Model");
  ASSERT_EQ(EnsureSharedFolder(InHome("locks")), kNoErr);
  FileLock lock = *FileLock::TryLock(path);
  umask(mask);
  ASSERT_TRUE(lock.IsHeld());
  EXPECT_EQ(ModeOf(InHome("locks")), 01777u);
  EXPECT_EQ(ModeOf(path), 0444u);
  // The second attempt comes from the same process and must still fail. Locks owned by a process
  // as a whole, like classic POSIX record locks, would let it through, so another process is asked
  // separately.
  EXPECT_EQ(FileLock::TryLock(path).error, kFileBusy);
  EXPECT_EQ(AskPeer("lock " + path), "-47");

  // The child has certainly started once it has taken more than a pipe holds.
  std::FILE* child = popen("cat >/dev/null", "w");
  const Bytes plenty(1 << 20);
  std::fwrite(plenty.data(), 1, plenty.size(), child);
  // The child is still waiting for the end of its input and lives until pclose, so releasing and
  // locking again must happen before that. Afterwards an inherited descriptor would be gone and
  // the check would prove nothing.
  lock.Release();
  EXPECT_TRUE(FileLock::TryLock(path));
  pclose(child);
}

TEST(Volume, IsKnownForAnItemThatDoesNotExistYet) {
  const test::OwnHome ownHome;
  const Result<VolumeInfo> volume = GetVolumeInfo(InHome("new"));
  ASSERT_TRUE(volume);
  EXPECT_FALSE(volume->locked);
  EXPECT_GT(volume->freeBytes, 0u);
  // Free space can change between two calls, so it is compared with the capacity and not with a
  // second reading.
  EXPECT_LE(volume->freeBytes, fs::space(InHome("")).capacity);
  EXPECT_FALSE(volume->removable);  // the tests' home is no stick
}

// The room under a quota: the hard limit, the soft one only once its grace is over, the lesser of the two, and none
// left, not a wrap-around, for one who is over a limit already.
TEST(Volume, QuotaLeavesWhatItsLimitsAllow) {
  constexpr std::int64_t kNow = 1'000'000;
  struct Case {
    const char* what;
    QuotaStanding standing;
    // No value means that no limit applies, which differs from zero: there a limit applies and
    // nothing is left under it.
    std::optional<std::uint64_t> bytes, files;
  };
  // Blocks and files are reckoned separately. Hard limits leave 4096 - 1000 = 3096 bytes and 10 -
  // 4 = 6 files. Within the grace the soft limit is passed over: 8192 - 3000 = 5192 and 9 - 6 = 3.
  // A grace that ends exactly at kNow is already over, so 3000 used against a soft 2048 leaves 0.
  // In the last row the soft limit gives 4096 - 1000 = 3096, less than the 7192 under the hard
  // one, and so decides.
  const std::array<Case, 7> cases{{
      {"no limits", {.usedBytes = 500, .usedFiles = 3}, std::nullopt, std::nullopt},
      {"hard limits", {.blockHard = 4096, .usedBytes = 1000, .fileHard = 10, .usedFiles = 4}, 3096, 6},
      {"over the hard limit", {.blockHard = 4096, .usedBytes = 5000, .fileHard = 2, .usedFiles = 3}, 0, 0},
      {"soft limits before they are passed",
       {.blockSoft = 2048, .usedBytes = 1000, .fileSoft = 5},
       std::nullopt,
       std::nullopt},
      {"soft limits within their grace",
       {.blockHard = 8192,
        .blockSoft = 2048,
        .usedBytes = 3000,
        .blockGraceEnds = kNow + 1,
        .fileHard = 9,
        .fileSoft = 5,
        .usedFiles = 6,
        .fileGraceEnds = kNow + 1},
       5192,
       3},
      {"soft limits past their grace",
       {.blockHard = 8192,
        .blockSoft = 2048,
        .usedBytes = 3000,
        .blockGraceEnds = kNow,
        .fileHard = 9,
        .fileSoft = 5,
        .usedFiles = 6,
        .fileGraceEnds = kNow - 1},
       0,
       0},
      {"a soft limit past its grace under the hard one",
       {.blockHard = 8192, .blockSoft = 4096, .usedBytes = 1000, .blockGraceEnds = kNow - 1},
       3096,
       std::nullopt},
  }};
  for (const Case& c : cases) {
    const QuotaRoom room = RoomUnder(c.standing, kNow);
    EXPECT_EQ(room.bytes, c.bytes) << c.what;
    EXPECT_EQ(room.files, c.files) << c.what;
  }
}

// A disk without quotas, as the tests' own is, leaves what it has free.
TEST(Volume, RoomOnADiskWithoutQuotasIsWhatItHasFree) {
  const test::OwnHome ownHome;
  // O_PATH gives a descriptor that names the folder without opening it for reading, and RoomOnDisk
  // must be able to work with just that.
  const int folder = open(InHome("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const std::optional<DiskRoom> room = RoomOnDisk(folder);
  close(folder);
  ASSERT_TRUE(room);
  EXPECT_GT(room->bytes, 0u);
  EXPECT_LE(room->bytes, fs::space(InHome("")).capacity);
  EXPECT_GT(room->files, 0u);
  // An invalid descriptor gives no value, which a caller can tell from a disk with zero bytes
  // free.
  EXPECT_FALSE(RoomOnDisk(-1));
}

TEST(Volume, IsRemovableWhenItsDiskSaysSo) {
  const test::OwnHome ownHome;
  // A stick's partition, a fixed disk's partition, a whole removable disc, and a file system of no device.
  const std::string sys = InHome("class-block");
  const auto flag = [&](const std::string& folder, const char* value) {
    fs::create_directories(sys + "/" + folder);
    std::ofstream(sys + "/" + folder + "/removable") << value << "\n";
  };
  flag("sdb", "1");
  // The partition's folder has no removable file of its own; the flag stands one level up, at the
  // disk. The link beside the disks is relative, so its target has to be resolved before going to
  // the parent.
  fs::create_directories(sys + "/sdb/sdb1");
  fs::create_directory_symlink("sdb/sdb1", sys + "/sdb1");
  flag("sda", "0");
  fs::create_directories(sys + "/sda/sda2");
  fs::create_directory_symlink("sda/sda2", sys + "/sda2");
  flag("sr0", "1");
  const std::string table =
      "22 1 8:17 / /media/stick rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
      "23 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "24 1 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
      "25 1 0:31 / /tmp rw - tmpfs tmpfs rw\n";
  const struct {
    unsigned major, minor;
    bool removable;
  } cases[] = {{8, 17, true}, {8, 2, false}, {11, 0, true}, {0, 31, false}, {9, 9, false}};
  // 8:17 is /dev/sdb1, whose disk sdb says 1, and 8:2 leads to sda, which says 0. 11:0 is a whole
  // disk with its own flag. 0:31 has a source that is no device, and 9:9 is not in the table; both
  // count as not removable.
  for (const auto& c : cases) {
    EXPECT_EQ(IsRemovableDevice(makedev(c.major, c.minor), table, sys), c.removable) << c.major << ":" << c.minor;
  }
}

TEST(FinderInfo, IsKeptInTheAttributeAndNotThroughALink) {
  const test::OwnHome ownHome;
  const std::string file = InHome("typed"), link = InHome("typed-link");
  std::ofstream(file) << "x";
  fs::create_symlink(file, link);
  // A file without the attribute is no error: it reads as a default FinderInfo.
  ASSERT_EQ(*GetFinderInfo(file), FinderInfo{});
  const FinderInfo info{.type = 'APPL', .creator = 'OlSu', .flags = 0x8000};
  const OSErr set = SetFinderInfo(file, info);
  if (set == kNoErr) {
    EXPECT_EQ(*GetFinderInfo(file), info);
    EXPECT_EQ(*GetFinderInfo(link), FinderInfo{});  // the link's own attributes, which it has none of
    std::array<unsigned char, 10> raw{};
    ASSERT_EQ(getxattr(file.c_str(), "user.olvex.finder", raw.data(), raw.size()), 10);
    // The stored form is fixed at ten bytes: four of type, four of creator and two of flags, high
    // byte first, so 0x8000 becomes 0x80, 0. It must not change with the byte order of the
    // machine, or files marked earlier would read differently.
    EXPECT_EQ(raw, (std::array<unsigned char, 10>{'A', 'P', 'P', 'L', 'O', 'l', 'S', 'u', 0x80, 0}));
  } else {
    GTEST_SKIP() << "the test folder's file system keeps no user attributes";
  }
}

TEST(MountTable, TellsTypeSourceAndMountPointWithTheirEscapesUndone) {
  const test::OwnHome ownHome;
  // The number of optional fields before the lone hyphen varies: one, two or none here. Type and
  // source must therefore be found from the hyphen and not by counting from the start. The two
  // lines without it are dropped, and the lines after them are still read. \040 is octal for 32, a
  // space, so the card's mount point becomes /media/Memory Card.
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:45 / /media/Memory\\040Card rw,nosuid master:3 propagated_from:2 - cifs //printer.local/CARD rw\n"
      "not a line of the table\n"
      "41 22 0:46 / /mnt/no-separator rw ext4 /dev/sdb1\n"
      "42 22 0:47 /sub /run/user/0/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n";
  EXPECT_EQ(ParseMountInfo(table), (std::vector<MountedVolume>{
                                       {"ext4", "/dev/sda1", "/"},
                                       {"cifs", "//printer.local/CARD", "/media/Memory Card"},
                                       {"fuse.gvfsd-fuse", "gvfsd-fuse", "/run/user/0/gvfs"},
                                   }));
  // The live table differs from machine to machine, but a mount at the root is always to be
  // expected in it.
  const std::vector<MountedVolume> mine = MountedVolumes();
  EXPECT_TRUE(std::any_of(mine.begin(), mine.end(), [](const MountedVolume& v) { return v.mountPoint == "/"; }));
}
}  // namespace
}  // namespace platform
