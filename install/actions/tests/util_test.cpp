// Command-line options, dictionary values, list editing, version texts, quoted splits, sorting and matching of the
// install actions' helpers, and application paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <utility>

#include "install/actions/api/process_util.h"
#include "install/actions/api/util.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "tests/support/api/waiting.h"

namespace install::actions {
namespace {

// Each row passes a whole argument vector. The search starts after the first element, which stands
// for the program's own path, so {"-LRN:abc"} alone finds nothing.
TEST(Options, PrefixesCaseAndValues) {
  struct Case {
    Strings arguments;
    const char* option;
    CommandLineCheckT check;
    bool raw;
    bool found;
    const char* value;
  };
  // Without `raw` an argument must begin with '-' or '/', and the option is then compared without
  // regard to case. With `raw` the argument is compared as it stands, so "LRN:abc" matches and
  // "-LRN:abc" does not. A prefix check wants the argument to begin with the option, not the
  // reverse: "-SHOW" does not answer for "SHOWINFO". A lone "-" is passed over and the search goes
  // on, and a check value of 2 finds nothing.
  const std::vector<Case> cases = {
      {{"/app", "-LRN:abc"}, "LRN:", kOptionPrefix, false, true, "abc"},
      {{"-LRN:abc"}, "LRN:", kOptionPrefix, false, false, ""},
      {{"/app", "-lrn:abc"}, "LRN:", kOptionPrefix, false, true, "abc"},
      {{"/app", "/LPP:42"}, "lpp:", kOptionPrefix, false, true, "42"},
      {{"/app", "LRN:abc"}, "LRN:", kOptionPrefix, false, false, ""},
      {{"/app", "LRN:abc"}, "LRN:", kOptionPrefix, true, true, "abc"},
      {{"/app", "-LRN:abc"}, "LRN:", kOptionPrefix, true, false, ""},
      {{"/app", "/showinfo"}, "SHOWINFO", kOptionWhole, false, true, ""},
      {{"/app", "-SHOWINFOX"}, "SHOWINFO", kOptionWhole, false, false, ""},
      {{"/app", "-SHOW"}, "SHOWINFO", kOptionPrefix, false, false, ""},
      {{"/app", "-", "-BVEX:-3"}, "BVEX:", kOptionPrefix, false, true, "-3"},
      {{"/app", "-x"}, "x", static_cast<CommandLineCheckT>(2), false, false, ""},
  };
  for (const Case& c : cases) {
    // Preset to a text no row expects, so a found option without a value has to write the empty
    // string itself, as "/showinfo" does.
    std::string value = "unset";
    EXPECT_EQ(CCommonUtil::IsCommandLineOption(c.arguments, c.option, c.check, &value, c.raw), c.found)
        << c.arguments.back() << " " << c.option;
    // What the call leaves in `value` when nothing is found is not pinned down here.
    if (c.found) {
      EXPECT_EQ(value, c.value);
    }
  }
  // An empty option is never found, although every text begins with it. The null pointer shows
  // that a caller may ask without wanting the value.
  EXPECT_FALSE(CCommonUtil::IsCommandLineOption({"/app", "-a"}, "", kOptionPrefix, nullptr, false));
}

// The getters convert between number types, but a missing key, a text or a null dictionary gives
// zero or false instead of an error, so a caller cannot tell these from a stored zero.
TEST(Dictionaries, ValuesAndMissingKeys) {
  PropertyList info;
  info.Set("count", PropertyList(std::int64_t{-2}));
  info.Set("size", PropertyList(2.75));
  info.Set("yes", PropertyList(true));
  info.Set("text", PropertyList(std::string("7")));
  EXPECT_EQ(CCommonUtil::GetLongValueFromNSDictionary(&info, "count"), -2);
  // The same stored -2 read as 32 unsigned bits: 2^32 - 2 = 0xFFFFFFFE.
  EXPECT_EQ(CCommonUtil::GetUnsignedLongValueFromNSDictionary(&info, "count"), 0xFFFFFFFEU);
  EXPECT_EQ(CCommonUtil::GetDoubleValueFromNSDictionary(&info, "size"), 2.75);
  // The fraction is cut off, not rounded: 2.75 gives 2.
  EXPECT_EQ(CCommonUtil::GetLongValueFromNSDictionary(&info, "size"), 2);
  EXPECT_TRUE(CCommonUtil::GetBoolValueFromNSDictionary(&info, "yes"));
  EXPECT_FALSE(CCommonUtil::GetBoolValueFromNSDictionary(&info, "missing"));
  // A text is not parsed, even when it holds only digits.
  EXPECT_EQ(CCommonUtil::GetLongValueFromNSDictionary(&info, "text"), 0);
  EXPECT_EQ(CCommonUtil::GetLongValueFromNSDictionary(nullptr, "count"), 0);
  const std::string key = "name", value = "Olvex";
  EXPECT_TRUE(CCommonUtil::AddDictionaryStringObject(&info, &key, &value));
  // Pointee also fails on a null pointer, so a key that was not added is reported instead of
  // dereferenced.
  EXPECT_THAT(info.Find<std::string>("name"), ::testing::Pointee(std::string("Olvex")));
  EXPECT_FALSE(CCommonUtil::AddDictionaryStringObject(&info, &key, nullptr));
}

// The arguments after the new text are the index, the filler for missing elements, the mode and
// the sub-index. The steps build on each other, because `array` and later `lists` keep the result
// of the call before.
TEST(Lists, ReplaceAndSubIndex) {
  Strings array = {"a", "b"};
  EXPECT_TRUE(CCommonUtil::ReplaceObject(array, "x", 1, "-", 0, -1));
  EXPECT_EQ(array, (Strings{"a", "x"}));
  // Mode 1 appends to the element instead of replacing it: "a" and "y" become "ay".
  CCommonUtil::ReplaceObject(array, "y", 0, "-", 1, -1);
  EXPECT_EQ(array, (Strings{"ay", "x"}));
  // Index 4 lies past a list of two, so the filler takes indices 2 and 3 before "z" is added at 4.
  CCommonUtil::ReplaceObject(array, "z", 4, "-", 0, -1);
  EXPECT_EQ(array, (Strings{"ay", "x", "-", "-", "z"}));
  Strings lists = {"\"1,2,3\""};
  // Here the element is itself a quoted comma list, and the sub-index, counted from 0, picks the
  // field: field 1 of 1,2,3 is the 2. The outer quotes stay.
  CCommonUtil::ReplaceObject(lists, "9", 0, "", 3, 1);
  EXPECT_EQ(lists, (Strings{"\"1,9,3\""}));
  // The list has one element, so index 1 is filled with the empty filler and index 2 is made new.
  // Sub-index 2 puts two commas before the 7, and the quotes the 7 came with give way to those
  // around the whole list.
  CCommonUtil::ReplaceObject(lists, "\"7\"", 2, "", 2, 2);
  EXPECT_EQ(lists, (Strings{"\"1,9,3\"", "", "\",,7\""}));
  // The sub-index is the field where the second text lands, so "b" in field 3 needs three commas
  // after "a". A negative sub-index gives no text at all.
  EXPECT_EQ(CCommonUtil::GetAddSubIndexStr("a", "b", 3), "\"a,,,b\"");
  EXPECT_EQ(CCommonUtil::GetAddSubIndexStr("a,b", "c", -1), std::nullopt);
  EXPECT_EQ(CCommonUtil::GetAddSubIndexStr("a,b", "c", -5), std::nullopt);
}

// The packed form keeps the major version in the high byte, with its decimal digits as they are
// read, and one hex digit each for the second and third numbers: "10.6.11" gives 0x10, 6 and 0xB,
// so 0x106B. A second number of 16 does not fit its digit and carries into the major: 0x1000 + 16
// * 0x10 = 0x1100.
TEST(Versions, PackedForm) {
  struct Case {
    const char* text;
    std::int32_t packed;
    bool third;
  };
  const Case cases[] = {
      {"10", 0x1000, false},    {"10.5", 0x1050, false},   {"10.5.8", 0x1058, true},  {"10.5.", 0x1050, false},
      {".5", 0x0600, false},    {"10.6.11", 0x106B, true}, {"10.4.11", 0x104B, true}, {"10.16", 0x1100, false},
      {"10..3", 0x1000, false}, {"0x4", 0xA00, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
    // fails its row.
    bool third = !c.third;
    EXPECT_EQ(CStringUtil::ConvertStrVerToLongVer(c.text, &third), c.packed) << c.text;
    EXPECT_EQ(third, c.third) << c.text;
  }
  // The flag for a third number is optional.
  EXPECT_EQ(CStringUtil::ConvertStrVerToLongVer("10.9", nullptr), 0x1090);
  // Positions count from 0, and -1 means the delimiter is not there.
  EXPECT_EQ(CStringUtil::GetVersionDelimiterPos("10.5", "%"), -1);
  EXPECT_EQ(CStringUtil::GetVersionDelimiterPos("10.5", "."), 2);
  EXPECT_EQ(CStringUtil::GetVersionDelimiterPos("10..5", ".."), -1) << "a longer delimiter never matches";
}

// Quotes protect the delimiter inside them, even in the middle of a field, and an open quote runs
// to the end of the text. Repeated delimiters count as one unless `plain` is set, which yields an
// empty field between them. An empty quoted field vanishes when quotes are removed but stays as
// two quote characters when they are kept.
TEST(QuotedSplits, FieldsAndQuotes) {
  struct Case {
    const char* text;
    bool removeQuotes, plain;
    Strings fields;
  };
  const Case cases[] = {
      {"/usr/bin/tool \"/tmp/a b/c\"", true, false, {"/usr/bin/tool", "/tmp/a b/c"}},
      {"/usr/bin/tool \"/tmp/a b/c\"", false, false, {"/usr/bin/tool", "\"/tmp/a b/c\""}},
      {"a  b", true, false, {"a", "b"}},
      {"a  b", true, true, {"a", "", "b"}},
      {"x \"open to the end", true, false, {"x", "open to the end"}},
      {"\"\" y", true, false, {"y"}},
      {"\"\" y", false, false, {"\"\"", "y"}},
      {"-a=\"1 2\" -b", true, false, {"-a=1 2", "-b"}},
  };
  for (const Case& c : cases) {
    const std::optional<Strings> fields =
        CStringUtil::ComponentsSeparatedByString(c.text, " ", c.removeQuotes, c.plain);
    // Has to stop the test, since the next line dereferences the optional.
    ASSERT_TRUE(fields) << c.text;
    EXPECT_EQ(*fields, c.fields) << c.text;
  }
  // An empty delimiter gives no list at all, not the whole text as one field.
  EXPECT_FALSE(CStringUtil::ComponentsSeparatedByString("a b", "", true, false));
  const std::string quoted = "a\"b\"c";
  // Every quote character is counted, not every pair.
  EXPECT_EQ(CStringUtil::GetQuotationCount(&quoted), 2U);
  EXPECT_EQ(CStringUtil::GetQuotationCount(nullptr), 0U);
}

TEST(Lists, SortingMatchingAndCodes) {
  const Strings names = {"B.txt", "A.pdf", "A.doc"};
  // Names are ordered by the part before the extension first and by the extension second, so both
  // "A" files come before "B.txt" although "pdf" sorts before "txt" anyway. A name without an
  // extension leads its group, as "a" does below.
  EXPECT_EQ(*CStringUtil::SortedArrayUsingSelector(&names, false), (Strings{"A.doc", "A.pdf", "B.txt"}));
  const Strings bases = {"b.doc", "a.txt", "a.zip", "a"};
  EXPECT_EQ(*CStringUtil::SortedArrayUsingSelector(&bases, false), (Strings{"a", "a.txt", "a.zip", "b.doc"}));
  // For these three names the other value of the flag gives the same order.
  EXPECT_EQ(*CStringUtil::SortedArrayUsingSelector(&names, true), (Strings{"A.doc", "A.pdf", "B.txt"}));
  // A null list and an empty one are both answered with no list, so callers must check before they
  // dereference.
  EXPECT_FALSE(CStringUtil::SortedArrayUsingSelector(nullptr, true));
  const Strings empty;
  EXPECT_FALSE(CStringUtil::SortedArrayUsingSelector(&empty, true));

  const Strings list = {"One", "two", "Two"};
  const std::string two = "Two";
  // The first match wins. With exact case that is index 2, but with case ignored "two" at index 1
  // already matches.
  EXPECT_EQ(CStringUtil::CompareArraySting(&two, &list, false, false), 2);
  EXPECT_EQ(CStringUtil::CompareArraySting(&two, &list, true, false), 1);
  EXPECT_EQ(CStringUtil::CompareArraySting(nullptr, &list, true, false), -1);

  // The text has to be all digits, and a single digit is not enough.
  EXPECT_FALSE(CStringUtil::IsLangRegionCodeStr("1"));
  EXPECT_TRUE(CStringUtil::IsLangRegionCodeStr("1033"));
  EXPECT_FALSE(CStringUtil::IsLangRegionCodeStr("a1033"));
}

// Builds a minimal bundle whose Info.plist names its program, because a bundle is matched with its
// executable by reading that file from disk.
TEST(ApplicationPaths, BundleAndExecutable) {
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("olvex-apppath-" + std::to_string(::getpid()));
  const fs::path bundle = root / "Tool.app";
  fs::create_directories(bundle / "Contents/Linux");
  std::ofstream(bundle / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>Tool</string></dict></plist>\n";
  std::ofstream(bundle / "Contents/Linux/Tool") << "#!/bin/sh\n";
  const std::string executable = (bundle / "Contents/Linux/Tool").string();
  EXPECT_TRUE(CProcessUtil::CompareAppPath(bundle.string(), bundle.string()));
  // Neither path exists, so this match rests on the text alone, without regard to case.
  EXPECT_TRUE(CProcessUtil::CompareAppPath("/X/Tool.APP", "/x/tool.app"));
  EXPECT_TRUE(CProcessUtil::CompareAppPath(bundle.string(), executable));
  EXPECT_FALSE(CProcessUtil::CompareAppPath(executable, bundle.string())) << "only a bundle stands for its program";
  // Two empty paths do not count as the same application.
  EXPECT_FALSE(CProcessUtil::CompareAppPath("", ""));
  EXPECT_FALSE(CProcessUtil::CompareAppPath((root / "missing.app").string(), executable));
  // With the last flag set the list is searched by application path instead of by text, so the
  // bundle finds its own executable at index 1.
  const Strings list = {"/other", executable};
  const std::string path = bundle.string();
  EXPECT_EQ(CStringUtil::CompareArraySting(&path, &list, false, true), 1);
  fs::remove_all(root);
}

// The package installer's name is the installation's command line, and a run of that program is the installer
// running. This one is held in its first write, of its usage, to a pipe that is already full.
TEST(ProcessUtil, SeesThePackageInstallerThatRunsUnderItsRealName) {
  const std::string installer = platform::FolderPath(platform::Folder::kInstallation) + "/bin/installer";
  ASSERT_TRUE(std::filesystem::exists(installer)) << installer;
  int full[2];
  // O_NONBLOCK lets the filling loop end with a failed write instead of hanging. O_CLOEXEC keeps
  // these descriptors out of the installer; the copy that dup2 makes on stderr does not inherit
  // that flag and survives the exec.
  ASSERT_EQ(pipe2(full, O_NONBLOCK | O_CLOEXEC), 0);
  const std::string block(4096, 'x');
  // Writes until the pipe takes no more. With the usual Linux capacity of 64 KiB, sixteen blocks
  // fit and the seventeenth write returns -1.
  while (write(full[1], block.data(), block.size()) > 0) {
  }
  const pid_t child = fork();
  // Must stop the test on failure: the kill further down would otherwise get -1, which signals
  // every process this user may signal.
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(full[1], STDERR_FILENO);
    // Clears O_NONBLOCK again, so the installer's write to stderr waits for room instead of
    // failing at once. The flag belongs to the open pipe end and not to the descriptor, so it also
    // changes for the parent, which writes no more.
    fcntl(STDERR_FILENO, F_SETFL, 0);
    execl(installer.c_str(), installer.c_str(), static_cast<char*>(nullptr));
    // Leaves without running the exit handlers or flushing the buffers copied from the test
    // program.
    _exit(127);
  }
  // Only the write end is closed here. The read end must stay open until the child is dead, or its
  // blocked write would end with SIGPIPE and the process would be gone before it is seen.
  close(full[1]);
  bool seen = false;
  // The child needs a moment to reach its exec and until then still looks like the test program,
  // so the question is repeated every 10 ms for up to 10 s.
  for (const platform::Deadline deadline(std::chrono::seconds(10)); !seen && !deadline.Passed();) {
    seen = CProcessUtil::IsExistProcessIncNoApp("/usr/sbin/installer");
    if (!seen) platform::SleepFor(std::chrono::milliseconds(10));
  }
  // An expectation and not an assertion, so that the child is still killed and reaped after a
  // miss.
  EXPECT_TRUE(seen);
  // The child is stuck in its write and would not end by itself; waitpid then removes the zombie.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(full[0]);
}

// One small tree serves all the questions below. The expected listings and counts depend on
// exactly these entries, so a file added here changes them.
TEST(Files, TypesProgramsAndListings) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("olvex-files-" + std::to_string(::getpid()));
  fs::create_directories(root / "tree/sub/deeper");
  std::ofstream(root / "tree/a.omi") << "x";
  std::ofstream(root / "tree/B.OMI") << "x";
  std::ofstream(root / "tree/sub/c.omi") << "x";
  std::ofstream(root / "tree/sub/a.txt") << "x";
  std::ofstream(root / "tree/tool.sh") << "#!/bin/sh\n";
  // The literal is split because 'E' is a hex digit and would otherwise be read as part of the
  // \x7F escape.
  std::ofstream(root / "tree/elf") << "\x7F"
                                      "ELF....";
  // One byte is too short for either mark of a program, "#!" or 0x7F followed by ELF.
  std::ofstream(root / "tree/short") << "#";
  fs::create_directories(root / "tree/Tool.app/Contents/Linux");
  std::ofstream(root / "tree/Tool.app/Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>Tool</string></dict></plist>\n";
  std::ofstream(root / "tree/Tool.app/Contents/Linux/Tool") << "\x7F"
                                                               "ELF";
  const std::string tree = (root / "tree").string();

  const std::string file = tree + "/a.omi", missing = tree + "/none";
  // 1 is a file, 2 a folder, and 0 stands for nothing there as well as for a null path.
  EXPECT_EQ(CFileUtil::GetPathType(&file), 1);
  EXPECT_EQ(CFileUtil::GetPathType(&tree), 2);
  EXPECT_EQ(CFileUtil::GetPathType(&missing), 0);
  EXPECT_EQ(CFileUtil::GetPathType(nullptr), 0);
  // Resolved as text, since none of these folders exists: "." goes, ".." takes "y" with it, and
  // the doubled and trailing slashes disappear, which leaves x/z/w below the current folder.
  std::string relative = "x/./y/../z//w/";
  CFileUtil::RelativePathToAbsolutePath(relative);
  EXPECT_EQ(relative, fs::current_path().string() + "/x/z/w");
  std::string absolute = "/a/../b";
  CFileUtil::RelativePathToAbsolutePath(absolute);
  EXPECT_EQ(absolute, "/a/../b") << "absolute paths are left alone";

  EXPECT_TRUE(CFileUtil::IsMachOExecFile(tree + "/tool.sh"));
  EXPECT_TRUE(CFileUtil::IsMachOExecFile(tree + "/elf"));
  EXPECT_TRUE(CFileUtil::IsMachOExecFile(tree + "/Tool.app")) << "the bundle's program is read";
  EXPECT_FALSE(CFileUtil::IsMachOExecFile(tree + "/short"));
  EXPECT_FALSE(CFileUtil::IsMachOExecFile(file));
  EXPECT_FALSE(CFileUtil::IsMachOExecFile(missing));
  const std::string bundle = tree + "/Tool.app", sub = tree + "/sub";
  EXPECT_EQ(CFileUtil::GetRealExecFile(&bundle), tree + "/Tool.app/Contents/Linux/Tool");
  EXPECT_EQ(CFileUtil::GetRealExecFile(&sub), sub) << "a plain folder is no bundle";

  // The markers are compared with their case.
  EXPECT_TRUE(CFileUtil::IsSpecialInstaller("%INK_TANK_UTILITY%"));
  EXPECT_FALSE(CFileUtil::IsSpecialInstaller("%ink_tank_utility%"));
  EXPECT_TRUE(CFileUtil::IsSimulateInstaller("%INSTALLER_SIMULATE%"));
  EXPECT_FALSE(CFileUtil::IsSimulateInstaller("%PRINTER_SETTING%"));

  Strings found;
  const std::string omi = "omi";
  // The last flag asks for exact case. Without it "B.OMI" matches "omi" as well, which makes three
  // with the one in `sub`. The result is sorted by character code, so 'B' comes before 'a'.
  EXPECT_EQ(CFileUtil::GetSubpathsAtPath(found, tree, nullptr, &omi, true, true, false), 3U);
  EXPECT_EQ(found, (Strings{tree + "/B.OMI", tree + "/a.omi", tree + "/sub/c.omi"}));
  // Not descending leaves out sub/c.omi and exact case leaves out B.OMI, so only a.omi remains.
  EXPECT_EQ(CFileUtil::GetSubpathsAtPath(found, tree, nullptr, &omi, false, true, true), 1U);
  const std::string base = "a";
  // The base name alone is given, so the extension is free: a.omi and sub/a.txt.
  EXPECT_EQ(CFileUtil::GetSubpathsAtPath(found, tree, &base, nullptr, true, true, true), 2U);
  // With the sixth argument false, folders are listed too: five files plus `sub` and `Tool.app`
  // make seven. The count is that of this call, not a running total.
  EXPECT_EQ(CFileUtil::GetSubpathsAtPath(found, tree, nullptr, nullptr, false, false, true), 7U);
  EXPECT_EQ(CFileUtil::GetSubpathsAtPath(found, missing, nullptr, nullptr, true, false, true), 0U);

  // Climbs until something exists. With the flag set only a folder will do, so a path below a.omi
  // ends at `tree` and not at the file. An absolute path ends at "/" at the latest, while a
  // relative one can end in the empty text.
  EXPECT_EQ(CFileUtil::GetPathToExistPath(tree + "/sub/gone/x", false), tree + "/sub");
  EXPECT_EQ(CFileUtil::GetPathToExistPath(file + "/x", true), tree);
  EXPECT_EQ(CFileUtil::GetPathToExistPath("/nonexistent-olvex/x", true), "/");
  EXPECT_EQ(CFileUtil::GetPathToExistPath("relative-none", false), "");
  fs::remove_all(root);
}

TEST(Files, AttributesOwnersAndAnnouncedChanges) {
  namespace fs = std::filesystem;
  // 0xFFFF, a zero type and creator, kOwnerKeep and a null group each mean "leave as it is", and
  // the matching fields stay unset.
  const std::optional<FileAttributes> bare =
      CFileUtil::GetAttriDictionary(0xFFFF, false, true, 0, 0, kOwnerKeep, nullptr);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->immutable);
  EXPECT_FALSE(bare->permissions || bare->type || bare->creator || bare->owner || bare->group)
      << "only the lock flag is always there";
  const std::string staff = "staff";
  const std::optional<FileAttributes> full =
      CFileUtil::GetAttriDictionary(0644, true, false, 'TEXT', 'OlEd', kOwnerUser, &staff);
  ASSERT_TRUE(full);
  EXPECT_FALSE(full->immutable);
  EXPECT_EQ(full->permissions, 0644U);
  EXPECT_EQ(full->type, std::uint32_t{'TEXT'});
  EXPECT_EQ(full->creator, std::uint32_t{'OlEd'});
  // The owner depends on the account that runs the test, so only its presence is checked.
  EXPECT_TRUE(full->owner && !full->owner->empty());
  EXPECT_EQ(full->group, "staff") << "a named group replaces the owner's";

  const fs::path root = fs::temp_directory_path() / ("olvex-attributes-" + std::to_string(::getpid()));
  fs::create_directories(root / "folder");
  const std::string file = (root / "folder/file").string();
  std::ofstream(file) << "x";
  // An hour back, so that a time set during the test is later even on a file system with coarse
  // time stamps.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(file, old);
  // Set after the file was created, because creating an entry moves its folder's time.
  fs::last_write_time(root / "folder", old);
  ASSERT_TRUE(CFileUtil::ChangePermission(file, 0640, true, false, 'TEXT', 0, kOwnerUser, nullptr));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(fs::last_write_time(file), old) << "not announced";
  ASSERT_TRUE(CFileUtil::ChangePermission(file, 0xFFFF, true, true, 0, 0, kOwnerKeep, nullptr));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640)) << "0xFFFF keeps the mode";
  EXPECT_GT(fs::last_write_time(file), old) << "an announced change moves the item's time";
  // The announcement above touched the file only; its folder moves just with UpdatePath's flag.
  EXPECT_EQ(fs::last_write_time(root / "folder"), old);
  CFileUtil::UpdatePath(file, true);
  EXPECT_GT(fs::last_write_time(root / "folder"), old) << "and with the flag its folder's";
  fs::create_symlink(file, root / "link");
  EXPECT_FALSE(CFileUtil::ChangePermission((root / "link").string(), 0600, true, false, 0, 0, kOwnerKeep, nullptr))
      << "a link is not followed";
  // Had the link been followed, the mode would now be 0600.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));

