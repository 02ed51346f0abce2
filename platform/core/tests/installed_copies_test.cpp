// Which of the copies of an application in the installation counts: versions in one order, and only copies that
// nobody but root or the user can have laid.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/api/trusted_copy.h"
#include "platform/core/api/versions.h"
#include "tests/support/api/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Releases written in several ways, each followed by nothing, pre-release marks or other text, and texts that tell
// no version; with blanks around some.
std::vector<std::string> GeneratedVersions() {
  const char* releases[] = {"2",  "2.0", "2.00",   "02.0.0",  "1",  "1..0", "1.0.0",
                            "1.", "3.1", "3.1.00", "3.1.0.1", "10", "0",    "0.0"};
  const char* tails[] = {"",  "b1", "B1", "b01", "a1",     "b",  "-rc1", "~rc1", "rc2", "-",
                         "~", "+1", "-1", "~1",  " (123)", ".x", "_b1",  "..",   "+1b"};
  std::vector<std::string> versions;
  for (const char* release : releases) {
    for (const char* tail : tails) versions.push_back(std::string(release) + tail);
  }
  for (const char* text : {"", " ", "-rc1", "~", "+1", " (123)", "v3", ".5", " 2.0 ", "\t2\t", "2.0\n"}) {
    versions.emplace_back(text);
  }
  return versions;
}

// The order over every pair and triple of the generated texts: reversing a pair reverses its answer, and two steps
// up (or level) never lead below where they started, so that texts of one version form one class and a sort, or an
// insertion in any order, gives one answer.
TEST(VersionOrder, IsTotalOverGeneratedVersions) {
  const std::vector<std::string> versions = GeneratedVersions();
  const std::size_t n = versions.size();
  std::vector<int> order(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) order[i * n + j] = CompareVersions(versions[i], versions[j]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(order[i * n + i], 0) << '"' << versions[i] << '"';
    for (std::size_t j = 0; j < n; ++j) {
      ASSERT_EQ(order[i * n + j], -order[j * n + i]) << '"' << versions[i] << "\" against \"" << versions[j] << '"';
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const int first = order[i * n + j];
      if (first > 0) continue;
      for (std::size_t k = 0; k < n; ++k) {
        const int second = order[j * n + k];
        if (second > 0) continue;
        const int expected = first < 0 || second < 0 ? -1 : 0;
        ASSERT_EQ(order[i * n + k], expected)
            << '"' << versions[i] << "\" <= \"" << versions[j] << "\" <= \"" << versions[k] << '"';
      }
    }
  }
}

TEST(VersionOrder, ReadsEachPartAsItsNumber) {
  const struct {
    const char* left;
    const char* right;
    int order;
  } cases[] = {
      // One number however it is written, and a missing, empty or surplus zero part is 0.
      {"2", "2.0", 0},
      {"2", "2.00", 0},
      {"2.0", "2.00", 0},
      {"02", "2.0.0", 0},
      {"1..0", "1", 0},
      {"1..0", "1.0.0", 0},
      {"1.", "1", 0},
      {"3.1.00", "3.1", 0},
      {"2.0", "2.0.1", -1},
      {"1.2", "1.10", -1},
      {"1..1", "1.0.1", 0},
      {"1..1", "1.1", -1},
      // A pre-release of a release written with more zeros is still below that release.
      {"2.00b1", "2", -1},
      {"2.00b1", "2.0", -1},
      {"1.00-rc1", "1", -1},
      {"3.1.00a1", "3.1", -1},
      {"2.0~rc1", "2.0-rc1", 0},
      {"2.0rc1", "2.0-RC1", 0},
      {"2.0b01", "2.0b1", 0},
      {"2.0b1", "1.9", 1},
      // Other text after the release is a later build of it, as comparing it as one more part made it.
      {"2.0+1", "2.0", 1},
      {"2.0 (123)", "2.0", 1},
      {"2.0-1", "2.0", 1},
      {"2.0.x", "2.0", 1},
      {"1.a", "1.b", -1},
      {"2.0_b1", "2.0", 1},
      {"2.0+1", "2.0.1", -1},
      {"2.0 (99)", "2.0 (123)", -1},
      {"2.0+1", "2.0b1", 1},
  };
  for (const auto& [left, right, order] : cases) {
    EXPECT_EQ(CompareVersions(left, right), order) << '"' << left << "\" against \"" << right << '"';
    EXPECT_EQ(CompareVersions(right, left), -order) << '"' << right << "\" against \"" << left << '"';
  }
}

