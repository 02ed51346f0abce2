// The firmware step of a whole check against a server of the tests' own: the RCX file list and the updaters'
// information, the devices' versions, the zipped RCX files, and the "- FW" candidates that come of them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "platform/archive/api/archive.h"
#include "platform/http/api/http.h"
#include "update/engine/api/check_controller.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"
#include "update/engine/tests/fixture.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing::Engine;

// The engine's setting file, written by Engine's constructor, names this same path on the fake
// server, so the engine's queries land on keys built from it. The server looks up the whole target
// as one string: a parameter more, less or in another order finds no answer and gets the 404. It
// must stand above kFirmwareRequests, whose initialisers read it.
const std::string kQuery = "/dsc/du/01/DriverUpdateInfo?";

// The requests of the firmware step, each with whether the printer's offer still comes when that one alone fails.
const struct FirmwareRequest {
  const char* what;
  std::string path;
  // The two lists serve both models, so spoiling either costs the printer its offer too. The
  // scanner's RCX file concerns the scanner alone. The scanner's offer is lost in all three cases,
  // which is why there is no field for it.
  bool printerOffered;
} kFirmwareRequests[] = {
    {"the RCX file list", kQuery + "PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=64&LG2=EN", false},
    {"the firmware information", kQuery + "PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=63&LG2=EN", false},
    {"the scanner's RCX file", "/rcx/s1.zip", true},
};

// Plays the printer queues and the one scanner of the firmware step. The test fills the maps
// before a check starts; the overrides then answer from them by queue or scanner name.
class FirmwareDevices : public testing::Devices {
 public:
  std::map<std::string, std::string> queues{{"office-q", "OLVEX Sample P100"}};
  // By queue name, the raw bytes of the printer's answer: six leading bytes, then the version up
  // to a semicolon or two spaces.
  std::map<std::string, std::vector<std::uint8_t>> replies;
  std::map<std::string, std::string> scannerVersions;  // by scanner name; absent: no "#VER"
  // Atomic, like `asked`, because the inquiry runs on the worker's thread while the test sets and
  // polls these from its own.
  std::atomic<bool> stalled{false};
  std::atomic<bool> asked{false};
  // Not guarded by a lock: read it once the check has finished, when the worker no longer adds to
  // it.
  std::vector<std::string> askedQueues;
  bool IsExistIo() override { return true; }
  std::map<std::string, std::string> RegistrationPrinterInfo() override { return queues; }
  PrinterFirmwareData PrinterFirmwareVersionData(std::string_view queue, std::string_view,
                                                 const std::atomic<bool>*) override {
    askedQueues.emplace_back(queue);
    const auto found = replies.find(std::string(queue));
    // A queue without a reply is reported as a failed inquiry, which differs from a reply whose
    // version is empty.
    if (found == replies.end()) return {.result = PrinterFirmwareData::Result::kNotDictionary, .reply = {}};
    return {.result = PrinterFirmwareData::Result::kValue, .reply = found->second};
  }
  std::vector<FirmwareScanner> FirmwareScanners() override {
    // The full name is the key into scannerVersions and, in the RCX file list, the name of the
    // scanner's block. The candidate's name in the table drops the maker's prefix: "Olvex Scan S1"
    // becomes "Scan S1- FW".
    return {{.name = "Olvex Scan S1", .shortName = "Scan S1", .usbLocation = 0x01100000, .ipAddress = std::nullopt}};
  }
  std::optional<std::string> ScannerDirectFirmwareVersion(const FirmwareScanner& scanner,
                                                          const std::atomic<bool>* cancel) override {
    if (stalled) {
      // A scanner that never answers: only the request's cancel ends the inquiry (the bound keeps a fault from
      // hanging the test).
      asked = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // The pointer is tested before it is read, as an inquiry may come without a cancel flag. The
      // flag is polled every 10 ms, so a cancel is noticed almost at once.
      while (!(cancel && *cancel) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return std::nullopt;
    }
    const auto found = scannerVersions.find(scanner.name);
    return found == scannerVersions.end() ? std::nullopt : std::optional(found->second);
  }
};

// Unpacks for real, which the RCX files need.
class Unpacking : public testing::Services {
 public:
  int ExtractArchive(const std::string& archive, const std::string& folder) override {
    return platform::archive::Extract(archive, folder) == 0 ? kUnpacked : kUnpackFailed;
  }
};

// The text passes through a std::string, so one made from a literal ends at the first zero byte.
// The replies here therefore use 1 to 6 as their leading bytes.
std::vector<std::uint8_t> Reply(const std::string& text) { return {text.begin(), text.end()}; }

// The description behind an updater's information URL. Its one text is under EN, the language that
// the queries ask for with LG2=EN.
std::string InfoPlist(const std::string& application) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
         "<key>ApplicationName</key><string>" +
         application +
         "</string><key>InstallFolderPath</key><string>/Applications/Olvex Software/Olvex Firmware Updater</string>"
         "<key>SupportOS</key><dict><key>MinimumOS</key><string>10.6</string></dict>"
         "<key>ApplicationDescription</key><dict><key>EN</key><string>New firmware</string></dict></dict></plist>";
}

