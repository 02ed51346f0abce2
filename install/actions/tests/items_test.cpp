// Install items from their script lines, the temporary and preference files written around them, the exit codes
// that programs hand back, the terminal-program test and the remaining-time estimate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "install/actions/api/install_act.h"
#include "install/actions/api/process_util.h"
#include "install/actions/api/remaining_time.h"
#include "install/actions/api/util.h"
#include "install/actions/tests/full_disk.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/notification_center.h"
#include "tests/support/api/fields.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

class Items : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "items";
    fs::remove_all(root_);
    fs::create_directories(root_);
    shared_ = platform::FolderPath(platform::Folder::kSharedTemporary);
  }
  void TearDown() override {
    fs::remove_all(root_);
    fs::remove(shared_ / ".olvextempBV");
    fs::remove(shared_ / "olvextempBV.plist");
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // Gives the file away, when this test may.
  static bool GiveToNobody(const fs::path& path) {
    const struct passwd* nobody = ::getpwnam("nobody");
    return ::geteuid() == 0 && nobody && ::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
  }
  fs::path root_, shared_;
  ActBasicInfo basic_;
};

TEST_F(Items, ExecLinesBecomeRecords) {
  Write(root_ / "tool", "#!/bin/sh\n");
  fs::create_directories(root_ / "folder");
  Write(root_ / "Pkg.pkg", "xar");
  struct Case {
    std::string line;
    bool exists;
    std::string program, commandLine;
    std::uint32_t flags, stateFlag;
  };
  const std::string tool = (root_ / "tool").string(), folder = (root_ / "folder").string(),
                    pkg = (root_ / "Pkg.pkg").string();
  const Case cases[] = {
      {"1=0x10," + tool + ",,0x200,,\"0,0x4100,'-a' 'b c'\"", true, tool, "\"-a\" \"b c\"", 0x200, 0x4100},
      {"1=0," + std::string(kInstallerSimulate) + ",,0", false, kInstallerSimulate, "", 0, kNotGiven},
      {"1=0," + folder + ",,0", true, folder, "", kNotWatched, kNotGiven},
      {"1=0," + pkg + ",,0x1000000", true, "/usr/sbin/installer", "-pkg \"" + pkg + "\" -target / ",
       0x1000000 | kByCommandLine, kNotGiven},
      {"1=0," + pkg + ",,0x1080000", true, "/usr/sbin/installer", "-pkg \"" + pkg + "\" -target / ", 0x1080000,
       kNotGiven},
  };
  for (const Case& c : cases) {
    InstallInfo info;
    EXPECT_EQ(NCInstallUtil::getInstallInfo(c.line, info, nullptr, nullptr, basic_, NCInstallUtil::kExecLine), c.exists)
        << c.line;
    EXPECT_EQ(info.ExecFilePath, c.program) << c.line;
    EXPECT_EQ(info.CommandLine, c.commandLine) << c.line;
    // A package that an application opens is not watched as well; that depends on what is installed.
    const std::uint32_t watched = c.flags & kInstallerPackage ? ~kNotWatched : ~0u;
    EXPECT_EQ(info.ExecControlFlag & watched, c.flags) << c.line;
    EXPECT_EQ(info.ExecutedStateFlag, c.stateFlag) << c.line;
  }
  // A folder that restarts this program on it.
  for (const auto& [version, arguments] :
       {std::pair{0x1070, " /SD:\"" + folder + "\""}, std::pair{0x1080, " /SD:\"" + folder + "\" /LCDL:\"de,en\""}}) {
    basic_.systemInfo.lRealSystemVersion = version;
    basic_.systemInfo.parSystemLangList = {"de", "en"};
    InstallInfo info;
    NCInstallUtil::getInstallInfo("1=0," + folder + ",,0x40000", info, nullptr, nullptr, basic_,
                                  NCInstallUtil::kExecLine);
    EXPECT_EQ(info.CommandLine, arguments);
    EXPECT_EQ(info.ExecControlFlag & kNotWatched, 0u);
  }
}

