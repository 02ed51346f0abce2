#include "scan/shared/api/temp_connection.h"

#include <sys/stat.h>
#include <sys/wait.h>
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

// A connection is for the next start only, which removes it: one that root left in the shared folder, which keeps
// each user's files to their owner, cannot be removed by another user and so steers none of their starts, and every
// deletion and write says that it failed. Where the folder lets everyone remove anything, root's file counts again.
TEST_F(TempConnection, OnlyWhatThisUserMayRemoveIsReadAndAFileThatStaysIsNoDeletion) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root to be had";
  constexpr uid_t kOther = 65534;
  for (fs::path up = folder_.parent_path(); up != up.parent_path(); up = up.parent_path())
    fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
  enum class Found { kRootsThatStays, kRootsToRemove, kNothing };
  // What the other user finds: the number of the first step that went otherwise than it should, or 0.
  const auto asOther = [&](Found found) {
    const pid_t child = fork();
    if (child == 0) {
      if (setresgid(kOther, kOther, kOther) != 0 || setresuid(kOther, kOther, kOther) != 0) _exit(100);
      switch (found) {
        case Found::kRootsThatStays:
          if (Get() != "(none)" || OlGetTempLocalUse("Model")) _exit(1);
          if (OlDeleteTempIPAddress("Model") || OlDeleteTempLocalUse("Model")) _exit(2);
          if (Set("mine") || OlSetTempLocalUse("Model")) _exit(3);
          break;
        case Found::kRootsToRemove:
          if (Get() != "root's" || !OlGetTempLocalUse("Model")) _exit(4);
          if (!OlDeleteTempIPAddress("Model") || !OlDeleteTempLocalUse("Model") || Get() != "(none)") _exit(5);
          break;
        case Found::kNothing:
          if (!Set("mine") || Get() != "mine" || !OlDeleteTempIPAddress("Model") || Get() != "(none)") _exit(6);
          break;
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_TRUE(Set("root's"));
  ASSERT_TRUE(OlSetTempLocalUse("Model"));
  EXPECT_EQ(asOther(Found::kRootsThatStays), 0);
  EXPECT_EQ(Get(), "root's");
  EXPECT_TRUE(OlGetTempLocalUse("Model"));
  ASSERT_TRUE(OlDeleteTempIPAddress("Model") && OlDeleteTempLocalUse("Model"));
  EXPECT_EQ(asOther(Found::kNothing), 0);

  ASSERT_TRUE(Set("root's"));
  ASSERT_TRUE(OlSetTempLocalUse("Model"));
  fs::permissions(folder_, fs::perms::sticky_bit, fs::perm_options::remove);
  EXPECT_EQ(asOther(Found::kRootsToRemove), 0);
}

TEST_F(TempConnection, ShortWriteFailsAndKeepsTheOldAddress) {
  ASSERT_TRUE(Set("old"));
  EXPECT_FALSE(OnAFullDisk([&] { return Set("192.0.2.1"); }));
  EXPECT_EQ(Get(), "old");
}

}  // namespace
