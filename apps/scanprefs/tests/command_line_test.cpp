// The settings utility driven by other programs: one argument, and the answer in the exit status and the files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/tests/installation.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/resources.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/single_copy.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/monitor.h"
#include "scan/shared/api/temp_connection.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using namespace std::chrono_literals;
using test::Installation;

constexpr char kModel[] = "Sim Nexthop IS";
const std::string kWizard = "-OVPC:\"Sim Nexthop IS\",MAC:02004F4C5601";

std::vector<OlAddressPrefs> UserList(const std::string& model = kModel) {
  std::vector<OlAddressPrefs> list;
  const FSSpec file = Installation::UserFile(model);
  for (std::uint16_t i = 0; i < kMaxAddressEntries; ++i) {
    OlAddressPrefs entry{};
    if (OlGetResIndexedCUAddress(&file, &entry, i)) list.push_back(entry);
  }
  return list;
}

std::vector<MacIPAddress> MachineList(const Installation& installation, const std::string& model = kModel) {
  std::vector<MacIPAddress> list;
  const FSSpec file = installation.MachineFile(model);
  for (std::uint16_t i = 0; i < kMaxAddressEntries; ++i) {
    MacIPAddress entry{};
    if (OlGetResLMAddress(&file, &entry, i)) list.push_back(entry);
  }
  return list;
}

OlAddressPrefs Entry(std::string_view name, std::string_view address, std::string_view mac, bool automatic) {
  OlAddressPrefs entry{};
  entry.name.Assign(name);
  entry.address.Assign(address);
  entry.macAddress.Assign(mac);
  entry.automatic = automatic;
  return entry;
}

// Each case starts with no settings and no temporary connection that an earlier case of the same process left.
struct FreshSettings {
  FreshSettings() {
    for (const platform::Folder folder : {platform::Folder::kPreferences, platform::Folder::kSharedTemporary}) {
      std::filesystem::remove_all(platform::FolderPath(folder));
    }
  }
};

class CommandLine : public testing::Test {
 protected:
  FreshSettings fresh_;
  Installation installation_;
};

TEST_F(CommandLine, TheWizardsRoadRegistersTheMacAtTheTopOfBothListsAndARerunReplacesIt) {
  const auto first = installation_.Run({kWizard});
  ASSERT_EQ(first.status, 1) << first.errors;
  const OlAddressPrefs expected = Entry("Network Scanner 1", "127.0.0.1", "02004F4C5601", true);
  EXPECT_EQ(UserList(), std::vector{expected});
  ASSERT_EQ(MachineList(installation_).size(), 1u);
  EXPECT_EQ(static_cast<const OlAddressPrefs&>(MachineList(installation_)[0]), expected);

  const FSSpec user = Installation::UserFile(kModel);
  OlAddressPrefs chosen{};
  ASSERT_TRUE(OlGetResCUAddress(&user, &chosen));
  EXPECT_EQ(chosen, expected);
  OlSettingPrefs settings{};
  ASSERT_TRUE(OlGetResSettingInfo(&user, &settings, true));
  EXPECT_EQ(settings.useNetwork, 1);
  EXPECT_EQ(settings.addresses[0], "127.0.0.1");
  EXPECT_EQ(settings.networkTimer, 30);
  const FSSpec machine = installation_.MachineFile(kModel);
  std::uint8_t useNet = 0;
  ASSERT_TRUE(OlGetResSettingUseNet(&machine, &useNet));
  EXPECT_EQ(useNet, 1);

  // Another scanner comes on top; the same MAC again replaces its entry, which keeps its name, also when the MAC is
  // written in pairs, as a device list shows it.
  ASSERT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\",MAC:02004F4C5602"}).status, 1);
  ASSERT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\",MAC:02:00:4F:4C:56:01"}).status, 1);
  const auto list = UserList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], expected);
  EXPECT_EQ(list[1], Entry("Network Scanner 2", "127.0.0.1", "02004F4C5602", true));
  // A MAC in lower case is kept in the upper case that scanners answer a search with, and names the same entry.
  ASSERT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\",MAC:02-00-4f-4c-56-03"}).status, 1);
  EXPECT_EQ(UserList()[0].macAddress.View(), "02004F4C5603");
  ASSERT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\",MAC:02004f4c5601"}).status, 1);
  EXPECT_EQ(UserList().size(), 3u);
  EXPECT_EQ(UserList()[0], expected);
  EXPECT_EQ(MachineList(installation_)[0].macAddress.View(), "02004F4C5601");
}