TEST_F(Items, ListItemsTakeTheFrontEndsValues) {
  const std::string tool = (root_ / "tool").string();
  Write(tool, "x");
  BoxAreaItemInfo item{
      .name = "", .flag = false, .capacity = 12.5, .time = 3, .programPath = tool, .commandLine = "-x"};
  const std::string parent = "Drivers";
  // Fields 12 on: monitors, flags, temporary files, state group, monitor flags, panel.
  const std::string line = "a,b,c,d,e,f,g,h,i,j,k,\"m1,m2\",0x10,\"UTF8,t.txt,hi\",\"0,0x100\",7,Panel";
  InstallInfo info;
  EXPECT_TRUE(NCInstallUtil::getInstallInfo(line, info, &item, &parent, basic_, NCInstallUtil::kListItem));
  EXPECT_TRUE(info.NameGiven);
  EXPECT_EQ(info.ItemName, "Drivers");
  EXPECT_EQ(info.Capacity, 12.5);
  EXPECT_EQ(info.CommandLine, "-x");
  EXPECT_EQ(info.ExecutedStateFlag, 0x100u);
  EXPECT_EQ(info.ExecControlFlag, 0x10u);
  EXPECT_EQ(info.MonitoraStateFlag, 7u);
  EXPECT_EQ(info.TempPanelSection, "Panel");
  ASSERT_EQ(info.MonitorFilePath.size(), 2u);
  EXPECT_EQ(fs::path(info.MonitorFilePath[1]).filename(), "m2");
  ASSERT_EQ(info.TemporaryFile.size(), 1u);
  EXPECT_EQ(info.TemporaryFile[0].Kind, 1);
  EXPECT_EQ(info.TemporaryFile[0].Content, "hi");
}

