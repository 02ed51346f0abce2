// Lines added to a section of a setup-script file, copies, aliases and internet shortcuts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "install/actions/api/util.h"
#include "install/actions/shared_file.h"
#include "install/actions/tests/full_disk.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

class Writes : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / "writes";
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  fs::path root_;
};

constexpr char kMark[] = "\xEF\xBB\xBF";
constexpr std::uint32_t kUtf8 = 4;

TEST_F(Writes, LinesGoIntoTheirSection) {
  struct Case {
    const char* name;
    const char* before;  // null: no file
    std::string after;
  };
  const Case cases[] = {
      {"new file", nullptr, std::string(kMark) + "[S]\na=1\nb=2"},
      {"section appended", "[T]\nx=1", std::string(kMark) + "[T]\nx=1\n\n[S]\na=1\nb=2"},
      {"last section", "[T]\nx=1\n[S]\nz=0", std::string(kMark) + "[T]\nx=1\n[S]\nz=0\na=1\nb=2"},
      {"before the next section", "[S]\nz=0\n\n[T]\nx=1\n", std::string(kMark) + "[S]\nz=0\na=1\nb=2\n\n[T]\nx=1\n"},
      {"header right before the next", "[S]\n[T]\nx=1\n[U]\n", std::string(kMark) + "[S]\n[T]\nx=1\na=1\nb=2\n\n[U]\n"},
      {"a marked file", "\xEF\xBB\xBF[S]\nz=0", std::string(kMark) + "[S]\nz=0\na=1\nb=2"},
      {"headers match without case after a line", "[T]\n[s]\nz=0", std::string(kMark) + "[T]\n[s]\nz=0\na=1\nb=2"},
  };
  for (const Case& c : cases) {
    const fs::path file = root_ / "setup.oif";
    fs::remove(file);
    if (c.before) Write(file, c.before);
    EXPECT_TRUE(CFileUtil::WriteInfFile(file.string(), "S", {"a=1", "b=2"}, kUtf8)) << c.name;
    EXPECT_EQ(Read(file), c.after) << c.name;
  }
  // Nothing to write leaves the file untouched.
  Write(root_ / "kept", "[S]\n");
  EXPECT_TRUE(CFileUtil::WriteInfFile((root_ / "kept").string(), "S", {}, kUtf8));
  EXPECT_EQ(Read(root_ / "kept"), "[S]\n");
  // Text that does not decode is replaced whole, not overwritten in place.
  Write(root_ / "bad", "\xFF\xFE\xFD garbage that is long enough to leave a tail");
  EXPECT_TRUE(CFileUtil::WriteInfFile((root_ / "bad").string(), "S", {"a=1"}, kUtf8));
  EXPECT_EQ(Read(root_ / "bad"), std::string(kMark) + "[S]\na=1");
  // UTF-16 files are written big-endian behind their mark.
  EXPECT_TRUE(CFileUtil::WriteInfFile((root_ / "wide").string(), "S", {"a"}, 0x100));
  EXPECT_EQ(Read(root_ / "wide"), std::string("\xFE\xFF\0[\0S\0]\0\n\0a", 12));
  // Never through a link.
  Write(root_ / "victim", "[S]\n");
  fs::create_symlink(root_ / "victim", root_ / "link");
  EXPECT_FALSE(CFileUtil::WriteInfFile((root_ / "link").string(), "S", {"a=1"}, kUtf8));
  EXPECT_EQ(Read(root_ / "victim"), "[S]\n");
  // A file of gigabytes is no file of sections: it is neither read nor rewritten.
  Write(root_ / "huge", "[S]\n");
  fs::resize_file(root_ / "huge", std::uintmax_t{4} << 30);
  EXPECT_FALSE(CFileUtil::WriteInfFile((root_ / "huge").string(), "S", {"a=1"}, kUtf8));
  EXPECT_EQ(fs::file_size(root_ / "huge"), std::uintmax_t{4} << 30);
}

// A file of the user's that the installer replaces keeps its mode: one made private stays so. A new one has the mode
// asked for.
TEST_F(Writes, AReplacedFileKeepsItsMode) {
  const fs::path file = root_ / "choices.plist";
  for (const auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0644)}) {
    Write(file, "old");
    fs::permissions(file, mode);
    EXPECT_TRUE(ReplaceFile(file.string(), "new", 0644, ::getegid()));
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), mode);
  }
  fs::remove(file);
  EXPECT_TRUE(ReplaceFile(file.string(), "new", 0644));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(root_), {}), std::vector<fs::path>{file}) << "no draft left";
}