// Where only the parts both have count, what a part that is not compared carries counts neither.
TEST(VersionOrder, ComparesOnlySharedPartsWhenAsked) {
  const struct {
    const char* left;
    const char* right;
    int order;
  } cases[] = {
      {"10.8.5", "10.8", 0},  {"10.8.5b1", "10.8", 0}, {"10.8b1", "10.8.5", -1}, {"10.8+1", "10.8.5", 1},
      {"10.08", "10.8.0", 0}, {"10.9", "10.8.5", 1},   {"2.00", "2", 0},
  };
  for (const auto& [left, right, order] : cases) {
    EXPECT_EQ(CompareVersions(left, right, false), order) << '"' << left << "\" against \"" << right << '"';
    EXPECT_EQ(CompareVersions(right, left, false), -order) << '"' << right << "\" against \"" << left << '"';
  }
}

class TrustedCopies : public testing::Test {
 protected:
  TrustedCopies() {
    fs::permissions(installation, fs::perms(0755));
    ::test::WriteFile(installation / "Suite/Tool.app/Contents/Info.plist", "<plist/>");
    ::test::WriteFile(installation / "Suite/Tool.app/Contents/Linux/Tool", "#!/bin/sh\n", fs::perms(0755));
  }

  bool Trusted(const fs::path& copy) const { return IsTrustedCopy(copy.string(), installation.string(), owner); }

  const fs::path installation = ::test::FreshFolder("Applications");
  const fs::path copy = installation / "Suite/Tool.app";
  CopyOwner owner = ThisUser();
};

TEST_F(TrustedCopies, BelievesACopyOfRootsOrTheUsersOwn) {
  EXPECT_TRUE(Trusted(copy));
  // A copy reached through a link of the installation's own, to a place in it or outside it.
  fs::create_symlink("Suite/Tool.app", installation / "Linked.app");
  EXPECT_TRUE(Trusted(installation / "Linked.app"));
  const fs::path outside = ::test::FreshFolder("Elsewhere");
  fs::permissions(outside, fs::perms(0755));
  fs::copy(copy, outside / "Tool.app", fs::copy_options::recursive);
  fs::create_symlink(outside / "Tool.app", installation / "Outside.app");
  EXPECT_TRUE(Trusted(installation / "Outside.app"));
  // Nothing that lies elsewhere is a copy in the installation.
  EXPECT_FALSE(Trusted(outside / "Tool.app"));
  EXPECT_FALSE(Trusted(installation / "Missing.app"));
}

// Every folder from the installation's down to the copy, and every one in it, sticky or not.
TEST_F(TrustedCopies, PassesOverACopyInAFolderThatOthersMayWrite) {
  for (const fs::path& folder : {installation, installation / "Suite", copy, copy / "Contents/Linux"}) {
    for (const unsigned mode : {0777u, 01777u, 0757u}) {
      fs::permissions(folder, fs::perms(mode));
      EXPECT_FALSE(Trusted(copy)) << folder << " " << std::oct << mode;
      fs::permissions(folder, fs::perms(0755));
    }
  }
  EXPECT_TRUE(Trusted(copy));
  fs::permissions(copy / "Contents/Info.plist", fs::perms(0646));
  EXPECT_FALSE(Trusted(copy));
  fs::permissions(copy / "Contents/Info.plist", fs::perms(0644));
  // Where a link leads into such a folder.
  fs::create_directories(installation / "Open");
  fs::copy(copy, installation / "Open/Tool.app", fs::copy_options::recursive);
  fs::create_symlink("Open/Tool.app", installation / "Linked.app");
  EXPECT_TRUE(Trusted(installation / "Linked.app"));
  fs::permissions(installation / "Open", fs::perms(0777));
  EXPECT_FALSE(Trusted(installation / "Linked.app"));
}

