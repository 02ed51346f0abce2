#include "platform/core/api/resources.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

#include "platform/core/api/layouts.h"
#include "platform/core/tests/helpers.h"
#include "tests/support/api/files.h"

namespace platform {
namespace {

ResFileRef NewFile(const std::string& name, const std::vector<Resource>& resources = {}) {
  EXPECT_EQ(CreateResFile(InHome(name), 'oStW', 'Pref'), kNoErr);
  const ResFileRef file = *OpenResFile(InHome(name), ::test::kFileMostBytes);
  for (const Resource& resource : resources) EXPECT_EQ(WriteResource(file, resource), kNoErr);
  return file;
}

Result<ResourceMap> Stored(const std::string& name) {
  return ResourceMap::Parse(*ReadFile(InHome(name), ::test::kFileMostBytes));
}

template <class Work>
pid_t InChild(Work work) {
  const pid_t child = fork();
  if (child == 0) _exit(work());
  return child;
}

TEST(Resources, AreReplacedRemovedAndKept) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("prefs", {{'ScMi', 1, "one", {1}}, {'ScMi', 2, "", {2}}, {'ScIo', 1, "", {}}});
  const ResFileRef again = *OpenResFile(InHome("prefs"), ::test::kFileMostBytes);
  EXPECT_EQ(WriteResource(file, {'ScMi', 1, "new", {7, 7}}), kNoErr);
  EXPECT_EQ(RemoveResource(file, 'ScMi', 2), kNoErr);
  EXPECT_EQ(RemoveResource(file, 'ScMi', 2), kResourceNotFound);
  EXPECT_EQ(ReadResources(again, 'ScMi'), (std::vector<Resource>{{'ScMi', 1, "new", {7, 7}}}));

  CloseResFile(file);
  EXPECT_EQ(WriteResource(file, {'ScMi', 3}), kResFileNotOpen);
  EXPECT_EQ(CreateResFile(InHome("prefs"), 'oStW', 'Pref'), kDuplicateName);
  EXPECT_EQ(*Stored("prefs"), (ResourceMap{'Pref', 'oStW', {{'ScMi', 1, "new", {7, 7}}, {'ScIo', 1, "", {}}}}));
  EXPECT_EQ(OpenResFile(InHome("missing"), ::test::kFileMostBytes).error, kFileNotFound);
}

TEST(Resources, OfOneTypeAreReplacedInOneSave) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("set", {{'TONU', 1, "", {1}}, {'ScIo', 1, "", {9}}, {'TONU', 2, "", {2}}});
  EXPECT_EQ(ReplaceResources(file, 'TONU', {{'TONU', 7, "", {7}}, {'TONU', 8, "", {8}}}), kNoErr);
  EXPECT_EQ(Stored("set")->resources,
            (std::vector<Resource>{{'ScIo', 1, "", {9}}, {'TONU', 7, "", {7}}, {'TONU', 8, "", {8}}}));
  EXPECT_EQ(ReplaceResources(file, 'TONU', {{'ScIo', 2}}), kBadParameter);
  EXPECT_EQ(ReplaceResources(file, 'TONU', {}), kNoErr);
  EXPECT_EQ(Stored("set")->resources, (std::vector<Resource>{{'ScIo', 1, "", {9}}}));
  CloseResFile(file);
  EXPECT_EQ(ReplaceResources(file, 'TONU', {}), kResFileNotOpen);
}

TEST(Resources, AreLookedUpFromTheCurrentFileBackwards) {
  const test::OwnHome ownHome;
  const ResFileRef older = NewFile("older", {{'BOTH', 1, "", {1}}, {'OLD ', 1}});
  const ResFileRef newer = NewFile("newer", {{'BOTH', 1, "", {2}}, {'NEW ', 1}});
  EXPECT_EQ(*GetResource('BOTH', 1), Bytes{2});
  EXPECT_TRUE(GetResource('OLD ', 1));
  EXPECT_EQ(ReadResource(newer, 'OLD ', 1).error, kResourceNotFound);
  {
    const ResFileGuard outer(older);
    {
      const ResFileGuard inner(newer);
      EXPECT_EQ(CurResFile(), newer);
    }
    const ResFileGuard none(kNoResFile);
    EXPECT_EQ(*GetResource('BOTH', 1), Bytes{1});
    EXPECT_EQ(GetResource('NEW ', 1).error, kResourceNotFound);
  }
  EXPECT_EQ(CurResFile(), newer);
  NewFile("newest");
  UseResFile(newer);
  CloseResFile(newer);
  EXPECT_EQ(CurResFile(), older);
}

