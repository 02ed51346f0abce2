// The firmware decisions: installed updaters, offers narrowed by the devices' versions, and the candidates that
// reach the software table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/archive/api/archive.h"
#include "tests/support/api/folders.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// Unpacks for real; the rest is not asked for here.
class Unpacker : public InstallServices {
 public:
  Verification Verify(const std::string&) override { return {}; }
  int ShowAuthenticAlert(const std::string&, const std::string&) override { return 1000; }
  int RunPrivileged(const PrivilegedStep&) override { return -1; }
  void ReleaseAuthorization() override {}
  // Needed because an updater's description file is a zip that has to be unpacked before its RCX
  // content can be read. Translates the archive library's result, where 0 is success, into the
  // codes of InstallServices.
  int ExtractArchive(const std::string& archive, const std::string& folder) override {
    return platform::archive::Extract(archive, folder) == 0 ? kUnpacked : kUnpackFailed;
  }
  bool ListArchive(const std::string&) override { return true; }
  std::optional<std::string> MountImage(const std::string&) override { return std::nullopt; }
  void EjectImage(const std::string&) override {}
  bool Open(const std::string&, bool) override { return false; }
};

// Knows the print queues and nothing else. The map is copied out at each call, so a test can
// change `queues` between two steps of the manager and the next step sees the change.
class Queues : public DeviceFacts {
 public:
  std::map<std::string, std::string> queues;
  std::optional<std::vector<std::string>> RegistrationModelList() override { return std::nullopt; }
  std::optional<std::vector<std::string>> PrinterModelList() override { return std::nullopt; }
  std::optional<std::string> RidWithModelName(std::string_view) override { return std::nullopt; }
  std::optional<std::string> CmdWithModelName(std::string_view) override { return std::nullopt; }
  std::map<std::string, std::string> RegistrationPrinterInfo() override { return queues; }
};

// A printer's RCX file keeps its version under 3 in [D], the place that Value("D", "3") reads.
std::string PrinterRcx(const std::string& version) {
  return "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1=\"2\"\r\n2=\"11\"\r\n[D]\r\n3=\"" + version +
         "\"\r\n7=\"$(0,4)\"\r\n\f";
}

// A scanner's RCX file keeps its version in a module's section, with the module's name under 1. A
// device version of "MAIN0100" is therefore compared, for the module MAIN, as 0100 with the
// `version` given here.
std::string ScannerRcx(const std::string& version) {
  return "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1=\"3\"\r\n2=\"13\"\r\n[Z_MAIN]\r\n1=\"MAIN\"\r\n3=\"" + version +
         "\"\r\n10=\"$(0,4)\"\r\n";
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An updater folder: the application when asked, and a description file zipping `rcx` (none when empty).
void Install(const fs::path& folder, const std::string& model, const std::string& rcx, bool application) {
  const fs::path home = folder / model;
  fs::create_directories(home);
  // The placeholder content is enough for these tests, which need the application to be present
  // and do not start it.
  if (application) WriteFile(home / (model + ".app") / "Contents" / "Info.plist", "<plist/>");
  if (rcx.empty()) return;
  // Beside the updaters' folder and not in it, where the manager would come across it as one more
  // installed updater.
  const fs::path content = folder.parent_path() / ("content-" + model);
  WriteFile(content / "firmware.rcx", rcx);
  // A failing ASSERT in a helper leaves the helper alone; the test that called it goes on and is
  // marked as failed.
  ASSERT_EQ(
      platform::archive::Create(platform::archive::Kind::kZip, (home / (model + ".efu")).string(), content.string()),
      0);
  fs::remove_all(content);
}

// One entry of the RCX file list as the manager takes it. FirmwareUpdaterName must equal the
// modelName of an UpdaterInfo entry for the two to be joined. The URL is not fetched in these
// tests, which hand over the RCX data themselves.
PropertyList Offer(const std::string& model, const std::string& updater) {
  PropertyList entry{PropertyList::Dictionary{}};
  entry.Set("modelName", Text(model));
  entry.Set("RCXFileURL", Text("https://firmware.example/" + model + ".zip"));
  entry.Set("FirmwareUpdaterName", Text(updater));
  return entry;
}

// Each value is the name of its own key, so a value found in the software table shows which key it
// was taken from.
PropertyList UpdaterInfo(const std::string& updater) {
  PropertyList entry{PropertyList::Dictionary{}};
  entry.Set("modelName", Text(updater));
  for (const char* key : {"version", "informationURL", "downloadURL", "size"}) entry.Set(key, Text(key));
  return entry;
}

class Firmware : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder for each test by its name, so the manager does not find updaters that another test
    // installed.
    folder_ = test::Home() / "updaters" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    SetInstallServices(&unpacker_);
    SetDeviceFacts(&queues_);
  }
  void TearDown() override {
    // The registered pointers lead to members of this fixture and must be withdrawn before those
    // are destroyed.
    SetInstallServices(nullptr);
    SetDeviceFacts(nullptr);
    // The software table is shared by the whole process, so the candidates of this test are taken
    // out by name. An absent list counts as empty.
    for (const std::string& name :
         SoftwareTable::Shared().UniqueSoftwareNameList().value_or(std::vector<std::string>{})) {
      SoftwareTable::Shared().RemoveSoftwareInformation(name);
    }
  }
  fs::path folder_;
  Unpacker unpacker_;
  Queues queues_;
};