// What a link leads to is another's to change wherever a link or a folder on its way, or where it leads, is theirs:
// a link in the copy that leads out of it, or one on the way to it that leads through a link of another user's.
TEST_F(TrustedCopies, PassesOverACopyWhoseLinksLeadWhereOthersMayWrite) {
  const fs::path elsewhere = ::test::FreshFolder("Elsewhere");
  fs::permissions(elsewhere, fs::perms(0755));
  const fs::path open = elsewhere / "open", closed = elsewhere / "closed";
  ::test::WriteFile(open / "Tool", "#!/bin/sh\n", fs::perms(0755));
  ::test::WriteFile(closed / "Tool", "#!/bin/sh\n", fs::perms(0755));
  ::test::WriteFile(closed / "Resources/help.txt", "help");
  fs::permissions(open, fs::perms(0777));
  const fs::path program = copy / "Contents/Linux/Tool";
  const auto linkProgram = [&](const fs::path& to) {
    fs::remove(program);
    fs::create_symlink(to, program);
  };
  // A program, a folder of resources, or a place where nothing is yet, outside the copy.
  for (const auto& [to, trusted] : {std::pair{closed / "Tool", true},
                                    {closed / "Resources", true},
                                    {closed / "Missing", true},
                                    {open / "Tool", false},
                                    {open / "Missing", false},
                                    {open / "Missing/Tool", false},
                                    {elsewhere / "Missing/Tool", true}}) {
    linkProgram(to);
    EXPECT_EQ(Trusted(copy), trusted) << to;
  }
  // What a folder that a link leads to holds is looked at too.
  linkProgram(closed / "Resources");
  fs::permissions(closed / "Resources/help.txt", fs::perms(0666));
  EXPECT_FALSE(Trusted(copy));
  fs::permissions(closed / "Resources/help.txt", fs::perms(0644));
  // A link within the copy leads where the copy's own items are looked at.
  linkProgram("../Info.plist");
  EXPECT_TRUE(Trusted(copy));

  // A link of the installation that leads through a link in a folder that others may write: they may point that one
  // elsewhere at any time, whatever it leads to now.
  fs::copy(copy, closed / "Tool.app", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::create_symlink(closed / "Tool.app", open / "Tool.app");
  fs::create_symlink(open / "Tool.app", installation / "Relayed.app");
  EXPECT_FALSE(Trusted(installation / "Relayed.app"));
  fs::create_symlink(closed / "Tool.app", installation / "Direct.app");
  EXPECT_TRUE(Trusted(installation / "Direct.app"));
}

// An access list may let another user or group write where the mode's bits alone would not tell it: the group bits
// then show only the widest grant, whatever group the item has.
TEST_F(TrustedCopies, PassesOverACopyThatAnAccessListOpensToOthers) {
  const CopyOwner self = ThisUser();
  const fs::path info = copy / "Contents/Info.plist";
  if (!::test::GrantByAccessList(info, 65534, 4)) GTEST_SKIP() << "the file system keeps no access lists";
  ::test::RemoveAccessList(info);
  fs::permissions(info, fs::perms(0644));
  const struct {
    std::uint32_t id;
    bool group;
    unsigned rights;
    bool trusted;
  } grants[] = {
      {65534, false, 7, false},   {65534, false, 2, false},  {65534, true, 6, false}, {65534, false, 5, true},
      {self.uid, false, 7, true}, {self.gid, true, 7, true}, {0, false, 7, true},     {0, true, 7, true},
  };
  for (const fs::path& item : {installation, installation / "Suite", copy, copy / "Contents/Linux", info}) {
    const fs::perms mode = fs::status(item).permissions();
    for (const auto& [id, group, rights, trusted] : grants) {
      ASSERT_TRUE(::test::GrantByAccessList(item, id, rights, group)) << item;
      EXPECT_EQ(Trusted(copy), trusted) << item << (group ? " group " : " user ") << id << " rights " << rights;
      ::test::RemoveAccessList(item);
      fs::permissions(item, mode);
    }
  }
  EXPECT_TRUE(Trusted(copy));
}

TEST_F(TrustedCopies, PassesOverACopyOfAnotherUser) {
  // Without root's rights no file can be given to another user; the files are then another's to whom they are looked
  // up for.
  if (::geteuid() != 0) {
    EXPECT_FALSE(IsTrustedCopy(copy.string(), installation.string(), {.uid = ::geteuid() + 1, .gid = ::getegid()}));
    GTEST_SKIP() << "giving single items to another user needs root's rights";
  }
  for (const fs::path& item :
       {copy, copy / "Contents/Info.plist", copy / "Contents/Linux/Tool", installation / "Suite"}) {
    ASSERT_EQ(::lchown(item.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(Trusted(copy)) << item;
    // The user that owns it believes it.
    EXPECT_TRUE(IsTrustedCopy(copy.string(), installation.string(), {.uid = 65534, .gid = 0})) << item;
    ASSERT_EQ(::lchown(item.c_str(), 0, 0), 0);
  }
  EXPECT_TRUE(Trusted(copy));
  // A folder that another user's group may write.
  ASSERT_EQ(::chown(copy.c_str(), 0, 65534), 0);
  fs::permissions(copy, fs::perms(0775));
  EXPECT_FALSE(Trusted(copy));
  ASSERT_EQ(::chown(copy.c_str(), 0, 0), 0);
  EXPECT_TRUE(Trusted(copy));
  // Nor is a link of another user's followed to a copy that is believed.
  fs::create_symlink("Suite/Tool.app", installation / "Linked.app");
  ASSERT_EQ(::lchown((installation / "Linked.app").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Trusted(installation / "Linked.app"));
}

}  // namespace
}  // namespace platform
