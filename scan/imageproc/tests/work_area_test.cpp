#include "scan/imageproc/api/work_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