// The prefix counts in both spellings and needs the space after it: "OLVEX Olvex X" loses both and
// leaves "X", while "OLVEXSample" stays as it is.
TEST(FirmwareNames, LoseTheMakersPrefixOnce) {
  EXPECT_EQ(FirmwareUpdateInfoManager::ConvertKeyModelName("OLVEX Sample P100"), "Sample P100");
  EXPECT_EQ(FirmwareUpdateInfoManager::ConvertKeyModelName("Olvex Scan S1"), "Scan S1");
  EXPECT_EQ(FirmwareUpdateInfoManager::ConvertKeyModelName("OLVEX Olvex X"), "X");
  EXPECT_EQ(FirmwareUpdateInfoManager::ConvertKeyModelName("OLVEXSample"), "OLVEXSample");
}

TEST_F(Firmware, InstalledUpdatersNeedApplicationAndDescription) {
  Install(folder_, "Kept", PrinterRcx("AB12"), true);
  Install(folder_, "NoApplication", PrinterRcx("AB12"), false);
  Install(folder_, "BadDescription", "not an rcx file", true);
  Install(folder_, "NoDescription", "", true);
  // The constructor reads the folder and also clears it up, so the updaters have to be installed
  // before this line.
  const FirmwareUpdateInfoManager manager(folder_.string());
  const auto& installed = manager.InstalledFirmwareInfo();
  ASSERT_EQ(installed.size(), 2u);
  EXPECT_EQ(installed.at("Kept").path, (folder_ / "Kept").string());
  EXPECT_EQ(installed.at("Kept").rcxDataModel.Value("D", "3"), "AB12");
  // The updater without an application is still known by its description, although its folder is
  // deleted. The other two gave no readable description and are not listed at all.
  EXPECT_TRUE(installed.contains("NoApplication"));
  EXPECT_TRUE(fs::exists(folder_ / "Kept"));
  for (const char* gone : {"NoApplication", "BadDescription", "NoDescription"})
    EXPECT_FALSE(fs::exists(folder_ / gone));
}

