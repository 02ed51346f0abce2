/*
 * Checks how file specs, each a volume, a folder id and a name, are made, resolved, converted and
 * written as bytes, and which paths stand for the well-known folders. The Specs cases start with a
 * home that holds Scans/Äpfel.txt, and two of them ask a peer process about ids and paths, so that
 * an answer from this process's memory alone cannot pass. The Folders cases compare path mappings,
 * first with the test home in force, then with the environment set to the desktop's conventions.
 */
#include "platform/core/api/fsspec.h"

#include <gtest/gtest.h>

#include "platform/core/api/folders.h"
#include "platform/core/tests/helpers.h"
#include "tests/support/api/environment.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class Specs : public testing::Test {
 protected:
  const test::OwnHome home_;  // Made before the folder below, which each case makes afresh.
  void SetUp() override { ASSERT_EQ(CreateFile(InHome("Scans/Äpfel.txt")), kNoErr); }

  const FolderRef scans_ = *EnsureFolder(InHome("Scans"));
};

TEST_F(Specs, MeanTheSameInAnotherProcess) {
  const FSSpec ours = *MakeFSSpec(scans_, "Äpfel.txt");
  // The peer gets only two numbers and a name, so it finds the path only if they mean the same
  // outside this process.
  EXPECT_EQ(AskPeer("path " + std::to_string(ours.vRefNum) + ' ' + std::to_string(ours.parID) + " Äpfel.txt"),
            InHome("Scans/Äpfel.txt"));

  // This id was given out by a process that has ended.
  fs::create_directory(InHome("Theirs"));
  const FolderRef theirs{kSystemVolume, std::stoi(AskPeer("id " + InHome("Theirs")))};
  EXPECT_EQ(FileRef(theirs).Path(), InHome("Theirs"));
  EXPECT_EQ(*GetFolderRef(InHome("Theirs")), theirs);
}

TEST_F(Specs, AFolderWhoseIdIsTakenGetsAnother) {
  fs::create_directory(InHome("Late"));
  const std::string id = AskPeer("id " + InHome("Late"));
  const std::string link = FolderPath(Folder::kState) + "/folder-ids/" + id;
  // Removal returns false if nothing was there, so this also proves that the id is kept as a link
  // of that name.
  ASSERT_TRUE(fs::remove(link));
  // The id now leads to Scans, so keeping it for Late would make one id mean two folders.
  fs::create_symlink(InHome("Scans"), link);

  const FolderRef late = *GetFolderRef(InHome("Late"));
  EXPECT_NE(late.dirID, std::stoi(id));
  EXPECT_EQ(AskPeer("id " + InHome("Late")), std::to_string(late.dirID));
}

TEST_F(Specs, FollowTheRulesOfNames) {
  const std::int32_t home = GetFolderRef(InHome(""))->dirID;
  // A missing file still yields a filled spec, while the other errors leave parent 0 and an empty
  // name. Matching ignores case but returns the spelling on disk. An empty path means the folder
  // itself, and in "::scans:" the second colon climbs from Scans to its parent. A name of 63 bytes
  // fits, one of 64 does not.
  const struct {
    std::string path;
    OSErr error;
    std::int32_t parent = 0;
    std::string name = "";
  } cases[] = {
      {"äPFEL.TXT", kNoErr, scans_.dirID, "Äpfel.txt"},
      {"", kNoErr, home, "Scans"},
      {"::scans:", kNoErr, home, "Scans"},
      {"system:", kNoErr, kRootParentId, "System"},
      {"System:usr", kNoErr, kRootFolderId, "usr"},
      {"new", kFileNotFound, scans_.dirID, "new"},
      {"../escape", kFileNotFound, scans_.dirID, "../escape"},
      {std::string(63, 'n'), kFileNotFound, scans_.dirID, std::string(63, 'n')},
      {std::string(64, 'n'), kBadName},
      {"..", kBadName},
      {std::string("a\0b", 3), kBadName},
      {":missing:new", kFolderNotFound},
      {":Äpfel.txt:new", kFolderNotFound},
      {"Floppy:new", kNoSuchVolume},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Result<FSSpec> spec = MakeFSSpec(scans_, c.path);
    EXPECT_EQ(spec.error, c.error);
    EXPECT_EQ(spec->parID, c.parent);
    EXPECT_EQ(spec->name.View(), c.name);
  }
  EXPECT_EQ(MakeFSSpec({}, "name").error, kNoSuchVolume);
  EXPECT_EQ(MakeFSSpec({kSystemVolume, 12345}, "name").error, kFolderNotFound);
}

TEST_F(Specs, ConvertToBothKindsOfPathAndBack) {
  // At 100 bytes this is too long for a spec's own name, but as a parent it is held by its id.
  const std::string longFolder = InHome(std::string(100, 'f'));
  fs::create_directory(longFolder);
  for (const std::string& path : {std::string("/"), InHome("Scans"), InHome("Scans/12:30"), longFolder + "/new"}) {
    const FSSpec spec = *FSSpecFromPosixPath(path);
    EXPECT_EQ(*PosixPath(spec), path);
    EXPECT_EQ(*FSSpecFromColonPath(*ColonPath(spec)), spec);
    EXPECT_EQ(FileRef::FromColonPath(*ColonPath(spec)).Path(), path);

    ByteWriter out;
    WriteFSSpec(out, spec);
    // The size is the same for every name: 2 bytes of volume, 4 of folder id and 64 of name with
    // its length byte.
    EXPECT_EQ(out.Position(), 70u);
    ByteReader in(out.Written());
    EXPECT_EQ(ReadFSSpec(in), spec);
  }
  EXPECT_EQ(*ColonPath({kSystemVolume, kRootFolderId}), "System:");
  // Colons separate the parts of this kind of path, so the one in 12:30 on disk turns into a
  // slash.
  EXPECT_EQ(*ColonPath(*FSSpecFromPosixPath("/usr/12:30")), "System:usr:12/30");
}

