/*
 * Runs the connection settings functions on scratch files and checks their answers, the stored
 * records and the file's mode and owner. Two kinds of file are told apart: the user's own
 * settings, which are read whatever their mode, and the machine-wide file, which counts as missing
 * unless its owner, mode and links are right. Most tests share the one name Prefs, so they first
 * bring that file into the state they need. The final test turns to CPrefsBase, with a subclass
 * that logs its calls.
 */
#include "scan/shared/api/connection_prefs.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "scan/shared/api/prefs_base.h"
#include "scan/shared/tests/full_disk.h"
#include "scan/shared/tests/scratch_file.h"
#include "tests/support/api/files.h"

namespace {

namespace fs = std::filesystem;
using platform::Bytes;
using platform::ByteWriter;
using platform::Resource;
using platform::ResourceMap;
using testing::ElementsAre;

class ConnectionPrefs : public testing::Test {
 protected:
  ~ConnectionPrefs() override { platform::DeleteItem(file_); }

  // Parses the file's bytes directly, so the stored form is checked without help from the getters
  // under test.
  ResourceMap Stored() { return *ResourceMap::Parse(*platform::ReadFile(file_, ::test::kFileMostBytes)); }
  void Store(std::vector<Resource> resources) {
    ScratchFile("Prefs", ResourceMap{.resources = std::move(resources)}.Serialize());
  }