// A file is read once, when it is opened, within its bound: every look-up after that answers from what was read,
// however the file changes, so that a settings file swapped for one of gigabytes costs no look-up anything.
TEST(Resources, AreReadOnceWhenTheFileIsOpened) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("settings", {{'STR#', 1, "", {0, 1, 1, 'a'}}, {'ScIo', 7, "", {7}}});
  ASSERT_EQ(truncate(InHome("settings").c_str(), off_t{64} << 30), 0);
  for (int lookUp = 0; lookUp < 3; ++lookUp) {
    EXPECT_EQ(*ReadResource(file, 'ScIo', 7), Bytes{7});
    EXPECT_EQ(*GetResource('ScIo', 7), Bytes{7});
    EXPECT_EQ(*ReadIndString(file, 1, 1), "a");
    EXPECT_EQ(ReadResources(file, 'STR#').size(), 1u);
  }
  // Opened anew, the file is read anew, and past its bound it is damaged.
  EXPECT_EQ(OpenResFile(InHome("settings"), 1 << 20).error, kDamagedFile);
  CloseResFile(file);
}

TEST(Resources, StringListsAndLayoutsAreBounded) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("text", {{'STR#', 1, "", {0, 2, 1, 'a', 0}},
                                           {'STR#', 2, "", {0, 1, 9, 'a'}},
                                           {'DITL', 1, "", {0xFF, 0xFF, 1}},
                                           {'CNTL', 1, "", Encode(ControlLayout{.kind = ControlKind{99}})}});
  EXPECT_EQ(*GetIndString(1, 1), "a");
  EXPECT_TRUE(ReadIndString(file, 1, 2));
  for (const int index : {-1, 0, 3}) EXPECT_EQ(GetIndString(1, index).error, kResourceNotFound);
  EXPECT_EQ(GetIndString(2, 1).error, kDamagedFile);
  EXPECT_EQ(GetItemList(1).error, kDamagedFile);
  EXPECT_EQ(GetControlLayout(1).error, kDamagedFile);
}

TEST(Resources, PassThroughTheirFlipperBothWays) {
  const test::OwnHome ownHome;
  std::vector<bool> calls;
  const Flipper flipper = [](OSType, OSType, std::int16_t, void* data, std::size_t length, bool native, void* log) {
    if (length != 2) return OSStatus{kBadParameter};
    static_cast<std::vector<bool>*>(log)->push_back(native);
    std::swap(static_cast<char*>(data)[0], static_cast<char*>(data)[1]);
    return OSStatus{kNoErr};
  };
  InstallFlipper('WORD', flipper, &calls);
  EXPECT_EQ(GetFlipper('WORD'), flipper);

  const ResFileRef file = NewFile("flipped", {{'WORD', 1, "", {0x34, 0x12}}});
  EXPECT_EQ(Stored("flipped")->Find('WORD', 1)->data, (Bytes{0x12, 0x34}));
  EXPECT_EQ(*GetResource('WORD', 1), (Bytes{0x34, 0x12}));
  EXPECT_EQ(calls, (std::vector{true, false}));
  EXPECT_EQ(WriteResource(file, {'WORD', 1, "", {1}}), kBadParameter);
  InstallFlipper('WORD', nullptr);
  EXPECT_EQ(*GetResource('WORD', 1), (Bytes{0x12, 0x34}));
}

TEST(Resources, EveryTruncationAndEveryChangedBitIsRefused) {
  const test::OwnHome ownHome;
  const Bytes whole = ResourceMap{.resources = {{'ScIo', 1000, "Settings", Bytes(9, 1)}, {'ScUn', -1}}}.Serialize();
  ASSERT_TRUE(ResourceMap::Parse(whole));
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(ResourceMap::Parse(Bytes(whole.begin(), whole.begin() + i)).error, kDamagedFile) << i;
    for (int bit = 0; bit < 8; ++bit) {
      Bytes changed = whole;
      changed[i] ^= 1 << bit;
      EXPECT_EQ(ResourceMap::Parse(changed).error, kDamagedFile) << i;
    }
  }
}