TEST_F(Items, TemporaryFilesInTheirEncodings) {
  std::vector<TempFileInfo> files = {
      {0, (root_ / "new/plain.txt").string(), "caf\xC3\xA9", {}},
      {1, (root_ / "utf8.txt").string(), "a", {}},
      {2, (root_ / "utf16.txt").string(), "ab", {}},
  };
  Write(root_ / "utf8.txt", "old text that is longer");
  NCInstallUtil::createTempFile(files);
  EXPECT_EQ(Read(root_ / "new/plain.txt"), "caf\xC3\xA9");
  EXPECT_EQ(Read(root_ / "utf8.txt"), "a") << "an old file is replaced, not appended to";
  EXPECT_EQ(Read(root_ / "utf16.txt"), std::string("\xFF\xFE"
                                                   "a\0b\0",
                                                   6));
  // Others read them; only their owner may change them, and nobody another's file in a new folder.
  EXPECT_EQ(fs::status(root_ / "utf16.txt").permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(fs::status(root_ / "new").permissions() & fs::perms::mask, fs::perms(01777));
  NCInstallUtil::deleteTempFile(files);
  EXPECT_FALSE(fs::exists(root_ / "utf8.txt"));
}

// A temporary file that a full disk cuts short is not left for the installer to read as it stands: neither half of it
// nor the one of an earlier run that it was to replace.
TEST_F(Items, ATemporaryFileIsWholeOrNone) {
  Write(root_ / "older.txt", "what an earlier run left");
  std::vector<TempFileInfo> files = {{1, (root_ / "older.txt").string(), "ExitCode=0 and more", {}},
                                     {1, (root_ / "fresh.txt").string(), "ExitCode=0 and more", {}}};
  {
    const FullDisk full;
    NCInstallUtil::createTempFile(files);
  }
  EXPECT_FALSE(fs::exists(root_ / "older.txt")) << Read(root_ / "older.txt");
  EXPECT_FALSE(fs::exists(root_ / "fresh.txt")) << Read(root_ / "fresh.txt");
  NCInstallUtil::createTempFile(files);
  EXPECT_EQ(Read(root_ / "older.txt"), "ExitCode=0 and more");
  EXPECT_EQ(fs::status(root_ / "fresh.txt").permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(Items, TemporaryFilesRefuseLinksAndOtherUsersFiles) {
  Write(root_ / "victim", "mine");
  fs::create_symlink(root_ / "victim", root_ / "link.txt");
  Write(root_ / "foreign.txt", "theirs");
  const bool foreign = GiveToNobody(root_ / "foreign.txt");
  std::vector<TempFileInfo> files = {{1, (root_ / "link.txt").string(), "evil", {}},
                                     {1, (root_ / "foreign.txt").string(), "evil", {}}};
  NCInstallUtil::createTempFile(files);
  NCInstallUtil::deleteTempFile(files);
  EXPECT_EQ(Read(root_ / "victim"), "mine");
  EXPECT_TRUE(fs::is_symlink(root_ / "link.txt"));
  if (foreign) {
    EXPECT_EQ(Read(root_ / "foreign.txt"), "theirs");
  }
}

// Every file that an install step writes in place of one of the user's keeps that file's mode: a private one stays
// private. A preference-file entry of the temporary files still begins its file anew.
TEST_F(Items, AReplacedFileKeepsItsMode) {
  const std::string prefs = (root_ / "prefs/p.plist").string();
  const std::string text = (root_ / "t.txt").string();
  const struct {
    const char* writer;
    std::string path;
    std::function<void()> write;
  } kWriters[] = {
      {"a temporary file", text,
       [&] {
         std::vector<TempFileInfo> files{{1, text, "new", {}}};
         NCInstallUtil::createTempFile(files);
       }},
      {"a preference value", prefs,
       [&] {
         CPreferencesUtil().PreferencesSetValue({{prefs, "New", "STRING", "new"}}, true);
       }},
      {"a temporary preference file", prefs,
       [&] {
         std::vector<TempFileInfo> files{{0, "", "", {{prefs, "New", "STRING", "new"}}}};
         NCInstallUtil::createTempFile(files);
       }},
  };
  // What others could change (as older versions left it) lends nothing: the new file has the mode that a new one
  // gets, and the group too.
  const struct {
    unsigned mode;
    bool foreignGroup;
    unsigned after;
  } kModes[] = {{0600, false, 0600}, {0640, false, 0640}, {0666, false, 0644}, {0660, true, 0644}};
  const gid_t otherGroup = ::getegid() + 4242;
  const auto groupOf = [](const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_gid : static_cast<gid_t>(-1);
  };
  fs::create_directories(root_ / "prefs");
  for (const auto& [writer, path, write] : kWriters) {
    fs::remove(path);
    write();
    const gid_t newGroup = groupOf(path);
    for (const auto& [mode, foreignGroup, after] : kModes) {
      fs::remove(path);
      CPreferencesUtil().PreferencesSetValue({{prefs, "Old", "STRING", "old"}}, true);
      Write(text, "old");
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
      // Another group than the user's is for root to give.
      if (foreignGroup && ::chown(path.c_str(), static_cast<uid_t>(-1), otherGroup) != 0) continue;
      write();
      EXPECT_NE(Read(path).find("new"), std::string::npos) << writer << std::oct << " " << mode;
      EXPECT_EQ(::test::ModeOf(path), after) << writer << std::oct << " " << mode;
      if (foreignGroup) {
        EXPECT_EQ(groupOf(path), newGroup) << writer << std::oct << " " << mode;
      }
    }
  }
  const auto value = [&](const char* key) {
    const platform::Result<PropertyList> list = PropertyList::Read(platform::FileRef(prefs), ::test::kFileMostBytes);
    return list.error == platform::kNoErr && list.value.Find(key);
  };
  EXPECT_FALSE(value("Old")) << "a temporary preference file begins anew";
  EXPECT_TRUE(value("New"));

  // One that cannot be written leaves no file, as before, and so does one named with no value that it could hold.
  std::vector<TempFileInfo> files{{0, "", "", {{prefs, "Other", "STRING", "a value too long for the disk"}}}};
  {
    const FullDisk full(16);
    NCInstallUtil::createTempFile(files);
  }
  EXPECT_FALSE(fs::exists(prefs)) << Read(prefs);
  CPreferencesUtil().PreferencesSetValue({{prefs, "Old", "STRING", "old"}}, true);
  files = {{0, "", "", {{prefs, "Flag", "BOOLEAN", "1"}}}};
  NCInstallUtil::createTempFile(files);
  EXPECT_FALSE(fs::exists(prefs)) << Read(prefs);
}

// The values that one step sets in a preference file are written in one piece: a full disk leaves none of them, not
// the first of them alone.
TEST_F(Items, PreferenceValuesOfOneFileAreWrittenTogether) {
  const std::string path = (root_ / "prefs/p.plist").string();
  const std::vector<PrefFileInfo> both{{path, "First", "STRING", "one"}, {path, "Second", "STRING", "two"}};
  CPreferencesUtil util;
  util.PreferencesSetValue({both.front()}, true);
  const auto first = fs::file_size(path);
  fs::remove(path);
  {
    // Room for the file with the first value, not for both.
    const FullDisk full(first);
    util.PreferencesSetValue(both, true);
  }
  EXPECT_FALSE(fs::exists(path)) << Read(path);
  util.PreferencesSetValue(both, true);
  const platform::Result<PropertyList> list = PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes);
  ASSERT_EQ(list.error, platform::kNoErr);
  EXPECT_THAT(list.value.Find<std::string>("First"), ::testing::Pointee(std::string("one")));
  EXPECT_THAT(list.value.Find<std::string>("Second"), ::testing::Pointee(std::string("two")));
}

TEST_F(Items, PreferenceValues) {
  const std::string path = (root_ / "prefs/p.plist").string();
  CPreferencesUtil util;
  auto set = [&](const std::string& key, const std::string& type, const std::string& value, bool overwrite) {
    util.PreferencesSetValue({PrefFileInfo{path, key, type, value}}, overwrite);
  };
  set("Name", "string", "one", false);
  set("Name", "STRING", "two", false);
  set("Count", "number", "4*5", false);
  set("List/0", "STRING", "a", false);
  set("List/0", "STRING", "b", false);
  set("Map/x", "STRING", "1", false);
  set("Map/x", "STRING", "2", false);
  set("Map/y", "STRING", "3", false);
  set("Flag", "BOOLEAN", "1", true);
  platform::Result<PropertyList> list = PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes);
  ASSERT_EQ(list.error, platform::kNoErr);
  EXPECT_THAT(list.value.Find<std::string>("Name"), ::testing::Pointee(std::string("one")))
      << "kept without overwriting";
  EXPECT_THAT(list.value.Find<std::int64_t>("Count"), ::testing::Pointee(20));
  EXPECT_THAT(list.value.Find<PropertyList::Array>("List"), ::testing::Pointee(::testing::SizeIs(2)));
  const PropertyList* map = list.value.Find("Map");
  ASSERT_TRUE(map) << "the map was not kept";
  EXPECT_THAT(map->Find<std::string>("x"), ::testing::Pointee(std::string("1")));
  EXPECT_THAT(map->Find<std::string>("y"), ::testing::Pointee(std::string("3")));
  EXPECT_EQ(list.value.Find("Flag"), nullptr);
  set("Name", "STRING", "two", true);
  EXPECT_EQ(*PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes).value.Find<std::string>("Name"),
            "two");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(fs::status(root_ / "prefs").permissions() & fs::perms::mask, fs::perms(01777));

  // A file of ours that others could have written, by its mode or through a second name, holds nothing to believe:
  // what is planted in it is not carried on, and the new file has a name of its own.
  const auto planted = [&](const char* how) {
    const std::string text = std::string(
                                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Planted</key>"
                                 "<string>") +
                             how + "</string></dict></plist>";
    fs::remove(path);
    Write(path, text);
    return text;
  };
  planted("by mode");
  fs::permissions(path, fs::perms(0666));
  set("Name", "STRING", "four", false);
  platform::Result<PropertyList> replaced = PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes);
  ASSERT_EQ(replaced.error, platform::kNoErr);
  EXPECT_EQ(replaced.value.Find("Planted"), nullptr) << "a world-writable file was believed";
  EXPECT_THAT(replaced.value.Find<std::string>("Name"), ::testing::Pointee(std::string("four")));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0644));
  const std::string second = planted("through a second name");
  fs::create_hard_link(path, root_ / "second-name.plist");
  set("Name", "STRING", "five", false);
  replaced = PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes);
  ASSERT_EQ(replaced.error, platform::kNoErr);
  EXPECT_EQ(replaced.value.Find("Planted"), nullptr) << "a file with a second name was believed";
  EXPECT_EQ(Read(root_ / "second-name.plist"), second) << "written through the second name";
  EXPECT_EQ(fs::hard_link_count(path), 1u);

  // Not a property list: left alone without overwriting, set aside beside itself with it.
  Write(path, "garbage");
  set("Name", "STRING", "three", false);
  EXPECT_EQ(Read(path), "garbage");
  set("Name", "STRING", "three", true);
  EXPECT_EQ(*PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes).value.Find<std::string>("Name"),
            "three");
  EXPECT_EQ(Read(path + ".corrupt"), "garbage");
  // A list that another reader would write, with a byte-order mark and in UTF-16, keeps what it held.
  for (const bool wide : {false, true}) {
    const std::string text =
        "<?xml version=\"1.0\"?><plist><dict><key>Kept</key><string>caf&#233;</string></dict></plist>";
    std::string bytes = wide ? "\xFF\xFE" : "\xEF\xBB\xBF";
    for (const char c : text) bytes += wide ? std::string{c, '\0'} : std::string{c};
    Write(path, bytes);
    set("Name", "STRING", "six", true);
    const platform::Result<PropertyList> kept = PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes);
    ASSERT_EQ(kept.error, platform::kNoErr);
    EXPECT_THAT(kept.value.Find<std::string>("Kept"), ::testing::Pointee(std::string("caf\xC3\xA9")));
    EXPECT_THAT(kept.value.Find<std::string>("Name"), ::testing::Pointee(std::string("six")));
  }
  // A value that XML cannot carry leaves the file as it was.
  const std::string before = Read(path);
  set("Name", "STRING", "bell \x07", true);
  EXPECT_EQ(Read(path), before);

  // Neither written through a link nor put in the place of another user's file.
  Write(root_ / "victim", "mine");
  fs::remove(path);
  fs::create_symlink(root_ / "victim", path);
  set("Name", "STRING", "evil", true);
  util.DeletePrefFile({PrefFileInfo{path, "", "", ""}});
  EXPECT_EQ(Read(root_ / "victim"), "mine");
  EXPECT_TRUE(fs::is_symlink(path));
  fs::remove(path);
  Write(path, "theirs");
  if (GiveToNobody(path)) {
    set("Name", "STRING", "evil", true);
    EXPECT_EQ(Read(path), "theirs");
  }
  // A folder is never written or deleted.
  fs::create_directories(root_ / "folder.plist");
  util.PreferencesSetValue({PrefFileInfo{(root_ / "folder.plist").string(), "A", "STRING", "x"}}, true);
  util.DeletePrefFile({PrefFileInfo{(root_ / "folder.plist").string(), "", "", ""}});
  EXPECT_TRUE(fs::is_directory(root_ / "folder.plist"));
}