  // Given a name alone, ScratchFile makes no file: a test below creates a link at such a path,
  // which would fail if something stood there.
  const FSSpec file_ = ScratchFile("Prefs");
  const OlAddressPrefs entry_{Str63("Name"), Str63("192.0.2.7"), Str63("0200AB"), 1};
  const MacIPAddress machineEntry_{entry_};
};

TEST_F(ConnectionPrefs, MissingSettingsAreCreated) {
  for (const bool reportNew : {false, true}) {
    platform::DeleteItem(file_);
    // The 9 is a leftover that the defaults must overwrite.
    OlSettingPrefs record{.useNetwork = 9};
    // With reportNew set, the call answers false for settings it has just created, although the
    // record and the file are filled in just the same.
    EXPECT_EQ(OlGetResSettingInfo(&file_, &record, reportNew), !reportNew);
    EXPECT_EQ(record, OlSettingPrefs{.version = 0x1000});
    // The version's two bytes and the 390 that follow make a full record of 392.
    const Resource expected{'ScIo', 1000, "PrefsInfo Settings", ByteWriter().U16(0x1000).Fill(390).Take()};
    EXPECT_EQ(Stored(), (ResourceMap{'Pref', 'oStW', {expected}}));
  }
}

// A settings file is a few kilobytes. One far larger is not read into memory: it is set aside, and the scanner's
// settings start again from the defaults.
TEST_F(ConnectionPrefs, AFileFarTooLargeIsSetAsideForTheDefaults) {
  const fs::path path = test::Home() / "Prefs";
  // The file begins with a valid record, so its size alone is the reason to set it aside.
  Store({{'ScIo', 1100, "HwNetwork Settings Flag", {1}}});
  fs::resize_file(path, std::uintmax_t{4} << 30);
  OlSettingPrefs record{.useNetwork = 9};
  EXPECT_TRUE(OlGetResSettingInfo(&file_, &record, false));
  EXPECT_EQ(record, OlSettingPrefs{.version = 0x1000});
  EXPECT_EQ(fs::file_size(path.string() + ".corrupt"), std::uintmax_t{4} << 30);
  EXPECT_LT(fs::file_size(path), 4096u);
  EXPECT_TRUE(OlSetResSettingInfoFlag(&file_, 1));
  // The fixture deletes only Prefs itself.
  fs::remove(path.string() + ".corrupt");
}

TEST_F(ConnectionPrefs, OnlySomeFunctionsCreateTheFile) {
  OlSettingPrefs settings{};
  OlAddressPrefs entry{};
  MacIPAddress machineEntry{};
  ScannerAddress address{};
  std::uint8_t byte = 0;
  // A shared file must also have mode 0644; for a user's file only its existence is checked.
  enum Outcome { kNoFile, kUserFile, kSharedFile };
  const struct {
    std::function<bool()> call;
    bool answer;
    Outcome outcome;
  } cases[] = {
      {[&] { return OlSetResSettingInfo(&file_, &settings); }, false, kNoFile},
      {[&] { return OlGetResSettingInfoFlag(&file_, &byte); }, false, kNoFile},
      {[&] { return OlSetResSettingInfoFlag(&file_, 1); }, true, kUserFile},
      {[&] { return OlGetResCUAddress(&file_, &entry); }, true, kUserFile},
      {[&] { return OlSetResCUAddress(&file_, &entry); }, false, kNoFile},
      {[&] { return OlGetResIndexedCUAddress(&file_, &entry, 0); }, false, kUserFile},
      {[&] { return OlRemoveResIndexedCUAddress(&file_, 0); }, false, kNoFile},
      {[&] { return OlGetResSettingUseNet(&file_, &byte); }, false, kNoFile},
      {[&] { return OlSetResSettingUseNetFlag(&file_, 1); }, true, kSharedFile},
      {[&] { return OlSetResSettingAddress(&file_, &address) && address.version == 0x1000; }, true, kSharedFile},
      {[&] { return OlGetResLMAddress(&file_, &machineEntry, 0); }, false, kSharedFile},
      {[&] { return OlSetResLMAddress(&file_, &machineEntry, 0); }, false, kNoFile},
      {[&] { return OlSetResSettingDiscTimer(&file_, 1); }, true, kSharedFile},
  };
  for (const auto& each : cases) {
    // The loop binds to the array's own elements, so this difference is the index of the case.
    SCOPED_TRACE(&each - cases);
    platform::DeleteItem(file_);
    EXPECT_EQ(each.call(), each.answer);
    // The answer does not tell whether a file was made: OlGetResIndexedCUAddress answers false and
    // still leaves one behind.
    EXPECT_EQ(platform::Exists(file_), each.outcome != kNoFile);
    if (each.outcome == kSharedFile) {
      EXPECT_EQ(fs::status(test::Home() / "Prefs").permissions(), fs::perms{0644});
    }
  }
}

// The machine-wide file says where every user's scans go: only a file that nobody but root or this user could have
// written is believed, and it is made so whatever the umask.
TEST_F(ConnectionPrefs, AMachineFileThatAnotherUserCouldHaveWrittenCountsAsNone) {
  // With the umask at zero nothing strips write permission from a new file, so the 0644 below must
  // be the writer's own doing.
  const mode_t umaskBefore = umask(0);
  ASSERT_TRUE(OlSetResSettingUseNet(&file_, 1));
  umask(umaskBefore);
  const fs::path path = test::Home() / "Prefs";
  EXPECT_EQ(fs::status(path).permissions(), fs::perms{0644});
  // A refused read gives -1, which no byte value can be mistaken for.
  const auto useNet = [](const FSSpec& file) {
    std::uint8_t value = 0;
    return OlGetResSettingUseNet(&file, &value) ? value : -1;
  };
  ASSERT_EQ(useNet(file_), 1);

  const FSSpec link = ScratchFile("Link");
  // The link leads to the very file that was just believed, so only the link itself can be the
  // reason for the refusal.
  fs::create_symlink(path, test::Home() / "Link");
  EXPECT_EQ(useNet(link), -1) << "a link";
  const FSSpec second = ScratchFile("Second");
  fs::create_hard_link(path, test::Home() / "Second");
  EXPECT_EQ(useNet(second), -1) << "a second name";
  // The link count belongs to the file, not to the name. While Second stood, Prefs too would have
  // two names, and the mode checks below would pass for the wrong reason.
  fs::remove(test::Home() / "Second");
  fs::remove(test::Home() / "Link");

  const Bytes before = *platform::ReadFile(file_, ::test::kFileMostBytes);
  // The group may write, then others, then both: either one is enough for a refusal.
  for (const unsigned mode : {0664u, 0646u, 0666u}) {
    fs::permissions(path, fs::perms{mode});
    EXPECT_EQ(useNet(file_), -1) << std::oct << mode;
    // Nobody writes into it: a setter that leaves a file untouched changes nothing.
    EXPECT_FALSE(OlSetResLMAddress(&file_, &machineEntry_, 0));
    EXPECT_FALSE(OlRemoveResLMAddress(&file_, 0));
    EXPECT_EQ(*platform::ReadFile(file_, ::test::kFileMostBytes), before);
  }
  // The user's own settings file is private to the user, and keeps being read as it stands.
  fs::permissions(path, fs::perms{0664});
  fs::copy_file(path, test::Home() / "Own");
  const FSSpec own = ScratchFile("Own");
  fs::permissions(test::Home() / "Own", fs::perms{0664});
  std::uint8_t flag = 0;
  EXPECT_TRUE(OlSetResSettingInfoFlag(&own, 4) && OlGetResSettingInfoFlag(&own, &flag) && flag == 4);
  platform::DeleteItem(own);
}

// A machine-wide file that is not believed holds nothing to keep, so the writer that creates the file starts it
// afresh in its place, whatever stands there, and never writes through it: a file that others could have written (as
// an older version made it), a link, a pipe, a second name. A folder stays, and the write fails.
TEST_F(ConnectionPrefs, AWriterPutsANewMachineFileInPlaceOfOneThatIsNotBelieved) {
  const fs::path path = test::Home() / "Prefs";
  const fs::path target = test::Home() / "Target";
  // Starts from nothing each time, since the previous round may have left a file, a pipe, a link
  // or a folder under either name.
  const auto plant = [&](std::string_view kind) {
    fs::remove_all(path);
    fs::remove_all(target);
    // Entry 0 is record 1001, as entry 49 is record 1050 further down. If anything planted here
    // were believed or carried over, stored() would show the 7 or an address made of the letter A.
    const Bytes hostile = ResourceMap{.resources = {{'ScUn', 1000, "HwNetwork Settings", {7}},
                                                    {'ScMi', 1001, "Hw MacAddress & IP Address", Bytes(194, 'A')}}}
                              .Serialize();
    if (kind == "pipe") {
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      return;
    }
    if (kind == "folder") {
      fs::create_directory(path);
      return;
    }
    // For a link or a second name the contents go into Target, and Prefs merely leads there.
    ScratchFile(kind == "open" ? "Prefs" : "Target", hostile);
    if (kind == "open") fs::permissions(path, fs::perms{0666});
    if (kind == "link") fs::create_symlink(target, path);
    if (kind == "second name") fs::create_hard_link(target, path);
  };
  const auto stored = [&] {
    std::uint8_t useNet = 0;
    MacIPAddress entry{};
    return std::pair(OlGetResSettingUseNet(&file_, &useNet) ? useNet : -1,
                     OlGetResLMAddress(&file_, &entry, 0) ? std::string(entry.address.View()) : std::string("none"));
  };
  for (const std::string_view kind : {"open", "link", "pipe", "second name"}) {
    SCOPED_TRACE(kind);
    plant(kind);
    // Only the link and the second name have a target. Its bytes are kept to show later that the
    // writer did not reach through to it.
    const Bytes targetBefore =
        fs::exists(target) ? *platform::ReadFile(platform::FileRef(target.native()), ::test::kFileMostBytes) : Bytes{};
    EXPECT_TRUE(OlSetResSettingUseNet(&file_, 1));
    // symlink_status looks at the name itself; status would follow a link left in place and report
    // the regular file behind it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms{0644});
    // The new value is there and the planted entry is gone, so the file was started afresh and not
    // amended.
    EXPECT_EQ(stored(), std::pair(1, std::string("none")));
    if (fs::exists(target)) {
      EXPECT_EQ(*platform::ReadFile(platform::FileRef(target.native()), ::test::kFileMostBytes), targetBefore);
    }
    // Each of the other writers that create the file starts it so too.
    plant(kind);
    ScannerAddress address{.version = 3};
    EXPECT_TRUE(OlSetResSettingAddress(&file_, &address));
    // A writer that starts the file puts the default version into the caller's record. With a file
    // already in place the given version is stored, as 0x0102 is in a later test.
    EXPECT_EQ(address.version, 0x1000);
    plant(kind);
    EXPECT_TRUE(OlSetResSettingDiscTimer(&file_, 300));
    // The planted 7 is gone, and the timer's writer puts no value of its own in its place.
    EXPECT_EQ(stored().first, -1);
  }
  // A believed file is written in place, and keeps its other records.
  ASSERT_TRUE(OlSetResSettingUseNetFlag(&file_, 5));
  // Had this call started the file afresh, the flag of 5 would be lost.
  EXPECT_TRUE(OlSetResSettingUseNet(&file_, 2));
  std::uint8_t flag = 0;
  EXPECT_TRUE(OlGetResSettingUseNetFlag(&file_, &flag) && flag == 5);

  plant("folder");
  EXPECT_FALSE(OlSetResSettingUseNet(&file_, 1));
  EXPECT_TRUE(fs::is_directory(path));
  fs::remove_all(path);
  fs::remove_all(target);
}

// A machine-wide file of this user's that cannot be read, damaged or far past its bound, would hold every
// registration off for good: the writer that would create the file sets it aside and starts it afresh, as it does the
// user's own settings. A reader only says so.
TEST_F(ConnectionPrefs, ADamagedOrHugeMachineFileIsSetAsideByItsWriter) {
  const fs::path path = test::Home() / "Prefs";
  const fs::path aside = path.string() + ".corrupt";
  for (const std::string_view kind : {"damaged", "huge"}) {
    SCOPED_TRACE(kind);
    // Clears the previous round's file, so that the check after the read speaks for this round.
    fs::remove(aside);
    ScratchFile("Prefs", kind == "damaged" ? Bytes(600, 0xEE) : Bytes{});
    if (kind == "huge") fs::resize_file(path, std::uintmax_t{4} << 30);
    // With this mode the file is believed, which leaves its contents or size as the only thing
    // wrong with it.
    fs::permissions(path, fs::perms{0644});
    std::uint8_t useNet = 9;
    EXPECT_FALSE(OlGetResSettingUseNet(&file_, &useNet));
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_TRUE(OlSetResSettingUseNet(&file_, 1));
    EXPECT_TRUE(OlGetResSettingUseNet(&file_, &useNet) && useNet == 1);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms{0644});
    // The size shows that the file set aside is the one planted: 600 bytes, or 4 GiB.
    EXPECT_EQ(fs::file_size(aside), kind == "damaged" ? 600u : std::uintmax_t{4} << 30);
  }
  fs::remove(aside);
}

