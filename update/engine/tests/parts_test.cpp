// Tables of cases for the information files, the driver lists, the usage log and the setting file's trust.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/api/folders.h"
#include "tests/support/api/environment.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/usage_log.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

// A second UpdateCenter that starts, or an installer's FetchKit that ends, while another copy downloads leaves that
// one's download folder alone; the last one out removes it.
TEST(DownloadFolder, IsRemovedOnlyWhenNoOtherCopyUsesIt) {
  // The other copy is a process of its own, forked after this one has used the folder and removed it again: what it
  // inherits of this copy's lock is not its own.
  ASSERT_FALSE(UsableDownloadFolder().empty());
  ASSERT_TRUE(RemoveUnusedDownloadFolder());
  int ready[2] = {-1, -1};
  int done[2] = {-1, -1};
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    close(ready[0]);
    close(done[1]);
    const std::string folder = UsableDownloadFolder();
    const int package =
        folder.empty() ? -1 : open((folder + "/Alpha.pkg").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    char byte = package >= 0 ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) < 0) _exit(1);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  const std::filesystem::path package = std::filesystem::path(DownloadFolderPath()) / "Alpha.pkg";
  EXPECT_FALSE(RemoveUnusedDownloadFolder());
  EXPECT_TRUE(std::filesystem::exists(package));
  close(done[1]);
  close(ready[0]);
  ASSERT_EQ(waitpid(other, nullptr, 0), other);
  EXPECT_TRUE(RemoveUnusedDownloadFolder());
  EXPECT_FALSE(std::filesystem::exists(DownloadFolderPath()));
  // This copy's own use of it does not keep it from itself.
  EXPECT_FALSE(UsableDownloadFolder().empty());
  EXPECT_TRUE(RemoveUnusedDownloadFolder());
  EXPECT_FALSE(std::filesystem::exists(DownloadFolderPath()));
}

// What this copy holds, as another copy meets it: that one's removal takes the lock file's exclusive lock.
bool AnotherCopyCouldRemove() {
  const std::string path = PrivateTemporaryFolder() + "/OlvexSmartFetchwiseTmp.lock";
  const int other = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const bool alone = other >= 0 && flock(other, LOCK_EX | LOCK_NB) == 0;
  if (other >= 0) close(other);
  return alone;
}