TEST_F(CommandLine, HexadecimalAddressesBecomeTextAndHostsAreTakenAsTheyStand) {
  struct Case {
    std::string value;
    std::string address;
  };
  const Case cases[] = {{",IP:C0A80001", "192.168.0.1"},
                        {",IP:fe800000000000000000000000000b0a", "fe80:0000:0000:0000:0000:0000:0000:0b0a"},
                        {",HOST:scanner.example", "scanner.example"},
                        {",FQDN:scanner.office.example", "scanner.office.example"},
                        {",FQDN:scanner.office.example.", "scanner.office.example."},
                        {",HOST:scan_ner-2", "scan_ner-2"},
                        {",HOST:fe80::b0b", "fe80::b0b"},
                        {",HOST:127.0.0.2:33751", "127.0.0.2:33751"}};
  for (const Case& c : cases) {
    ASSERT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\"" + c.value}).status, 1) << c.value;
    const auto list = UserList();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].address.View(), c.address) << c.value;
    EXPECT_EQ(list[0].automatic, 0);
    EXPECT_TRUE(list[0].macAddress.empty());
  }
  // Each address is its own entry; the same address again replaces its entry.
  EXPECT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\",IP:C0A80001"}).status, 1);
  EXPECT_EQ(UserList().size(), 8u);
  EXPECT_EQ(UserList()[0].address.View(), "192.168.0.1");
}

TEST_F(CommandLine, RefusedArgumentsChangeNothing) {
  ASSERT_EQ(installation_.Run({kWizard}).status, 1);
  const auto before = test::Snapshot(test::Home() / "Preferences");
  const auto machineBefore = test::Snapshot(installation_.Root() / "Library");
  struct Case {
    std::string argument;
    int status;
  };
  const Case cases[] = {
      {"-OVPC:Sim Nexthop IS,MAC:02004F4C5601", 0},         // not quoted
      {"-OVPC:\"Sim Nexthop IS\",IP:C0A8000", 0},           // seven digits
      {"-OVPC:\"Sim Nexthop IS\",IP:C0A80001C0A80001", 0},  // neither 8 nor 32 digits
      {"-OVPC:\"Sim Nexthop IS\",IP:", 0},                  // empty
      {"-OVPC:\"Sim Nexthop IS\",MAC:02004F4C56010", 0},    // a MAC of 13 characters
      {"-OVPC:\"Sim Nexthop IS\",HOST:" + std::string(64, 'h'), 0},
      {"-OVPC:\"Sim Nexthop IS\"", 0},  // no address
      {"-OVPC:\"Sim Scanner\",MAC:02004F4C5601", 4},
      {"-OVPC:\"\",MAC:02004F4C5601", 4},  // an empty name, which the unused name slots would match
      {"-OVPC:\"Sim Nexthop IS", 0},       // the quote not closed
      {"-OVPC:\"" + std::string(300, 'n') + "\",IP:C0A80001", 0},    // longer than the value can be
      {"-OVPC:\"Sim Nexthop IS\",MAC:02004F4C5601,IP:C0A80001", 0},  // two addresses
      {"-OVPC:\"Sim Nexthop IS\",IP:C0A80001,IP:C0A80002", 0},
      {"-OVPC:\"Sim Nexthop IS\",IP:C0A80001 C0A80002", 0},  // something behind the address
      {"-OVPC:\"Sim Nexthop IS\"\t,IP:C0A80001", 0},
      {"-OVPC:\"Sim Nexthop IS\",MAC:02:00:4F:4C:56", 0},
      {"-OVPC:\"Sim Nexthop IS\",MAC:02:00-4F:4C:56:01", 0},  // two separators
      {"-OVPC:\"Sim Nexthop IS\",MAC:02:00:4F:4C:56:0G", 0},
      {"-OVPC:\"Sim Nexthop IS\",HOST:-scanner", 0},  // would read as an option
      {"-OVPC:\"Sim Nexthop IS\",HOST:scanner-.example", 0},
      {"-OVPC:\"Sim Nexthop IS\",HOST:scanner..example", 0},
      {"-OVPC:\"Sim Nexthop IS\",FQDN:.", 0},
      {"-OVPC:\"Sim Nexthop IS\",HOST:fe80::1%eth0", 0},
      {"-OVPC:\"Sim Nexthop IS\",HOST:scanner:0", 0},
      {"-OVPC:\"Sim Nexthop IS\",HOST:scanner:65536", 0},
      {"-OVPC:\"Sim Nexthop IS\",HOST::80", 0},
      {"-OVPC:\"Sim Office\",IP:C0A80001", 0},  // a scanner that has no network connection
      {"-OVPC:\"Sim Office\",MAC:02004F4C5601", 0},
      {"-T:\"Sim Nexthop IS\",C0A8000", 0},
      {"-T:\"Sim Scanner\"", 4},
      {"-T:\"\",C0A80001", 4},
      {"-T:Sim Nexthop IS,L", 0},
      {"-T:\"Sim Nexthop IS\"L", 0},
      {"-T:\"Sim Nexthop IS\",L,C0A80001", 0},
      {"-T:\"Sim Nexthop IS\",C0A80001 -T:\"Sim Nexthop IS\",L", 0},
      {"-T:\"Sim Office\",C0A80001", 0},
  };
  for (const Case& c : cases) {
    const auto outcome = installation_.Run({c.argument});
    EXPECT_EQ(outcome.status, c.status) << c.argument << "\n" << outcome.errors;
    // Each refusal says why, in one line.
    EXPECT_EQ(outcome.errors.rfind("ScanPrefsTool: ", 0), 0u) << c.argument << "\n" << outcome.errors;
    EXPECT_EQ(std::ranges::count(outcome.errors, '\n'), 1) << c.argument << "\n" << outcome.errors;
  }
  EXPECT_EQ(test::Snapshot(test::Home() / "Preferences"), before);
  EXPECT_EQ(test::Snapshot(installation_.Root() / "Library"), machineBefore);
  EXPECT_FALSE(OlGetTempIPAddress(kModel, nullptr, 0));
}

