/*
 * Checks how stored preference records are read, upgraded and written, and how flippers and
 * resource-file switches behave. A case plants records with Store, acts through a preferences
 * object and reads the raw bytes back with Stored, so the layout on disk is tested and not just a
 * round trip. Flippers belong to the whole process, so the case that installs its own has to clear
 * them again.
 */
#include "scan/imageproc/api/preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "scan/imageproc/api/flippers.h"
#include "scan/imageproc/api/resource_switch.h"
#include "scan/imageproc/api/work_area.h"
#include "scan/imageproc/tests/support.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using namespace platform;

constexpr std::uint32_t kModel = 0x4A;
constexpr auto kRoller = MaintenanceInfoType::kPickRollerCount;

class Preferences : public testing::Test {
 protected:
  Preferences() { test::OpenEngineResources(); }

  test::OwnHome home_;  // no file that another case stored

  template <class Prefs>
  static FSSpec FileOf() {
    FSSpec file{};
    EXPECT_EQ(Prefs(kModel).MakeMyFSSpec(&file), kNoErr);
    return file;
  }

  // These two see the records as they are stored.
  template <class Prefs>
  static void Store(std::vector<Resource> resources) {
    // A failed ASSERT_EQ returns from Store alone; the case that called it still goes on.
    ASSERT_EQ(SaveFile(FileOf<Prefs>(), ResourceMap{.resources = std::move(resources)}.Serialize()), kNoErr);
  }

  template <class Prefs>
  static Bytes Stored(OSType type, std::int16_t id) {
    const ResourceMap map = *ResourceMap::Parse(*ReadFile(FileOf<Prefs>(), ::test::kFileMostBytes));
    return map.Find(type, id) ? map.Find(type, id)->data : Bytes();
  }

  // The folder lies at offset 1488. An FSSpec takes 70 bytes (2 + 4 + 64), so `size` must be at
  // least 1558, just the length of the old record. The nonzero filler tells bytes carried over
  // from zeros added later.
  static Bytes WithFolder(std::size_t size, const FSSpec& folder) {
    Bytes record(size, 0x11);
    record[676] = 0;
    ByteWriter out(std::span<std::uint8_t>{record}.subspan(1488));
    WriteFSSpec(out, folder);
    return record;
  }

  static std::string WorkAreaName() {
    FSSpec folder{};
    EXPECT_EQ(CWXPrefs(kModel).GetWorkAreaFSSpec(&folder), kNoErr);
    return folder.name.String();
  }

  // Has to stay below home_: members are initialised in the order of declaration, and test::Home()
  // is asked here.
  const FSSpec chosen_ = *FSSpecFromPosixPath(test::Home() / "chosen");
};

TEST_F(Preferences, WithoutAFileTheWorkAreaIsTheDefaultAndNoneIsMade) {
  CWXPrefs preferences(kModel);
  EXPECT_EQ(WorkAreaName(), kWorkFolderName);
  EXPECT_EQ(preferences.SetWorkAreaFSSpec(&chosen_), kFileNotFound);
  EXPECT_EQ(preferences.Write(), kFileNotFound);
  EXPECT_FALSE(Exists(FileOf<CWXPrefs>()));
  EXPECT_THAT(*PosixPath(FileOf<CWXPrefs>()), testing::EndsWith("/WX004A/Scan Preferences"));
}

TEST_F(Preferences, TheOldRecordIsUpgradedAndCarriedAlong) {
  const Bytes old = WithFolder(1558, chosen_);
  // The 10001 record is present but has only 1000 bytes, so it is passed over and the folder comes
  // from the one under 10000.
  Store<CWXPrefs>({{kScanPrefType, 10000, "", old}, {kScanPrefType, 10001, "", Bytes(1000)}});
  EXPECT_EQ(FindWorkArea(kModel).folder, chosen_);

  const ResFileRef current = CurResFile();
  EXPECT_EQ(CWXPrefs(kModel).Write(), kNoErr);
  EXPECT_EQ(CurResFile(), current);
  Bytes expected = old;
  // This appends 1646 - 1558 = 88 zero bytes: the upgrade keeps the old content as a prefix and
  // clears the rest.
  expected.resize(1646);
  EXPECT_EQ(Stored<CWXPrefs>(kScanPrefType, 10001), expected);
  EXPECT_EQ(Stored<CWXPrefs>(kScanPrefType, 10000), old);
}