// An UpdateCenter that removed what an earlier run left, as it starts, has nothing in the folder: an installer's
// FetchKit that downloads after it may still remove the folder when it ends, and so may a second UpdateCenter.
TEST(DownloadFolder, ARemovalLeavesNoHoldOnTheFolder) {
  std::filesystem::create_directories(DownloadFolderPath());
  EXPECT_TRUE(RemoveUnusedDownloadFolder());
  EXPECT_TRUE(AnotherCopyCouldRemove());
  // A removal that another copy's use prevents holds nothing either.
  std::filesystem::create_directories(DownloadFolderPath());
  const int user = open((PrivateTemporaryFolder() + "/OlvexSmartFetchwiseTmp.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(user, 0);
  ASSERT_EQ(flock(user, LOCK_SH), 0);
  EXPECT_FALSE(RemoveUnusedDownloadFolder());
  close(user);
  EXPECT_TRUE(AnotherCopyCouldRemove());

  // A download of this copy's keeps the folder from the others until this copy is done with it, also when its own
  // removal failed meanwhile.
  ASSERT_FALSE(UsableDownloadFolder().empty());
  EXPECT_FALSE(AnotherCopyCouldRemove());
  const int other = open((PrivateTemporaryFolder() + "/OlvexSmartFetchwiseTmp.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  EXPECT_FALSE(RemoveUnusedDownloadFolder());
  close(other);
  EXPECT_FALSE(AnotherCopyCouldRemove());
  EXPECT_TRUE(RemoveUnusedDownloadFolder());
  EXPECT_TRUE(AnotherCopyCouldRemove());
}

TEST(Information, LanguageAndRequiredKeys) {
  const test::SavedVariables locale{"LANGUAGE", "LC_ALL"};
  setenv("LANGUAGE", "fr:de_AT:de", 1);
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  const std::vector<std::string> languages = LanguageList();
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages.back(), "EN");
  PropertyList texts;
  texts.Set("EN", Text("English"));
  texts.Set("DE-AT", Text("Austrian"));
  EXPECT_EQ(TextForLanguages(texts, {"FR", "DE-AT", "EN"}), "Austrian");
  EXPECT_FALSE(TextForLanguages(texts, {"JA"}));

  const std::string base =
      "<key>ApplicationName</key><string>A.app</string><key>InstallFolderPath</key>"
      "<string>/Applications</string>";
  struct Case {
    const char* what;
    std::string body;
    bool usable;
  };
  const Case cases[] = {
      {"minimum from SupportOS",
       base + "<key>SupportOS</key><dict><key>MinimumOS</key><string>10.6</string>"
              "<key>MaximumOS</key><string>10.9</string></dict><key>MaximumOS</key>"
              "<string>10.5</string><key>ApplicationDescription</key><dict><key>EN</key>"
              "<string>d</string></dict>",
       true},
      {"no matching description",
       base + "<key>MinimumOS</key><string>10.6</string><key>ApplicationDescription</key>"
              "<dict><key>JA</key><string>j</string></dict>",
       false},
      {"display name without language stays usable",
       base + "<key>MinimumOS</key><string>10.6</string><key>ApplicationDescription</key><string>plain</string>"
              "<key>DisplayName</key><dict><key>JA</key><string>j</string></dict>",
       true},
      {"no minimum", base + "<key>ApplicationDescription</key><string>d</string>", false},
  };
  for (const Case& c : cases) {
    const auto read = ReadSoftwareInformation(Plist(c.body));
    EXPECT_EQ(read.has_value(), c.usable) << c.what;
  }
  const auto first = ReadSoftwareInformation(Plist(cases[0].body));
  ASSERT_TRUE(first);
  EXPECT_EQ(TextOf(*first, "MaximumOS"), "10.9");
  EXPECT_EQ(TextOf(*first, "ApplicationDescription"), "d");
  EXPECT_FALSE(ReadSoftwareInformation("<html><body>500</body></html>"));
  EXPECT_FALSE(ReadSoftwareInformation("<?xml version=\"1.0\"?><root/>"));
}

class Locale : public InformationFacts {
 public:
  std::optional<std::string> country = "DE";
  std::optional<std::string> CountryCode() override { return country; }
  std::optional<std::string> LanguageCode() override { return "de"; }
  std::optional<std::string> CentralizationLanguageCode() override { return "DE-AT"; }
  bool IsAmericanTimeZone() override { return false; }
  // The service joins what it is given; none when it is given nothing.
  std::optional<std::string> GoOlvexUrl(const RedirectQuery& query) override {
    asked.push_back(query);
    std::string address = "https://go.example/?";
    for (const auto& [key, value] : query) address += key + "=" + value + ";";
    return address;
  }
  std::vector<RedirectQuery> asked;
};

TEST(Information, RedirectQueriesInTheirOrder) {
  Locale locale;
  using Q = RedirectQuery;
  // The serial goes only when it is longer than four characters.
  EXPECT_EQ(AppletRedirectQuery(locale, "Sample Printer 10", "AB12CD34"), (Q{{"LG2", "de"},
                                                                             {"CN2", "DE"},
                                                                             {"CTI", "24"},
                                                                             {"PRN", "Sample_Printer_10"},
                                                                             {"WSI", "1"},
                                                                             {"OSC", "MI"},
                                                                             {"PSI4", "AB12"},
                                                                             {"SID", "AB12CD34"}}));
  EXPECT_EQ(AppletRedirectQuery(locale, "X", "AB12"),
            (Q{{"LG2", "de"}, {"CN2", "DE"}, {"CTI", "24"}, {"PRN", "X"}, {"WSI", "1"}, {"OSC", "MI"}}));
  EXPECT_EQ(*NerovaRedirectQuery(locale, "Sample Printer", "AB12CD34"), (Q{{"LG2", "de"},
                                                                           {"CN2", "DE"},
                                                                           {"CTI", "17"},
                                                                           {"PRN", "Sample_Printer"},
                                                                           {"PSI4", "AB12"},
                                                                           {"SID", "AB12CD34"},
                                                                           {"WSI", "1"},
                                                                           {"OSC", "MI"}}));
  EXPECT_FALSE(NerovaRedirectQuery(locale, "", "AB12CD34"));
  // An empty value leaves its key out.
  locale.country = "";
  EXPECT_EQ(AppletRedirectQuery(locale, "X", "").at(1), (std::pair<std::string, std::string>{"CTI", "24"}));

  // Through the service: the registration asks for the first page level; nothing without a service or a model.
  EXPECT_FALSE(NerovaGoOlvexUrl("Sample Printer", "AB12CD34"));
  SetInformationFacts(&locale);
  locale.country = "DE";
  EXPECT_EQ(NerovaGoOlvexUrl("Sample Printer", "AB12CD34"),
            "https://go.example/?LG2=de;CN2=DE;CTI=17;PRN=Sample_Printer;PSI4=AB12;SID=AB12CD34;WSI=1;OSC=MI;&LVL=1");
  EXPECT_EQ(AppletGoOlvexUrl("X", ""), "https://go.example/?LG2=de;CN2=DE;CTI=24;PRN=X;WSI=1;OSC=MI;");
  EXPECT_FALSE(NerovaGoOlvexUrl("", "AB12CD34"));
  EXPECT_EQ(locale.asked.size(), 2u);
  SetInformationFacts(nullptr);
}

TEST(DriverLists, ScannerProductIdsAndManuals) {
  struct Case {
    const char* value;
    const char* region;
    std::optional<std::string> id;
  };
  const Case cases[] = {{"0x12A,JP", "DE", std::nullopt},
                        {"12A,WW", "DE", "298"},
                        {"12A,WW", "JP", std::nullopt},
                        {"12A,JP", "JP", "298"},
                        {"12A,XX", "DE", std::nullopt},
                        {"12A", "DE", "298"},
                        {"zz", "DE", "0"}};
  for (const Case& c : cases) EXPECT_EQ(ScannerProductId(c.value, std::string(c.region)), c.id) << c.value;

  PropertyList manual;
  manual.Set("ScannerDriver", Text("DIR:\"Guides\\Sample\",LNG:\"EN\",X,OTHER:1"));
  const PropertyList confirmed = ManualConfirmation(manual);
  EXPECT_EQ(TextOf(confirmed, "ManualPath"), std::string(kManualFolder) + "/Guides/Sample");
  EXPECT_EQ(TextOf(confirmed, "ManualLanguage"), "EN");
  PropertyList withoutPath;
  withoutPath.Set("ScannerDriver", Text("LNG:EN"));
  EXPECT_EQ(EntryCount(ManualConfirmation(withoutPath)), 0u);
}

TEST(DriverLists, SectionsDisabledOnTheirSystems) {
  const auto section = [](const std::string& body) {
    const auto parsed = ParseDictionary(Plist(body));
    return ConvertDriverSection(&*parsed);
  };
  // This system is 10.9.0.
  const auto disabled = section(
      "<key>MinimumOS</key><string>10.6</string><key>DisplayName</key><string>Drivers</string>"
      "<key>DisableOS</key><dict><key>MinimumOS</key><string>10.9</string></dict>"
      "<key>ApplicationDisableDescription</key><dict><key>EN</key><string>Not for %@ and later.</string></dict>"
      "<key>ApplicationDescription</key><dict><key>EN</key><string>Normal</string></dict>");
  ASSERT_TRUE(disabled);
  EXPECT_EQ(TextOf(*disabled, "ApplicationDescription"), "Not for OS X v10.9 and later.");
  EXPECT_TRUE(BoolOf(*disabled, "DisableState"));
  EXPECT_TRUE(BoolOf(*disabled, "DoNotInstallCheckBoxDefaultON"));
  const auto enabled = section(
      "<key>MinimumOS</key><string>10.6</string><key>DisplayName</key><string>Drivers</string>"
      "<key>DisableOS</key><dict><key>MinimumOS</key><string>10.4</string><key>MaximumOS</key><string>10.5</string>"
      "</dict><key>ApplicationDescription</key><string>Normal</string>");
  ASSERT_TRUE(enabled);
  EXPECT_EQ(TextOf(*enabled, "ApplicationDescription"), "Normal");
  EXPECT_FALSE(Has(*enabled, "DisableState"));
  EXPECT_FALSE(section("<key>MinimumOS</key><string>10.6</string><key>ApplicationDescription</key><string>x</string>"));
}

TEST(DriverLists, VersionFilesAndControls) {
  EXPECT_EQ(DriverVersionFromVerinfo("[Version]\nDriverVer=01/02/2010,1.20\n"), "1.20");
  EXPECT_FALSE(DriverVersionFromVerinfo("DriverVer=abc\n"));
  EXPECT_FALSE(DriverVersionFromVerinfo("nothing\n"));
  EXPECT_EQ(ScannerDriverName("name@APSU"), "name");
  EXPECT_EQ(TextOf(ScannerDriverControls("name@APSU"), "APSU"), "Default");
  const PropertyList two = ScannerDriverControls("name@APSU:1,X");
  EXPECT_EQ(TextOf(two, "APSU"), "1");
  EXPECT_EQ(TextOf(two, "X"), "Default");
  EXPECT_EQ(ScannerDriverName("a@b@c"), "a@b@c");
  DriverInfoManager& manager = DriverInfoManager::Shared();
  EXPECT_TRUE(manager.IsDriverUpdateContent("PrinterDriverInfoX"));
  EXPECT_TRUE(manager.IsDriverUpdateContent("FAX1"));
  EXPECT_FALSE(manager.IsDriverUpdateContent("Alpha"));
  EXPECT_TRUE(manager.IsDriverUpdateHeaderContent("ScannerDriverInfo"));
  EXPECT_FALSE(manager.IsDriverUpdateHeaderContent("ScannerDriverInfoX"));
}

TEST(UsageLog, Base64AndItsFiles) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBase64Text(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64Text(c.text), c.bytes);
  }
  EXPECT_EQ(DecodeBase64Text("Zm9v\rYmFy"), "foobar");
  EXPECT_EQ(EncodeBase64Length(3), 9u);
  EXPECT_EQ(EncodeBase64(nullptr, 0, nullptr), 0u);
  const std::string path = (std::filesystem::path(std::getenv("OLVEX_HOME")) / "log.plist").string();
  PropertyList counters;
  counters.Set("LaunchCount", Number(3));
  ASSERT_TRUE(EncodeDictionaryToFile(counters, path));
  EXPECT_EQ(DecodeDictionaryFromFile(path), counters);
  std::ofstream(path, std::ios::trunc) << "%%%";
  EXPECT_FALSE(DecodeDictionaryFromFile(path));
}

TEST(UsageLog, CountsAndTheSummaryLine) {
  const std::filesystem::path bundle = std::filesystem::path(std::getenv("OLVEX_HOME")) / "UpdateCenter.app";
  std::filesystem::create_directories(bundle / "Contents");
  std::ofstream(bundle / "Contents/Info.plist") << Plist(
      "<key>CFBundleIdentifier</key><string>com.olvex.test.uc</string>"
      "<key>CFBundleShortVersionString</key><string>2.1.0</string>");
  SetApplicationBundle(platform::OpenBundle(bundle.string()));
  PropertyList stored;
  stored.Set("FkVersion", Text("2.0.0"));
  stored.Set("FirstTimeVersion", Text("2.0.0"));
  stored.Set("LaunchCount", Number(4294967295));
  const std::string own = MachinePath("/var/tmp/com.olvex.test.uc/com.olvex.test.uc.plist");
  std::filesystem::create_directories(std::filesystem::path(own).parent_path());
  ASSERT_TRUE(EncodeDictionaryToFile(stored, own));
  UsageLog& log = UsageLog::Shared();
  log.ReloadForTests();  // The counters of this file, not those that an earlier case left in the shared log.
  log.CountupLaunchCount();
  log.CountupIfLaunchedByAgent(false);
  EXPECT_EQ(log.SummaryLine(), "4294967295,0,2.1.0,2.0.0,1,DLTotalSize,0.0");
  std::filesystem::create_directories(MachinePath("/var/tmp/olcurepa/Application/Survey"));
  log.WriteLogInformation();
  // Read back where every other program of the machine looks for it.
  const auto research =
      DecodeDictionaryFromFile(platform::SystemPath("/var/tmp/olcurepa/Application/Survey/com.olvex.test.uc.xml"));
  ASSERT_TRUE(research);
  EXPECT_EQ(TextOf(*research, "Version"), "1.0.0");
  EXPECT_EQ(TextOf(*research, "LogData"), log.SummaryLine());
  // A link among the research folders leads nowhere.
  const std::filesystem::path elsewhere = std::filesystem::path(std::getenv("OLVEX_HOME")) / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_symlink(elsewhere, MachinePath("/var/tmp/olcurepa/Application/Linked"));
  log.WriteLogInformation();
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "com.olvex.test.uc.xml"));
  // Anybody may make folders among the research folders, and swap their names for links at any time: the summary
  // goes only into a folder that nobody but root or this user could change, the one that was checked, never through a
  // link.
  namespace fs = std::filesystem;
  const fs::path home = std::getenv("OLVEX_HOME");
  const fs::path folders = MachinePath("/var/tmp/olcurepa/Application");
  const fs::path turned = home / "turned";
  fs::create_directories(turned);
  const auto made = [&](const char* name, fs::perms mode) {
    fs::create_directories(folders / name);
    fs::permissions(folders / name, mode);
    return folders / name;
  };
  const fs::path mine = made("Own", fs::perms(0755));
  const fs::path shared = made("Shared", fs::perms(01777));
  const fs::path open = made("Open", fs::perms(0777));
  // As root, a folder that another group may write, and one of another user's.
  const bool root = ::geteuid() == 0;
  const fs::path groups = made("Groups", fs::perms(0775));
  const fs::path others = made("Others", fs::perms(0755));
  if (root) {
    ASSERT_EQ(::chown(groups.c_str(), 0, ::getegid() + 1), 0);
    ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  }
  log.WriteLogInformation();
  const std::string file = "com.olvex.test.uc.xml";
  EXPECT_TRUE(DecodeDictionaryFromFile((mine / file).string()));
  EXPECT_TRUE(DecodeDictionaryFromFile((shared / file).string()));
  EXPECT_FALSE(fs::exists(open / file)) << "a folder that everybody may write and swap in";
  if (root) {
    EXPECT_FALSE(fs::exists(groups / file)) << "a folder that another group may write";
    EXPECT_FALSE(fs::exists(others / file)) << "another user's folder";
  }
  for (const fs::path& folder : {mine, shared, open, groups, others}) fs::remove_all(folder);

  // A folder of this user's whose name is swapped with a link elsewhere, over and over, while the summary is
  // written.
  const fs::path swapped = made("Swapped", fs::perms(0755));
  const fs::path link = folders / ".link";
  fs::create_directory_symlink(turned, link);
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    while (!done) ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  for (int round = 0; round < 400 && !fs::exists(turned / file); ++round) log.WriteLogInformation();
  done = true;
  swapper.join();
  EXPECT_FALSE(fs::exists(turned / file)) << "written through a link swapped in after the check";
  // Nor through a link in the place of the research folder itself, which would lead to folders of this user's.
  fs::remove_all(folders);
  fs::create_directories(turned / "Own");
  fs::create_directory_symlink(turned, folders);
  log.WriteLogInformation();
  EXPECT_FALSE(fs::exists(turned / "Own" / file)) << "written through a link in the research folder's place";
  fs::remove(folders);
  fs::remove_all(turned);
  SetApplicationBundle({});
}