// Another user's machine-wide file that only they may write is believed by them: a third user who may write the folder
// and comes to write or read it leaves it as it is, and only root starts it afresh.
TEST_F(ConnectionPrefs, AnotherUsersOwnMachineFileIsLeftToThemAndToRoot) {
  // Both chown to another user and the change of identity in the child need root.
  if (geteuid() != 0) GTEST_SKIP() << "other users need root to be had";
  constexpr uid_t kOwner = 65534;
  constexpr uid_t kThird = 65533;
  const fs::path path = test::Home() / "Prefs";
  // The third user must be able to pass through every folder above the file. Otherwise the calls
  // would fail for want of a path, and the test would prove nothing. The loop ends at the root,
  // which is its own parent.
  for (fs::path up = path.parent_path(); up != up.parent_path(); up = up.parent_path()) {
    fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
  }
  // Anyone may now replace files in this folder, so only the functions' own restraint keeps the
  // file in place.
  fs::permissions(path.parent_path(), fs::perms::all);
  ASSERT_TRUE(OlSetResSettingUseNet(&file_, 1));
  ASSERT_TRUE(OlSetResLMAddress(&file_, &machineEntry_, 0));
  // The owner changes only after both records are written, because root would not believe the file
  // from then on.
  ASSERT_EQ(chown(path.c_str(), kOwner, kOwner), 0);
  const Bytes before = *platform::ReadFile(file_, ::test::kFileMostBytes);
  // The identity is given up in a child, since a process that has dropped root in this way cannot
  // take it back.
  const pid_t third = fork();
  if (third == 0) {
    // The group goes first: once the user is changed, the right to change the group is gone.
    // Status 2 tells a failed setup from a wrong answer, which gives 1.
    if (setresgid(kThird, kThird, kThird) != 0 || setresuid(kThird, kThird, kThird) != 0) _exit(2);
    MacIPAddress entry{};
    // Each call runs only if those before it answered false, so all three are tried when they
    // behave, and a single success is enough to fail the test.
    const bool wrote = OlSetResSettingUseNet(&file_, 0) || OlGetResLMAddress(&file_, &entry, 0) ||
                       OlSetResSettingDiscTimer(&file_, 300);
    // _exit runs no destructors, so the child does not delete the file that the parent goes on to
    // check.
    _exit(wrote ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(third, &status, 0), third);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(*platform::ReadFile(file_, ::test::kFileMostBytes), before);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms{0644});
  struct stat owner {};
  ASSERT_EQ(stat(path.c_str(), &owner), 0);
  EXPECT_EQ(owner.st_uid, kOwner);
  // Root believes no other user's file, and puts it aside for one of its own.
  EXPECT_TRUE(OlSetResSettingUseNet(&file_, 0));
  ASSERT_EQ(stat(path.c_str(), &owner), 0);
  // Writing in place would have kept the other owner, so this shows that a new file was put there.
  EXPECT_EQ(owner.st_uid, 0u);
  fs::permissions(path.parent_path(), fs::perms{0755});
}