TEST_F(Firmware, OffersNarrowToTheDevicesThatNeedThem) {
  FirmwareUpdateInfoManager manager(folder_.string());
  // "OLVEX Sample P100 Plus" contains the offered "Sample P100"; "Other" contains no offered
  // model, so its queue is not among those to ask.
  queues_.queues = {{"current", "OLVEX Sample P100"}, {"older", "OLVEX Sample P100 Plus"}, {"other", "Other"}};
  PropertyList list{PropertyList::Dictionary{}};
  list.Set("Sample P100", Offer("Sample P100", "P100 Updater"));
  list.Set("Scan S1", Offer("Scan S1", "S1 Updater"));
  list.Set("Scan S2", Offer("Scan S2", "S2 Updater"));
  list.Set("Gone", Offer("Gone", "Gone Updater"));
  manager.SetRCXFileListModel(list);

  // A queue's model that merely contains the firmware model is matched too.
  EXPECT_EQ(manager.CheckAddedPrinter(), (std::vector<std::string>{"current", "older"}));
  manager.SetFirmwareVersion("AB12", "current");
  manager.SetFirmwareVersion("AB10", "older");
  manager.SetFirmwareVersion("", "other");
  manager.SetScannerFirmwareVersion("MAIN0100", "Scan S1");
  // Newer than the 0200 that the RCX file will bring, so this scanner needs no update. The name
  // has the maker's prefix here, though the offer's key has none.
  manager.SetScannerFirmwareVersion("MAIN0300", "Olvex Scan S2");
  queues_.queues = {{"current", "OLVEX Sample P100"}, {"older", "Sample P100"}};
  // The result names models and not queues, so two queues of the same model give one entry.
  EXPECT_EQ(manager.CheckFirmwareVersionPrinter(), std::vector<std::string>{"Sample P100"});
  EXPECT_FALSE(manager.FirmwareInfo().contains("Gone"));

  // The optional is dereferenced without a test, so the text given here must be a well-formed RCX
  // file.
  manager.SetRCXDataModel(*RCXDataModel::InitWithRCXData(platform::AsBytes(PrinterRcx("AB12"))), "Sample P100");
  manager.SetRCXDataModel(*RCXDataModel::InitWithRCXData(platform::AsBytes(ScannerRcx("0200"))), "Scan S1");
  manager.SetRCXDataModel(*RCXDataModel::InitWithRCXData(platform::AsBytes(ScannerRcx("0200"))), "Scan S2");
  manager.AddFirmwareUpdaterInfoList({UpdaterInfo("P100 Updater"), UpdaterInfo("S1 Updater")});
  // The second queue is older, so the model is a candidate although the first is current.
  EXPECT_EQ(manager.PrinterListToUpdateFirmware(), std::vector<std::string>{"Sample P100"});
  // S1 is at 0100 and the file brings 0200. S2 stays out: its 0300 is already newer, and no
  // information was added for its updater.
  EXPECT_EQ(manager.ScannerListToUpdateFirmware(), std::vector<std::string>{"Scan S1"});

  // The last step: offers that no device needs are dropped from the manager, and those that remain
  // enter the software table under the model's name with "- FW" added.
  manager.CompareRCXVersionWithFirmwareVersion();
  EXPECT_FALSE(manager.FirmwareInfo().contains("Scan S2"));
  SoftwareTable& table = SoftwareTable::Shared();
  ASSERT_TRUE(table.HasEntry("Sample P100- FW"));
  EXPECT_TRUE(table.IsFirmwareUpdater("Sample P100- FW"));
  EXPECT_TRUE(table.IsInstallOptionFlag("Scan S1- FW"));
  EXPECT_EQ(table.TextValue("Scan S1- FW", "downloadURL"), "downloadURL");
}

TEST_F(Firmware, EqualVersionsOfferNothing) {
  FirmwareUpdateInfoManager manager(folder_.string());
  queues_.queues = {{"q", "Sample P100"}};
  PropertyList list{PropertyList::Dictionary{}};
  list.Set("Sample P100", Offer("Sample P100", "U"));
  manager.SetRCXFileListModel(list);
  manager.SetFirmwareVersion("AB12", "q");
  manager.SetRCXDataModel(*RCXDataModel::InitWithRCXData(platform::AsBytes(PrinterRcx("AB12"))), "Sample P100");
  manager.AddFirmwareUpdaterInfoList({UpdaterInfo("U")});
  manager.CompareRCXVersionWithFirmwareVersion();
  // The offer is gone from the manager itself, not merely kept out of the table.
  EXPECT_TRUE(manager.FirmwareInfo().empty());
  EXPECT_FALSE(SoftwareTable::Shared().HasEntry("Sample P100- FW"));
}