// The updater's files in folders that other users may have made: a folder swapped for a link after the writer looked
// at it does not lead the file elsewhere, and a link in the folder's place is not written through.
TEST(SharedFiles, AFolderSwappedForALinkNeverLeadsTheFileElsewhere) {
  namespace fs = std::filesystem;
  const fs::path base = fs::path(MachinePath("/var/tmp")) / "swapped-share";
  const fs::path elsewhere = fs::path(std::getenv("OLVEX_HOME")) / "elsewhere-share";
  fs::create_directories(base / "Folder");
  fs::create_directories(elsewhere);
  const std::string name = "com.olvex.test.plist";
  ASSERT_TRUE(SaveFileAtomically((base / "Folder" / name).string(), "mine", 0644));
  EXPECT_EQ(fs::status(base / "Folder" / name).permissions() & fs::perms::all, fs::perms(0644));
  ASSERT_TRUE(SaveFileAtomically((base / "Folder").string() + "//" + name, "again", 0644)) << "a doubled slash";

  const fs::path link = base / ".link";
  fs::create_directory_symlink(elsewhere, link);
  EXPECT_FALSE(SaveFileAtomically((link / name).string(), "theirs", 0644));
  EXPECT_FALSE(SaveFileAtomically(link.string() + "/" + "/" + name, "theirs", 0644));
  EXPECT_FALSE(fs::exists(elsewhere / name)) << "written through a link in the folder's place";

  std::atomic<bool> done = false;
  std::thread swapper([&] {
    const fs::path folder = base / "Folder";
    while (!done) ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  for (int round = 0; round < 400 && !fs::exists(elsewhere / name); ++round) {
    SaveFileAtomically((base / "Folder" / name).string(), "swapped", 0644);
  }
  done = true;
  swapper.join();
  EXPECT_FALSE(fs::exists(elsewhere / name)) << "written through a link swapped in after the check";
  fs::remove_all(base);
  fs::remove_all(elsewhere);
}

// Each case's setting file goes with it, so that no later case reads it.
class SettingFile : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* suffix : {"", ".link", ".spare"}) std::filesystem::remove(MachinePath(kSettingFile) + suffix);
    SettingModeManager::Shared().ReloadForTests();
  }
};