// Builds an RCX file that serves for a printer or a scanner. The version is written twice: under 3
// in [D], where a printer's is kept, and under 3 in [Z_MAIN], where a scanner's stands beside its
// module name MAIN. The callers pass type 11 for the printer and 13 for the scanner.
std::string Rcx(const std::string& type, const std::string& version, const std::string& format) {
  return "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1=\"2\"\r\n2=\"" + type + "\"\r\n[D]\r\n3=\"" + version +
         "\"\r\n7=\"" + format + "\"\r\n[Z_MAIN]\r\n1=\"MAIN\"\r\n3=\"" + version + "\"\r\n10=\"" + format + "\"\r\n\f";
}

// Returns the bytes of a real zip holding the one file <name>.rcx. The files are made under
// OLVEX_HOME in a folder named for `name`, so calls that must not share files need different
// names.
std::string Zipped(const std::string& name, const std::string& rcx) {
  const fs::path folder = fs::path(std::getenv("OLVEX_HOME")) / "zips" / name;
  fs::create_directories(folder);
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the archive is made.
  std::ofstream(folder / (name + ".rcx"), std::ios::binary) << rcx;
  // The zip is put beside the folder, not inside it, so that it does not become part of its own
  // content.
  const fs::path zip = folder.parent_path() / (name + ".zip");
  EXPECT_EQ(platform::archive::Create(platform::archive::Kind::kZip, zip.string(), folder.string()), 0);
  std::ifstream in(zip, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps an item's failure apart from a failure of the whole check, since a check can report the
// first and still finish. A later item failure replaces an earlier one.
class Delegate : public CheckDelegate {
 public:
  bool finished = false;
  int failures = 0;
  std::optional<RequestError> itemFailure;
  void CheckDidFail(const RequestError&) override { ++failures; }
  void CheckItemDidFail(const RequestError& error) override { itemFailure = error; }
  void CheckDidFinish() override { finished = true; }
};

class FirmwareFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    // Engine's constructor has just installed its own device facts and services, so these two
    // calls must come after it to take their place.
    SetDeviceFacts(&devices);
    SetInstallServices(&unpacking);
    const fs::path bundle = fs::path(std::getenv("OLVEX_HOME")) / "UpdateCenter.app";
    fs::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.olvex.test.UpdateCenter</string><key>CFBundleShortVersionString</key><string>2.0.0</string>"
           "</dict></plist>";
    SetApplicationBundle(platform::OpenBundle(bundle.string()));
    devices.models = std::vector<std::string>{"OLVEX Sample P100"};
    const std::string base = engine->Server().Base();
    // This query and the next are the check's other lists, outside the firmware step. They need an
    // answer of their own because a path with none set gets a 404.
    engine->Server().Set(kQuery + "PR=SW&CTI=61&LG2=EN", {200, "[Nothing;MacI10]\nDriverVersion=1.0\n", ""});
    engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN",
                         {200, "[Sample P100;MacI10]\r\nScannerDriver=\r\n", ""});
    // Three blocks. ScannerDriver names the updater and leads to that updater's blocks in the
    // CTI=63 answer. The printer's version loses its ".FY12" and counts as AB12. "Olvex Unplugged"
    // matches no device, and its gone.zip is not set on the server.
    engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=64&LG2=EN",
                         {200,
                          "[OLVEX Sample P100;MacI10]\r\nDriverVersion=AB12.FY12\r\nDriverLocation=" + base +
                              "/rcx/p100.zip\r\nDriverSize=300\r\nScannerDriver=P100Updater\r\n"
                              "[Olvex Scan S1;MacI10]\r\nDriverVersion=0200\r\nDriverLocation=" +
                              base +
                              "/rcx/s1.zip\r\nDriverSize=300\r\nScannerDriver=S1Updater\r\n"
                              "[Olvex Unplugged;MacI10]\r\nDriverVersion=9\r\nDriverLocation=" +
                              base + "/rcx/gone.zip\r\nDriverSize=300\r\nScannerDriver=GoneUpdater\r\n",
                          ""});
    std::string information;
    // Each updater gets two blocks: one under its own name for the package, and one with
    // "FirmwareInfo" added for the description. The package size of 2097152 bytes is 2 x 1048576
    // and shows as "2.0" in the table.
    for (const std::string updater : {"P100Updater", "S1Updater", "GoneUpdater"}) {
      information += "[" + updater + ";MacI10]\r\nDriverLocation=" + base + "/pkg/" + updater +
                     ".dmg\r\nDriverSize=2097152\r\n[" + updater + "FirmwareInfo;MacI10]\r\nDriverLocation=" + base +
                     "/info/" + updater + ".plist\r\nDriverSize=5\r\n";
      engine->Server().Set("/info/" + updater + ".plist", {200, InfoPlist(updater + ".app"), ""});
    }
    engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=63&LG2=EN", {200, information, ""});
    // The versions inside the RCX files agree with those of the list, AB12 and 0200, so a device
    // is older or current by either.
    engine->Server().Set("/rcx/p100.zip", {200, Zipped("p100", Rcx("11", "AB12", "$(0,4)")), ""});
    engine->Server().Set("/rcx/s1.zip", {200, Zipped("s1", Rcx("13", "0200", "$(0,4)")), ""});
  }
  void TearDown() override {
    SetApplicationBundle({});
    // Engine's destructor cancels the requests and waits for the worker. It has to run here, while
    // `devices` and `unpacking` still exist: they are declared after `engine`, so they would be
    // destroyed before it if it were left to the fixture's own destruction.
    engine.reset();
  }
  // A printer and a scanner whose firmware is older than what the server offers.
  void OlderDevices() {
    // The literal is split after \x06 because a hexadecimal escape takes every hex digit that
    // follows: in one piece, the A, B, 1 and 0 of the version would be read as part of it. The
    // version here is AB10, older than AB12.
    devices.replies["office-q"] = Reply(
        "\x01\x02\x03\x04\x05\x06"
        "AB10;rest");
    // The module name and its version in one string: MAIN at 0100, against the 0200 that the
    // server offers.
    devices.scannerVersions["Olvex Scan S1"] = "MAIN0100";
  }
  // Runs one check to its end and returns a copy of what the delegate was told. The delegate is
  // declared before the controller that points to it, so it outlives it. The wait uses EXPECT, as
  // an ASSERT cannot be used in a function that returns a value.
  Delegate RunCheck() {
    Delegate delegate;
    UpdateInfoCheckController controller(&delegate);
    controller.Start();
    EXPECT_TRUE(engine->RunUntil([&] { return delegate.finished || delegate.failures > 0; }));
    // The condition is never true and the time is zero: this just gives the loop a last turn for
    // what was queued along with the finish.
    engine->RunUntil([] { return false; }, 0);
    return delegate;
  }
  std::unique_ptr<Engine> engine;
  FirmwareDevices devices;
  Unpacking unpacking;
  // The process-wide table, not one of the fixture's own. Engine's constructor empties it, so a
  // case starts without the candidates of the one before.
  SoftwareTable& table = SoftwareTable::Shared();
};