TEST_F(Firmware, InstalledUpdatersAgainstTheServer) {
  Install(folder_, "Current", PrinterRcx("AB12"), true);   // as new as the server; its printers are current
  Install(folder_, "Needed", PrinterRcx("AB12"), true);    // as new as the server; a printer is still older
  Install(folder_, "Outdated", PrinterRcx("AB10"), true);  // the server has newer
  // Made after the three installs, as the constructor is what reads the folder.
  FirmwareUpdateInfoManager manager(folder_.string());
  queues_.queues = {{"c", "Current"}, {"n", "Needed"}, {"o", "Outdated"}};
  PropertyList list{PropertyList::Dictionary{}};
  for (const char* model : {"Current", "Needed", "Outdated"}) list.Set(model, Offer(model, model));
  manager.SetRCXFileListModel(list);
  manager.SetFirmwareVersion("AB12", "c");
  manager.SetFirmwareVersion("AB11", "n");
  manager.SetFirmwareVersion("AB10", "o");
  // The server's version is AB12 for all three models, so the outcome depends on the installed
  // updater and on the printer.
  for (const char* model : {"Current", "Needed", "Outdated"}) {
    manager.SetRCXDataModel(*RCXDataModel::InitWithRCXData(platform::AsBytes(PrinterRcx("AB12"))), model);
  }
  // Current: updater AB12, printer AB12, so neither offer nor folder is needed. Needed: updater
  // AB12, printer AB11, so the installed updater will do; its folder stays and the offer goes.
  // Outdated: updater AB10 against the server's AB12, so the offer stays.
  manager.CompareInstalledRCXFileVersion();
  const auto offers = manager.FirmwareInfo();
  EXPECT_FALSE(offers.contains("Current"));
  EXPECT_FALSE(offers.contains("Needed"));
  EXPECT_TRUE(offers.contains("Outdated"));
  EXPECT_FALSE(fs::exists(folder_ / "Current"));
  EXPECT_TRUE(fs::exists(folder_ / "Needed"));
  EXPECT_FALSE(fs::exists(folder_ / "Outdated"));  // what it brings, its printer already has
}

TEST_F(Firmware, HandOffFormCarriesOffersAndPrinterVersions) {
  FirmwareUpdateInfoManager manager(folder_.string());
  PropertyList list{PropertyList::Dictionary{}};
  list.Set("Sample P100", Offer("Sample P100", "U"));
  manager.SetRCXFileListModel(list);
  manager.SetRCXDataModel(*RCXDataModel::InitWithRCXData(platform::AsBytes(PrinterRcx("AB12"))), "Sample P100");
  manager.SetFirmwareVersion("AB10", "q");
  manager.SetScannerFirmwareVersion("MAIN0100", "Scan S1");
  const PropertyList form = manager.DictionaryRepresentation();

  // A second manager on the same empty folder, so whatever it holds after loading came from the
  // form.
  FirmwareUpdateInfoManager loaded(folder_.string());
  loaded.LoadFromDictionary(form);
  const auto offers = loaded.FirmwareInfo();
  ASSERT_TRUE(offers.contains("Sample P100"));
  ASSERT_TRUE(offers.at("Sample P100").rcxDataModel);
  // The loaded RCX data still compares: its AB12 is newer than AB10, which gives 1.
  EXPECT_EQ(offers.at("Sample P100").rcxDataModel->CompareVersion("AB10"), 1);
  EXPECT_EQ(loaded.FirmwareVersionInfo().at("q"), "AB10");
  // Scanner versions are not part of the form, although one was set above; whoever loads it has to
  // obtain them anew.
  EXPECT_TRUE(loaded.ScannerFirmwareVersionInfo().empty());
  // A manager that was given nothing yields a form without entries, not one with empty sections.
  EXPECT_EQ(EntryCount(FirmwareUpdateInfoManager(folder_.string()).DictionaryRepresentation()), 0u);
}

}  // namespace
}  // namespace update