// A preference file's folder that is swapped for a link after it was looked at, over and over, does not lead the file
// elsewhere, and a link in the folder's place is not written through.
TEST_F(Items, PreferenceFilesStayInTheirFolderWhileItIsSwappedForALink) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(root_ / "shared/Folder");
  fs::create_directories(elsewhere);
  const fs::path link = root_ / "shared/.link";
  fs::create_directory_symlink(elsewhere, link);
  CPreferencesUtil util;
  util.PreferencesSetValue({PrefFileInfo{(link / "p.plist").string(), "Name", "STRING", "through"}}, true);
  EXPECT_FALSE(fs::exists(elsewhere / "p.plist")) << "written through a link in the folder's place";
  const std::string path = (root_ / "shared/Folder/p.plist").string();
  util.PreferencesSetValue({PrefFileInfo{path, "Name", "STRING", "mine"}}, true);
  ASSERT_TRUE(fs::exists(path));
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    const fs::path folder = root_ / "shared/Folder";
    while (!done) ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  for (int round = 0; round < 400 && !fs::exists(elsewhere / "p.plist"); ++round) {
    util.PreferencesSetValue({PrefFileInfo{path, "Name", "STRING", "swapped"}}, true);
  }
  done = true;
  swapper.join();
  EXPECT_FALSE(fs::exists(elsewhere / "p.plist")) << "written through a link swapped in after the check";
}