TEST_F(ConnectionPrefs, RecordsAreStoredBigEndianAndReadBack) {
  // OlSetResSettingInfo creates no file, so an empty one is made for it here.
  Store({});
  // The bytes differ from field to field, so two fields stored in the wrong order would show.
  OlSettingPrefs settings{0x1234, 2, 3, 4, 1};
  settings.addresses[4].Assign("last");
  ScannerAddress address{0x0102, {Str63("host")}};
  const MacIPAddress machineEntry{entry_};
  ASSERT_TRUE(OlSetResSettingDiscTimer(&file_, 1));
  // The second write replaces the first one's record. 300 is 0x012C, stored as 01 2C.
  ASSERT_TRUE(OlSetResSettingDiscTimer(&file_, 300));
  ASSERT_TRUE(OlSetResSettingInfo(&file_, &settings));
  ASSERT_TRUE(OlSetResSettingAddress(&file_, &address));
  ASSERT_TRUE(OlSetResCUAddress(&file_, &entry_));
  ASSERT_TRUE(OlSetResLMAddress(&file_, &machineEntry, 49));
  // Entries run from 0 to 49.
  EXPECT_FALSE(OlSetResLMAddress(&file_, &machineEntry, 50));

  // Three slots of 64 bytes and the last byte make 193; the machine-wide form adds one more, for
  // 194.
  const Bytes entry = ByteWriter().Pascal("Name", 64).Pascal("192.0.2.7", 64).Pascal("0200AB", 64).U8(1).Take();
  // The records stand in the order in which they were first written. The settings take 2 + 4 + 258
  // + 128 = 392 bytes, and the addresses 2 + 5 + 315 = 322, which is the version and five slots of
  // 64.
  EXPECT_THAT(Stored().resources,
              ElementsAre(Resource{'ScDt', 1000, "HwNetwork Disconnect Timer", {0x01, 0x2C}},
                          Resource{'ScIo', 1000, "PrefsInfo Settings",
                                   ByteWriter().U16(0x1234).U32(0x02030401).Fill(258).Pascal("last", 128).Take()},
                          Resource{'ScNt', 1000, "HwAddress Settings",
                                   ByteWriter().U16(0x0102).Pascal("host").Fill(315).Take()},
                          Resource{'ScIo', 1200, "Mac Address Information", entry},
                          Resource{'ScMi', 1050, "Hw MacAddress & IP Address", ByteWriter().Put(entry).U8(0).Take()}));

  OlSettingPrefs settingsRead;
  ScannerAddress addressRead;
  std::uint16_t seconds = 0;
  EXPECT_TRUE(OlGetResSettingInfo(&file_, &settingsRead, true) && settingsRead == settings);
  EXPECT_TRUE(OlGetResSettingAddress(&file_, &addressRead) && addressRead == address);
  EXPECT_TRUE(OlGetResSettingDiscTimer(&file_, &seconds) && seconds == 300);
}