TEST_F(Preferences, AnOverlongNameCountsAsUnsetAndThePathServes) {
  Bytes record = WithFolder(1646, chosen_);
  // Offset 1494 is 1488 + 2 + 4, the length byte of the name. A Str63 holds at most 63 characters,
  // so 64 is no valid length.
  record[1494] = 64;
  Store<CWXPrefs>({{kScanPrefType, 10001, "", record}});
  EXPECT_EQ(WorkAreaName(), kWorkFolderName);

  CWXPrefs preferences(kModel);
  ASSERT_EQ(CreateFolder(chosen_), kNoErr);
  ASSERT_EQ(preferences.SetWorkAreaVolName(Str255(*ColonPath(chosen_))), kNoErr);
  ASSERT_EQ(preferences.Write(), kNoErr);
  EXPECT_EQ(WorkAreaName(), "chosen");
}

TEST_F(Preferences, AnUnusableWorkAreaIsReplaced) {
  // A plain file now stands where the work folder should be. It is replaced with kScOk, whereas
  // the folder on volume -7 is reported as kScWorkAreaMoved, and only once.
  ASSERT_EQ(CreateFile(chosen_), kNoErr);
  const FSSpec unplugged{-7, 5, Str63("work")};
  for (const auto& [folder, problem] : {std::pair(chosen_, kScOk), {unplugged, kScWorkAreaMoved}}) {
    Store<CWXPrefs>({{kScanPrefType, 10001, "", WithFolder(1646, folder)}});
    EXPECT_EQ(FindWorkArea(kModel).problem, problem);
    EXPECT_EQ(WorkAreaName(), kWorkFolderName);
    EXPECT_EQ(FindWorkArea(kModel).problem, kScOk);
  }
}