// A file that the installer believes is read within the bound that its caller states, whatever it claims.
TEST_F(Writes, TrustedFilesAreReadWithinTheirBound) {
  Write(root_ / "exact", std::string(10000, 'x'));
  EXPECT_EQ(ReadTrustedFile((root_ / "exact").string(), 10000), std::string(10000, 'x'));
  EXPECT_EQ(ReadTrustedFile((root_ / "exact").string(), 9999), std::nullopt);
  Write(root_ / "empty", "");
  EXPECT_EQ(ReadTrustedFile((root_ / "empty").string(), 0), "");
  Write(root_ / "sparse", "");
  fs::resize_file(root_ / "sparse", std::uintmax_t{64} << 30);
  EXPECT_EQ(ReadTrustedFile((root_ / "sparse").string(), 1 << 20), std::nullopt);
}

TEST_F(Writes, CopiesFoldersAndShortcuts) {
  fs::create_directories(root_ / "src/folder/inner");
  Write(root_ / "src/file", "data");
  Write(root_ / "dst/file", "old");
  Strings copied, created;
  EXPECT_TRUE(CFileUtil::CopyPath((root_ / "src").string(), "folder", (root_ / "dst").string(), &copied, &created,
                                  false, false, 0755));
  EXPECT_TRUE(fs::is_directory(root_ / "dst/folder"));
  EXPECT_FALSE(fs::exists(root_ / "dst/folder/inner")) << "a folder's contents are not copied";
  EXPECT_TRUE(CFileUtil::CopyPath((root_ / "src").string(), "file", (root_ / "dst").string(), &copied, &created, false,
                                  false, 0644));
  EXPECT_EQ(Read(root_ / "dst/file"), "data");
  EXPECT_EQ(copied, Strings{(root_ / "dst/file").string()});
  EXPECT_FALSE(CFileUtil::CopyPath((root_ / "src").string(), "missing", (root_ / "dst").string(), nullptr, nullptr,
                                   false, false, 0644));

  // A picture of 40 by 20 pixels, in the text form that Qt reads without plug-ins.
  std::string xpm = "/* XPM */\nstatic char* icon[] = {\"40 20 1 1\", \". c #0000FF\"";
  for (int row = 0; row < 20; ++row) xpm += ", \"" + std::string(40, '.') + "\"";
  Write(root_ / "icon.xpm", xpm + "};\n");
  const std::string icon = (root_ / "icon.xpm").string();
  const std::string shortcut = (root_ / "Site.url.url").string();
  EXPECT_TRUE(
      CFileUtil::CreateAlias((root_ / "Site.url").string(), "http://Example.com/Path Name", &icon, nullptr, false));
  EXPECT_EQ(Read(shortcut), std::string(kMark) + "[InternetShortcut]\nURL=http://example.com/path_name\n");
  EXPECT_EQ(platform::GetFinderInfo(platform::FileRef(shortcut)).value.flags & 0x0400, 0x0400);
  // The shortcut keeps its icon as a PNG of at most 32 pixels a side.
  std::string kept(65536, '\0');
  const ssize_t size = ::getxattr(shortcut.c_str(), "user.olvex.icon", kept.data(), kept.size());
  ASSERT_GT(size, 24);
  EXPECT_EQ(kept.substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(kept.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x10", 8)) << "32 by 16";
  Write(root_ / "bad.png", "no picture");
  const std::string bad = (root_ / "bad.png").string();
  EXPECT_FALSE(CFileUtil::CreateAlias((root_ / "Other").string(), "http://example.com/", &bad, nullptr, false))
      << "a shortcut whose icon cannot be read is not made";

  EXPECT_TRUE(
      CFileUtil::CreateAlias((root_ / "alias").string(), (root_ / "src/file").string(), &icon, &created, false));
  EXPECT_EQ(fs::read_symlink(root_ / "alias"), root_ / "src/file");
  const std::string missingIcon = (root_ / "none.png").string();
  EXPECT_FALSE(
      CFileUtil::CreateAlias((root_ / "alias2").string(), (root_ / "src/file").string(), &missingIcon, nullptr, false));
}

// A copy over an older file that the disk has no room for fails and leaves the older file as it was.
TEST_F(Writes, ACopyThatFailsKeepsTheOlderFile) {
  fs::create_directories(root_ / "src");
  fs::create_directories(root_ / "dst");
  Write(root_ / "src/file", std::string(4096, 'n'));
  Write(root_ / "dst/file", "older");
  platform::SetClockSpeed(50);  // the retries' pauses
  {
    const FullDisk full(1024);
    EXPECT_FALSE(CFileUtil::CopyPath((root_ / "src").string(), "file", (root_ / "dst").string(), nullptr, nullptr,
                                     false, false, 0644));
  }
  platform::SetClockSpeed(1);
  EXPECT_EQ(Read(root_ / "dst/file"), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "dst"), fs::directory_iterator()), 1) << "nothing left beside";
  EXPECT_TRUE(CFileUtil::CopyPath((root_ / "src").string(), "file", (root_ / "dst").string(), nullptr, nullptr, false,
                                  false, 0640));
  EXPECT_EQ(Read(root_ / "dst/file"), std::string(4096, 'n'));
  EXPECT_EQ(fs::status(root_ / "dst/file").permissions() & fs::perms::all, fs::perms(0640));
}