// Every character of an address or MAC counts: none is read as a 0, and no address that no scanner can have is kept.
TEST_F(CommandLine, AddressesAndMacsThatAreNotWhollyHexadecimalAreRefusedWithAReason) {
  ASSERT_EQ(installation_.Run({kWizard}).status, 1);
  const auto before = test::Snapshot(test::Home() / "Preferences");
  const auto machineBefore = test::Snapshot(installation_.Root() / "Library");
  const std::string name = "\"Sim Nexthop IS\"";
  const std::string refused[] = {
      "-OVPC:" + name + ",IP:GGHHIIJJ",
      "-OVPC:" + name + ",IP:C0A8000Z",
      "-OVPC:" + name + ",IP:C0A8 001",
      "-OVPC:" + name + ",IP:FFFFFFFF",  // broadcast
      "-OVPC:" + name + ",IP:00000000",
      "-OVPC:" + name + ",IP:E0000001",  // multicast
      "-OVPC:" + name + ",IP:" + std::string(32, '0'),
      "-OVPC:" + name + ",IP:ff02" + std::string(27, '0') + "1",
      "-OVPC:" + name + ",IP:fe80000000000000000000000000000x",
      "-OVPC:" + name + ",MAC:ZZ",
      "-OVPC:" + name + ",MAC:00:11;rm",
      "-OVPC:" + name + ",MAC:02004F4C56G1",
      "-OVPC:" + name + ",MAC:02004F4C560",
      // No station has these: all zeros, the broadcast address, and any with the group bit of its first octet.
      "-OVPC:" + name + ",MAC:000000000000",
      "-OVPC:" + name + ",MAC:FFFFFFFFFFFF",
      "-OVPC:" + name + ",MAC:00-00-00-00-00-00",
      "-OVPC:" + name + ",MAC:01005E000001",
      "-OVPC:" + name + ",MAC:33:33:00:00:00:01",
      "-OVPC:" + name + ",MAC:03004F4C5601",
      "-OVPC:" + name + ",HOST:scanner;reboot",
      "-OVPC:" + name + ",FQDN:scanner\x1b[2J.example",
      "-OVPC:" + name + ",HOST:scan/ner",
      "-OVPC:" + name + ",HOST:" + std::string(64, 'h'),
      "-T:" + name + ",QQQQQQQQ",
      "-T:" + name + ",FFFFFFFF",
      "-T:" + name + ",C0A8000Z",
  };
  for (const std::string& argument : refused) {
    const auto outcome = installation_.Run({argument});
    EXPECT_EQ(outcome.status, 0) << argument;
    EXPECT_NE(outcome.errors.find("ScanPrefsTool: "), std::string::npos) << argument << "\n" << outcome.errors;
  }
  EXPECT_EQ(test::Snapshot(test::Home() / "Preferences"), before);
  EXPECT_EQ(test::Snapshot(installation_.Root() / "Library"), machineBefore);
  // A value longer than could be taken is refused for what it is, not for what follows the part that was taken.
  const std::pair<std::string, std::string> reasons[] = {
      {",HOST:" + std::string(1000, 'h'), "at most 63 characters"},
      {",IP:" + std::string(1000, 'A'), "8 (IPv4) or 32 (IPv6) hexadecimal digits"},
      {",MAC:" + std::string(1000, 'A'), "12 hexadecimal digits"},
      {",MAC:FFFFFFFFFFFF", "broadcast or multicast"},
  };
  for (const auto& [value, reason] : reasons) {
    const auto outcome = installation_.Run({"-OVPC:" + name + value});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.errors.find(reason), std::string::npos) << outcome.errors;
  }
  char address[kTempAddressSize] = {};
  EXPECT_FALSE(OlGetTempIPAddress(kModel, address, sizeof address));
  // Letters of either case are digits.
  EXPECT_EQ(installation_.Run({"-OVPC:" + name + ",IP:c0a8000a"}).status, 1);
  EXPECT_EQ(UserList()[0].address.View(), "192.168.0.10");
}

