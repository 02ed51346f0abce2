/*
 * Checks how folders and bundles are found: through the data source chosen with SetDSBundleName,
 * through a bundle's identifier, and from a plug-in up to its parent. The chosen name lives
 * outside the fixture and is forgotten when a bundle is released, so the constructor chooses Sim
 * Office again for each test.
 */
#include "scan/shared/api/bundle_location.h"

#include <gtest/gtest.h>

#include "platform/core/api/resources.h"
#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using platform::BundlePtr;

constexpr char kPipeIdentifier[] = "com.olvex.scan.devif";

class BundleLocation : public testing::Test {
 protected:
  BundleLocation() { SetDSBundleName(Str255("Sim Office").data()); }
  ~BundleLocation() override { ReleaseCFBundleLoaded(&bundle_); }

  // The folder that was found, from the installed data source's contents on.
  std::string Found() const {
    const std::filesystem::path found = platform::FileRef(platform::FolderRef{volume_, folder_}).Path();
    return relative(found, test::StageFolder() / "Library/Image Capture/TWAIN Data Sources/Sim Office.ds/Contents");
  }

  // Both start nonzero, so a zero in them can only have come from a call.
  std::int16_t volume_ = 7;
  std::int32_t folder_ = 7;
  CFBundleRef bundle_ = nullptr;
};

TEST_F(BundleLocation, ChosenDataSourceHoldsUntilAnyBundleIsReleased) {
  ASSERT_EQ(FindFolderInsideDataSource(kResourcesFolder, &volume_, &folder_), 0);
  EXPECT_EQ(Found(), "Resources");
  // -50 is the code for a bad parameter and -43 the one for a file not found.
  EXPECT_EQ(FindFolderInsideDataSource(kResourcesFolder, nullptr, &folder_), -50);
  EXPECT_EQ(FindBundleInsideDataSource("Nothing.bundle", kResourcesFolder, &volume_, &folder_, &bundle_), -43);
  EXPECT_EQ(FindBundleInsideDataSource("DevPipe.bundle", kResourcesFolder, &volume_, nullptr, nullptr), -50);
  // DevPipe.bundle lies beside ScanSource.bundle in the data source, not inside it, so the search
  // from there misses it.
  EXPECT_EQ(FindBundleInsideOLVEXScanBundle("DevPipe.bundle", kResourcesFolder, &volume_, &folder_, nullptr), -43);

  ASSERT_EQ(FindBundleInsideDataSource("DevPipe.bundle", kExecutableFolder, &volume_, &folder_, &bundle_), 0);
  EXPECT_EQ(Found(), "PlugIns/DevPipe.bundle/Contents/Linux");
  // The bundle has no folder for these two selectors. The outputs still hold the folder found
  // above, and a failed lookup must clear them.
  for (const std::uint16_t absent : {1, 5}) {
    EXPECT_EQ(FindFolderInsideBundle(bundle_, absent, &volume_, &folder_), -43);
    EXPECT_TRUE(volume_ == 0 && folder_ == 0);
  }

  // This reference keeps the bundle alive past the release, so that it can still be asked whether
  // its code was unloaded.
  const BundlePtr kept(bundle_);
  ASSERT_TRUE(kept->Load());
  ReleaseCFBundleLoadedWithUnload(&bundle_);
  EXPECT_EQ(bundle_, nullptr);
  EXPECT_FALSE(kept->IsLoaded());
  EXPECT_EQ(FindFolderInsideDataSource(kResourcesFolder, &volume_, &folder_), -43);

  // A release without unloading forgets the data source just the same, whatever bundle it lets go.
  SetDSBundleName(Str255("Sim Office").data());
  ASSERT_EQ(FindBundleInsideDataSource("ScanSource.bundle", kExecutableFolder, nullptr, nullptr, &bundle_), 0);
  ReleaseCFBundleLoaded(&bundle_);
  EXPECT_EQ(FindFolderInsideDataSource(kResourcesFolder, &volume_, &folder_), -43);
}

