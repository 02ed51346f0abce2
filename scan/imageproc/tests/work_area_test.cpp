#include "scan/imageproc/api/work_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