  std::string folder;
  ASSERT_TRUE(CFileUtil::GetFolder(kLocalDomain, platform::Folder::kLibrary, true, folder));
  EXPECT_EQ(folder, platform::FolderPath(platform::Folder::kLibrary));
  std::string frameworks;
  ASSERT_TRUE(CFileUtil::GetFrameworkPath(frameworks, nullptr));
  EXPECT_EQ(frameworks, folder + "/Frameworks");
  fs::remove_all(root);
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

// Pure calculations on frames, pixels and lists; no window or image is needed.
TEST(DrawUtil, FramesKeyColourAndListCounting) {
  CDrawUtil::Frame inner{-5, 10, 300, 50};
  // The inner frame ends at 10 + 50 = 60, which is 20 above the outer top of 40, so y becomes 10 -
  // 20 = -10.
  CDrawUtil::AdjustRect({0, 0, 200, 40}, inner);
  EXPECT_EQ(inner.x, 0) << "wider than the outer frame: at the outer x";
  EXPECT_EQ(inner.y, -10) << "moved down by what stood above the top, with no lower limit";
  EXPECT_EQ(inner.width, 300);
  // Fields are counted from 0 after the '=', so reading starts at 10 and skips "x". Hex numbers
  // and products are worked out, 0x14 to 20 and 3*4 to 12, and an empty field counts as 0.
  const CDrawUtil::Frame rect = CDrawUtil::GetStrToRect("Item=x,10,0x14,3*4,", 1);
  EXPECT_EQ(rect.x, 10);
  EXPECT_EQ(rect.y, 20);
  EXPECT_EQ(rect.width, 12);
  EXPECT_EQ(rect.height, 0);

  // Two RGB pixels that differ by 1 in blue. Only the exact key colour 128,0,128 becomes four zero
  // bytes; the other keeps its colour and gets alpha 255.
  const std::uint8_t rgb[] = {128, 0, 128, 128, 0, 129};
  EXPECT_EQ(CDrawUtil::GetTransBmp(rgb, 2, 1), (std::vector<std::uint8_t>{0, 0, 0, 0, 128, 0, 129, 255}));
  EXPECT_TRUE(CDrawUtil::GetTransBmp(rgb, 3, 1).empty()) << "the buffer is shorter than the size";

  std::vector<BoxAreaItemInfo> items(4);
  items[0] = {.name = "a", .flag = true};
  items[1] = {.name = "b", .flag = false};
  items[2] = {.name = "", .flag = true};
  items[3] = {.name = "d", .flag = true};
  // An item counts as shown only if it has a name and its flag is set, which leaves items 0 and 3.
  EXPECT_EQ(CDrawUtil::GetBoxAreaShowItemCount(items), 2u);
  EXPECT_EQ(CDrawUtil::GetrBoxAreaItemNumToShowItemNum(&items, 2), 0) << "a hidden item counts as the one before";
  EXPECT_EQ(CDrawUtil::GetrBoxAreaItemNumToShowItemNum(&items, -1), -1);
  std::int32_t index = -1;
  // The reverse direction: the second shown item, number 1, is item 3 of the whole list. Number 2
  // is past the last shown item and gives null.
  ASSERT_NE(CDrawUtil::GetBoxAreaInfobySelectNum(items, 1, &index), nullptr);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(CDrawUtil::GetBoxAreaInfobySelectNum(items, 2, &index), nullptr);
  // The state is set on hidden items too; item 1 has its flag off.
  CDrawUtil::setAllBoxAreaItemStateValue(items, 7);
  EXPECT_EQ(items[1].stateValue, 7);
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

TEST(Keys, KeyMapBitsAndDecimalText) {
  std::uint8_t map[16] = {};
  // Key 59 is bit 3 of byte 7. Key 56, asked for next, is bit 0 of the same byte, so a check of
  // the byte alone would fail.
  map[59 / 8] = 1 << (59 % 8);
  EXPECT_TRUE(CCommonUtil::IsCurrentNormalKey(59, map));
  EXPECT_FALSE(CCommonUtil::IsCurrentNormalKey(56, map));
  EXPECT_TRUE(CCommonUtil::IsCurrentModifyKey(0)) << "a mask that selects no key";
  const std::string text = "-12abc", big = "4294967297";
  // Reading stops at the first character that is no digit. The second number is 2^32 + 1, of which
  // the low 32 bits are 1.
  EXPECT_EQ(CCommonUtil::hatol(&text), -12);
  EXPECT_EQ(CCommonUtil::hatol(&big), 1) << "truncated to 32 bits";
  EXPECT_EQ(CCommonUtil::hatol(nullptr), 0);
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

// Reading one output to its end before the other would deadlock here: the tool would block on the
// full pipe nobody reads and never close the first.
TEST(Tools, BothOutputsAreDrainedWhileTheToolRuns) {
  std::string error, output;
  // More than a pipe holds, on both outputs, before the tool ends.
  EXPECT_EQ(CProcessUtil::OpenWithTerminal(
                "/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' x; head -c 200000 /dev/zero >&2; exit 3"},
                &error, false, &output, false),
            3);
  EXPECT_EQ(output.size(), 300000u);
  EXPECT_EQ(error.size(), 0u) << "the text ends at the first NUL, as the tool's bytes are read";
  // A tool that cannot be started also answers 0, the same value as a normal exit code of 0.
  EXPECT_EQ(CProcessUtil::OpenWithTerminal("/nonexistent/tool", {}, &error, false, &output, false), 0);
  EXPECT_EQ(CProcessUtil::OpenWithTerminal("/bin/sh", {"-c", "sleep 5"}, nullptr, true, nullptr, false), 0)
      << "still running when launched only";
  EXPECT_EQ(CProcessUtil::GetArgumentsWithoutPSN({"a", "b", "c"}), (CProcessUtil::Arguments{"a", "b", "c"}));
}

}  // namespace
}  // namespace install::actions

