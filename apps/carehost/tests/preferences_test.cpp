// The host's preference file: the timing rules over the file's dates, the lists it keeps, and how it is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "apps/carehost/preferences.h"
#include "platform/core/api/folders.h"
#include "plugins/care/shared/api/preference_keys.h"
#include "tests/support/api/files.h"

namespace {

using carehost::TmoPreferenceDataModel;
using platform::PropertyList;
using Date = PropertyList::Date;

// Tests the host's preference functions by writing a file, calling one of them, and checking its
// result or the file it leaves. The file at Path() is the state the cases share with the model, so
// most steps begin by storing a fresh dictionary with Write(). Dates are computed back from the
// platform's current date, which keeps the ages right whenever the tests run. Other cases put
// links, damaged files or files with loose permissions in place and check that they are neither
// believed nor written through.
constexpr std::int32_t kDay = 86'400;

// The extra seconds push the date further back. The product is a 32-bit int, so days must stay
// below about 24,800.
Date DaysAgo(int days, int seconds = 0) {
  return Date{platform::CurrentDate().secondsSince2001 - days * kDay - seconds};
}

// Uses the model's own saving, so the file gets a mode that the model accepts when it reads it
// back.
void Write(const PropertyList& dictionary) {
  TmoPreferenceDataModel::SavePreference(dictionary, TmoPreferenceDataModel::Path());
}

// Skips the model's checks on who may write the file. A missing or unreadable file gives an empty
// list, on which Find returns null, so callers test the pointer before using it.
PropertyList Read(const std::string& path) {
  auto read = PropertyList::Read(platform::FileRef(path), ::test::kFileMostBytes);
  return read ? *read : PropertyList();
}

// A missing date leaves its key out altogether, and the key name passed with it is then ignored;
// callers fill that place with "x" or "y". The "Other" entry stands for content that a change must
// not lose.
PropertyList Dated(std::string_view firstKey, std::optional<Date> first, std::string_view accessKey,
                   std::optional<Date> access) {
  PropertyList dictionary;
  dictionary.Set("Other", PropertyList(std::string("kept")));
  if (first) dictionary.Set(firstKey, PropertyList(*first));
  if (access) dictionary.Set(accessKey, PropertyList(*access));
  return dictionary;
}

TEST(CareHostPreferences, DownloaderAndResearchTimingTable) {
  struct Case {
    int firstDays, accessDays;
    bool due;
  };
  // Two limits apply. At 349 days since the first access, the last access must be 7 days old: 6 is
  // not due, 7 is. At 351 days it must be 60 days old: 59 is not due, 60 is. Time passing between
  // the write and the check only makes a date older, so the exact limits 7 and 60 hold.
  for (const Case c : {Case{349, 6, false}, Case{349, 7, true}, Case{351, 59, false}, Case{351, 60, true}}) {
    // Removed for each row, or the install state from a due row would be taken for the next one's.
    std::filesystem::remove(care::MachinePath(care::kPortalStatePath));
    Write(Dated(care::kFirstAccessDateKey, DaysAgo(c.firstDays), care::kInternetAccessTimeKey, DaysAgo(c.accessDays)));
    EXPECT_EQ(TmoPreferenceDataModel::IsTimeToLacunch(), c.due) << c.firstDays << "/" << c.accessDays;
    const PropertyList portal = Read(care::MachinePath(care::kPortalStatePath));
    const bool* state = portal.Find<bool>(care::kInstallStateKey);
    EXPECT_EQ(state && *state, c.due) << "the portal's install state is written only when due";

    // This replaces the downloader's dates with the applet's, which follow the same limits under
    // their own keys.
    Write(Dated(care::kAppletFirstAccessDateKey, DaysAgo(c.firstDays), care::kAppletInternetAccessTimeKey,
                DaysAgo(c.accessDays)));
    EXPECT_EQ(TmoPreferenceDataModel::AppletIsTimeToLaunch(), c.due);
  }
  // One date alone: due. The do-not-show flag: never.
  Write(Dated(care::kFirstAccessDateKey, DaysAgo(1), care::kInternetAccessTimeKey, std::nullopt));
  EXPECT_TRUE(TmoPreferenceDataModel::IsTimeToLacunch());
  // At 400 and 100 days the dates alone would be due, so only the flag can hold the launch back.
  PropertyList stopped = Dated(care::kFirstAccessDateKey, DaysAgo(400), care::kInternetAccessTimeKey, DaysAgo(100));
  stopped.Set(care::kDoNotShowAgainKey, PropertyList(true));
  Write(stopped);
  EXPECT_FALSE(TmoPreferenceDataModel::IsTimeToLacunch());
  std::filesystem::remove(TmoPreferenceDataModel::Path());
  // A missing file is not due, whereas a file with just one of the dates is.
  EXPECT_FALSE(TmoPreferenceDataModel::IsTimeToLacunch()) << "no file";
  EXPECT_FALSE(TmoPreferenceDataModel::AppletIsTimeToLaunch());
}

// The portal's state lies in a folder that every user may write. What anyone could have written there is not
// carried into the file that the plug-ins then believe as the host's.
TEST(CareHostPreferences, PortalStateThatOthersCouldWriteIsNotCarriedOver) {
  const std::string portal = care::MachinePath(care::kPortalStatePath);
  std::filesystem::remove(portal);
  // The first due run makes a genuine portal file, which is then copied with one key added.
  Write(Dated(care::kFirstAccessDateKey, DaysAgo(1), care::kInternetAccessTimeKey, std::nullopt));
  ASSERT_TRUE(TmoPreferenceDataModel::IsTimeToLacunch());
  PropertyList planted = Read(portal);
  planted.Set("Planted", PropertyList(true));
  std::filesystem::remove(portal);
  { std::ofstream(portal) << planted.ToXml(); }
  // The umask would normally strip these write bits, so they are set by hand. The content is
  // otherwise what the host wrote, which leaves the mode as the reason to distrust it.
  ASSERT_EQ(chmod(portal.c_str(), 0666), 0);

  ASSERT_TRUE(TmoPreferenceDataModel::IsTimeToLacunch());
  const PropertyList written = Read(portal);
  const bool* state = written.Find<bool>(care::kInstallStateKey);
  EXPECT_TRUE(state && *state);
  // The state was built anew and not merged: the install state is there, the planted key is gone.
  EXPECT_EQ(written.Find("Planted"), nullptr);
  struct stat status {};
  ASSERT_EQ(stat(portal.c_str(), &status), 0);
  // 022 covers the write bits of group and others. The new file must not inherit the open mode of
  // the one it replaced.
  EXPECT_EQ(status.st_mode & 022, 0u);
  std::filesystem::remove(portal);
}

TEST(CareHostPreferences, ThreeYearStops) {
  // Three calendar years back from now, in local time.
  const std::time_t now = static_cast<std::time_t>(978'307'200 + platform::CurrentDate().secondsSince2001);
  std::tm fields{};
  localtime_r(&now, &fields);
  fields.tm_year -= 3;
  // Lets mktime work out whether summer time applied on that day. Keeping today's flag could shift
  // the result by an hour, far more than the margins of seconds used below.
  fields.tm_isdst = -1;
  const Date threeYearsAgo{static_cast<std::int32_t>(std::mktime(&fields) - 978'307'200)};

  // A date a little more than three years back has run out; the same one a minute later has not yet.
  Write(Dated(care::kFirstAccessDateKey, Date{threeYearsAgo.secondsSince2001 - 2}, "x", std::nullopt));
  EXPECT_TRUE(TmoPreferenceDataModel::IsMXPRemaindStop());
  // The 60 seconds leave room for the time that passes between computing the date and checking it.
  Write(Dated(care::kFirstAccessDateKey, Date{threeYearsAgo.secondsSince2001 + 60}, "x", std::nullopt));
  EXPECT_FALSE(TmoPreferenceDataModel::IsMXPRemaindStop());
  Write(Dated(care::kAppletFirstAccessDateKey, Date{threeYearsAgo.secondsSince2001 - 2}, "x", std::nullopt));
  EXPECT_TRUE(TmoPreferenceDataModel::IsAppletRecruitmentStop());
  // The file now holds just the applet's date, and a service without a first date has not run out.
  EXPECT_FALSE(TmoPreferenceDataModel::IsMXPRemaindStop()) << "each service keeps its own date";
}

TEST(CareHostPreferences, ListsKeepTheOtherKeysAndTheFileMode) {
  Write(Dated("Other", std::nullopt, "y", std::nullopt));
  TmoPreferenceDataModel::AppendDeviceID("PX-1");
  TmoPreferenceDataModel::AppendDeviceID("PX-2");
  TmoPreferenceDataModel::AppendDeviceID("PX-1");
  // Adding PX-1 again moves it to the end instead of listing it twice, so the last entry is always
  // the latest installer's.
  EXPECT_EQ(TmoPreferenceDataModel::InstallerArgumentDeviceIDList(), (std::vector<std::string>{"PX-2", "PX-1"}));
  TmoPreferenceDataModel::RemoveInstallerDeviceIDList();
  EXPECT_EQ(TmoPreferenceDataModel::InstallerArgumentDeviceIDList(), std::vector<std::string>{})
      << "the key stays, empty";

  TmoPreferenceDataModel::SetLaunchAgentsLaunchPluginList({2, 3});
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), (std::vector<int>{2, 3}));
  TmoPreferenceDataModel::RemoveLaunchPluginList();
  // Unlike the installer list, this key is removed altogether, so the answer is nullopt and not an
  // empty list.
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), std::nullopt);

  const std::string path = TmoPreferenceDataModel::Path();
  // Each change above has to store the whole dictionary again, not just its own key.
  EXPECT_NE(Read(path).Find<std::string>("Other"), nullptr);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &info), 0);
  // Every user may create files in this folder, and the sticky bit keeps them from removing or
  // renaming each other's. The mask 07777 includes that bit; 0777 would hide it.
  EXPECT_EQ(info.st_mode & 07777, 01777u);

  // A file that other users could have changed says nothing.
  TmoPreferenceDataModel::SetLaunchAgentsLaunchPluginList({2});
  chmod(path.c_str(), 0666);
  // Just the mode has changed. The content is ignored but not deleted, so the list is back once
  // the mode is 0644 again.
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), std::nullopt);
  chmod(path.c_str(), 0644);
  EXPECT_EQ(TmoPreferenceDataModel::LaunchPluginList(), (std::vector<int>{2}));
  TmoPreferenceDataModel::RemoveLaunchPluginList();

  // A link planted at the path is replaced, never written through.
  const std::string elsewhere = path + ".elsewhere";
  { std::ofstream(elsewhere) << "mine"; }
  std::filesystem::remove(path);
  std::filesystem::create_symlink(elsewhere, path);
  // Any change would do here; storing it has to put a regular file where the link stands.
  TmoPreferenceDataModel::SetWorkMode(true);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  std::ifstream check(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(check), {}), "mine");

  // Nor is a link planted in the folder's place written through.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::filesystem::path other = folder.string() + ".other";
  // The real folder has to go first, since a link cannot be created at a name in use.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(other);
  std::filesystem::create_symlink(other, folder);
  TmoPreferenceDataModel::AppendDeviceID("PX-3");
  // With a link in the folder's place the change is dropped: nothing may appear in the folder it
  // points to.
  EXPECT_TRUE(std::filesystem::is_empty(other));
  // remove() takes away the link itself and leaves its target alone.
  std::filesystem::remove(folder);
  TmoPreferenceDataModel::AppendDeviceID("PX-3");
  // The old file went with its folder, so PX-3 is the only entry.
  EXPECT_EQ(TmoPreferenceDataModel::InstallerArgumentDeviceIDList(), std::vector<std::string>{"PX-3"})
      << "a folder of its own is made again";
}

