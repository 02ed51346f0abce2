#include "scan/shared/api/connection_prefs.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

#include "scan/shared/api/prefs_base.h"
#include "scan/shared/tests/full_disk.h"
#include "scan/shared/tests/scratch_file.h"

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

  ResourceMap Stored() { return *ResourceMap::Parse(*platform::ReadFile(file_)); }
  void Store(std::vector<Resource> resources) {
    ScratchFile("Prefs", ResourceMap{.resources = std::move(resources)}.Serialize());
  }

  const FSSpec file_ = ScratchFile("Prefs");
  const OlAddressPrefs entry_{Str63("Name"), Str63("192.0.2.7"), Str63("0200AB"), 1};
};

TEST_F(ConnectionPrefs, MissingSettingsAreCreated) {
  for (const bool reportNew : {false, true}) {
    platform::DeleteItem(file_);
    OlSettingPrefs record{.useNetwork = 9};
    EXPECT_EQ(OlGetResSettingInfo(&file_, &record, reportNew), !reportNew);
    EXPECT_EQ(record, OlSettingPrefs{.version = 0x1000});
    const Resource expected{'ScIo', 1000, "PrefsInfo Settings", ByteWriter().U16(0x1000).Fill(390).Take()};
    EXPECT_EQ(Stored(), (ResourceMap{'Pref', 'oStW', {expected}}));
  }
}

TEST_F(ConnectionPrefs, OnlySomeFunctionsCreateTheFile) {
  OlSettingPrefs settings{};
  OlAddressPrefs entry{};
  MacIPAddress machineEntry{};
  ScannerAddress address{};
  std::uint8_t byte = 0;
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
    SCOPED_TRACE(&each - cases);
    platform::DeleteItem(file_);
    EXPECT_EQ(each.call(), each.answer);
    EXPECT_EQ(platform::Exists(file_), each.outcome != kNoFile);
    if (each.outcome == kSharedFile) {
      EXPECT_EQ(fs::status(test::Home() / "Prefs").permissions(), fs::perms{0666});
    }
  }
}

TEST_F(ConnectionPrefs, RecordsAreStoredBigEndianAndReadBack) {
  Store({});
  OlSettingPrefs settings{0x1234, 2, 3, 4, 1};
  settings.addresses[4].Assign("last");
  ScannerAddress address{0x0102, {Str63("host")}};
  const MacIPAddress machineEntry{entry_};
  ASSERT_TRUE(OlSetResSettingDiscTimer(&file_, 1));
  ASSERT_TRUE(OlSetResSettingDiscTimer(&file_, 300));
  ASSERT_TRUE(OlSetResSettingInfo(&file_, &settings));
  ASSERT_TRUE(OlSetResSettingAddress(&file_, &address));
  ASSERT_TRUE(OlSetResCUAddress(&file_, &entry_));
  ASSERT_TRUE(OlSetResLMAddress(&file_, &machineEntry, 49));
  EXPECT_FALSE(OlSetResLMAddress(&file_, &machineEntry, 50));

  const Bytes entry = ByteWriter().Pascal("Name", 64).Pascal("192.0.2.7", 64).Pascal("0200AB", 64).U8(1).Take();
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
  EXPECT_TRUE(OlRemoveResIndexedCUAddress(&file_, 1));
  OlAddressPrefs entry;
  EXPECT_FALSE(OlGetResIndexedCUAddress(&file_, &entry, 1));
  EXPECT_TRUE(OlGetResIndexedCUAddress(&file_, &entry, 2));
  EXPECT_EQ(entry, entry_);
}

TEST_F(ConnectionPrefs, HostileRecordsAreMissingOrHeldToTheirSlots) {
  Store({{'ScIo', 1000, "", Bytes(391, 0xFF)},
         {'ScNt', 1000, "", Bytes(322, 0xFF)},
         {'PRF1', 1000, "", Bytes(36, 0xFF)}});
  OlSettingPrefs settings{.version = 1};
  EXPECT_FALSE(OlGetResSettingInfo(&file_, &settings, false));
  EXPECT_EQ(settings, OlSettingPrefs{});
  ScannerAddress address;
  ASSERT_TRUE(OlGetResSettingAddress(&file_, &address));
  EXPECT_EQ(address.addresses[4].bytes[0], 63);
  ScannerHardwareRes hardware;
  ASSERT_TRUE(OlGetResHardwareInfo(&file_, &hardware));
  EXPECT_EQ(hardware.descriptionName.bytes[0], 33);
}

TEST_F(ConnectionPrefs, FailedSaveKeepsTheOldRecord) {
  ASSERT_TRUE(OlSetResSettingDiscTimer(&file_, 30));
  EXPECT_FALSE(OnAFullDisk([&] { return OlSetResSettingDiscTimer(&file_, 60); }));
  std::uint16_t seconds = 0;
  EXPECT_TRUE(OlGetResSettingDiscTimer(&file_, &seconds));
  EXPECT_EQ(seconds, 30);
}

TEST_F(ConnectionPrefs, StringListsComeFromTheCurrentFileAlone) {
  Store({{'STR#', 7, "", ByteWriter().U16(2).Pascal("one").Pascal("two").Take()}});
  const platform::ResFileRef strings = *platform::OpenResFile(file_);
  std::uint8_t flag = 0;
  OlGetResSettingInfoFlag(&file_, &flag);
  EXPECT_EQ(platform::CurResFile(), strings);

  Str255 text{};
  EXPECT_EQ(GetIndStringSafely(text.data(), 7, 2), 0);
  EXPECT_EQ(GetIndStringSafely(text.data(), 7, 3), -192);
  EXPECT_EQ(text.View(), "two");
  const platform::ResFileRef newer = *platform::OpenResFile(ScratchFile("Other", ResourceMap().Serialize()));
  EXPECT_EQ(GetIndStringSafely(text.data(), 7, 1), -192);
  platform::CloseResFile(newer);
  platform::CloseResFile(strings);
}

struct LoggingPrefs : CPrefsBase {
  using CPrefsBase::CPrefsBase;
  using CPrefsBase::fileName_;
  using CPrefsBase::refNum_;

  OSErr Log(char step) {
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
  EXPECT_EQ(LoggingPrefs(0x4A).fileName_.View(), "WX004A");
  EXPECT_EQ(LoggingPrefs(0x12345).fileName_.View(), "WX12345");

  const std::tuple<char, bool, std::string> cases[] = {
      {0, false, "orc"}, {'o', false, "o"}, {'r', false, "orc"}, {'r', true, "or"}, {'c', true, "orc"}};
  for (const auto& [failing, wasOpen, log] : cases) {
    LoggingPrefs prefs(1);
    prefs.failing = failing;
    if (wasOpen) prefs.refNum_ = 5;
    EXPECT_EQ(prefs.CheckPreferenceValid(&prefs), 0);
    EXPECT_EQ(prefs.CheckPreferenceValid(nullptr), failing ? platform::kIoError : 0);
    EXPECT_EQ(prefs.log, log);
  }
}

}  // namespace