TEST_F(ConnectionPrefs, RemovingAnEntryLeavesTheOthersInPlace) {
  Store({});
  for (std::uint16_t index = 0; index < 3; ++index) ASSERT_TRUE(OlSetResIndexedCUAddress(&file_, &entry_, index));
  EXPECT_TRUE(OlRemoveResIndexedCUAddress(&file_, 1));
  // Removing an entry that is already gone still answers true.
  EXPECT_TRUE(OlRemoveResIndexedCUAddress(&file_, 1));
  OlAddressPrefs entry;
  EXPECT_FALSE(OlGetResIndexedCUAddress(&file_, &entry, 1));
  // Entry 2 has not moved down into the gap at 1.
  EXPECT_TRUE(OlGetResIndexedCUAddress(&file_, &entry, 2));
  EXPECT_EQ(entry, entry_);
}

TEST_F(ConnectionPrefs, HostileRecordsAreMissingOrHeldToTheirSlots) {
  // At 391 bytes the settings are one short of a record and count as missing. The other two are
  // long enough to be read, but each length byte in them claims 255 characters.
  Store({{'ScIo', 1000, "", Bytes(391, 0xFF)},
         {'ScNt', 1000, "", Bytes(322, 0xFF)},
         {'PRF1', 1000, "", Bytes(36, 0xFF)}});
  OlSettingPrefs settings{.version = 1};
  EXPECT_FALSE(OlGetResSettingInfo(&file_, &settings, false));
  // The version of 1 is gone too: a failed read clears the caller's record.
  EXPECT_EQ(settings, OlSettingPrefs{});
  ScannerAddress address;
  ASSERT_TRUE(OlGetResSettingAddress(&file_, &address));
  // 255 is cut to 63, the most that a slot of 64 bytes holds after its length byte.
  EXPECT_EQ(address.addresses[4].bytes[0], 63);
  ScannerHardwareRes hardware;
  ASSERT_TRUE(OlGetResHardwareInfo(&file_, &hardware));
  EXPECT_EQ(hardware.descriptionName.bytes[0], 33);
}