TEST_F(CommandLine, AFullListAnswersTwoAndStaysAsItWas) {
  for (int i = 0; i < kMaxAddressEntries; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, ",IP:C0A801%02X", i + 1);
    ASSERT_EQ(installation_.Run({std::string("-OVPC:\"Sim Nexthop IS\"") + value}).status, 1) << i;
  }
  ASSERT_EQ(UserList().size(), 50u);
  const auto before = test::Snapshot(test::Home() / "Preferences");
  const auto machineBefore = test::Snapshot(installation_.Root() / "Library");
  EXPECT_EQ(installation_.Run({kWizard}).status, 2);
  // Even for an address that is already listed.
  EXPECT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\",IP:C0A80101"}).status, 2);
  EXPECT_EQ(test::Snapshot(test::Home() / "Preferences"), before);
  EXPECT_EQ(test::Snapshot(installation_.Root() / "Library"), machineBefore);
}

TEST_F(CommandLine, TheTemporaryConnectionIsSetChangedAndCleared) {
  ASSERT_EQ(installation_.Run({"-T:\"Sim Nexthop IS\",C0A80007"}).status, 1);
  char address[kTempAddressSize] = {};
  ASSERT_TRUE(OlGetTempIPAddress(kModel, address, sizeof address));
  EXPECT_STREQ(address, "192.168.0.7");
  EXPECT_FALSE(OlGetTempLocalUse(kModel));

  ASSERT_EQ(installation_.Run({"-T:\"Sim Nexthop IS\",L"}).status, 1);
  EXPECT_TRUE(OlGetTempLocalUse(kModel));
  EXPECT_FALSE(OlGetTempIPAddress(kModel, address, sizeof address));

  ASSERT_EQ(installation_.Run({"-T:\"Sim Nexthop IS\""}).status, 1);
  EXPECT_FALSE(OlGetTempLocalUse(kModel));
  EXPECT_FALSE(OlGetTempIPAddress(kModel, address, sizeof address));

  // A comma with nothing behind it clears as the name alone does; a blank behind the comma is malformed.
  ASSERT_EQ(installation_.Run({"-T:\"Sim Nexthop IS\",L"}).status, 1);
  EXPECT_EQ(installation_.Run({"-T:\"Sim Nexthop IS\", "}).status, 0);
  EXPECT_TRUE(OlGetTempLocalUse(kModel));
  ASSERT_EQ(installation_.Run({"-T:\"Sim Nexthop IS\","}).status, 1);
  EXPECT_FALSE(OlGetTempLocalUse(kModel));
  EXPECT_FALSE(OlGetTempIPAddress(kModel, address, sizeof address));
}