namespace install::actions {
namespace {

TEST(Tools, AdministratorRightsGoThroughTheAgentWithAnArgumentVector) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("olvex-elevate-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string agent = (folder / "agent").string(), record = (folder / "record").string();
  // printf repeats its format for each argument, so every argument ends in a bar and their borders
  // stay visible. The text goes to a second name and is then moved, so the record is complete from
  // the moment it exists.
  std::ofstream(agent) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << record << ".new\"\nmv \"" << record << ".new\" \""
                       << record << "\"\n";
  std::filesystem::permissions(agent, std::filesystem::perms(0755));
  ::setenv("OLVEX_ELEVATE", agent.c_str(), 1);
  const std::string tool = "/opt/tool";
  const CProcessUtil::Arguments extra = {"c; rm -rf /"};
  // The agent gets the tool first, then the arguments without their first, then the extra ones.
  EXPECT_TRUE(CProcessUtil::LaunchRootUser(&tool, {"/own/path", "a b", "-x"}, &extra));
  // The agent is started on its own, and the launch does not wait for it.
  EXPECT_TRUE(test::WaitFor([&] { return std::filesystem::exists(record); }));
  std::ifstream in(record);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "/opt/tool|a b|-x|c; rm -rf /|")
      << "the first argument, the program's own path, is left out; nothing is read by a shell";