TEST(CareHostPreferences, ResearchInvitationsLessThoseTakingPart) {
  // Without a serial the key is left out, not stored as an empty text.
  auto entry = [](std::string device, std::optional<std::string> serial) {
    PropertyList e;
    e.Set(care::kAppletDeviceIDListDeviceIDKey, PropertyList(std::move(device)));
    if (serial) e.Set(care::kAppletDeviceIDListSerialKey, PropertyList(std::move(*serial)));
    return e;
  };
  PropertyList dictionary;
  dictionary.Set(care::kAppletDeviceIDListKey,
                 PropertyList(PropertyList::Array{entry("PX-1", std::nullopt), entry("PX-2", "S2"), entry("PX-2", "S9"),
                                                  entry("PX-3", "S3")}));
  Write(dictionary);
  PropertyList taking;
  PropertyList printer;
  printer.Set(care::kPrinterModelNameKey, PropertyList(std::string("PX-1")));
  printer.Set(care::kPrinterSerialKey, PropertyList(std::string("S1")));
  PropertyList second;
  second.Set(care::kPrinterModelNameKey, PropertyList(std::string("PX-2")));
  second.Set(care::kPrinterSerialKey, PropertyList(std::string("S2")));
  taking.Set(care::kTargetPrinterListKey, PropertyList(PropertyList::Array{printer, second}));
  // The research plug-in's list of printers taking part lives in a file of its own, separate from
  // the invitations.
  TmoPreferenceDataModel::SavePreference(taking, care::MachinePath(care::kResearchPreferencePath));

  // PX-1 has no serial, so its model alone counts; PX-2 only with its serial.
  const auto left = TmoPreferenceDataModel::AppletInvitationDeviceIDList();
  ASSERT_TRUE(left);
  // PX-1 goes although the other file gives it serial S1, and PX-2 with S2 goes as an exact match.
  // PX-2 with S9 stays because its serial differs.
  EXPECT_EQ(*left, (PropertyList::Array{entry("PX-2", "S9"), entry("PX-3", "S3")}));
  // The last invitation left is the one chosen, and its whole entry is stored in the file, as the
  // next checks show.
  EXPECT_EQ(TmoPreferenceDataModel::AppletDeviceID(), "PX-3");
  const PropertyList stored = Read(TmoPreferenceDataModel::Path());
  ASSERT_NE(stored.Find(care::kAppletCommonInformationKey), nullptr);
  EXPECT_EQ(*stored.Find(care::kAppletCommonInformationKey), entry("PX-3", "S3"));
  TmoPreferenceDataModel::RemoveAppletCommonInformation();
  EXPECT_EQ(Read(TmoPreferenceDataModel::Path()).Find(care::kAppletCommonInformationKey), nullptr);
}