TEST_F(Specs, AReceivedNameCannotLeaveItsFolder) {
  // The slash becomes a colon on disk, so the name stays one part inside Scans instead of climbing
  // out.
  EXPECT_EQ(*PosixPath({kSystemVolume, scans_.dirID, Str63("../x")}), InHome("Scans/..:x"));
  for (const char* name : {"..", "::x", "System:etc"}) {
    EXPECT_EQ(DeleteTree(FSSpec{kSystemVolume, scans_.dirID, Str63(name)}), kBadName) << name;
  }
  FSSpec overlong{kSystemVolume, scans_.dirID, Str63(std::string(63, 'n'))};
  // The first byte is the length, and 200 claims more than the 63 bytes that follow it.
  overlong.name.bytes[0] = 200;
  EXPECT_EQ(CreateFile(overlong), kBadName);
  EXPECT_EQ((FileRef("") / "name").Error(), kBadName);
}

TEST(Folders, LieInTheInstallationOrInOlvexHome) {
  const fs::path stage = fs::canonical(test::StageFolder());
  EXPECT_EQ(SystemPath("/Library/Image Capture"), stage / "Library/Image Capture");
  EXPECT_EQ(SystemPath("/Applications"), stage / "Applications");
  EXPECT_EQ(SystemPath("/private/tmp/wxtmp/"), test::Home() / "tmp/wxtmp/");
  // A prefix counts only as whole path parts, so this does not lie under /Library.
  EXPECT_EQ(SystemPath("/LibraryOfBabel"), "/LibraryOfBabel");
  EXPECT_EQ(SystemPath("/tmp/OlvexTmp"), test::Home() / "tmp/OlvexTmp");
  EXPECT_EQ(SystemPath("/var/tmp"), test::Home() / "var-tmp");
  EXPECT_EQ(SystemPath("/Users/Shared/settings.plist"), test::Home() / "Shared/settings.plist");
  EXPECT_EQ(SystemPath("/tmpfile"), "/tmpfile");
  EXPECT_EQ(SystemPath("/Users/SharedOut"), "/Users/SharedOut");
  // InHome("") ends in a slash, so a sibling whose name merely begins like the home's would not
  // match.
  for (const Folder folder : {Folder::kPreferences, Folder::kTemporaryItems, Folder::kRuntime, Folder::kDesktop}) {
    EXPECT_TRUE(FileRef(*FindFolder(folder)).Path().starts_with(InHome("")));
  }
}

TEST(Folders, FollowTheDesktopsConventionsWithoutOlvexHome) {
  // The case lays the user's folders, a table of the desktop's and links where they were into a home of its own.
  const test::OwnHome ownHome;
  const test::SavedVariables variables{"OLVEX_HOME",      "HOME",           "TMPDIR",
                                       "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
  unsetenv("OLVEX_HOME");
  unsetenv("XDG_CONFIG_HOME");
  for (const char* variable : {"HOME", "TMPDIR"}) setenv(variable, test::Home().c_str(), 1);
  EXPECT_EQ(FolderPath(Folder::kPreferences), test::Home() / ".config/olvex");
  EXPECT_EQ(SystemPath("/private/tmp/x"), "/tmp/x");
  EXPECT_EQ(SystemPath("/tmp/x"), "/tmp/x");
  EXPECT_EQ(SystemPath("/var/tmp/x"), "/var/tmp/x");
  EXPECT_EQ(SystemPath("/Users/Shared/x"), "/var/lib/olvex/Shared/x");
  ASSERT_EQ(SaveFile(InHome(".config/user-dirs.dirs"), AsBytes("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n")), kNoErr);
  EXPECT_EQ(FolderPath(Folder::kDesktop), test::Home() / "Bureau");

  const std::string items = FolderPath(Folder::kTemporaryItems);
  EXPECT_EQ(fs::status(items).permissions(), fs::perms::owner_all);
  fs::remove(items);
  // The link leads to the user's own home and is still refused, with an empty path as the answer.
  fs::create_symlink(test::Home(), items);
  EXPECT_EQ(FolderPath(Folder::kTemporaryItems), "");

  // Without a private runtime folder, the user's programs meet in their state folder.
  const std::string ownRuntime = test::Home() / ".local/state/olvex/run";
  unsetenv("XDG_STATE_HOME");
  setenv("XDG_RUNTIME_DIR", test::Home().c_str(), 1);
  const std::string runtime = FolderPath(Folder::kRuntime);
  EXPECT_EQ(runtime, test::Home() / ("olvex-run-" + std::to_string(geteuid())));
  EXPECT_EQ(fs::status(runtime).permissions(), fs::perms::owner_all);
  fs::remove(runtime);
  // Unlike the temporary items, a link in this place makes the answer fall back to the state
  // folder.
  fs::create_symlink(test::Home(), runtime);
  EXPECT_EQ(FolderPath(Folder::kRuntime), ownRuntime);
  setenv("XDG_RUNTIME_DIR", (test::Home() / "gone").c_str(), 1);
  EXPECT_EQ(FolderPath(Folder::kRuntime), ownRuntime);
  EXPECT_EQ(fs::status(ownRuntime).permissions(), fs::perms::owner_all);
}

}  // namespace
}  // namespace platform