TEST_F(BundleLocation, ScanSourceIsFoundInTheDataSourceOrByItsIdentifier) {
  EXPECT_EQ(FindFolderInsideOLVEXScanBundle(kResourcesFolder, &volume_, nullptr, nullptr), -50);
  ASSERT_EQ(FindFolderInsideOLVEXScanBundle(kResourcesFolder, &volume_, &folder_, &bundle_), 0);
  EXPECT_EQ(Found(), "PlugIns/ScanSource.bundle/Contents/Resources");

  // While it lives, no data source need be chosen.
  SetDSBundleName(nullptr);
  // The lookup hands out the bundle that bundle_ already refers to, yet this reference needs a
  // release of its own.
  CFBundleRef again = nullptr;
  ASSERT_EQ(FindFolderInsideOLVEXScanBundle(kExecutableFolder, nullptr, nullptr, &again), 0);
  EXPECT_EQ(again, bundle_);
  ReleaseCFBundleLoaded(&again);
  EXPECT_EQ(FindSettingBundleFolder(kResourcesFolder, &volume_, &folder_), -43);
}

TEST_F(BundleLocation, BundleIsFoundByFileNameOnlyWithItsIdentifier) {
  // The file is there under this name, but it carries another identifier, and that is enough to
  // refuse it.
  EXPECT_EQ(FindBundleFolder("com.olvex.other", "DevPipe.bundle", 2, &volume_, &folder_, &bundle_, nullptr, false),
            -43);
  // Only the last argument differs from the call that follows: true refuses what false finds.
  EXPECT_EQ(FindBundleFolder(kPipeIdentifier, "DevPipe.bundle", 2, &volume_, &folder_, &bundle_, nullptr, true), -43);
  ASSERT_EQ(FindBundleFolder(kPipeIdentifier, "DevPipe.bundle", 2, &volume_, &folder_, &bundle_, nullptr, false), 0);

  // An opened resource file becomes the current one. The lookup below opens another for map and
  // must leave this one current.
  const platform::ResFileRef current =
      *platform::OpenResFile(bundle_->Path() + "/Contents/Resources/DevPipe.rsrc", ::test::kFileMostBytes);
  platform::ResFileRef map = platform::kNoResFile;
  ASSERT_EQ(FindBundleFolder(kPipeIdentifier, "", kResourcesFolder, &volume_, &folder_, nullptr, &map, false), 0);
  EXPECT_EQ(Found(), "PlugIns/DevPipe.bundle/Contents/Resources");
  EXPECT_TRUE(platform::ReadResource(map, 'vers', 1));
  EXPECT_EQ(platform::CurResFile(), current);
  platform::CloseResFile(map);
  platform::CloseResFile(current);
}

TEST_F(BundleLocation, PlugInFindsItsParentSiblingsAndDescription) {
  // Reading the 2 back at the end shows that the override reached the description that was found.
  test::DataSourceCopy source("Sim Office", "wCommandType = 2");
  const BundlePtr pipe = source.PlugIn("DevPipe.bundle");
  const CFBundleRef child = pipe.Get();
  ASSERT_EQ(CreateParentBundleFromPlugInBundle(&child, &bundle_), 0);
  // The parent is the copy's own bundle, not the installed data source of the same name that the
  // fixture chose.
  EXPECT_EQ(bundle_, source.Bundle().Get());

  bool found = true;
  bool created = false;
  CFBundleRef sibling = nullptr;
  // Both flags start as the opposite of what is expected, so the failing call must have set them.
  EXPECT_EQ(LoadCFBundleRelativeToParent("", "Nothing.bundle", bundle_, &found, &created, &sibling), -43);
  EXPECT_TRUE(created && !found);
  ASSERT_EQ(LoadCFBundleRelativeToParent("", "DevPipe.bundle", bundle_, &found, &created, &sibling), 0);
  EXPECT_TRUE(found && sibling == child);
  ReleaseCFBundleLoaded(&sibling);

  FSSpec file{};
  ASSERT_EQ(FindFolderInsideBundle(bundle_, kResourcesFolder, &volume_, &folder_), 0);
  ASSERT_TRUE(GetHrdFileFSSpec(source.Reg(), volume_, folder_, &file));
  CFileIoHRD description(&file);
  ASSERT_TRUE(description.ReadFile(true));
  EXPECT_EQ(description.info.szProductName[0].View(), "Sim Office");
  EXPECT_EQ(description.info.wCommandType, 2);
  EXPECT_EQ(ModelName(*source.Reg()->pDataSourceSpec), "Sim Office");

  // The resources folder still exists, so it is the missing description alone that makes the
  // answer false.
  std::filesystem::remove(source.DescriptionPath());
  EXPECT_FALSE(GetHrdFileFSSpec(source.Reg(), volume_, folder_, &file));
}

}  // namespace
