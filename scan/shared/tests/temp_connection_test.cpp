#include "scan/shared/api/temp_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/core/api/folders.h"
#include "scan/shared/tests/full_disk.h"
#include "scan/shared/tests/scratch_file.h"
#include "tests/support/api/files.h"

namespace {

namespace fs = std::filesystem;

class TempConnection : public testing::Test {
 protected:
  ~TempConnection() override { fs::remove_all(folder_); }

  static bool Set(std::string_view address) { return OlSetTempIPAddress("Model", address.data(), address.size()); }
  static std::string Get() {
    char address[8] = {};
    return OlGetTempIPAddress("Model", address, sizeof address) ? address : "(none)";
  }

  const fs::path folder_ = fs::path(platform::FolderPath(platform::Folder::kSharedTemporary)) / "Model";
  const fs::path address_ = folder_ / "Temp Address Prefs";
};

TEST_F(TempConnection, FilesComeAndGoInAFolderThatAllCanWrite) {
  EXPECT_EQ(Get(), "(none)");
  EXPECT_TRUE(OlDeleteTempLocalUse("Model"));

  ASSERT_TRUE(Set("host"));
  EXPECT_EQ(fs::status(folder_).permissions(), fs::perms::all | fs::perms::sticky_bit);
  EXPECT_EQ(fs::file_size(address_), 4U);
  EXPECT_EQ(Get(), "host");
  ASSERT_TRUE(Set("no terminator here"));
  EXPECT_EQ(Get(), "no term");
  ASSERT_TRUE(Set(""));
  EXPECT_EQ(Get(), "");

  // A caller's buffer that nobody zeroed: the text still ends where the file does, and within the buffer.
  for (const std::string_view text : {"", "host", "no terminator here"}) {
    ASSERT_TRUE(Set(text));
    char dirty[8];
    std::memset(dirty, 'x', sizeof dirty);
    ASSERT_TRUE(OlGetTempIPAddress("Model", dirty, sizeof dirty)) << text;
    EXPECT_EQ(std::string(dirty, strnlen(dirty, sizeof dirty)), text.substr(0, sizeof dirty - 1)) << text;
  }

  EXPECT_FALSE(OlGetTempLocalUse("Model"));
  ASSERT_TRUE(OlSetTempLocalUse("Model"));
  EXPECT_TRUE(OlDeleteTempIPAddress("Model"));
  EXPECT_EQ(Get(), "(none)");
  EXPECT_TRUE(OlGetTempLocalUse("Model"));
  EXPECT_TRUE(OlDeleteTempLocalUse("Model"));
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(TempConnection, NamesThatWouldLeaveTheFolderAreRefused) {
  const std::string tooLong(250, 'x');
  for (const char* name : {"", ".", "..", "/", "../up", "a/b", tooLong.c_str(), static_cast<const char*>(nullptr)}) {
    char address[4] = "abc";
    EXPECT_FALSE(OlSetTempIPAddress(name, address, 4) || OlGetTempIPAddress(name, address, 4) ||
                 OlDeleteTempIPAddress(name) || OlSetTempLocalUse(name) || OlGetTempLocalUse(name) ||
                 OlDeleteTempLocalUse(name))
        << (name ? name : "null");
  }
  EXPECT_TRUE(fs::is_empty(folder_.parent_path()));
}

// Another user may write into the shared folder: a file that someone else owns or may change is not believed.
TEST_F(TempConnection, OnlyOurOwnFilesThatNobodyElseMayChangeAreRead) {
  ASSERT_TRUE(Set("host"));
  EXPECT_EQ(fs::status(address_).permissions(), fs::perms(0644));
  ASSERT_TRUE(OlSetTempLocalUse("Model"));
  const fs::path localUse = folder_ / "Temp Local Use Prefs";
  for (const fs::perms writable : {fs::perms::group_write, fs::perms::others_write}) {
    fs::permissions(address_, writable, fs::perm_options::add);
    fs::permissions(localUse, writable, fs::perm_options::add);
    EXPECT_EQ(Get(), "(none)");
    EXPECT_FALSE(OlGetTempLocalUse("Model"));
    fs::permissions(address_, writable, fs::perm_options::remove);
    fs::permissions(localUse, writable, fs::perm_options::remove);
    EXPECT_EQ(Get(), "host");
    EXPECT_TRUE(OlGetTempLocalUse("Model"));
  }
  // A second name in the shared folder may be another user's, made to a file of root's.
  fs::create_hard_link(address_, folder_ / "second");
  EXPECT_EQ(Get(), "(none)");
  fs::remove(folder_ / "second");
  EXPECT_EQ(Get(), "host");
  // Only root can give a file away.
  if (geteuid() != 0) return;
  constexpr uid_t kSomeoneElse = 65534;
  ASSERT_EQ(chown(address_.c_str(), kSomeoneElse, kSomeoneElse), 0);
  EXPECT_EQ(Get(), "(none)");
  ASSERT_TRUE(Set("host"));
  EXPECT_EQ(Get(), "host");
}

TEST_F(TempConnection, PlantedLinksAndPipesAreNotFollowed) {
  const fs::path victim = test::Home() / "victim";
  fs::create_directory(victim);
  fs::permissions(victim, fs::perms::owner_all);
  const FSSpec secret = ScratchFile("victim/Temp Address Prefs", platform::AsBytes("secret"));

  fs::create_directory_symlink(victim, folder_);
  EXPECT_FALSE(Set("host"));
  EXPECT_EQ(Get(), "(none)");
  OlDeleteTempIPAddress("Model");
  EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_all);

  fs::remove(folder_);
  fs::create_directory(folder_);
  fs::create_symlink(victim / "Temp Address Prefs", address_);
  EXPECT_EQ(Get(), "(none)");
  EXPECT_TRUE(Set("host"));
  EXPECT_EQ(Get(), "host");
  EXPECT_EQ(platform::AsText(*platform::ReadFile(secret, ::test::kFileMostBytes)), "secret");

  ASSERT_EQ(mkfifo((folder_ / "Temp Local Use Prefs").c_str(), 0666), 0);
  EXPECT_FALSE(OlGetTempLocalUse("Model"));
}

// Another user may take any name in the shared folder beforehand, and we cannot remove what they put there.
TEST_F(TempConnection, NamesThatAnotherUserTookBeforehandStopNoWrite) {
  ASSERT_TRUE(Set("old"));
  for (const char* file : {"Temp Address Prefs", "Temp Local Use Prefs"}) {
    fs::create_directory(folder_ / (std::string(file) + "." + std::to_string(gettid())));
    fs::create_directory(folder_ / (std::string(file) + "." + std::to_string(getpid())));
  }
  EXPECT_TRUE(Set("new"));
  EXPECT_EQ(Get(), "new");
  EXPECT_TRUE(OlSetTempLocalUse("Model"));
  EXPECT_TRUE(OlGetTempLocalUse("Model"));
  EXPECT_EQ(fs::status(address_).permissions(), fs::perms(0644));
}

TEST_F(TempConnection, ShortWriteFailsAndKeepsTheOldAddress) {
  ASSERT_TRUE(Set("old"));
  EXPECT_FALSE(OnAFullDisk([&] { return Set("192.0.2.1"); }));
  EXPECT_EQ(Get(), "old");
}

}  // namespace