// Print queues as the print system would list them: queue -> device ID, and the default queue.
class Queues final : public carehost::PrinterQueueSource {
 public:
  Queues(std::vector<std::pair<std::string, std::string>> queues, std::string defaultQueue)
      : queues_(std::move(queues)), default_(std::move(defaultQueue)) {}
  std::vector<std::string> InkjetQueueNames() override {
    // Counts how often the queues are listed, which shows whether the lookup got as far as the
    // print system.
    ++asked;
    std::vector<std::string> names;
    for (const auto& queue : queues_) names.push_back(queue.first);
    return names;
  }
  // Gives one ID per name, in the same order, with an empty text for an unknown queue, so
  // positions match the names.
  std::vector<std::string> DeviceIDs(const std::vector<std::string>& names) override {
    std::vector<std::string> ids;
    for (const std::string& name : names) ids.push_back(DeviceID(name));
    return ids;
  }
  std::string DefaultQueue(const std::vector<std::string>& names) override {
    // The default counts only if it is among the names given; otherwise the answer is empty and
    // the caller has to fall back.
    return std::ranges::find(names, default_) != names.end() ? default_ : "";
  }
  std::string DeviceID(const std::string& name) override {
    for (const auto& queue : queues_)
      if (queue.first == name) return queue.second;
    return "";
  }
  int asked = 0;