TEST_F(FirmwareFlow, OlderDevicesGetFirmwareUpdaterCandidates) {
  OlderDevices();
  EXPECT_TRUE(RunCheck().finished);
  // One entry, so the queue was asked once and no other queue was.
  EXPECT_EQ(devices.askedQueues, std::vector<std::string>{"office-q"});
  ASSERT_TRUE(table.HasEntry("Sample P100- FW"));
  ASSERT_TRUE(table.HasEntry("Scan S1- FW"));
  EXPECT_FALSE(table.HasEntry("Unplugged- FW"));
  EXPECT_TRUE(table.IsFirmwareUpdater("Sample P100- FW"));
  EXPECT_EQ(table.Version("Sample P100- FW"), "AB12");
  EXPECT_EQ(table.Mdl("Sample P100- FW"), "OLVEX Sample P100");
  // Reached through the updater's name: the scanner's block names S1Updater, and that updater's
  // block gives the package.
  EXPECT_EQ(table.DownloadUrl("Scan S1- FW"), engine->Server().Base() + "/pkg/S1Updater.dmg");
  EXPECT_EQ(table.TextValue("Scan S1- FW", "size"), "2.0");
  EXPECT_EQ(FirmwareUpdateInfoManager::Shared().FirmwareVersionInfo().at("office-q"), "AB10");
}

