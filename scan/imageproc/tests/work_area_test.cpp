#include "scan/imageproc/api/work_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/api/folders.h"

namespace {

using namespace platform;

// Each case makes and deletes the work folders of a home of its own.
class WorkArea : public testing::Test {
  test::OwnHome home_;
};

TEST_F(WorkArea, IsMadeTestedAndDeletedOnlyWhenEmpty) {
  Str255 path{};
  FSSpec folder{};
  ASSERT_EQ(GetDefaultWorkAreaNew(&path, &folder), kNoErr);
  EXPECT_THAT(path.String(), testing::EndsWith(":OLVEXWorkTemp"));
  EXPECT_TRUE(CheckFileLocation(path));
  EXPECT_TRUE(CheckFileLocationFSSpec(&folder));
  EXPECT_TRUE(ListFolder(folder)->empty());
  EXPECT_GT(CheckAvailableSpaceOfDrive(&folder), 0);

  ASSERT_EQ(CreateFile(FileRef(folder) / "busy"), kNoErr);
  EXPECT_EQ(DeleteTempFolder(&folder, false), kFileBusy);
  DeleteItem(FileRef(folder) / "busy");
  EXPECT_EQ(DeleteAllTempFolder(), kNoErr);
  EXPECT_FALSE(CheckFileLocation(path));
  EXPECT_EQ(DeleteSysTemp(), kNoErr);
  EXPECT_TRUE(CheckFileLocationFSSpec(&folder) && Exists(folder));
}

// The work folder holds raw scan data. A user may choose to put it where every user may write; nobody else may read
// it there, nor plant a folder or a link of their own in its place first.
TEST_F(WorkArea, IsTheUsersAloneWhereEveryUserMayWrite) {
  const std::filesystem::path shared = test::Home() / "shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const FSSpec parent = *FSSpecFromPosixPath(shared.string());
  const FSSpec work = *FSSpecFromPosixPath((shared / "OLVEXWorkTemp").string());
  const std::filesystem::path elsewhere = test::Home() / "elsewhere";
  std::filesystem::create_directory(elsewhere);

  Str255 path{};
  FSSpec folder{};
  ASSERT_EQ(CreateTempFolder(&parent, &path, &folder), kNoErr);
  struct stat status {};
  ASSERT_EQ(lstat((shared / "OLVEXWorkTemp").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  // One of this user's that others could reach is closed again.
  ASSERT_EQ(chmod((shared / "OLVEXWorkTemp").c_str(), 0777), 0);
  EXPECT_TRUE(CheckFileLocationFSSpec(&work));
  ASSERT_EQ(lstat((shared / "OLVEXWorkTemp").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  std::filesystem::remove(shared / "OLVEXWorkTemp");

  // A link in its place is refused, whatever it leads to, and what it leads to is not touched.
  std::filesystem::create_directory_symlink(elsewhere, shared / "OLVEXWorkTemp");
  EXPECT_NE(CreateTempFolder(&parent, &path, &folder), kNoErr);
  EXPECT_FALSE(CheckFileLocationFSSpec(&work));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  std::filesystem::remove(shared / "OLVEXWorkTemp");

  // So is a folder that another user made there first.
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
  std::filesystem::create_directory(shared / "OLVEXWorkTemp");
  ASSERT_EQ(chown((shared / "OLVEXWorkTemp").c_str(), 4321, 4321), 0);
  ASSERT_EQ(chmod((shared / "OLVEXWorkTemp").c_str(), 0777), 0);
  EXPECT_NE(CreateTempFolder(&parent, &path, &folder), kNoErr);
  EXPECT_FALSE(CheckFileLocationFSSpec(&work));
  EXPECT_TRUE(std::filesystem::is_empty(shared / "OLVEXWorkTemp"));
}

// Runs `what` on a thread of its own whose chmod calls are not made but answered with `answer` (0: success), as a
// disk that keeps no modes answers them. False where the system will not filter a thread's calls.
bool WithChmodAnswered(int answer, const std::function<void()>& what) {
  bool filtered = false;
  std::thread([&] {
    std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const long call : {
#ifdef SYS_chmod
             long{SYS_chmod},
#endif
#ifdef SYS_fchmodat2
             long{SYS_fchmodat2},
#endif
             long{SYS_fchmod}, long{SYS_fchmodat}}) {
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
      program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(answer)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Both hold for this thread alone, and end with it.
    filtered =
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
    if (filtered) what();
  }).join();
  return filtered;
}

// A work folder on a disk that keeps no modes, such as a FAT stick mounted for its user: its folders all show the
// mount's mode, and a chmod is refused or answered with success and changes nothing. Such a folder is taken where
// that mode keeps others out, and refused where it lets them in, whatever the chmod said.
TEST_F(WorkArea, IsJudgedByTheModeItShowsWhereModesCannotBeSet) {
  struct Case {
    const char* disk;
    unsigned mode;  // what every folder of the disk shows
    int chmodAnswer;
    bool taken;
  };
  const Case cases[] = {
      {"umask=077, chmod refused", 0700, EPERM, true},     {"umask=077, chmod a silent no-op", 0700, 0, true},
      {"umask=022, chmod refused", 0755, EPERM, false},    {"umask=022, chmod a silent no-op", 0755, 0, false},
      {"umask=000, chmod a silent no-op", 0777, 0, false},
  };
  const std::filesystem::path stick = test::Home() / "stick";
  std::filesystem::create_directory(stick);
  const FSSpec parent = *FSSpecFromPosixPath(stick.string());
  const FSSpec work = *FSSpecFromPosixPath((stick / "OLVEXWorkTemp").string());
  for (const Case& c : cases) {
    std::filesystem::create_directory(stick / "OLVEXWorkTemp");
    ASSERT_EQ(chmod((stick / "OLVEXWorkTemp").c_str(), c.mode), 0);
    OSErr made = kNoErr;
    bool checked = false;
    const bool filtered = WithChmodAnswered(c.chmodAnswer, [&] {
      Str255 path{};
      FSSpec folder{};
      made = CreateTempFolder(&parent, &path, &folder);
      checked = CheckFileLocationFSSpec(&work);
    });
    if (!filtered) GTEST_SKIP() << "this system will not filter a thread's chmod calls";
    EXPECT_EQ(made == kNoErr, c.taken) << c.disk;
    EXPECT_EQ(checked, c.taken) << c.disk;
    struct stat status {};
    ASSERT_EQ(lstat((stick / "OLVEXWorkTemp").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode) << c.disk << ": the fake let a chmod through";
    std::filesystem::remove(stick / "OLVEXWorkTemp");
  }
}

TEST_F(WorkArea, APathThatDoesNotFitIsAnError) {
  const std::string posix = test::Home() / "new file";
  const FSSpec item = *FSSpecFromPosixPath(posix);
  const std::string colon = *ColonPath(item);
  std::vector<char> exact(posix.size() + 1, 'x'), tight(posix.size(), 'x');
  EXPECT_EQ(ConvertHFSToPOSIXPath(colon.c_str(), exact.data(), exact.size()), kNoErr);
  EXPECT_EQ(exact.data(), posix);
  EXPECT_EQ(ConvertHFSToPOSIXPath(colon.c_str(), tight.data(), tight.size()), kBadName);
  EXPECT_STREQ(tight.data(), "");
  EXPECT_NE(ConvertHFSToPOSIXPath((colon + ":below").c_str(), exact.data(), exact.size()), kNoErr);

  const auto length = static_cast<std::int16_t>(posix.size());
  FSSpec found{};
  EXPECT_EQ(GetPOSIXPathFromFSSpec(&item, exact.data(), length), kFileNotFound);
  EXPECT_EQ(GetFSSpecFromPOSIXPath(Str255(posix), &found), kFileNotFound);
  EXPECT_TRUE(GetFSSpecFromFullPath(Str255(colon), &found) == kFileNotFound && found == item);
  EXPECT_EQ(GetFSSpecFromFullPath(Str255("Nowhere:x"), &found), kNoSuchVolume);

  ASSERT_EQ(CreateFile(item), kNoErr);
  Str255 full{};
  EXPECT_EQ(GetPOSIXPathFromFSSpec(&item, exact.data(), length), kNoErr);
  EXPECT_EQ(GetPOSIXPathFromFSSpec(&item, tight.data(), length - 1), kBadName);
  EXPECT_EQ(GetFullPathFromFSSpec(&item, &full, 10), kBadName);
}

TEST_F(WorkArea, JoinsTextsWholeOrNotAtAll) {
  const Str255 longText(std::string(200, 'a'));
  Str255 fits(std::string(55, 'b')), tooLong(std::string(56, 'b'));
  EXPECT_TRUE(PPrepend(fits, longText) == 0 && fits.size() == 255 && fits.View().front() == 'a');
  EXPECT_EQ(PPrepend(tooLong, longText), -1);
  EXPECT_EQ(PAppend(tooLong, longText).size(), 56);
  EXPECT_EQ(PAppend(tooLong, Str255("c")).View().back(), 'c');
}

}  // namespace