TEST_F(Items, ExitCodesFromTheOptionAndTheResultFiles) {
  NCInstallAct act;
  act.setActBasicInfo(&basic_);
  EXPECT_EQ(act.getExitCode(), 0);
  EXPECT_EQ(act.getPlistExitCode(), 0);
  Write(shared_ / ".olvextempBV", "[ReturnValue]\nExitCode=-3\n");
  Write(shared_ / "olvextempBV.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ReturnCode</key><string>-98</string></dict>"
        "</plist>");
  EXPECT_EQ(act.getExitCode(), -3);
  EXPECT_EQ(act.getPlistExitCode(), -98);
  basic_.arguments = {"helper", "-bvex:5"};
  EXPECT_EQ(act.getExitCode(), 5);
  EXPECT_EQ(act.getPlistExitCode(), 5);
  basic_.arguments.clear();
  // A result file that is a link, or of another user, counts as missing.
  Write(root_ / "elsewhere", "[ReturnValue]\nExitCode=7\n");
  fs::remove(shared_ / ".olvextempBV");
  fs::create_symlink(root_ / "elsewhere", shared_ / ".olvextempBV");
  EXPECT_EQ(act.getExitCode(), 0);
  if (GiveToNobody(shared_ / "olvextempBV.plist")) {
    EXPECT_EQ(act.getPlistExitCode(), 0);
  }
  // So does one of ours that another user could have written: open to others' writing, or with a second name that
  // another made in the shared folder.
  fs::remove(shared_ / ".olvextempBV");
  fs::remove(shared_ / "olvextempBV.plist");
  Write(shared_ / ".olvextempBV", "[ReturnValue]\nExitCode=9\n");
  Write(shared_ / "olvextempBV.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ReturnCode</key><string>9</string></dict></plist>");
  fs::permissions(shared_ / ".olvextempBV", fs::perms::others_write, fs::perm_options::add);
  fs::create_hard_link(shared_ / "olvextempBV.plist", root_ / "second-name");
  EXPECT_EQ(act.getExitCode(), 0);
  EXPECT_EQ(act.getPlistExitCode(), 0);
  fs::permissions(shared_ / ".olvextempBV", fs::perms::others_write, fs::perm_options::remove);
  fs::remove(root_ / "second-name");
  EXPECT_EQ(act.getExitCode(), 9);
  EXPECT_EQ(act.getPlistExitCode(), 9);

  struct Case {
    std::uint32_t flag;
    bool drive;
  };
  for (const Case& c : {Case{kNotGiven, false}, Case{0x100, true}, Case{0x301, true}, Case{0x2, false}}) {
    EXPECT_EQ(NCInstallAct::IsNeedEmulateVise(c.flag), c.drive) << std::hex << c.flag;
    EXPECT_FALSE(NCInstallAct::IsNeedEmulateVise(c.flag, true)) << "a program that ran already, " << std::hex << c.flag;
  }
}