 private:
  // A vector of pairs keeps the order given. A map would sort "Home" before "Office" and change
  // which queue is first.
  std::vector<std::pair<std::string, std::string>> queues_;
  std::string default_;
};

TEST(CareHostPreferences, DownloadersPrinterFromTheFileElseTheQueues) {
  const std::vector<std::pair<std::string, std::string>> two = {{"Office", "PX-1"}, {"Home", "PX-2"}};
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::vector<std::string> installers;
    std::vector<std::pair<std::string, std::string>> queues;
    std::string defaultQueue;
    std::string deviceID;
  };
  // The order is the file's own ID, then the latest installer's printer that has a queue, then the
  // default queue, then the first one. In the third row the installers are tried from the end:
  // PX-7 has no queue, PX-1 has, so it wins over the default queue's PX-2.
  const Case cases[] = {
      {"the file's own", "PX-9", {"PX-1"}, two, "Office", "PX-9"},
      {"no queues", std::nullopt, {"PX-1"}, {}, "", ""},
      {"the latest installer's printer among the queues", std::nullopt, {"PX-2", "PX-1", "PX-7"}, two, "Home", "PX-1"},
      {"no installer's printer: the default queue's", std::nullopt, {"PX-7"}, two, "Home", "PX-2"},
      {"no default among them: the first queue's", std::nullopt, {}, two, "Elsewhere", "PX-1"},
  };
  for (const Case& c : cases) {
    PropertyList file;
    file.Set("Other", PropertyList(std::string("kept")));
    if (c.stored) file.Set(care::kDeviceIDKey, PropertyList(*c.stored));
    PropertyList::Array installers;
    for (const std::string& id : c.installers) installers.emplace_back(id);
    file.Set(care::kInstallerDeviceIDListKey, PropertyList(installers));
    Write(file);
    // Made anew for each row, so its count starts at zero.
    Queues queues(c.queues, c.defaultQueue);
    EXPECT_EQ(TmoPreferenceDataModel::DeviceID(&queues), c.deviceID) << c.what;
    EXPECT_EQ(queues.asked, c.stored ? 0 : 1) << c.what << ": the queues are asked only without the file's own";
  }
}