// A file that a clearing or a change should have taken away and that stays (here something that no deletion of a
// file removes) would steer the next start in place of what was asked: the run says so and answers a failure.
TEST_F(CommandLine, ATemporaryFileThatCannotBeTakenAwayIsAFailure) {
  namespace fs = std::filesystem;
  ASSERT_EQ(installation_.Run({"-T:\"Sim Nexthop IS\",C0A80007"}).status, 1);
  const fs::path folder = fs::path(platform::FolderPath(platform::Folder::kSharedTemporary)) / kModel;
  const struct {
    const char* argument;
    const char* staying;
  } kCases[] = {
      {"-T:\"Sim Nexthop IS\"", "Temp Local Use Prefs"},
      {"-T:\"Sim Nexthop IS\",C0A80008", "Temp Local Use Prefs"},
      {"-T:\"Sim Nexthop IS\",L", "Temp Address Prefs"},
  };
  for (const auto& [argument, staying] : kCases) {
    SCOPED_TRACE(argument);
    fs::remove(folder / staying);
    fs::create_directory(folder / staying);
    const auto outcome = installation_.Run({argument});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_NE(outcome.errors.find("the temporary connection could not be"), std::string::npos) << outcome.errors;
    fs::remove(folder / staying);
  }
  ASSERT_EQ(installation_.Run({"-T:\"Sim Nexthop IS\""}).status, 1);
  char address[kTempAddressSize] = {};
  EXPECT_FALSE(OlGetTempIPAddress(kModel, address, sizeof address));
  EXPECT_FALSE(OlGetTempLocalUse(kModel));
}

// An administrator's registration goes into the machine-wide settings: where that file cannot be written (a folder
// stands at its name), the run is no success, and once it can, the address is there.
TEST_F(CommandLine, AMachineWideFileThatCannotBeWrittenIsAFailure) {
  namespace fs = std::filesystem;
  const fs::path machine = *platform::PosixPath(installation_.MachineFile(kModel));
  fs::remove(machine);
  fs::create_directories(machine);
  const auto refused = installation_.Run({"-OVPC:\"Sim Nexthop IS\",IP:C0A80001"});
  EXPECT_EQ(refused.status, 0) << refused.errors;
  fs::remove(machine);
  const auto done = installation_.Run({"-OVPC:\"Sim Nexthop IS\",IP:C0A80001"});
  EXPECT_EQ(done.status, 1) << done.errors;
  const auto list = MachineList(installation_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].address.View(), "192.168.0.1");
}

TEST_F(CommandLine, OtherUsersAndOtherRunsRegisterNothing) {
  // A user who is no administrator gets the window, which nobody sees here.
  const auto nobody = installation_.RunAsNobody({kWizard});
  EXPECT_EQ(nobody.status, 0) << nobody.errors;
  EXPECT_NE(nobody.errors.find("needs administrator rights"), std::string::npos) << nobody.errors;
  EXPECT_TRUE(UserList().empty());

  {
    const auto copy = platform::ClaimSingleCopy(kSettingUtilitySignature);
    ASSERT_TRUE(copy);
    for (const std::string& argument : {kWizard, std::string("-T:\"Sim Nexthop IS\",L")}) {
      const auto second = installation_.Run({argument});
      EXPECT_EQ(second.status, 0) << second.errors;
      EXPECT_NE(second.errors.find("another copy of ScanPrefsTool is running"), std::string::npos) << second.errors;
    }
  }
  EXPECT_FALSE(OlGetTempLocalUse(kModel));
  EXPECT_TRUE(UserList().empty());

  std::filesystem::remove_all(installation_.App() / "Contents/PlugIns/RUZAVO.bundle");
  const auto withoutProbe = installation_.Run({kWizard});
  EXPECT_EQ(withoutProbe.status, 0);
  EXPECT_NE(withoutProbe.errors.find("missing or damaged"), std::string::npos) << withoutProbe.errors;
  EXPECT_TRUE(UserList().empty());
}

