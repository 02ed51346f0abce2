// The user's curves on disk: what a save writes, what a load takes, and files that are not what they should be.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <functional>

#include "imaging/tone/core/tone_curve_file.h"
#include "imaging/tone/tests/plugin_fixture.h"
#include "platform/core/api/files.h"
#include "platform/core/api/resource_map.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace tone::test {
namespace {

namespace fs = std::filesystem;

// Takes user curves from memory to a resource file and back, and feeds the loader files that it
// must refuse. Curve builds a sound sample and BigEndian writes its record independently, so an
// error shared by the plug-in's writer and reader would still show. The fixture gives each test
// its own path, which the host hands to the plug-in, and loads the presets first. Tests then save,
// or plant raw records with WriteFile, and check the list or the bytes on disk. A save that fails
// must answer 0 and leave the old file unchanged.
ToneCurveInfo Curve(const char* name, std::int32_t middle) {
  // Zeroes the name's tail and the unused points, so that two curves made alike also compare alike
  // byte by byte.
  ToneCurveInfo info{};
  std::strcpy(info.szName, name);
  info.Master = {3, {{0, 0}, {128, middle}, {255, 255}}};
  info.Red = info.Green = info.Blue = {2, {{0, 0}, {255, 255}}};
  info.lMasterIndex = 1;
  // -1 is a valid index and passes the loader, while -2 is refused below.
  info.lRedIndex = info.lGreenIndex = -1;
  info.lBlueIndex = 0;
  return info;
}

// One record in the file's own order, written here without the plug-in's code.
platform::Bytes BigEndian(const ToneCurveInfo& info) {
  platform::ByteWriter out;
  out.Put({reinterpret_cast<const std::uint8_t*>(info.szName), 36});
  const auto table = [&](const Glimra3_TONE& t) {
    out.I16(t.nCount).Fill(2);
    // Writes every place of the table, not just the nCount in use, so the record's size does not
    // depend on the curve.
    for (const tagPOINT& p : t.Point) out.I32(p.x).I32(p.y);
  };
  table(info.Master);
  // The master's index stands right behind its table; the other three come together after the blue
  // table.
  out.I32(info.lMasterIndex);
  table(info.Red);
  table(info.Green);
  table(info.Blue);
  out.I32(info.lRedIndex).I32(info.lGreenIndex).I32(info.lBlueIndex).Fill(4);
  return {out.Written().begin(), out.Written().end()};
}

class CurveFile : public PlugInTest {
 protected:
  CurveFile() {
    InstallUIPlugInFlippers();
    // The counter gives each fixture in the process a new path, so no test meets a file left by an
    // earlier one.
    path = ::test::Home() / ("curves-" + std::to_string(++serial));
    host.Answer(kParamUserFile, *platform::FSSpecFromPosixPath(path.string()));
    curves().LoadPresetToneCurve();
  }
  // The flipper is registered by resource type and not by object, so it would outlive the fixture
  // if it were not taken out.
  ~CurveFile() override { platform::InstallFlipper(kToneCurveType, nullptr); }

  CToneCurve& curves() { return Data().ToneCurve(); }
  // Call it only when a readable file with a sound map is there: both results are dereferenced
  // without a test.
  platform::ResourceMap Stored() {
    return *platform::ResourceMap::Parse(*platform::ReadFile(path.string(), ::test::kFileMostBytes));
  }
  // Plants records as given, with consecutive ids from kFirstToneCurveId, so a test can store what
  // a save would never write.
  void WriteFile(const std::vector<platform::Bytes>& records) {
    platform::ResourceMap map{.fileType = kPrefsFileType, .creator = kPrefsCreator};
    std::int16_t id = kFirstToneCurveId;
    for (const platform::Bytes& record : records) map.resources.push_back({kToneCurveType, id++, "", record});
    ASSERT_EQ(platform::SaveFile(path.string(), map.Serialize()), platform::kNoErr);
  }

