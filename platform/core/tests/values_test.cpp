// Handles, strings, byte readers and writers, and property lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/handle.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/user_defaults.h"
#include "platform/core/api/versions.h"
#include "platform/core/tests/helpers.h"

namespace platform {
namespace {

TEST(Handle, GrowsWithZerosAndSurvivesAFailure) {
  const OwnedHandle handle(NewHandleFrom(Bytes{1, 2, 3}));
  ASSERT_TRUE(SetHandleSize(handle.Get(), 1));
  ASSERT_TRUE(SetHandleSize(handle.Get(), 4));
  EXPECT_FALSE(SetHandleSize(handle.Get(), static_cast<std::size_t>(-1)));
  EXPECT_TRUE(std::ranges::equal(handle.Bytes(), Bytes{1, 0, 0, 0}));
  EXPECT_TRUE(SetHandleSize(handle.Get(), 0));
  EXPECT_NE(*handle.Get(), nullptr);

  EXPECT_TRUE(OwnedHandle(NewHandle(0)));
  EXPECT_EQ(NewHandle(static_cast<std::size_t>(-1)), nullptr);
  EXPECT_EQ(std::ranges::count(OwnedHandle(NewHandle(500)).Bytes(), 0), 500);
}

TEST(PascalString, StaysInItsSlotAndCutsBetweenCharacters) {
  PascalString<4> text("abcd");
  EXPECT_FALSE(text.Assign("abcé"));
  EXPECT_EQ(text.View(), "abc");
  EXPECT_TRUE(text.Assign(text.View().substr(1)));
  EXPECT_TRUE(std::ranges::equal(text.bytes, Bytes{2, 'b', 'c', 0, 0}));
  text.bytes[0] = 200;
  EXPECT_EQ(text.size(), 4u);

  EXPECT_TRUE(EqualIgnoringCase("Ωmega É", "ωMEGA é"));
  EXPECT_FALSE(EqualIgnoringCase("scan", "scans"));
  EXPECT_FALSE(EqualIgnoringCase("\xC9", "\xE9"));
}

TEST(Bytes, AreWrittenAndReadInEitherOrder) {
  for (const auto& [order, expected] : {std::pair(std::endian::big, Bytes{1, 2, 0xFF, 0xFF, 0xFF, 0xFE, 3, 4, 5}),
                                        std::pair(std::endian::little, Bytes{2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 5, 4, 3})}) {
    EXPECT_EQ(ByteWriter(order).U16(0x0102).I32(-2).U24(0x030405).Take(), expected);
    ByteReader in(expected, order);
    EXPECT_EQ(in.U16(), 0x0102);
    EXPECT_EQ(in.I32(), -2);
    EXPECT_EQ(in.U24(), 0x030405u);
    EXPECT_TRUE(in.AtEnd() && !in.Overran());
  }
  EXPECT_EQ(ByteWriter().Pascal("abc", 3).Text("x", 2, ' ').Take(), (Bytes{2, 'a', 'b', 'x', ' '}));
}

TEST(Bytes, AnOverrunIsRememberedAndTouchesNothing) {
  const Bytes bytes{9, 'a', 'b', 7};
  ByteReader in(bytes);
  EXPECT_EQ(in.Pascal(3), "ab");
  EXPECT_EQ(in.U16(), 0);
  in.Seek(0);
  EXPECT_EQ(in.U8(), 0);
  EXPECT_TRUE(in.Overran());
  EXPECT_TRUE(ByteReader(bytes).Take(static_cast<std::size_t>(-1)).empty());

  std::array<std::uint8_t, 3> room{};
  EXPECT_TRUE(ByteWriter(room).U16(0x0102).U16(0x0304).U8(5).Overran());
  EXPECT_EQ(room, (std::array<std::uint8_t, 3>{1, 2, 0}));
}

TEST(Bytes, ANestedRecordEndsAtItsOwnLength) {
  const Bytes bytes{3, 0, 1, 2, 0xAA, 9};
  ByteReader in(bytes);
  ByteReader record = in.Sub(in.U8());
  EXPECT_EQ(record.U16(), 1);
  EXPECT_EQ(record.U16(), 0);  // runs past the record, not into what follows it
  EXPECT_TRUE(record.Overran());
  EXPECT_EQ(in.U8(), 0xAA);
  EXPECT_FALSE(in.Overran());

  ByteReader tooLong = in.Sub(2);
  EXPECT_TRUE(tooLong.Overran() && in.Overran());
  EXPECT_EQ(tooLong.U8(), 0);

  ByteReader rest(bytes);
  EXPECT_EQ(rest.Upto(4).size(), 4u);
  EXPECT_EQ(rest.Upto(4).size(), 2u);
  EXPECT_FALSE(rest.Overran());
}

TEST(PropertyList, SurvivesSaving) {
  const test::OwnHome ownHome;
  using List = PropertyList;
  List list;
  list.Set("name", List("old"));
  list.Set("all", List(List::Array{List(std::int64_t{-5}), List(0.5), List(true), List(Bytes{0, 255}),
                                   List(List::Date{86400}), List(), List(List::Array())}));
  list.Set("name", List("<Ä & B>"));
  ASSERT_EQ(list.Save(InHome("list.plist")), kNoErr);

  const Result<List> read = List::Read(InHome("list.plist"), ::test::kFileMostBytes);
  EXPECT_TRUE(*read == list) << read->ToXml();
  EXPECT_THAT(read->Find<std::string>("name"), ::testing::Pointee(std::string("<Ä & B>")));
  EXPECT_EQ(read->Find<bool>("name"), nullptr);
}

TEST(PropertyList, RefusesWhatIsNone) {
  std::string deep = "<true/>";
  for (int i = 0; i < 100; ++i) deep = "<array>" + deep + "</array>";
  for (const std::string& text : {std::string(), std::string("bplist00 rubbish"), std::string("<plist><dict><key>cut"),
                                  "<plist>" + deep + "</plist>"}) {
    EXPECT_EQ(PropertyList::Parse(AsBytes(text)).error, kDamagedFile) << text;
  }
}

// A binary list of `objects`, each an array that names the objects given (none: an empty array), the first the root;
// offsets and references `width` bytes wide.
std::string BinaryList(const std::vector<std::vector<std::uint32_t>>& objects, std::uint8_t width = 4) {
  ByteWriter out;
  out.Text("bplist00");
  std::vector<std::uint32_t> offsets;
  for (const auto& children : objects) {
    offsets.push_back(static_cast<std::uint32_t>(out.Position()));
    out.U8(0xAF).U8(0x12).U32(static_cast<std::uint32_t>(children.size()));
    for (const std::uint32_t child : children) out.Unsigned(child, width);
  }
  const auto table = static_cast<std::uint64_t>(out.Position());
  for (const std::uint32_t offset : offsets) out.Unsigned(offset, width);
  for (int i = 0; i < 6; ++i) out.U8(0);
  out.U8(width).U8(width).U64(objects.size()).U64(0).U64(table);
  return std::string(AsText(out.Written()));
}

// Arrays in arrays, `levels` of them below the root.
std::string NestedXml(int levels, bool closed = true) {
  std::string text = "<?xml version=\"1.0\"?><!-- <array> --><plist version=\"1.0\">";
  for (int i = 0; i <= levels; ++i) text += "<array>";
  if (closed) {
    for (int i = 0; i <= levels; ++i) text += "</array>";
  }
  return text + "</plist>";
}
std::string NestedBinary(std::uint32_t levels, std::uint32_t namings = 1) {
  std::vector<std::vector<std::uint32_t>> objects(levels + 1);
  for (std::uint32_t i = 0; i < levels; ++i) objects[i].assign(namings, i + 1);
  return BinaryList(objects);
}

// libplist builds and frees its tree by recursion, and copies a shared object of a binary list at each place that
// names it: megabytes of nesting overflowed the stack, and a few hundred bytes of sharing took all memory.
TEST(PropertyList, RefusesWhatWouldNestOrUnfoldTooFar) {
  for (const std::string& text :
       {NestedXml(400'000), NestedXml(400'000, false), NestedBinary(100'000), NestedBinary(40, 2), NestedXml(65),
        NestedBinary(65), BinaryList({{1}, {0}}), NestedBinary(1, 1 << 20)}) {
    EXPECT_EQ(PropertyList::Parse(AsBytes(text)).error, kDamagedFile) << text.substr(0, 80);
  }
  // As deep as the conversion goes, and a leaf named at many places, still read.
  for (const std::string& text :
       {NestedXml(64), NestedBinary(64), NestedBinary(1, 5000), NestedBinary(1, (1 << 20) - 1),
        BinaryList({{1, 2}, {}, {1}}, 3), BinaryList({{1}, {}}, 5), BinaryList({{1}, {}}, 7)}) {
    EXPECT_EQ(PropertyList::Parse(AsBytes(text)).error, kNoErr) << text.substr(0, 80);
  }
}

// 65 arrays whose bytes overlap, each of some two million references, the first references of each being the header
// of the next: a path of full depth through the same two megabytes, ending in an array of too many nodes.
std::string OverlappingBinary() {
  constexpr std::uint32_t kFirstOnPath = 100, kOnPath = 65, kReferences = 0x200000, kObjects = 256;
  ByteWriter out;
  out.Text("bplist00").U8(0x08);  // Every object off the path is this false.
  const auto path = static_cast<std::uint32_t>(out.Position());
  // Each header's count names its own array in its third byte, so that the array before it refers to it.
  for (std::uint32_t i = 0; i < kOnPath; ++i) out.U8(0xAF).U8(0x12).U32(kReferences | (kFirstOnPath + i) << 8);
  for (std::uint32_t i = 0; i < kReferences + (kFirstOnPath + kOnPath) * 256; ++i) out.U8(0);
  const auto table = static_cast<std::uint64_t>(out.Position());
  for (std::uint32_t i = 0; i < kObjects; ++i) {
    const bool onPath = i >= kFirstOnPath && i < kFirstOnPath + kOnPath;
    out.U16(static_cast<std::uint16_t>(onPath ? path + 6 * (i - kFirstOnPath) : 8));
  }
  for (int i = 0; i < 6; ++i) out.U8(0);
  out.U8(2).U8(1).U64(kObjects).U64(kFirstOnPath).U64(table);
  return std::string(AsText(out.Written()));
}

// Refusing a list costs memory of the order of its bytes, however its objects overlap.
TEST(PropertyList, RefusesOverlappingArraysWithoutCopyingTheirReferences) {
  const std::string text = OverlappingBinary();
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const bool refused = PropertyList::Parse(AsBytes(text)).error == kDamagedFile;
    getrusage(RUSAGE_SELF, &after);
    constexpr long kMostGrowthKiB = 64 * 1024;
    _exit(refused && after.ru_maxrss - before.ru_maxrss < kMostGrowthKiB ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not refused, or took more than 64 MiB to refuse";
}

// A root naming `arrays` arrays that share the bytes of one array of `falses` falses: each array alone is within the
// bound of nodes, the root far past it.
std::string ManyLargeArrays(std::uint32_t arrays, std::uint32_t falses) {
  ByteWriter out;
  out.Text("bplist00").U8(0x08);
  const auto shared = static_cast<std::uint32_t>(out.Position());
  out.U8(0xAF).U8(0x12).U32(falses);
  for (std::uint32_t i = 0; i < falses; ++i) out.U16(0);
  const auto root = static_cast<std::uint32_t>(out.Position());
  out.U8(0xAF).U8(0x12).U32(arrays);
  for (std::uint32_t i = 1; i <= arrays; ++i) out.U16(static_cast<std::uint16_t>(i));
  const auto table = static_cast<std::uint64_t>(out.Position());
  out.U32(8);
  for (std::uint32_t i = 1; i <= arrays; ++i) out.U32(shared);
  out.U32(root);
  for (int i = 0; i < 6; ++i) out.U8(0);
  out.U8(4).U8(2).U64(arrays + 2).U64(arrays + 1).U64(table);
  return std::string(AsText(out.Written()));
}

// The walk stops once the root has passed the bound, not after reading every array that it names.
TEST(PropertyList, RefusesARootOfManyLargeArraysAtOnce) {
  const std::string text = ManyLargeArrays(4000, 400'000);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PropertyList::Parse(AsBytes(text)).error, kDamagedFile);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PropertyList, TheCurrentDateCountsFrom2001) {
  const std::int64_t unixNow = std::time(nullptr);
  const PropertyList::Date date = CurrentDate();
  EXPECT_NEAR(static_cast<double>(date.secondsSince2001), static_cast<double>(unixNow - 978307200), 2.0);
}

TEST(UserDefaults, AreKeptPerIdentifierAndSavedOnlyBySynchronize) {
  const test::OwnHome ownHome;  // A fresh preferences folder: nothing that an earlier run saved is found.
  UserDefaults defaults("com.olvex.test.Defaults");
  EXPECT_EQ(defaults.Path(), FolderPath(Folder::kPreferences) + "/com.olvex.test.Defaults.plist");
  defaults.Set("LastCheckDate", PropertyList(PropertyList::Date{1234}));
  defaults.Set("forceLaunch", PropertyList(true));
  EXPECT_TRUE(defaults.Bool("forceLaunch"));
  EXPECT_FALSE(UserDefaults("com.olvex.test.Defaults").Find("forceLaunch"));
  ASSERT_TRUE(defaults.Synchronize());

  UserDefaults again("com.olvex.test.Defaults");
  ASSERT_TRUE(again.Find<PropertyList::Date>("LastCheckDate"));
  EXPECT_EQ(again.Find<PropertyList::Date>("LastCheckDate")->secondsSince2001, 1234);
  again.Remove("forceLaunch");
  EXPECT_FALSE(again.Bool("forceLaunch"));
  EXPECT_TRUE(again.Find("LastCheckDate"));

  for (const char* bad : {"", "..", "a/b"}) {
    UserDefaults none(bad);
    EXPECT_TRUE(none.Path().empty()) << bad;
    EXPECT_FALSE(none.Synchronize()) << bad;
  }
}

// What another writer's settings hold is read, and a file that cannot be read is set aside before a save takes its
// place, or, when it cannot be, is not saved over.
TEST(UserDefaults, AFileThatCannotBeReadIsNeverSavedOver) {
  const test::OwnHome ownHome;
  const std::string identifier = "com.olvex.test.Kept";
  const std::string path = FolderPath(Folder::kPreferences) + "/" + identifier + ".plist";
  const auto write = [&](const std::string& bytes) { ASSERT_EQ(SaveFile(FileRef(path), AsBytes(bytes)), kNoErr); };
  const auto contents = [](const std::string& file) {
    const Result<Bytes> bytes = ReadFile(FileRef(file), 1 << 20);
    return bytes ? std::string(AsText(*bytes)) : std::string();
  };
  const std::string list =
      "<?xml version=\"1.0\"?>\r\n<plist><dict><key>A</key><integer>1</integer><key>B</key>"
      "<date>2100-01-01T00:00:00Z</date></dict></plist>";
  write("\xEF\xBB\xBF" + list);
  {
    UserDefaults defaults(identifier);
    EXPECT_THAT(defaults.Find<std::int64_t>("A"), ::testing::Pointee(1));
    defaults.Set("C", PropertyList(true));
    ASSERT_TRUE(defaults.Synchronize());
    const UserDefaults again(identifier);
    EXPECT_TRUE(again.Find<std::int64_t>("A") && again.Find<PropertyList::Date>("B") && again.Bool("C"));
  }
  for (const char* damaged :
       {"garbage", "<plist><array/></plist>", "<plist><dict><key>A</key><integer>12abc</integer></dict></plist>"}) {
    write(damaged);
    UserDefaults defaults(identifier);
    EXPECT_FALSE(defaults.Find("A")) << damaged;
    EXPECT_EQ(contents(path + ".corrupt"), damaged);
    defaults.Set("C", PropertyList(true));
    ASSERT_TRUE(defaults.Synchronize()) << damaged;
    EXPECT_TRUE(UserDefaults(identifier).Bool("C")) << damaged;
  }
  // A file that cannot be set aside, as a folder holds the name it would take, stays as it is.
  write("garbage");
  ASSERT_EQ(std::remove((path + ".corrupt").c_str()), 0);
  ASSERT_EQ(mkdir((path + ".corrupt").c_str(), 0700), 0);
  ASSERT_EQ(SaveFile(FileRef(path + ".corrupt/in the way"), AsBytes("x")), kNoErr);
  UserDefaults defaults(identifier);
  defaults.Set("C", PropertyList(true));
  EXPECT_FALSE(defaults.Synchronize());
  EXPECT_EQ(contents(path), "garbage");
}

// A release comes after its own pre-releases, a text that does not begin with a number tells no version, and blanks
// around a version are none of it; numbers compare as numbers.
TEST(Versions, PutAReleaseAfterItsPreReleasesAndUnreadableTextsBelowAll) {
  const struct {
    const char* left;
    const char* right;
    int order;
  } cases[] = {
      {"2.0", "2.0.0", 0},    {"2.0", "2.0.1", -1},    {"1.2", "1.10", -1},    {"2.0", "2.0b1", 1},
      {"2.0b1", "2.0a", 1},   {"2.0b2", "2.0b10", -1}, {"2.0-rc1", "2.0", -1}, {"2.0-rc1", "2.0b1", 1},
      {"2.0.0b1", "2.0", -1}, {"2.0.1b1", "2.0", 1},   {"2.0B1", "2.0b1", 0},  {"1.9.9", "2.0a", -1},
      {"2.0 ", "2.0", 0},     {" 2.0\t", "2.0", 0},    {"garbage", "2.0", -1}, {"abc", "0.1", -1},
      {"v3", "2.0", -1},      {"", "2.0", -1},         {"abc", "", 0},         {"v3", "garbage", 0},
  };
  for (const auto& [left, right, order] : cases) {
    EXPECT_EQ(CompareVersions(left, right), order) << '"' << left << "\" against \"" << right << '"';
    EXPECT_EQ(CompareVersions(right, left), -order) << '"' << right << "\" against \"" << left << '"';
  }
  for (const char* text : {"garbage", "abc", "v3", "", " ", ".5"}) EXPECT_FALSE(IsReadableVersion(text)) << text;
  for (const char* text : {"2.0", "0", " 1.0b1"}) EXPECT_TRUE(IsReadableVersion(text)) << text;
}

}  // namespace
}  // namespace platform