// A damaged file is set aside before a change is stored; one that cannot be (a folder stands at that name) is left as
// it is, never replaced by a file of the one key.
TEST(CareHostPreferences, ADamagedFileIsSetAsideOrLeftNeverStoredOver) {
  namespace fs = std::filesystem;
  const std::string path = TmoPreferenceDataModel::Path(), aside = path + ".corrupt";
  // The tags are never closed, so this cannot be parsed, though a reader can still see a key worth
  // keeping.
  constexpr std::string_view kDamaged = "<plist><dict><key>Other</key><string>kept";
  // The blocked round comes first; the next one clears the folder away before it starts.
  for (const bool blocked : {true, false}) {
    fs::remove_all(aside);
    fs::create_directories(fs::path(path).parent_path());
    ::test::WriteFile(path, kDamaged, fs::perms(0644));
    // A file cannot be renamed over a folder, so the damaged one has nowhere to go.
    if (blocked) fs::create_directory(aside);
    TmoPreferenceDataModel::SetWorkMode(true);
    if (blocked) {
      // The bytes must be exactly the same: the new setting is given up rather than the old
      // content.
      EXPECT_EQ(::test::ReadFile(path), kDamaged);
    } else {
      // Here the damaged bytes survive under the other name and a new file holds the setting.
      EXPECT_EQ(::test::ReadFile(aside), kDamaged);
      const auto stored = Read(path);
      const bool* mode = stored.Find<bool>(care::kWorkModeKey);
      EXPECT_TRUE(mode && *mode);
    }
  }
  // The listener that clears the shared files between cases does not list this name, so it is
  // removed here.
  fs::remove_all(aside);
}

TEST(CareHostPreferences, OlderFileMovesOnce) {
  PropertyList older;
  older.Set(care::kDeviceIDKey, PropertyList(std::string("PX-7")));
  const std::string olderPath = care::MachinePath(care::kOlderHostPreferencePath);
  std::filesystem::create_directories(std::filesystem::path(olderPath).parent_path());
  TmoPreferenceDataModel::SavePreference(older, olderPath);
  TmoPreferenceDataModel::CreateNewPreferenceFile();
  // No queue source is passed, so the ID can only come from the file that was carried over.
  EXPECT_EQ(TmoPreferenceDataModel::DeviceID(), "PX-7");
  // The whole older folder is gone, which leaves nothing for a second move to bring back over
  // newer settings.
  EXPECT_FALSE(std::filesystem::exists(care::MachinePath(care::kOlderHostPreferenceFolder)));
}

}  // namespace