// A new copy has the permissions asked for, or with none asked for its source's, an executable's included. A copy
// that replaces a file keeps that file's mode unless permissions are asked for.
TEST_F(Writes, ACopyHasItsSourcesModeOrTheOneItReplaces) {
  struct Case {
    const char* name;
    unsigned source;
    std::optional<unsigned> older;  // the mode of a file that the copy replaces
    std::uint32_t asked;
    unsigned after;
  };
  const Case cases[] = {
      {"a new program", 0755, std::nullopt, kKeepPermissions, 0755},
      {"a new private file", 0600, std::nullopt, kKeepPermissions, 0600},
      {"a new file, permissions asked", 0755, std::nullopt, 0640, 0640},
      {"over a private file", 0755, 0600, kKeepPermissions, 0600},
      {"over a program", 0644, 0755, kKeepPermissions, 0755},
      {"over a private file, permissions asked", 0600, 0600, 0644, 0644},
      // An archive's entry may be writable by all; its copy has only what the umask lets a new file have.
      {"a new file from one that all may write", 0666, std::nullopt, kKeepPermissions, 0644},
      {"a new program from one that all may write", 0777, std::nullopt, kKeepPermissions, 0755},
  };
  const mode_t umask = ::umask(022);
  fs::create_directories(root_ / "src");
  fs::create_directories(root_ / "dst");
  for (const Case& c : cases) {
    Write(root_ / "src/item", "new");
    fs::permissions(root_ / "src/item", fs::perms(c.source));
    fs::remove(root_ / "dst/item");
    if (c.older) {
      Write(root_ / "dst/item", "older");
      fs::permissions(root_ / "dst/item", fs::perms(*c.older));
    }
    EXPECT_TRUE(CFileUtil::CopyPath((root_ / "src").string(), "item", (root_ / "dst").string(), nullptr, nullptr, false,
                                    false, c.asked))
        << c.name;
    EXPECT_EQ(Read(root_ / "dst/item"), "new") << c.name;
    EXPECT_EQ(fs::status(root_ / "dst/item").permissions() & fs::perms::mask, fs::perms(c.after)) << c.name;
  }
  ::umask(umask);
}

// A shortcut that cannot be written whole leaves the one it was to replace as it was, and where there was none, no
// empty one in its place.
TEST_F(Writes, AShortcutIsReplacedWholeOrNotAtAll) {
  Write(root_ / "icon.xpm", "/* XPM */\nstatic char* icon[] = {\"1 1 1 1\", \". c #0000FF\", \".\"};\n");
  const std::string icon = (root_ / "icon.xpm").string();
  const std::string older = (root_ / "Site").string();
  ASSERT_TRUE(CFileUtil::CreateAlias(older, "http://example.com/old", &icon, nullptr, false));
  const std::string before = Read(older + ".url");
  ASSERT_NE(before, "");
  {
    const FullDisk full;
    EXPECT_FALSE(CFileUtil::CreateAlias(older, "http://example.com/new", &icon, nullptr, false));
    EXPECT_FALSE(CFileUtil::CreateAlias((root_ / "Fresh").string(), "http://example.com/", &icon, nullptr, false));
  }
  EXPECT_EQ(Read(older + ".url"), before);
  EXPECT_FALSE(fs::exists(root_ / "Fresh.url"));
  // With room again, the shortcut is replaced.
  EXPECT_TRUE(CFileUtil::CreateAlias(older, "http://example.com/new", &icon, nullptr, false));
  EXPECT_EQ(Read(older + ".url"), std::string(kMark) + "[InternetShortcut]\nURL=http://example.com/new\n");
}

}  // namespace
}  // namespace install::actions