  static inline int serial = 0;
  fs::path path;
};

TEST_F(CurveFile, SavesEveryCurveInOrderBigEndianAndLoadsThemBack) {
  for (const char* name : {"one", "two", "User Defined"})
    curves().AddToneCurveInfo(std::make_unique<ToneCurveInfo>(Curve(name, 100)));
  ASSERT_EQ(curves().SaveUserToneCurve(), 1);
  EXPECT_TRUE(curves().IsUserDefineSaved());
  const platform::ResourceMap map = Stored();
  EXPECT_EQ(map.fileType, kPrefsFileType);
  EXPECT_EQ(map.creator, kPrefsCreator);
  ASSERT_EQ(map.resources.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(map.resources[i].type, kToneCurveType);
    EXPECT_EQ(map.resources[i].id, kFirstToneCurveId + i);
    EXPECT_EQ(map.resources[i].name, "");
  }
  // Compared with the independently written bytes, which settles the layout, the byte order and
  // the place in the list at once.
  EXPECT_EQ(map.resources[1].data, BigEndian(Curve("two", 100)));

  CPlugInData fresh;  // a new host finds them
  CPlugInData* const previous = std::exchange(g_lpPlugInData, &fresh);
  fresh.ToneCurve().LoadPresetToneCurve();
  fresh.ToneCurve().LoadUserToneCurve();
  // Goes back before the ASSERT below, which can leave the test early and would let the global
  // point at a dead local.
  g_lpPlugInData = previous;
  ASSERT_EQ(fresh.ToneCurve().GetUserToneCurveCount(), 3);
  const ToneCurveInfo* two = fresh.ToneCurve().GetUserToneCurveInfo(1);
  const ToneCurveInfo expected = Curve("two", 100);
  EXPECT_EQ(std::memcmp(two, &expected, sizeof expected), 0);
  EXPECT_TRUE(fresh.ToneCurve().IsUserDefineSaved());

  while (curves().GetUserToneCurveCount() > 0) curves().DeleteToneCurveInfo(6);
  // The loop above deletes index 6 each time, because the user curves follow the six presets and
  // the rest move up. An empty list is still written, as a map without records, or the three old
  // curves would return on the next load.
  ASSERT_EQ(curves().SaveUserToneCurve(), 1);
  EXPECT_TRUE(Stored().resources.empty());
  EXPECT_FALSE(curves().IsUserDefineSaved());
  curves().LoadUserToneCurve();
  EXPECT_EQ(curves().GetUserToneCurveCount(), 0);
}

TEST_F(CurveFile, PassesOverRecordsThatAreNotSoundCurves) {
  const ToneCurveInfo good = Curve("good", 90);
  // Starts from the good curve each time, so every record made here has a single defect.
  const auto broken = [&](auto change) {
    ToneCurveInfo info = good;
    change(info);
    return BigEndian(info);
  };
  platform::Bytes shortRecord = BigEndian(good);
  shortRecord.pop_back();
  platform::Bytes longRecord = BigEndian(good);
  longRecord.push_back(0);
  // The cases sit just past a limit: 583 and 585 bytes around 584, seventeen points for sixteen
  // places, 256 above 255, and index 2 in a red table whose two points allow 0 and 1.
  const std::vector<std::pair<const char*, platform::Bytes>> cases = {
      {"short", shortRecord},
      {"long", longRecord},
      {"no points", broken([](ToneCurveInfo& i) { i.Red.nCount = 0; })},
      {"one point", broken([](ToneCurveInfo& i) { i.Red.nCount = 1; })},
      {"seventeen points", broken([](ToneCurveInfo& i) { i.Green.nCount = 17; })},
      {"x not ascending", broken([](ToneCurveInfo& i) { i.Master.Point[1].x = 0; })},
      {"a value above 255", broken([](ToneCurveInfo& i) { i.Master.Point[1].y = 256; })},
      {"a negative value", broken([](ToneCurveInfo& i) { i.Blue.Point[0].x = -1; })},
      {"index 16", broken([](ToneCurveInfo& i) { i.lMasterIndex = 16; })},
      {"index past the count", broken([](ToneCurveInfo& i) { i.lRedIndex = 2; })},
      {"index -2", broken([](ToneCurveInfo& i) { i.lBlueIndex = -2; })},
      {"a name without a zero", broken([](ToneCurveInfo& i) { std::memset(i.szName, 'a', 36); })},
  };
  for (const auto& [name, record] : cases) {
    SCOPED_TRACE(name);
    // The bad record stands between two good ones, so a count of 2 shows that the loader goes on
    // after it.
    WriteFile({BigEndian(good), record, BigEndian(Curve("also good", 91))});
    curves().LoadUserToneCurve();
    // Loading replaces the list; if it added to it, the second round would count 4.
    ASSERT_EQ(curves().GetUserToneCurveCount(), 2);
    EXPECT_STREQ(curves().GetUserToneCurveInfo(0)->szName, "good");
    EXPECT_STREQ(curves().GetUserToneCurveInfo(1)->szName, "also good");
  }
  ToneCurveInfo longest = good;
  // The longest name taken is 32 bytes with a zero behind it, though the field has 36.
  std::memset(longest.szName, 'b', 32);
  longest.szName[32] = '\0';
  WriteFile({BigEndian(longest)});
  curves().LoadUserToneCurve();
  EXPECT_EQ(curves().GetUserToneCurveCount(), 1) << "32 bytes and a zero are a name";
}

TEST_F(CurveFile, LoadsNothingFromAFileThatIsNoneOfOurs) {
  curves().AddToneCurveInfo(std::make_unique<ToneCurveInfo>(Curve("kept in memory", 80)));
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"missing", [] {}},
      {"empty", [&] { ASSERT_EQ(platform::SaveFile(path.string(), {}), platform::kNoErr); }},
      {"damaged", [&] { ASSERT_EQ(platform::SaveFile(path.string(), platform::Bytes(300, 0xEE)), platform::kNoErr); }},
      {"a folder", [&] { fs::create_directory(path); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // The path may be a file, a folder or nothing by now; remove_all copes with each and does not
    // fail on a missing one.
    fs::remove_all(path);
    make();
    curves().LoadUserToneCurve();
    EXPECT_EQ(curves().GetUserToneCurveCount(), 0);
  }
  fs::remove_all(path);
  // Differs from the cases above: an unreadable file empties the list, but a host that gives no
  // path leaves the list alone.
  host.refused.insert(kParamUserFile);
  curves().AddToneCurveInfo(std::make_unique<ToneCurveInfo>(Curve("kept in memory", 80)));
  curves().LoadUserToneCurve();
  EXPECT_EQ(curves().GetUserToneCurveCount(), 1) << "without a file the list stays";
  EXPECT_EQ(curves().SaveUserToneCurve(), 0);
}

TEST_F(CurveFile, ASaveThatRunsOutOfDiskKeepsTheOldFileWhole) {
  curves().AddToneCurveInfo(std::make_unique<ToneCurveInfo>(Curve("old", 70)));
  ASSERT_EQ(curves().SaveUserToneCurve(), 1);
  const platform::Bytes before = *platform::ReadFile(path.string(), ::test::kFileMostBytes);
  curves().AddToneCurveInfo(std::make_unique<ToneCurveInfo>(Curve("new", 71)));
  // A disk that fills up meanwhile: the child may write no file larger than the old one.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal ends the process. Ignored, the write past the limit fails with an
    // error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    // The old file holds one curve and the new list has two, so the new file cannot fit. The limit
    // binds the whole process, hence the child.
    const rlimit limit{before.size(), before.size()};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Hands the result over as the exit code, since a failed EXPECT in the child would not reach
    // the parent. _exit skips the exit handlers and buffers inherited from the test run.
    _exit(curves().SaveUserToneCurve() == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0) << "the save answered 1";
  EXPECT_EQ(*platform::ReadFile(path.string(), ::test::kFileMostBytes), before);
}

TEST_F(CurveFile, AFileOrFolderThatMayNotBeWrittenStaysAsItWas) {
  if (geteuid() == 0) GTEST_SKIP() << "read-only files do not stop the superuser";
  curves().AddToneCurveInfo(std::make_unique<ToneCurveInfo>(Curve("old", 70)));
  ASSERT_EQ(curves().SaveUserToneCurve(), 1);
  const platform::Bytes before = *platform::ReadFile(path.string(), ::test::kFileMostBytes);
  curves().AddToneCurveInfo(std::make_unique<ToneCurveInfo>(Curve("new", 71)));
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
    const fs::path locked = folder ? path.parent_path() : path;
    const fs::perms kept = fs::status(locked).permissions();
    // Takes away writing only. A folder keeps its execute bit so that the file inside can still be
    // reached.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // A read-only file in a writable folder could still be replaced by a rename, so the save has
    // to respect the file's own permission too. EXPECT lets the test go on to restore the
    // permissions.
    EXPECT_EQ(curves().SaveUserToneCurve(), 0);
    fs::permissions(locked, kept);
    EXPECT_EQ(*platform::ReadFile(path.string(), ::test::kFileMostBytes), before);
  }
}