  // The answer is the person's: a dismissed or refused request starts nothing, a granted one becomes the tool, and
  // the launch does not wait for the tool to end.
  const std::string standIn = (folder / "elevate").string();
  // On "grant" the script is replaced by the tool, so the process goes on running. On "cancel" it
  // ends with 126, and on any other answer, such as "deny", with 127; the launch must report both
  // as not started.
  std::ofstream(standIn)
      << "#!/bin/sh\ncase \"$OLVEX_TEST_ANSWER\" in\n  grant) exec \"$@\" ;;\n  cancel) exit 126 ;;\n"
         "  *) exit 127 ;;\nesac\n";
  std::filesystem::permissions(standIn, std::filesystem::perms(0755));
  ::setenv("OLVEX_ELEVATE", standIn.c_str(), 1);
  const std::string sleeper = "/bin/sleep";
  for (const auto& [answer, started] :
       {std::pair{"cancel", false}, std::pair{"deny", false}, std::pair{"grant", true}}) {
    ::setenv("OLVEX_TEST_ANSWER", answer, 1);
    const auto before = std::chrono::steady_clock::now();
    // The granted tool sleeps for 9 s: a launch that waited for it would take three times the bound.
    EXPECT_EQ(CProcessUtil::LaunchRootUser(&sleeper, {"/own/path", "9"}, nullptr), started) << answer;
    // The bound holds for the refusals as well, whose exit has to be noticed soon.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3)) << answer;
  }
  ::unsetenv("OLVEX_TEST_ANSWER");
  ::unsetenv("OLVEX_ELEVATE");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace install::actions