// The setting file steers the server only when no one but root or the user could have written it.
TEST_F(SettingFile, TrustedOnlyWhenNoOneElseCouldWriteIt) {
  const std::string path = MachinePath(kSettingFile);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << Plist("<key>ServerURLPathKey</key><string>https://elsewhere.example/?</string>");
  chmod(path.c_str(), 0666);
  EXPECT_FALSE(IsTrustedFile(path));
  chmod(path.c_str(), 0644);
  EXPECT_TRUE(IsTrustedFile(path));
  const std::string link = path + ".link";
  std::filesystem::create_symlink(path, link);
  EXPECT_FALSE(IsTrustedFile(link));
  SettingModeManager::Shared().ReloadForTests();
  EXPECT_TRUE(SettingModeManager::Shared().IsAccessDummyServer());
}

// Another user who may write the folder swaps a file of theirs with a trusted one as fast as they can, while the
// updater starts again and again: whatever the timing, it never takes the other file's server.
TEST_F(SettingFile, AFileSwappedInItsPlaceNeverSteersTheServer) {
  constexpr int kStarts = 3000;
  const std::string path = MachinePath(kSettingFile);
  const std::string spare = path + ".spare";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << Plist("<key>LogModeKey</key><false/>");
  std::ofstream(spare) << Plist("<key>ServerURLPathKey</key><string>https://elsewhere.example/?</string>");
  chmod(path.c_str(), 0644);
  chmod(spare.c_str(), 0666);

  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    for (;;) renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
  }
  int steered = 0;
  for (int start = 0; start < kStarts; ++start) {
    SettingModeManager::Shared().ReloadForTests();
    steered += SettingModeManager::Shared().IsAccessDummyServer() ? 1 : 0;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(steered, 0) << "of " << kStarts << " starts";
}