TEST_F(Preferences, TheRollerCounterIsStoredBigEndian) {
  CMaintenanceInfoPrefs preferences(kModel);
  std::uint32_t count = 9;
  EXPECT_TRUE(preferences.GetMaintenanceInfo(kRoller, count) == kNoErr && count == 0);
  EXPECT_EQ(preferences.SetMaintenanceInfo(MaintenanceInfoType{2}, 1), kBadParameter);
  EXPECT_EQ(preferences.SetMaintenanceInfo(kRoller, 0x01020304), kNoErr);
  EXPECT_EQ(preferences.Write(), kNoErr);
  // The counter fills bytes 4 to 7, high byte first. Its four bytes all differ, so a little-endian
  // host's own order would show up as 4, 3, 2, 1.
  EXPECT_EQ(Stored<CMaintenanceInfoPrefs>(kMaintenancePrefType, 5001), (Bytes{0, 0, 0, 1, 1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_TRUE(CMaintenanceInfoPrefs(kModel).GetMaintenanceInfo(kRoller, count) == kNoErr && count == 0x01020304);

  // Neither record has the twelve bytes seen above. This is not treated like a missing file, where
  // the count is 0: reading and writing both fail.
  Store<CMaintenanceInfoPrefs>(
      {{kMaintenancePrefType, 5001, "", Bytes(8)}, {kMaintenancePrefType, 5000, "", Bytes(6)}});
  EXPECT_EQ(CMaintenanceInfoPrefs(kModel).GetMaintenanceInfo(kRoller, count), kResourceNotFound);
  EXPECT_EQ(CMaintenanceInfoPrefs(kModel).Write(), kResourceNotFound);
}

// A counter file or a settings file far larger than any that the engine writes is set aside; the counter starts
// afresh and the work area is the default, as without a file.
TEST_F(Preferences, AFileFarTooLargeIsSetAsideForTheDefaults) {
  constexpr std::uintmax_t kHuge = std::uintmax_t{4} << 30;
  const std::string counters = *PosixPath(FileOf<CMaintenanceInfoPrefs>());
  const std::string settings = *PosixPath(FileOf<CWXPrefs>());
  Store<CMaintenanceInfoPrefs>({{kMaintenancePrefType, 5001, "", Bytes{0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0}}});
  Store<CWXPrefs>({{kScanPrefType, 10001, "", WithFolder(1646, chosen_)}});
  // Growing a file this way appends zeros, so the valid records stay at its front and the size
  // alone is wrong.
  std::filesystem::resize_file(counters, kHuge);
  std::filesystem::resize_file(settings, kHuge);

  std::uint32_t count = 9;
  EXPECT_EQ(CMaintenanceInfoPrefs(kModel).GetMaintenanceInfo(kRoller, count), kNoErr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(WorkAreaName(), kWorkFolderName);
  for (const std::string& file : {counters, settings}) {
    EXPECT_EQ(std::filesystem::file_size(file + ".corrupt"), kHuge) << file;
  }
  CMaintenanceInfoPrefs after(kModel);
  EXPECT_EQ(after.SetMaintenanceInfo(kRoller, 3), kNoErr);
  EXPECT_EQ(after.Write(), kNoErr);
  EXPECT_LT(std::filesystem::file_size(counters), 4096u);
}

TEST(Flippers, SwapWholeFieldsOnly) {
  Bytes original(3210);
  std::iota(original.begin(), original.end(), 0);
  // The width of the number that was reversed at an offset; 1 for none.
  const auto widthAt = [&](auto swap, std::size_t length, std::size_t offset) {
    // Byte i of the original holds i modulo 256. At offset 1252 that is 228; reversing four bytes
    // puts 231 there, and 231 - 228 + 1 = 4. The cast keeps the difference right where values wrap
    // from 255 to 0.
    Bytes record = original;
    swap(record.data(), length);
    return static_cast<std::uint8_t>(record[offset] - original[offset]) + 1;
  };
  for (const auto& [offset, width] : {std::pair(0, 4),
                                      {28, 2},
                                      {30, 1},
                                      {674, 2},
                                      {676, 1},
                                      {1252, 4},
                                      {1332, 4},
                                      {1472, 4},
                                      {1488, 2},
                                      {1490, 4},
                                      {1494, 1},
                                      {1562, 4},
                                      {1644, 2},
                                      {1646, 1},
                                      {2682, 2},
                                      {2944, 2},
                                      {2946, 1},
                                      {3208, 2}}) {
    EXPECT_EQ(widthAt(IMByteSwap_OlvexScanPrefRecord, 3210, offset), width) << offset;
  }
  // A length of 1254 cuts the four-byte number at 1252 in half; it is then left alone, not partly
  // reversed.
  EXPECT_EQ(widthAt(IMByteSwap_OlvexScanPrefRecord, 1254, 1252), 1);
  EXPECT_EQ(widthAt(IMByteSwap_OlvexScanPrefRecord, 8, 6), 1);
  EXPECT_EQ(widthAt(IMByteSwap_ScanAssistantPrefRecord, 208, 134), 4);
  EXPECT_EQ(widthAt(IMByteSwap_ScanAssistantPrefRecord, 208, 140), 4);
}

TEST(Flippers, LeaveThoseOfOthersInPlace) {
  const Flipper other = [](OSType, OSType, std::int16_t, void*, std::size_t, bool, void*) { return 0; };
  InstallFlipper(kScanPrefType, other);
  InstallFlipper(kMaintenancePrefType, other);
  test::OpenEngineResources();
  // For kScanPrefType the engine takes over and gives the earlier flipper back on rollback; for
  // kMaintenancePrefType it leaves an existing one in place.
  EXPECT_NE(GetFlipper(kScanPrefType), other);
  EXPECT_EQ(GetFlipper(kMaintenancePrefType), other);
  RollBackOLCommonFlippers();
  EXPECT_EQ(GetFlipper(kScanPrefType), other);

  // The other cases of the process find the engine's own flippers again.
  InstallFlipper(kScanPrefType, nullptr);
  // Clearing has to come first, since OpenEngineResources would leave a flipper already installed
  // for this type where it is.
  InstallFlipper(kMaintenancePrefType, nullptr);
  test::OpenEngineResources();
  EXPECT_NE(GetFlipper(kMaintenancePrefType), other);
}

TEST_F(Preferences, ResourceSwitchesRestoreTheHostsFileOnce) {
  Store<CWXPrefs>({});
  const ResFileRef host = *OpenResFile(FileOf<CWXPrefs>(), ::test::kFileMostBytes);
  {
    CResourceManager guard(true);
    EXPECT_EQ(CurResFile(), g_MyRefNum);
    guard.ResetResource();
    EXPECT_EQ(CurResFile(), host);
    // Makes the engine's file current again while the guard still lives. If the guard's destructor
    // restored a second time after ResetResource, the host's file would be current below.
    CSetResource::SaveResource(kNoResFile);
  }
  EXPECT_EQ(CurResFile(), g_MyRefNum);
  CSetResource::RestoreResource();
  EXPECT_EQ(CurResFile(), host);
}

}  // namespace