TEST(Resources, ADamagedFileIsLeftAlone) {
  const test::OwnHome ownHome;
  const ResFileRef file = NewFile("damaged");
  ASSERT_EQ(SaveFile(InHome("damaged"), AsBytes("OLRF and rubbish")), kNoErr);
  const Result<ResFileRef> reopened = OpenResFile(InHome("damaged"), ::test::kFileMostBytes);
  EXPECT_EQ(reopened.error, kDamagedFile);
  EXPECT_EQ(*reopened, kNoResFile);
  EXPECT_EQ(WriteResource(file, {'ScIo', 1}), kDamagedFile);
  EXPECT_EQ(CreateResFile(InHome("damaged"), 'oStW', 'Pref'), kDuplicateName);
  EXPECT_EQ(TextOf(InHome("damaged")), "OLRF and rubbish");
}

// A settings file that is a link, there by whoever could write the folder once: its file is read, but the save
// replaces the link and leaves that file as it was, whoever owns it.
TEST(Resources, ASaveReplacesALinkAndNeverWritesThroughIt) {
  const test::OwnHome ownHome;
  const std::string elsewhere = InHome("another user's");
  ASSERT_EQ(CreateResFile(elsewhere, 'oStW', 'Pref'), kNoErr);
  const ResFileRef theirs = *OpenResFile(elsewhere, ::test::kFileMostBytes);
  ASSERT_EQ(WriteResource(theirs, {'ScIo', 1, "", {1}}), kNoErr);
  CloseResFile(theirs);
  const Bytes before = *ReadFile(elsewhere, ::test::kFileMostBytes);
  ASSERT_EQ(mkdir(InHome("settings").c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), InHome("settings/prefs").c_str()), 0);

  const Result<ResFileRef> file = OpenResFile(InHome("settings/prefs"), ::test::kFileMostBytes, Oversized::kSetAside);
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadResource(*file, 'ScIo', 1)->size(), 1u);
  EXPECT_EQ(WriteResource(*file, {'ScMi', 2, "", {2}}), kNoErr);
  CloseResFile(*file);

  EXPECT_EQ(*ReadFile(elsewhere, ::test::kFileMostBytes), before);
  struct stat status {};
  ASSERT_EQ(lstat(InHome("settings/prefs").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(*Stored("settings/prefs"), (ResourceMap{'Pref', 'oStW', {{'ScIo', 1, "", {1}}, {'ScMi', 2, "", {2}}}}));
}

// A link in the settings place that leads to a private file: what is read through it stays as private once the save
// has replaced the link, whoever the file belongs to. Root reads another user's private file through such a link, and
// the folder that holds the link is another user's again.
TEST(Resources, ASaveOverALinkKeepsWhatItReadAsPrivateAsItWas) {
  const test::OwnHome ownHome;
  ASSERT_EQ(mkdir(InHome("settings").c_str(), 0755), 0);
  const struct {
    const char* whose;
    uid_t owner;
  } kTargets[] = {{"its own", geteuid()}, {"another user's", 65534}};
  for (const auto& [whose, owner] : kTargets) {
    SCOPED_TRACE(whose);
    if (owner != geteuid() && geteuid() != 0) continue;  // only root reads another user's private file
    const std::string target = InHome(std::string("private ") + whose);
    const std::string link = InHome(std::string("settings/") + whose);
    ASSERT_EQ(CreateResFile(target, 'oStW', 'Pref', 0600), kNoErr);
    const ResFileRef made = *OpenResFile(target, ::test::kFileMostBytes);
    ASSERT_EQ(WriteResource(made, {'ScIo', 1, "", {1, 2, 3}}), kNoErr);
    CloseResFile(made);
    ASSERT_EQ(chown(target.c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    const Result<ResFileRef> file = OpenResFile(link, ::test::kFileMostBytes, Oversized::kSetAside);
    ASSERT_TRUE(file);
    ASSERT_EQ(WriteResource(*file, {'ScMi', 2, "", {2}}), kNoErr);
    CloseResFile(*file);

    struct stat saved {};
    ASSERT_EQ(lstat(link.c_str(), &saved), 0);
    EXPECT_TRUE(S_ISREG(saved.st_mode));
    EXPECT_EQ(saved.st_mode & 077, 0u) << std::oct << (saved.st_mode & 0777);
    EXPECT_EQ(saved.st_uid, geteuid());  // the link's folder is not the target's owner's to be given files in
  }
}

// The settings folder is moved away after the file was opened, and a link to another folder that holds a file of
// the same name put in its place (in a root process, a user's folder could so lead it to another user's settings):
// the saves stay with the file that was opened, and the other one is neither read nor written.
TEST(Resources, ASaveStaysInTheFolderThatTheFileWasOpenedIn) {
  const test::OwnHome ownHome;
  ASSERT_EQ(mkdir(InHome("settings").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(InHome("others").c_str(), 0700), 0);
  ASSERT_EQ(CreateResFile(InHome("settings/prefs"), 'oStW', 'Pref'), kNoErr);
  ASSERT_EQ(CreateResFile(InHome("others/prefs"), 'oStW', 'Pref'), kNoErr);
  const ResFileRef theirs = *OpenResFile(InHome("others/prefs"), ::test::kFileMostBytes);
  ASSERT_EQ(WriteResource(theirs, {'ScIo', 1, "", {9, 9}}), kNoErr);
  CloseResFile(theirs);
  const Bytes before = *ReadFile(InHome("others/prefs"), ::test::kFileMostBytes);

  const ResFileRef file = *OpenResFile(InHome("settings/prefs"), ::test::kFileMostBytes, Oversized::kSetAside);
  ASSERT_EQ(rename(InHome("settings").c_str(), InHome("moved").c_str()), 0);
  ASSERT_EQ(symlink(InHome("others").c_str(), InHome("settings").c_str()), 0);
  EXPECT_EQ(WriteResource(file, {'ScMi', 2, "", {2}}), kNoErr);
  CloseResFile(file);

  EXPECT_EQ(*ReadFile(InHome("others/prefs"), ::test::kFileMostBytes), before);
  EXPECT_EQ(*Stored("moved/prefs"), (ResourceMap{'Pref', 'oStW', {{'ScMi', 2, "", {2}}}}));
}

// A file that has grown past its bound by the time of a save is set aside then, and the log names it where the user
// finds it.
TEST(Resources, AFileDamagedBeforeASaveIsNamedInTheLogAsTheUserKnowsIt) {
  const test::OwnHome ownHome;
  constexpr std::uint64_t kMostBytes = 4096;
  const std::string path = InHome("prefs");
  ASSERT_EQ(CreateResFile(path, 'oStW', 'Pref'), kNoErr);
  const ResFileRef file = *OpenResFile(path, kMostBytes, Oversized::kSetAside);
  ASSERT_EQ(SaveFile(path, Bytes(2 * kMostBytes, 'x')), kNoErr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteResource(file, {'ScMi', 2, "", {2}}), kDamagedFile);
  const std::string log = testing::internal::GetCapturedStderr();
  CloseResFile(file);
  EXPECT_NE(log.find(path + " is larger than"), std::string::npos) << log;
  EXPECT_NE(log.find("set aside as " + path + ".corrupt"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(path + ".corrupt"));
}

// A folder, a pipe that nobody writes or a link to a device where the user's settings file should be: opening them
// neither hangs nor touches the device, nothing is written there, and the log names the file.
TEST(Resources, WhatIsNoFileInTheSettingsPlaceIsLoggedAndLeft) {
  const test::OwnHome ownHome;
  const std::string path = InHome("prefs");
  const struct {
    const char* what;
    std::function<int()> make;
  } kPlaces[] = {
      {"a folder", [&] { return mkdir(path.c_str(), 0700); }},
      {"a pipe", [&] { return mkfifo(path.c_str(), 0600); }},
      {"a link to a device", [&] { return symlink("/dev/zero", path.c_str()); }},
  };
  for (const auto& [what, make] : kPlaces) {
    SCOPED_TRACE(what);
    std::filesystem::remove(path);
    ASSERT_EQ(make(), 0);
    EXPECT_EQ(CreateResFile(path, 'oStW', 'Pref'), kDuplicateName);
    testing::internal::CaptureStderr();
    const Result<ResFileRef> file = OpenResFile(path, ::test::kFileMostBytes, Oversized::kSetAside);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file.error, kNotAFile);
    EXPECT_NE(log.find(path), std::string::npos) << log;
    EXPECT_NE(log.find("not a regular file"), std::string::npos) << log;
    // Still in its place, not set aside.
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
    EXPECT_TRUE(std::filesystem::is_symlink(path) || !std::filesystem::is_regular_file(path));
    // The machine-wide file, which is only believed, is not read either, and the log says why all the same.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenTrustedResFile(path, ::test::kFileMostBytes));
    const std::string trustedLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(trustedLog.find(path + " is not a regular file"), std::string::npos) << trustedLog;
  }
  // A bundle's own resources are not the user's settings: a caller that asked nothing of the kind hears nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(OpenResFile(path, ::test::kFileMostBytes).error, kNotAFile);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Resources, AKillWhileSavingLeavesTheOldFileOrTheNew) {
  const test::OwnHome ownHome;
  constexpr std::size_t kSize = 1 << 18;
  const ResFileRef file = NewFile("killed", {{'DATA', 1, "", Bytes(kSize, 0)}});
  for (int round = 0; round < 40; ++round) {
    const pid_t writer = InChild([&] {
      for (std::uint8_t fill = 1; WriteResource(file, {'DATA', 1, "", Bytes(kSize, fill)}) == kNoErr;) ++fill;
      return 1;
    });
    usleep(1000 + round * 250);
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const Result<ResourceMap> map = Stored("killed");
    ASSERT_TRUE(map) << "round " << round;
    const Bytes& data = map->Find('DATA', 1)->data;
    ASSERT_TRUE(data == Bytes(kSize, data.at(0)));
  }
}

// Also where the session has no private runtime folder: the variable names a folder that is gone, or one where
// another user has taken the name of this user's.
TEST(Resources, WritersInSeveralProcessesLoseNothing) {
  constexpr std::int16_t kEach = 10;
  for (const std::string_view runtime : {"the test's own", "gone", "taken by another"}) {
    SCOPED_TRACE(runtime);
    if (runtime == "taken by another" && geteuid() != 0) continue;
    const test::OwnHome ownHome;
    const ResFileRef file = NewFile("shared");
    const std::string base = InHome(runtime == "gone" ? "gone/run" : "run-base");
    if (runtime == "taken by another") {
      const std::string taken = base + "/olvex-run-" + std::to_string(geteuid());
      std::filesystem::create_directories(taken);
      ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    }
    std::vector<pid_t> writers;
    for (const OSType type : {'ONE ', 'TWO ', 'TRI '}) {
      writers.push_back(InChild([&] {
        if (runtime != "the test's own") {
          unsetenv("OLVEX_HOME");
          setenv("HOME", InHome("user").c_str(), 1);
          unsetenv("XDG_STATE_HOME");
          setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
        }
        for (std::int16_t id = 0; id < kEach; ++id) WriteResource(file, {type, id});
        return 0;
      }));
    }
    for (const pid_t writer : writers) waitpid(writer, nullptr, 0);
    EXPECT_EQ(Stored("shared")->resources.size(), writers.size() * kEach);
    CloseResFile(file);
  }
}

// Another user who may only read the folder takes whatever lock may be had on it: the writers here go ahead at once.
TEST(Resources, AnotherUserWhoLocksTheFolderHoldsNoWriterUp) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root to be had";
  const test::OwnHome ownHome;
  ASSERT_EQ(SetAccessMode(InHome(""), 0755), kNoErr);
  ASSERT_EQ(SetAccessMode(::test::Home().parent_path().native(), 0755), kNoErr);
  const ResFileRef file = NewFile("settings");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  constexpr uid_t kNobody = 65534;
  const pid_t other = InChild([&] {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) return 1;
    const std::string folder = InHome("");
    const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const int lockFile = open((folder + "/settings").c_str(), O_RDONLY);
    if (held < 0 || flock(held, LOCK_SH) != 0 || lockFile < 0 || flock(lockFile, LOCK_SH) != 0) return 2;
    if (write(ready[1], "x", 1) != 1) return 3;
    pause();
    return 0;
  });
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  for (std::int16_t id = 0; id < 5; ++id) EXPECT_EQ(WriteResource(file, {'ONE ', id}), kNoErr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(Stored("settings")->resources.size(), 5u);
  CloseResFile(file);
}

// A file that steers other users is read again, by the same rule, before each save: one that somebody put in its
// place after it was opened, a link, a pipe or a file that others may write, is not written back as a believed one.
TEST(Resources, ATrustedFileSwappedAfterItsOpeningIsNotWrittenBack) {
  const test::OwnHome ownHome;
  const Bytes hostile = ResourceMap{.resources = {{'ScNt', 1000, "", Bytes(322, 'H')}}}.Serialize();
  ASSERT_EQ(SaveFile(InHome("hostile"), hostile), kNoErr);
  for (const std::string_view swap : {"link", "open to all", "pipe"}) {
    SCOPED_TRACE(swap);
    std::filesystem::remove(InHome("machine"));
    ASSERT_EQ(CreateTrustedResFile(InHome("machine"), 'oStW', 'Pref', 0644, ::test::kFileMostBytes), kNoErr);
    const ResFileRef file = *OpenTrustedResFile(InHome("machine"), ::test::kFileMostBytes);
    std::filesystem::remove(InHome("machine"));
    if (swap == "link") std::filesystem::create_symlink(InHome("hostile"), InHome("machine"));
    if (swap == "open to all") {
      ASSERT_EQ(SaveFile(InHome("machine"), hostile), kNoErr);
      ASSERT_EQ(SetAccessMode(InHome("machine"), 0666), kNoErr);
    }
    if (swap == "pipe") {
      ASSERT_EQ(mkfifo(InHome("machine").c_str(), 0644), 0);
    }
    EXPECT_NE(WriteResource(file, {'ScUn', 1000, "", {1}}), kNoErr);
    CloseResFile(file);
    const Result<Bytes> believed = ReadTrustedFile(InHome("machine"), ::test::kFileMostBytes);
    if (believed) {
      EXPECT_EQ(ResourceMap::Parse(*believed)->Find('ScNt', 1000), nullptr);
    }
    EXPECT_EQ(*ReadFile(InHome("hostile"), ::test::kFileMostBytes), hostile);
  }
  std::filesystem::remove(InHome("machine"));
}

// The first draft that a writer lays in `folder`, or "".
std::string DraftIn(const std::string& folder) {
  std::string found;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      if (std::string_view(entry->d_name).starts_with(".olvex-draft-")) found = entry->d_name;
    }
    closedir(listing);
  }
  return found;
}

// Another user who may write the folder of a file that steers every user (an installation opened up to all by a
// careless administrator, with the umask at 0) goes for root's draft the moment it appears, stopped there by a
// tracer: they open it to keep a descriptor, or put a file of their own under its name. Whatever root then saves
// must not become a believed file that they can still write.
TEST(Resources, AnotherUserCannotTakeOverTheDraftOfATrustedFile) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root to be had";
  const test::OwnHome ownHome;
  constexpr uid_t kNobody = 65534;
  const std::string folder = InHome("");
  ASSERT_EQ(SetAccessMode(::test::Home().parent_path().native(), 0755), kNoErr);
  ASSERT_EQ(SetAccessMode(folder, 0777), kNoErr);
  const Bytes hostile = ResourceMap{.resources = {{'ScNt', 1000, "", Bytes(322, 'H')}}}.Serialize();
  for (const std::string_view attack : {"open the draft", "swap the draft"}) {
    SCOPED_TRACE(attack);
    std::filesystem::remove(InHome("machine"));
    ASSERT_EQ(CreateTrustedResFile(InHome("machine"), 'oStW', 'Pref', 0644, ::test::kFileMostBytes), kNoErr);
    const ResFileRef file = *OpenTrustedResFile(InHome("machine"), ::test::kFileMostBytes);

    const pid_t writer = fork();
    if (writer == 0) {
      umask(0);
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0) _exit(1);
      _exit(WriteResource(file, {'ScUn', 1000, "", {1}}) == kNoErr ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, writer, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);

    // The other user does their part when told the draft's name, then holds what they opened until told to write.
    int told[2];
    int answered[2];
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(answered), 0);
    const pid_t other = InChild([&] {
      if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) return 1;
      char name[256] = {};
      if (read(told[0], name, sizeof name - 1) <= 0) return 2;
      const std::string draft = folder + "/" + name;
      int held = -1;
      if (attack == "open the draft") {
        held = open(draft.c_str(), O_RDWR);
      } else if (unlink(draft.c_str()) == 0) {
        held = open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      }
      if (write(answered[1], "x", 1) != 1) return 3;
      char go = 0;
      if (read(told[0], &go, 1) != 1 || held < 0) return 0;
      if (ftruncate(held, 0) != 0 || pwrite(held, hostile.data(), hostile.size(), 0) != std::ssize(hostile)) return 4;
      return 0;
    });

    bool struck = false;
    for (int signal = 0;;) {
      ASSERT_EQ(ptrace(PTRACE_SYSCALL, writer, nullptr, signal), 0);
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
      if (WIFEXITED(status) || WIFSIGNALED(status)) break;
      const int stop = WSTOPSIG(status);
      signal = stop == (SIGTRAP | 0x80) ? 0 : stop;
      if (struck || signal != 0) continue;
      if (const std::string draft = DraftIn(folder); !draft.empty()) {
        ASSERT_EQ(write(told[1], draft.data(), draft.size()), std::ssize(draft));
        char done = 0;
        ASSERT_EQ(read(answered[0], &done, 1), 1);
        struck = true;
      }
    }
    EXPECT_TRUE(struck);
    ASSERT_EQ(write(told[1], "g", 1), 1);
    int otherStatus = 0;
    waitpid(other, &otherStatus, 0);
    EXPECT_TRUE(WIFEXITED(otherStatus) && WEXITSTATUS(otherStatus) == 0) << otherStatus;
    for (const int end : {told[0], told[1], answered[0], answered[1]}) close(end);
    CloseResFile(file);

    const Result<Bytes> believed = ReadTrustedFile(InHome("machine"), ::test::kFileMostBytes);
    if (believed) {
      EXPECT_EQ(ResourceMap::Parse(*believed)->Find('ScNt', 1000), nullptr);
    }
  }
}