// The quit waits for the worker only so long: a scanner that does not answer is let go when the check is cancelled.
TEST_F(FirmwareFlow, ACancelEndsTheInquiryOfAStalledScanner) {
  devices.replies["office-q"] = Reply(
      "\x01\x02\x03\x04\x05\x06"
      "AB10;rest");
  devices.stalled = true;
  {
    // A controller that was cancelled stays so: the next check has one of its own.
    Delegate delegate;
    UpdateInfoCheckController controller(&delegate);
    controller.Start();
    // The cancel must fall inside the inquiry. Cancelling before the scanner was asked would let
    // this test pass without a stalled scanner to let go.
    ASSERT_TRUE(engine->RunUntil([&] { return devices.asked.load(); }));
    Worker* worker = ServerAccessAgent::Shared().CurrentWorker();
    ASSERT_NE(worker, nullptr);
    controller.Cancel();
    // Ten seconds are far below the 60 after which the stalled scanner gives up by itself, so an
    // emptied queue within them is the work of the cancel.
    EXPECT_TRUE(engine->RunUntil([&] { return worker->NumOfRequests() == 0; }, 10));
    EXPECT_FALSE(delegate.finished);
  }
  // Cleared before the second check, whose scanner inquiry would otherwise stall as well.
  devices.stalled = false;
  devices.scannerVersions["Olvex Scan S1"] = "MAIN0100";
  // A check started after the cancel runs to its end, and offers what the first would have.
  EXPECT_TRUE(RunCheck().finished);
  EXPECT_TRUE(table.HasEntry("Scan S1- FW"));
}