// Another user of the machine, who may write the folder of the machine-wide settings (as an installation opened up to
// all would let them), puts a file of their own in the settings' place, a link to one, or only holds whatever lock may
// be had on the folder and the file: the administrator's registration goes ahead at once, starts the file afresh as
// the administrator's own, and keeps none of what the other user wrote.
TEST_F(CommandLine, AnotherUserOfTheMachineNeitherStallsNorSteersTheRegistration) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root to be had";
  namespace fs = std::filesystem;
  constexpr uid_t kOther = 65534;
  const fs::path machine = *platform::PosixPath(installation_.MachineFile(kModel));
  const fs::path folder = machine.parent_path();
  for (fs::path up = folder; up != up.parent_path(); up = up.parent_path()) {
    fs::permissions(up, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  }
  fs::permissions(folder, fs::perms::all);
  const std::string planted = (folder / "planted").native();
  const platform::Bytes hostile = platform::ResourceMap{
      .resources = {{'ScUn', 1000, "HwNetwork Settings", {1}},
                    {'ScMi', 1001, "Hw MacAddress & IP Address", [] {
                       MacIPAddress entry{};
                       entry.name.Assign("Planted");
                       entry.address.Assign("10.6.6.6");
                       platform::Bytes bytes(194);
                       platform::ByteWriter out(bytes);
                       out.Pascal(entry.name.View(), 64).Pascal(entry.address.View(), 64);
                       return bytes;
                     }()}}}.Serialize();
  // The other user's work, in a child that is that user; it holds its locks until it is ended.
  const auto asOther = [&](const std::function<bool()>& work) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      const bool done = setresgid(kOther, kOther, kOther) == 0 && setresuid(kOther, kOther, kOther) == 0 && work();
      const int folderLock = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      const int fileLock = open(machine.c_str(), O_RDONLY | O_NONBLOCK);
      flock(folderLock, LOCK_SH);
      if (fileLock >= 0) flock(fileLock, LOCK_SH);
      if (write(ready[1], done ? "y" : "n", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char answer = 0;
    EXPECT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(answer, 'y');
    return child;
  };
  const auto save = [&](const std::string& path) {
    return platform::SaveFile(platform::FileRef(path), hostile, 0644) == platform::kNoErr;
  };
  const std::function<bool()> plants[] = {
      [&] { return save(machine.native()); },
      [&] { return save(planted) && symlink(planted.c_str(), machine.c_str()) == 0; },
      [&] { return true; },  // only the locks
  };
  for (const auto& plant : plants) {
    SCOPED_TRACE(&plant - plants);
    fs::remove(machine);
    fs::remove(planted);
    const pid_t other = asOther(plant);
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = installation_.Run({kWizard});
    const auto took = std::chrono::steady_clock::now() - start;
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    EXPECT_EQ(outcome.status, 1) << outcome.errors;
    EXPECT_LT(took, 10s);
    struct stat status {};
    ASSERT_EQ(lstat(machine.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    const auto list = MachineList(installation_);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].macAddress.View(), "02004F4C5601");
  }
  fs::remove(planted);
}

TEST_F(CommandLine, AFailedWriteOfTheUsersListIsAFailure) {
  ASSERT_EQ(installation_.Run({kWizard}).status, 1);
  namespace fs = std::filesystem;
  const fs::path file = *platform::PosixPath(Installation::UserFile(kModel));
  // nobody, in a group of administrators of its own, may write the installation but no longer its own settings.
  fs::permissions(file, fs::perms::owner_read);
  fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  const auto refused = installation_.RunAsNobody({"-OVPC:\"Sim Nexthop IS\",MAC:02004F4C5602"}, "nogroup");
  fs::permissions(file.parent_path(), fs::perms::owner_all);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(refused.status, 0) << refused.errors;
  EXPECT_EQ(UserList().size(), 1u);
  // The machine-wide list took it: the run was an administrator's, and its own file alone refused.
  const auto machine = MachineList(installation_);
  ASSERT_EQ(machine.size(), 2u);
  EXPECT_EQ(machine[0].macAddress.View(), "02004F4C5602");
}

// A disk that takes the user's file at its present size but not a byte more refuses only the write that adds an entry
// to the list: the settings record and the chosen address still name the new address, and the run is done.
TEST_F(CommandLine, AListThatCannotGrowStillSavesTheSettingsRecordAndTheChosenAddress) {
  ASSERT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\",IP:C0A80001"}).status, 1);
  ASSERT_EQ(installation_.Run({"-OVPC:\"Sim Nexthop IS\",IP:C0A80002"}).status, 1);
  const FSSpec user = Installation::UserFile(kModel);
  const std::filesystem::path file = *platform::PosixPath(user);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const rlimit cap{static_cast<rlim_t>(std::filesystem::file_size(file)), before.rlim_max};
  // The program inherits both: a write past the limit then fails rather than ending the program.
  const auto disposition = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cap), 0);
  const auto outcome = installation_.Run({"-OVPC:\"Sim Nexthop IS\",IP:C0A80003"});
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, disposition);
  EXPECT_EQ(outcome.status, 1) << outcome.errors;
  const auto list = UserList();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].address.View(), "192.168.0.3");
  OlAddressPrefs chosen{};
  ASSERT_TRUE(OlGetResCUAddress(&user, &chosen));
  EXPECT_EQ(chosen.address.View(), "192.168.0.3");
  OlSettingPrefs settings{};
  ASSERT_TRUE(OlGetResSettingInfo(&user, &settings, true));
  EXPECT_EQ(settings.addresses[0], "192.168.0.3");
}