// A file that its user may write, in a folder that only another may write, is written in place; that other swaps it
// for a link to one of the user's own files the moment the user has looked whether they may write it. What the user
// then writes must not land in the file that the link leads to.
TEST(Resources, AFileWrittenInPlaceIsNotReachedThroughALinkPutThereMeanwhile) {
#if defined(__x86_64__)
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root to be had";
  const test::OwnHome ownHome;
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(SetAccessMode(::test::Home().parent_path().native(), 0755), kNoErr);
  ASSERT_EQ(SetAccessMode(InHome(""), 0755), kNoErr);
  ASSERT_EQ(mkdir(InHome("theirs").c_str(), 0755), 0);
  const std::string shared = InHome("theirs/prefs");
  const std::string own = InHome("own");
  ASSERT_EQ(SaveFile(shared, AsBytes("old")), kNoErr);
  ASSERT_EQ(SetAccessMode(shared, 0666), kNoErr);
  ASSERT_EQ(SaveFile(own, AsBytes("the user's own")), kNoErr);
  ASSERT_EQ(chown(own.c_str(), kNobody, kNobody), 0);

  const pid_t writer = fork();
  if (writer == 0) {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(1);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0) _exit(1);
    static_cast<void>(SaveFile(shared, AsBytes("what the user saves")));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, writer, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
  bool swapped = false;
  for (int signal = 0;;) {
    ASSERT_EQ(ptrace(PTRACE_SYSCALL, writer, nullptr, signal), 0);
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    const int stop = WSTOPSIG(status);
    signal = stop == (SIGTRAP | 0x80) ? 0 : stop;
    if (swapped || signal != 0) continue;
    user_regs_struct registers{};
    ASSERT_EQ(ptrace(PTRACE_GETREGS, writer, nullptr, &registers), 0);
    if (registers.orig_rax != SYS_faccessat && registers.orig_rax != SYS_faccessat2) continue;
    ASSERT_EQ(unlink(shared.c_str()), 0);
    ASSERT_EQ(symlink(own.c_str(), shared.c_str()), 0);
    swapped = true;
  }
  EXPECT_TRUE(swapped);
  EXPECT_EQ(TextOf(own), "the user's own");
#else
  GTEST_SKIP() << "the syscalls are told apart on x86-64 only";
#endif
}

}  // namespace
}  // namespace platform