TEST_F(SettingFile, AWritableFileIsNotRead) {
  const std::string path = MachinePath(kSettingFile);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << Plist(
      "<key>ServerURLPathKey</key><string>https://elsewhere.example/?</string>"
      "<key>DummyPrinters</key><array/>");
  chmod(path.c_str(), 0646);
  SettingModeManager::Shared().ReloadForTests();
  EXPECT_FALSE(SettingModeManager::Shared().IsAccessDummyServer());
  EXPECT_FALSE(DebugPlistManager::Shared());
}

TEST_F(SettingFile, TestKeys) {
  const std::string path = MachinePath(kSettingFile);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << Plist(
      "<key>PrinterListKey</key><array><string>A</string><string>B</string><string>A</string></array>"
      "<key>RegisteredPrinters</key><array><dict><key>QueueName</key><string>Q</string><key>FirmwareVersion</key>"
      "<string>1</string></dict><dict><key>QueueName</key><string>Q</string><key>FirmwareVersion</key>"
      "<string>2</string></dict></array><key>DummyPrinters</key><array/>"
      "<key>LaunchOptions</key><array><string>SelfUpdate</string></array>");
  chmod(path.c_str(), 0644);
  SettingModeManager::Shared().ReloadForTests();
  const SettingModeManager& settings = SettingModeManager::Shared();
  EXPECT_EQ(settings.SetDebugPrinterModels({"Z"}), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(settings.FirmwareVersionForDebugPrinterQueue("Q"), "2");
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  ASSERT_TRUE(debug);
  EXPECT_TRUE(debug->IsDummyPrinterExist());
  EXPECT_TRUE(debug->ObjectsFromDummyPrinters("DeviceID").empty());
  EXPECT_TRUE(debug->ContainsLaunchOption("SelfUpdate"));
}

}  // namespace
}  // namespace update