TEST_F(CurveFile, AFileWithoutAResourceMapIsMadeAnewOnSave) {
  // Ten zero bytes are no resource map. The save does not give up on them but writes a new file in
  // their place.
  ASSERT_EQ(platform::SaveFile(path.string(), platform::Bytes(10, 0)), platform::kNoErr);
  curves().AddToneCurveInfo(std::make_unique<ToneCurveInfo>(Curve("fresh", 60)));
  ASSERT_EQ(curves().SaveUserToneCurve(), 1);
  EXPECT_EQ(Stored().resources.size(), 1u);
}

TEST(CurveRecord, FlipsBothWaysAndRefusesShortData) {
  const ToneCurveInfo info = Curve("flip", 99);
  platform::Bytes bytes = WriteToneCurveRecord(info);
  ASSERT_EQ(bytes.size(), kToneCurveRecordSize);
  bytes.resize(kToneCurveRecordSize);
  platform::Bytes flipped = bytes;
  // One flip turns the record from the machine's order into the file's.
  ASSERT_EQ(OLFlipToneCurvePrefRecord(platform::kResourceDomain, kToneCurveType, 1, flipped.data(), flipped.size(),
                                      true, nullptr),
            0);
  EXPECT_EQ(flipped, BigEndian(info));
  // Zeros for the domain, type and id and the opposite direction flag still undo the flip.
  ASSERT_EQ(OLFlipToneCurvePrefRecord(0, 0, 0, flipped.data(), flipped.size(), false, nullptr), 0);
  EXPECT_EQ(flipped, bytes) << "twice gives the record back";
  // One byte short of the 584 is refused, and so is a null pointer with the full size.
  EXPECT_EQ(OLFlipToneCurvePrefRecord(0, 0, 0, flipped.data(), 583, false, nullptr), kDataTooShort);
  EXPECT_EQ(OLFlipToneCurvePrefRecord(0, 0, 0, nullptr, 584, false, nullptr), platform::kBadParameter);
  ToneCurveInfo swapped = info;
  ASSERT_EQ(IMByteSwap_ToneCurveInfo(&swapped), 0);
  // 99 is 0x00000063 and becomes 0x63000000. The name is single bytes and must stay as it is.
  EXPECT_EQ(swapped.Master.Point[1].y, static_cast<std::int32_t>(__builtin_bswap32(99)));
  EXPECT_EQ(std::memcmp(swapped.szName, info.szName, 36), 0);
  IMByteSwap_ToneCurveInfo(&swapped);
  EXPECT_EQ(std::memcmp(&swapped, &info, sizeof info), 0);
  EXPECT_EQ(IMByteSwap_Glimra3_TONE(nullptr), platform::kBadParameter);
}

}  // namespace
}  // namespace tone::test