// A block of the firmware description list that is not UTF-8 costs that model alone.
TEST_F(FirmwareFlow, ABrokenBlockOfTheFirmwareListCostsOnlyItsModel) {
  const std::string base = engine->Server().Base();
  // Replaces the list from SetUp. The byte 0xFF cannot occur in UTF-8, and it stands in the
  // scanner's version, while the printer's block before it is sound.
  engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=64&LG2=EN",
                       {200,
                        "[OLVEX Sample P100;MacI10]\r\nDriverVersion=AB12.FY12\r\nDriverLocation=" + base +
                            "/rcx/p100.zip\r\nDriverSize=300\r\nScannerDriver=P100Updater\r\n"
                            "[Olvex Scan S1;MacI10]\r\nDriverVersion=02\xFF\r\nDriverLocation=" +
                            base + "/rcx/s1.zip\r\nDriverSize=300\r\nScannerDriver=S1Updater\r\n",
                        ""});
  OlderDevices();
  EXPECT_TRUE(RunCheck().finished);
  EXPECT_TRUE(table.HasEntry("Sample P100- FW"));
  EXPECT_FALSE(table.HasEntry("Scan S1- FW"));
}

// A firmware answer that the server spoils (here: too large to keep) costs the offers it was for and is told with
// its own alert, not taken for a machine without network; what else the check found stands.
TEST_F(FirmwareFlow, ASpoiledFirmwareAnswerIsToldAndCostsOnlyItsOffers) {
  // One byte over the limit, the smallest reply that is too large.
  const std::string huge(platform::http::kMaxReplyBytes + 1, '#');
  bool first = true;
  for (const FirmwareRequest& c : kFirmwareRequests) {
    // Each case on the sound server of a fresh start.
    if (!std::exchange(first, false)) TearDown(), SetUp();
    OlderDevices();
    engine->Server().Set(c.path, {200, huge, ""});
    table.ResetForTests();
    const Delegate delegate = RunCheck();
    EXPECT_TRUE(delegate.finished) << c.what;
    ASSERT_TRUE(delegate.itemFailure) << c.what;
    EXPECT_EQ(delegate.itemFailure->code, failure::kTooLarge) << c.what;
    EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(delegate.itemFailure), 3005) << c.what;
    EXPECT_EQ(table.HasEntry("Sample P100- FW"), c.printerOffered) << c.what;
    EXPECT_FALSE(table.HasEntry("Scan S1- FW")) << c.what;
  }
}

// A firmware answer of no success, or cut short, is that request's failed fetch, whatever its body holds: the RCX
// file list and the firmware information are not taken, and an RCX file is not unpacked.
TEST_F(FirmwareFlow, AFirmwareAnswerOfNoSuccessIsAFailedFetch) {
  // Makes the first pass use what gtest's own SetUp prepared. Each later pass takes the fixture
  // down and sets it up again, and gtest's TearDown ends the last one.
  bool first = true;
  for (const testing::Spoiling& spoiling : testing::kSpoilings) {
    for (const FirmwareRequest& c : kFirmwareRequests) {
      const std::string what = std::string(spoiling.what) + " for " + c.what;
      if (!std::exchange(first, false)) TearDown(), SetUp();
      OlderDevices();
      // Comes after the fixture is set up again, as a new Engine has a new server that knows
      // nothing of earlier spoilings.
      engine->Server().Spoil(c.path, spoiling);
      table.ResetForTests();
      const Delegate delegate = RunCheck();
      EXPECT_TRUE(delegate.finished) << what;
      // The server's own failure is told, as one that leaves the firmware offers out is; an error status is the
      // fetch's plain failure, which costs the offers without a word.
      const int code = testing::FetchFailureCode(spoiling);
      // FetchFailureCode gives kCutShort for a shortened body and kRedirected for a 3xx status
      // other than 304, and both are told. Any other spoiling, such as an uncut 404 or a 304,
      // gives kUnreachable and no item failure.
      if (code == failure::kUnreachable) {
        EXPECT_FALSE(delegate.itemFailure) << what;
      } else {
        ASSERT_TRUE(delegate.itemFailure) << what;
        EXPECT_EQ(delegate.itemFailure->code, code) << what;
      }
      EXPECT_EQ(table.HasEntry("Sample P100- FW"), c.printerOffered) << what;
      EXPECT_FALSE(table.HasEntry("Scan S1- FW")) << what;
      // A spoiled redirect points to a path of the same server that starts with kMovedPath, so a
      // client that followed it would show up among the server's requests.
      EXPECT_FALSE(engine->Server().FollowedAnyRedirection()) << what;
    }
  }
}

