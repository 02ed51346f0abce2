// The shared rules: the waits between offers, the three-year stop, the maker's words, the serial mask, and when the
// debug file is believed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/core/api/folders.h"
#include "plugins/care/shared/api/debug_file.h"
#include "plugins/care/shared/api/host_rules.h"
#include "plugins/care/shared/api/preference_keys.h"

namespace {

using platform::PropertyList;
using Date = PropertyList::Date;

constexpr std::int32_t kDay = 86'400;
constexpr std::int64_t k1970To2001 = 978'307'200;

Date DaysBefore(Date now, int days) { return Date{now.secondsSince2001 - days * kDay}; }
Date FromUnix(std::int64_t seconds) { return Date{static_cast<std::int32_t>(seconds - k1970To2001)}; }

TEST(CareRules, WaitBetweenOffers) {
  const Date now{800'000'000};
  struct Case {
    int firstDaysAgo, accessDaysAgo;
    bool over;
  };
  // A week between offers, sixty days once the first offer is 350 days old.
  for (const Case c : {Case{349, 6, false}, Case{349, 7, true}, Case{350, 7, false}, Case{350, 59, false},
                       Case{350, 60, true}, Case{351, 59, false}, Case{351, 60, true}, Case{0, 0, false}}) {
    const Date first = DaysBefore(now, c.firstDaysAgo), access = DaysBefore(now, c.accessDaysAgo);
    EXPECT_EQ(care::WaitIsOver(&first, &access, now), c.over) << c.firstDaysAgo << " and " << c.accessDaysAgo;
  }
  const Date recent = DaysBefore(now, 1);
  EXPECT_TRUE(care::WaitIsOver(nullptr, &recent, now)) << "one date alone makes no wait";
  EXPECT_TRUE(care::WaitIsOver(&recent, nullptr, now));
  EXPECT_FALSE(care::HasElapsed(0, nullptr, now));
}

TEST(CareRules, OffersStopThreeCalendarYearsLaterInLocalTime) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  struct Case {
    std::int64_t first, stop;  // seconds since 1970
  };
  // 2023-03-15 12:00 CET: 1096 days on, a leap day among them. 2023-03-28 12:00 CEST: the day three years on is
  // still in winter time, so the same local time comes an hour later.
  for (const Case c : {Case{1'678'878'000, 1'678'878'000 + 1096LL * kDay},
                       Case{1'679'997'600, 1'679'997'600 + 1096LL * kDay + 3600}}) {
    const Date first = FromUnix(c.first);
    EXPECT_EQ(care::YearsLater(&first, 3), c.stop);
    EXPECT_FALSE(care::OfferTimeIsOver(&first, FromUnix(c.stop))) << "to the second is not yet over";
    EXPECT_TRUE(care::OfferTimeIsOver(&first, FromUnix(c.stop + 1)));
  }
  EXPECT_FALSE(care::OfferTimeIsOver(nullptr, Date{900'000'000}));
  const Date any{0};
  EXPECT_EQ(care::YearsLater(&any, 0), 0);
  unsetenv("TZ");
  tzset();
}

TEST(CareRules, MakerWordsInEachOrder) {
  EXPECT_EQ(care::RemoveMakerWords("OLVEX PX-101", care::kMakerWordsUpperFirst), "PX-101");
  EXPECT_EQ(care::RemoveMakerWords("Olvex_PX Olvex 9", care::kMakerWordsUpperFirst), "PX 9");
  // The order tells which word is seen first where two overlap.
  EXPECT_EQ(care::RemoveMakerWords("OLVEX Olvex_X", care::kMakerWordsUpperFirst), "X");
  EXPECT_EQ(care::RemoveMakerWords("OlvOLVEX ex X", care::kMakerWordsUpperFirst), "X");
  EXPECT_EQ(care::RemoveMakerWords("OlvOLVEX ex X", care::kMakerWordsMixedFirst), "Olvex X");
  EXPECT_EQ(care::RemoveMakerWords("OLVEX Olvex_X", care::kMakerWordUpper), "Olvex_X");
  EXPECT_EQ(care::RemoveMakerWords("", care::kMakerWordsWithBlank), "");
}

TEST(CareRules, SerialShowsAtMostItsLastFour) {
  EXPECT_EQ(care::MaskedSerial("ABCD123456"), "******3456");
  EXPECT_EQ(care::MaskedSerial("1234"), "1234");
  EXPECT_EQ(care::MaskedSerial(""), "");
}

TEST(CareDebugFile, BelievedOnlyWhenNoOneElseCouldHaveWrittenIt) {
  const std::string path = care::MachinePath(care::kDebugFilePath);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::remove(path);  // The other case of the same process may have left one, given away.
  const std::string other = path + ".real";
  {
    std::ofstream(other) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>62</key>"
                            "<string>https://elsewhere.test/x.zip</string><key>logMode</key><true/></dict></plist>";
  }
  chmod(other.c_str(), 0644);

  std::filesystem::copy_file(other, path);
  chmod(path.c_str(), 0644);
  EXPECT_EQ(care::DebugFileString("62"), "https://elsewhere.test/x.zip");
  EXPECT_TRUE(care::DebugFileFlag(care::kDebugKeyLogMode));

  chmod(path.c_str(), 0664);
  EXPECT_FALSE(care::ReadDebugFile()) << "a file that others may write";
  chmod(path.c_str(), 0646);
  EXPECT_FALSE(care::DebugFileFlag(care::kDebugKeyLogMode));

  std::filesystem::remove(path);
  std::filesystem::create_symlink(other, path);
  EXPECT_FALSE(care::ReadDebugFile()) << "a link in its place";
  std::filesystem::remove(path);
  EXPECT_FALSE(care::ReadDebugFile());
}

void WriteProc(const char* file, const std::string& text) {
  const int fd = open(file, O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << file;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())) << file;
  close(fd);
}

TEST(CareDebugFile, AnotherUsersFileIsNotBelieved) {
  const std::string path = platform::SystemPath(care::kDebugFilePath);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const auto writeOwn = [&] {
    std::ofstream(path)
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>logMode</key><true/></dict></plist>";
    chmod(path.c_str(), 0644);
  };
  if (geteuid() == 0) {
    // The machine's root may give the file away.
    writeOwn();
    ASSERT_TRUE(care::DebugFileFlag(care::kDebugKeyLogMode));
    ASSERT_EQ(chown(path.c_str(), 4321, 4321), 0);
    EXPECT_FALSE(care::IsTrustedFile(path));
    EXPECT_FALSE(care::DebugFileFlag(care::kDebugKeyLogMode));
    std::filesystem::remove(path);
    return;
  }
  // Anyone else: in a user namespace of its own this process is root, and a file of the machine's root belongs to a
  // user that it does not know, another user. Such a file is laid over the debug file in a mount namespace.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  ASSERT_EQ(unshare(CLONE_NEWUSER | CLONE_NEWNS), 0) << "needs unprivileged user namespaces";
  WriteProc("/proc/self/setgroups", "deny");
  WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
  WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  writeOwn();
  ASSERT_TRUE(care::DebugFileFlag(care::kDebugKeyLogMode)) << "this user's own file is read";
  struct stat theirs {};
  ASSERT_EQ(stat("/etc/passwd", &theirs), 0);
  ASSERT_NE(theirs.st_uid, geteuid());
  ASSERT_EQ(mount("/etc/passwd", path.c_str(), nullptr, MS_BIND, nullptr), 0);
  EXPECT_FALSE(care::IsTrustedFile(path));
  EXPECT_FALSE(care::ReadDebugFile());
  umount(path.c_str());
}

}  // namespace