TEST_F(ConnectionPrefs, FailedSaveKeepsTheOldRecord) {
  ASSERT_TRUE(OlSetResSettingDiscTimer(&file_, 30));
  // The failed write must be reported, and must not cost the file the 30 it already holds.
  EXPECT_FALSE(OnAFullDisk([&] { return OlSetResSettingDiscTimer(&file_, 60); }));
  std::uint16_t seconds = 0;
  EXPECT_TRUE(OlGetResSettingDiscTimer(&file_, &seconds));
  EXPECT_EQ(seconds, 30);
}

TEST_F(ConnectionPrefs, StringListsComeFromTheCurrentFileAlone) {
  Store({{'STR#', 7, "", ByteWriter().U16(2).Pascal("one").Pascal("two").Take()}});
  const platform::ResFileRef strings = *platform::OpenResFile(file_, ::test::kFileMostBytes);
  std::uint8_t flag = 0;
  // The answer does not matter here. The call uses the same file while strings is open, and must
  // leave strings as the current one.
  OlGetResSettingInfoFlag(&file_, &flag);
  EXPECT_EQ(platform::CurResFile(), strings);

  Str255 text{};
  // Strings are counted from 1, so 2 is the last of this list and 3 lies past its end. That
  // failure, -192 for a resource not found, leaves the text as it was.
  EXPECT_EQ(GetIndStringSafely(text.data(), 7, 2), 0);
  EXPECT_EQ(GetIndStringSafely(text.data(), 7, 3), -192);
  EXPECT_EQ(text.View(), "two");
  const platform::ResFileRef newer =
      *platform::OpenResFile(ScratchFile("Other", ResourceMap().Serialize()), ::test::kFileMostBytes);
  // The list is still open in strings, but the newer file is now current and the search does not
  // go on to the older one.
  EXPECT_EQ(GetIndStringSafely(text.data(), 7, 1), -192);
  platform::CloseResFile(newer);
  platform::CloseResFile(strings);
}