TEST_F(FirmwareFlow, CurrentDevicesBrokenFilesAndMissingVersionsOfferNothing) {
  struct Case {
    const char* what;
    std::string printerReply;
    std::optional<std::string> scannerVersion;
    std::string printerRcx;
  };
  // In the first case the two spaces end the reply's version, so AB12 meets AB12, and the
  // scanner's 0200 meets 0200. In the second the printer's AB10 is older, but there is no usable
  // RCX file to compare it with. In the third the semicolon directly after the six bytes leaves
  // the version empty; as it is no hex digit, that literal needs no split.
  const Case cases[] = {
      {"current devices",
       "\x01\x02\x03\x04\x05\x06"
       "AB12  old",
       "MAIN0200", Rcx("11", "AB12", "$(0,4)")},
      {"a malformed RCX file (17) and no scanner version (18)",
       "\x01\x02\x03\x04\x05\x06"
       "AB10",
       std::nullopt, "RCX\nMARUT OLVEX OlvexNet Form\n[A]\n1=\"2\"\n"},
      {"an empty printer version (18)", "\x01\x02\x03\x04\x05\x06;AB10", std::nullopt, Rcx("11", "AB12", "$(0,4)")},
  };
  // Gives every case's zip its own name, so its folder holds that case's RCX file alone.
  int index = 0;
  for (const Case& c : cases) {
    devices.replies["office-q"] = Reply(c.printerReply);
    // Without this the MAIN0200 of the first case would remain for those that have no scanner
    // version.
    devices.scannerVersions.clear();
    if (c.scannerVersion) devices.scannerVersions["Olvex Scan S1"] = *c.scannerVersion;
    engine->Server().Set("/rcx/p100.zip", {200, Zipped("p100-" + std::to_string(index++), c.printerRcx), ""});
    table.ResetForTests();
    EXPECT_TRUE(RunCheck().finished) << c.what;
    EXPECT_FALSE(table.HasEntry("Sample P100- FW")) << c.what;
    EXPECT_FALSE(table.HasEntry("Scan S1- FW")) << c.what;
    // Accepts an absent list as well as an empty one. It is wider than the two checks above: no
    // candidate under any other name may appear either.
    EXPECT_FALSE(table.UniqueSoftwareNameList().has_value() && !table.UniqueSoftwareNameList()->empty()) << c.what;
  }
}

// An RCX file that cannot be unpacked, for want of a folder to put it in, is a failed download: the model's entry goes.
TEST(RcxDownload, NoFolderToUnpackInFails) {
  Engine engine;
  engine.Server().Set("/rcx/p100.zip", {200, Zipped("p100", Rcx("11", "AB12", "$(0,4)")), ""});
  PropertyList record;
  record.Set("modelName", Text("Sample P100"));
  record.Set("RCXFileURL", Text(engine.Server().Base() + "/rcx/p100.zip"));
  PropertyList list;
  list.Set("Sample P100", record);
  FirmwareUpdateInfoManager& manager = FirmwareUpdateInfoManager::Shared();
  manager.SetRCXFileListModel(list);
  // Shows that the entry is there beforehand; without it the count of zero at the end would prove
  // nothing.
  ASSERT_EQ(manager.FirmwareInfo().count("Sample P100"), 1U);
  // A file where the private temporary folder belongs.
  const std::filesystem::path temporary = PrivateTemporaryFolder();
  std::filesystem::remove_all(temporary);
  std::ofstream(temporary) << "in the way";
  // Executed directly on this thread, without the agent's queue, so the result can be read as soon
  // as Execute returns.
  DownloadRcxFileRequest request(nullptr, "Sample P100");
  request.Execute();
  // Removed before the assertions, since an ASSERT that fails leaves the test at once and the file
  // would stay in the way of later cases.
  std::filesystem::remove(temporary);
  ASSERT_TRUE(request.Error());
  EXPECT_EQ(request.Error()->code, 17);
  EXPECT_EQ(manager.FirmwareInfo().count("Sample P100"), 0U);
}