// Start-up puts both settings files' lists in order: the entries packed from the first index, a later name that
// equals an earlier one but for case numbered with a suffix that no entry's name has yet, and the time-out within
// its bounds.
TEST_F(CommandLine, StartUpPacksTheListsNumbersClashingNamesAndBoundsTheTimeOut) {
  // The user's folder for the model is there, as after any earlier run: without it start-up takes no stored time-out.
  std::filesystem::create_directories(std::filesystem::path(platform::FolderPath(platform::Folder::kPreferences)) /
                                      kVendorFolderName / kSettingsFolderName / kModel);
  const FSSpec machine = installation_.MachineFile(kModel);
  const FSSpec user = Installation::UserFile(kModel);
  OlSettingPrefs settings{};
  ASSERT_TRUE(OlGetResSettingInfo(&user, &settings, false));
  ASSERT_TRUE(OlSetResSettingDiscTimer(&machine, 120));
  const std::pair<std::uint16_t, const char*> stored[] = {{0, "Scanner"}, {3, "scanner"}, {7, "Scanner(2)"}};
  for (const auto& [index, name] : stored) {
    MacIPAddress shared{};
    shared.name.Assign(name);
    shared.address.Assign("192.168.0." + std::to_string(index + 1));
    ASSERT_TRUE(OlSetResLMAddress(&machine, &shared, index));
    // The user's own addresses differ from the machine's, so that start-up hands them the machine's time-out.
    const OlAddressPrefs own = Entry(name, "10.0.0." + std::to_string(index + 1), "", false);
    ASSERT_TRUE(OlSetResIndexedCUAddress(&user, &own, index));
  }
  const std::vector<std::string> cleaned{"Scanner", "scanner(3)", "Scanner(2)"};
  for (const auto& [timer, bounded] : {std::pair{10, 30}, {500, 300}, {120, 120}}) {
    ASSERT_TRUE(OlSetResSettingDiscTimer(&machine, static_cast<std::uint16_t>(timer)));
    const auto outcome = installation_.Run({"-T:\"Sim Nexthop IS\""});
    ASSERT_EQ(outcome.status, 1) << outcome.errors;
    std::vector<std::string> machineNames;
    for (const MacIPAddress& entry : MachineList(installation_)) machineNames.push_back(entry.name.String());
    std::vector<std::string> userNames;
    for (const OlAddressPrefs& entry : UserList()) userNames.push_back(entry.name.String());
    EXPECT_EQ(machineNames, cleaned);
    EXPECT_EQ(userNames, cleaned);
    // Packed: the entries lie at 0, 1 and 2, and nothing is left at their old places.
    for (std::uint16_t index = 0; index < 8; ++index) {
      MacIPAddress shared{};
      OlAddressPrefs own{};
      EXPECT_EQ(OlGetResLMAddress(&machine, &shared, index), index < 3) << index;
      EXPECT_EQ(OlGetResIndexedCUAddress(&user, &own, index), index < 3) << index;
    }
    ASSERT_TRUE(OlGetResSettingInfo(&user, &settings, false));
    EXPECT_EQ(settings.networkTimer, bounded) << "stored " << timer;
  }
}

TEST_F(CommandLine, TooManyOrTooFewArgumentsOpenTheWindow) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {kWizard, kWizard}, {"-Sx"}, {"--help"}}) {
    EXPECT_EQ(installation_.Run(arguments).status, 0);
  }
  EXPECT_TRUE(UserList().empty());
}

constexpr std::size_t kNoticeFlagOffset = 66;

// This process plays the scanner monitor, which every run past start-up tells of its start and its end. One thread
// listens for the whole process: only the first thread that listens receives events, and the process stays listed
// under the monitor's signature from then on, so that every later run would tell a monitor that nobody reads.
class MonitorThread {
 public:
  static MonitorThread& Get() {
    static MonitorThread monitor;
    return monitor;
  }

  // The notices' flags, 1 opening and 0 closing, heard since the last call.
  std::vector<std::uint32_t> Notices() {
    const std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
  }

 private:
  MonitorThread() {
    std::promise<void> listening;
    std::future<void> ready = listening.get_future();
    thread_ = std::jthread([this, listening = std::move(listening)](const std::stop_token& stop) mutable {
      EXPECT_EQ(platform::ListenForEvents(kScannerMonitorSignature), platform::kNoErr);
      platform::InstallAppleEventHandler('OLsc', 'TNst', [this](const platform::AppleEvent& event, auto&) {
        const platform::AEDesc* record = event.Find(platform::kDirectObject);
        const std::lock_guard lock(mutex_);
        if (record && record->type == 'ttNS' && record->data.size() == 76) {
          platform::ByteReader in(record->data, std::endian::big);
          in.Skip(kNoticeFlagOffset);
          notices_.push_back(in.U32());
        } else {
          notices_.push_back(kMalformed);
        }
        return platform::kNoErr;
      });
      listening.set_value();
      while (!stop.stop_requested()) {
        platform::RunLoop::Current()->RunOnce(50ms);
        while (platform::IsAppleEventWaiting()) platform::ProcessAppleEvent();
      }
    });
    ready.wait();
  }