// Logs one letter for each call and fails at the step named by failing. The using declarations
// open the base's name and reference number to the test.
struct LoggingPrefs : CPrefsBase {
  using CPrefsBase::CPrefsBase;
  using CPrefsBase::fileName_;
  using CPrefsBase::refNum_;

  OSErr Log(char step) {
    // The letter is added before the result is chosen, so a failing step is logged too.
    log += step;
    return step == failing ? platform::kIoError : platform::kNoErr;
  }
  OSErr Open() override { return Log('o'); }
  OSErr Close() override { return Log('c'); }
  OSErr Read() override { return Log('r'); }
  OSErr Write() override { return Log('w'); }
  OSErr Delete() override { return Log('d'); }
  OSErr MakeMyFSSpec(FSSpec*) override { return Log('s'); }
  OSErr GetMyFileName(unsigned char*) override { return Log('n'); }

  char failing = 0;
  std::string log;
};

TEST(PrefsBase, LoadsARecordAndClosesOnlyWhatItShould) {
  // Four digits are a minimum: 4A is padded to 004A, while 12345 is not cut.
  EXPECT_EQ(LoggingPrefs(0x4A).fileName_.View(), "WX004A");
  EXPECT_EQ(LoggingPrefs(0x12345).fileName_.View(), "WX12345");

  // A failed read closes the file only if this call opened it: "orc" against "or". In the last
  // case the read succeeds, so even a file that was open is closed, and the error of Close is the
  // answer.
  const std::tuple<char, bool, std::string> cases[] = {
      {0, false, "orc"}, {'o', false, "o"}, {'r', false, "orc"}, {'r', true, "or"}, {'c', true, "orc"}};
  for (const auto& [failing, wasOpen, log] : cases) {
    LoggingPrefs prefs(1);
    prefs.failing = failing;
    // The logging Open and Close leave refNum_ alone, so any value set here stands for a file that
    // is already open.
    if (wasOpen) prefs.refNum_ = 5;
    // With a record already loaded nothing is called, so the log compared below holds only the
    // steps of the second check.
    EXPECT_EQ(prefs.CheckPreferenceValid(&prefs), 0);
    EXPECT_EQ(prefs.CheckPreferenceValid(nullptr), failing ? platform::kIoError : 0);
    EXPECT_EQ(prefs.log, log);
  }
}

}  // namespace