TEST(FirmwareReplies, VersionsListsAndInformation) {
  struct Case {
    std::string reply;
    std::string version;
  };
  // The first six bytes are skipped, and the version runs to a semicolon, to two spaces or to the
  // end. So "123456AB 10  tail" gives "AB 10": a single space belongs to the version, even at its
  // end. A reply of six bytes or fewer gives an empty one.
  const Case cases[] = {
      {"123456AB10;x", "AB10"}, {"123456;AB10", ""}, {"123456AB 10  tail", "AB 10"}, {"123456AB10 ", "AB10 "},
      {"123456", ""},           {"12345", ""},       {"123456AB10", "AB10"},         {"123456AB10 \xff", "AB10 \xff"},
  };
  for (const Case& c : cases) {
    // The last case lists the bytes as cut, with \xff in them. As they are not UTF-8, the expected
    // result becomes the empty string.
    EXPECT_EQ(ParseFirmwareVersionReply(platform::AsBytes(c.reply)), IsValidUtf8(c.version) ? c.version : "")
        << c.reply;
  }
  // The ending goes when FY is followed by two digits. With one digit, or with nothing after the
  // dot, the text stays whole.
  EXPECT_EQ(FirmwareListVersion("2.10.FY12"), "2.10");
  EXPECT_EQ(FirmwareListVersion("2.10.FY1"), "2.10.FY1");
  EXPECT_EQ(FirmwareListVersion("2.10"), "2.10");
  EXPECT_EQ(FirmwareListVersion("2.10."), "2.10.");

  // Of three blocks one is kept: B names no updater in ScannerDriver, and C is for another system
  // than MacI10. A's key has lost the maker's prefix, and its version the ".FY10".
  const PropertyList list = ParseRcxFileList(
      "[OLVEX A;MacI10]\nDriverVersion=1.FY10\nDriverLocation=u\nDriverSize=3\nScannerDriver=AU\n"
      "[B;MacI10]\nDriverVersion=1\nDriverLocation=u\nDriverSize=3\n"
      "[C;Other]\nDriverVersion=1\nDriverLocation=u\nDriverSize=3\nScannerDriver=CU\n");
  ASSERT_EQ(EntryCount(list), 1u);
  EXPECT_EQ(TextOf(*list.Find("A"), "version"), "1");
  EXPECT_EQ(EntryCount(ParseRcxFileList("[C;Other]\nDriverVersion=1\n")), 0u);

  // The two blocks of one updater become a single record. The package size is turned into
  // megabytes, 1048576 / 1048576 = "1.0", while the size of the description stays as the server
  // wrote it.
  const std::vector<PropertyList> information = ParseFirmwareInformation(
      "[AU;MacI10]\nDriverLocation=d\nDriverSize=1048576\n[AUFirmwareInfo;MacI10]\nDriverLocation=i\nDriverSize=7\n");
  ASSERT_EQ(information.size(), 1u);
  EXPECT_EQ(TextOf(information[0], "downloadURL"), "d");
  EXPECT_EQ(TextOf(information[0], "size"), "1.0");
  EXPECT_EQ(TextOf(information[0], "informationURL"), "i");
  EXPECT_EQ(TextOf(information[0], "informationSize"), "7");
}

}  // namespace
}  // namespace update