  static constexpr std::uint32_t kMalformed = 0xFFFFFFFF;
  std::mutex mutex_;
  std::vector<std::uint32_t> notices_;
  std::jthread thread_;
};

class Monitor : public CommandLine {
 protected:
  Monitor() { monitor_.Notices(); }

  std::vector<std::uint32_t> Notices() { return monitor_.Notices(); }

  MonitorThread& monitor_ = MonitorThread::Get();
};

TEST_F(Monitor, HearsOneOpeningAndOneClosingNoticeOfEachRunPastStartUp) {
  const std::vector<std::uint32_t> openAndClose{1, 0};
  EXPECT_EQ(installation_.Run({kWizard}).status, 1);
  EXPECT_EQ(Notices(), openAndClose);
  EXPECT_EQ(installation_.Run({"-OVPC:\"Sim Scanner\",MAC:02004F4C5601"}).status, 4);
  EXPECT_EQ(Notices(), openAndClose);
  std::filesystem::remove_all(installation_.App() / "Contents/PlugIns/RUZAVO.bundle");
  EXPECT_EQ(installation_.Run({kWizard}).status, 0);
  EXPECT_EQ(Notices(), openAndClose);
}

TEST_F(Monitor, HearsNothingWhenStartUpFails) {
  Installation empty(std::vector<std::string>{});
  const auto outcome = empty.Run({kWizard});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.errors.find("missing or damaged"), std::string::npos) << outcome.errors;
  EXPECT_TRUE(Notices().empty());
}

// A product-id query, answered by a program that waits for it.
class Query : public CommandLine {
 protected:
  struct Reply {
    int exitStatus;
    std::uint16_t status;
    std::string name;
  };

  Reply Ask(const platform::AEDesc& request) {
    test::Peer program({installation_.Program().native(), "-S"}, {}, test::Home() / "query.txt");
    EXPECT_TRUE(test::WaitFor([] { return platform::FindRunningProgram(kSettingUtilitySignature).has_value(); }, 10s));
    platform::AppleEvent reply;
    const OSErr sent = platform::SendAppleEvent(
        kSettingUtilitySignature,
        platform::AppleEvent{kQueryEventClass, kQueryEventId, {{platform::kDirectObject, request}}}, &reply, 10s);
    EXPECT_EQ(sent, platform::kNoErr);
    Reply answer{program.Wait(10s), 0xFFFF, {}};
    if (const platform::AEDesc* record = reply.Find(platform::kDirectObject)) {
      EXPECT_EQ(record->type, kQueryReplyType);
      EXPECT_EQ(record->data.size(), kQueryReplySize);
      platform::ByteReader in(record->data, std::endian::big);
      answer.status = in.U16();
      const auto text = in.Take(256);
      answer.name.assign(reinterpret_cast<const char*>(text.data()),
                         strnlen(reinterpret_cast<const char*>(text.data()), text.size()));
    }
    return answer;
  }

  static platform::AEDesc Text(std::string_view text) { return platform::AEDesc::Of('utf8', platform::AsBytes(text)); }
};

TEST_F(Query, AProductIdIsAnsweredWithItsModel) {
  const Reply found = Ask(Text("PID 0101"));
  EXPECT_EQ(found.exitStatus, 1);
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.name, "Sim Office");
}

TEST_F(Query, UnknownAndMalformedIdsAreAnsweredToo) {
  struct Case {
    std::string request;
    int exitStatus;
    std::uint16_t status;
  };
  const Case cases[] = {{"0FFF", 4, 2}, {"PID 0000", 0, 1}, {"PID 010", 0, 1}, {std::string(17, '1'), 0, 1}};
  for (const Case& c : cases) {
    const Reply reply = Ask(Text(c.request));
    EXPECT_EQ(reply.exitStatus, c.exitStatus) << c.request;
    EXPECT_EQ(reply.status, c.status) << c.request;
    EXPECT_EQ(reply.name, "") << c.request;
  }
}

}  // namespace