TEST_F(Items, TerminalProgramsByTheirContents) {
  // A name that begins with "-" is only a name.
  const fs::path dash = root_ / "-h";
  fs::copy_file("/bin/true", dash);
  Write(root_ / "text.txt", "just words\n");
  Write(root_ / "script", "#!/bin/sh\necho hi\n");
  EXPECT_TRUE(CProcessUtil::IsExecTerminal(dash.string()));
  EXPECT_FALSE(CProcessUtil::IsExecTerminal((root_ / "text.txt").string()));
  EXPECT_TRUE(CProcessUtil::IsExecTerminal((root_ / "script").string()));
  EXPECT_FALSE(CProcessUtil::IsExecTerminal((root_ / "missing").string()));
}

TEST(RemainingTime, SettlesThenPublishesClampedEstimates) {
  static std::uint64_t free = 10000;
  NCRemainingTime estimate([] { return free; });
  estimate.initValue(1000, 40);
  std::vector<std::pair<std::int64_t, std::int64_t>> posted;
  platform::Observation observation("NotifiSetRemainingTime", &estimate, [&](const platform::Notification& n) {
    posted.emplace_back(::test::FieldOf<std::int64_t>(n.userInfo, "NotifiULongRemainingTime"),
                        ::test::FieldOf<std::int64_t>(n.userInfo, "NotifiULongRemainingSpecifiedTime"));
  });
  using std::chrono::seconds;
  estimate.enableRemainingTime(true, 1000);
  const platform::Duration start = platform::Now();
  // 100 MB in 60 s of 1000 MB: 9 more minutes, then the same rate.
  estimate.checkHD(start + seconds(60), free - 100);
  estimate.checkHD(start + seconds(120), free - 200);
  estimate.checkHD(start + seconds(180), free - 300);
  EXPECT_TRUE(posted.empty()) << "three non-rising estimates settle it first";
  estimate.checkHD(start + seconds(240), free - 400);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (std::pair<std::int64_t, std::int64_t>{6, 40})) << "raised to the minimum";
  // No change: only idle time.
  estimate.checkHD(start + seconds(300), free - 400);
  EXPECT_EQ(posted.size(), 1u);
  estimate.decrementMinRemainingTime(41);
  estimate.checkHD(start + seconds(360), free - 500);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].second, 60) << "a wrapped minimum reads as the most";
  estimate.enableRemainingTime(false, 0);
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

TEST(RemainingTime, NoEstimateWhenSpaceComesBackOrStandsStill) {
  static std::uint64_t free = 5000;
  NCRemainingTime estimate([] { return free; });
  estimate.initValue(100, 0);
  int posts = 0;
  platform::Observation observation("NotifiSetRemainingTime", &estimate,
                                    [&](const platform::Notification&) { ++posts; });
  estimate.enableRemainingTime(true, 100);
  const platform::Duration start = platform::Now();
  using std::chrono::seconds;
  // Settle on estimates of 0 for a run nearly done: 50 of 100 MB in 1 s gives 1 s more, 0 minutes.
  for (int i = 1; i <= 4; ++i) estimate.checkHD(start + seconds(i), free - 50 - static_cast<std::uint64_t>(i));
  EXPECT_EQ(posts, 1) << "settled by the third, published with the fourth, raised from 0 to 1";
  estimate.checkHD(start + seconds(10), free + 10);
  estimate.checkHD(start + seconds(12), free - 200);
  EXPECT_EQ(posts, 1) << "space above the baseline, and more used than the started items need";
  estimate.enableRemainingTime(false, 0);
  estimate.enableRemainingTime(true, 0);
  estimate.enableRemainingTime(false, 0);
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

// The user's domains lie in a home of the case's own. Those of every user lie in the installation, which every case
// and every run shares, and where cases run side by side: each process has a domain of its own there, which goes
// with the case.
class PreferenceDomains : public ::testing::Test {
 protected:
  void TearDown() override {
    fs::remove(fs::path(platform::FolderPath(platform::Folder::kLibrary)) / ("Preferences/" + domain_ + ".plist"));
  }
  const test::OwnHome home_;
  const std::string domain_ = "com.olvex.test.domain" + std::to_string(::getpid());
};

TEST_F(PreferenceDomains, ValuesOfTheUserAndOfEveryUser) {
  CPreferencesUtil util;
  for (const PreferencesFolderT folder : {kPrefCurrentUserAnyHost, kPrefAnyUserCurrentHost}) {
    EXPECT_FALSE(util.PreferencesCopyValue("Key", domain_, folder));
    EXPECT_TRUE(util.PreferencesSetValue("Key", PropertyList(std::string("v")), domain_, folder));
    EXPECT_TRUE(util.PreferencesSetValue("Other", PropertyList(std::int64_t{2}), domain_, folder));
    EXPECT_EQ(util.PreferencesCopyValue("Key", domain_, folder), PropertyList(std::string("v")));
    EXPECT_TRUE(util.PreferencesSetValue("Key", std::nullopt, domain_, folder));
    EXPECT_FALSE(util.PreferencesCopyValue("Key", domain_, folder));
    EXPECT_EQ(util.PreferencesCopyValue("Other", domain_, folder), PropertyList(std::int64_t{2}));
    EXPECT_TRUE(util.PreferencesSynchronize(domain_, folder));
  }
  EXPECT_FALSE(util.PreferencesSetValue("Key", PropertyList(std::string("v")), "../escape", kPrefCurrentUserAnyHost));
  EXPECT_FALSE(util.PreferencesSynchronize(domain_, PreferencesFolderT(3)));
}

TEST_F(PreferenceDomains, TypedValuesByTheirContainer) {
  CPreferencesUtil util;
  const std::string domain = "com.olvex.test.typed";
  const auto set = [&](const char* key, const char* value, PrefTypeID container, PrefTypeID type) {
    const std::optional<PropertyList> current = util.PreferencesCopyValue(
        key[0] ? std::string(key).substr(0, std::string(key).find('/')) : "", domain, kPrefCurrentUserAnyHost);
    return util.PreferencesSetValue(PrefFileInfo{.Key = key, .Value = value}, container, type,
                                    current ? &*current : nullptr, domain, kPrefCurrentUserAnyHost);
  };
  const auto value = [&](const char* key) { return util.PreferencesCopyValue(key, domain, kPrefCurrentUserAnyHost); };
  EXPECT_TRUE(set("List/0", "0x10", PrefTypeID::kArray, PrefTypeID::kNumber));
  EXPECT_TRUE(set("List/0", "b", PrefTypeID::kArray, PrefTypeID::kString));
  EXPECT_EQ(value("List"), PropertyList(PropertyList::Array{PropertyList(std::int64_t{16}), PropertyList("b")}));
  EXPECT_TRUE(set("Map/Sub", "1", PrefTypeID::kDictionary, PrefTypeID::kString));
  EXPECT_TRUE(set("Map/Sub", "2", PrefTypeID::kDictionary, PrefTypeID::kString));
  EXPECT_TRUE(set("Map/Other", "3", PrefTypeID::kDictionary, PrefTypeID::kNumber));
  const std::optional<PropertyList> map = value("Map");
  ASSERT_TRUE(map);
  EXPECT_THAT(map->Find<std::string>("Sub"), ::testing::Pointee(std::string("1")))
      << "a key that is there keeps its value";
  EXPECT_THAT(map->Find<std::int64_t>("Other"), ::testing::Pointee(3));
  EXPECT_TRUE(set("Plain", "-5", PrefTypeID::kNumber, PrefTypeID::kNumber));
  EXPECT_EQ(value("Plain"), PropertyList(std::int64_t{-5}));
  EXPECT_TRUE(set("Text", "x", PrefTypeID::kString, PrefTypeID::kString));
  EXPECT_EQ(value("Text"), PropertyList("x"));
  EXPECT_FALSE(set("Flag", "1", PrefTypeID::kBoolean, PrefTypeID::kBoolean)) << "other containers store nothing";
  EXPECT_FALSE(value("Flag"));
  EXPECT_FALSE(set("", "1", PrefTypeID::kString, PrefTypeID::kString));
  EXPECT_EQ(CPreferencesUtil::GetTypeID(*map), PrefTypeID::kDictionary);
  EXPECT_EQ(CPreferencesUtil::GetTypeID(PropertyList(true)), PrefTypeID::kBoolean);
  EXPECT_EQ(CPreferencesUtil::GetTypeID(PropertyList(std::int64_t{1})), PrefTypeID::kNumber);
}

}  // namespace
}  // namespace install::actions
