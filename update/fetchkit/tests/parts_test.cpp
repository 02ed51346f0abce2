// FetchKit's profile of the engine and its printer reads, without peers. Each case runs in a process of its own, so
// the engine's settings are read afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/events/api/notification_center.h"
#include "platform/usb/api/emulation.h"
#include "tests/support/api/alone.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/list_reply.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"
#include "update/fetchkit/engine_side.h"
#include "update/fetchkit/framework_controller.h"
#include "update/fetchkit/setuvia_controller.h"

namespace fetchkit {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;

class Profile : public ::testing::Test {
 protected:
  void SetUp() override { update::SetProfile(update::FetchKitProfile()); }
  void TearDown() override { update::SetProfile(update::UpdaterProfile()); }
};

void WriteSetting(const std::string& body) {
  const fs::path file = test::Home() / "Shared/com.olvex.Smart_Fetchwise.plist";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" << body
                      << "</dict></plist>";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Profile, OneListAddressFromTheSettingsLeavesTheOtherDefaults) {
  if (!test::RunsAlone()) return;  // The setting file is read once a process.
  WriteSetting("<key>SoftwareListURLPathKey</key><string>https://test.example/list?</string>");
  const update::SettingModeManager& settings = update::SettingModeManager::Shared();
  const std::string base = update::BuiltInServerBase();
  EXPECT_TRUE(settings.IsAccessDummyServer());
  EXPECT_EQ(settings.SoftwareListUrl(""), "https://test.example/list?");
  EXPECT_EQ(settings.ModelListUrl(), base + "PR=INK&PR=AIO&PR=SC&CTI=60&LG2=");
  EXPECT_EQ(settings.RcxFileListUrl(), base + "PR=INK&PR=AIO&CTI=64&LG2=");
  EXPECT_EQ(settings.FirmwareInformationUrl(), base + "PR=INK&PR=AIO&CTI=63&LG2=");
}

TEST_F(Profile, WithoutSettingsTheServerIsTheBuiltInOne) {
  if (!test::RunsAlone()) return;  // The setting file is read once a process.
  EXPECT_FALSE(update::SettingModeManager::Shared().IsAccessDummyServer());
  EXPECT_FALSE(update::SettingModeManager::Shared().IsUseCache());
}

// Only entries with all five keys come in; manuals and the updater get no exception.
TEST_F(Profile, TheTableTakesOnlyCompleteEntries) {
  const PropertyList list = update::ParseSoftwareList(
      "[Sim Tool;MacI10]\r\nDriverVersion=1.0\r\nDriverLocation=https://x/t.pkg\r\nDriverSize=1024\r\n"
      "[Sim ToolInfo;MacI10]\r\nDriverLocation=https://x/t.plist\r\n"
      "[MANUAL1;MacI10]\r\nDriverVersion=1.0\r\n"
      "[UpdateCenter2;MacI10]\r\nDriverVersion=2.0\r\n");
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  table.RemoveAllSoftwareInformation();
  table.SetSoftwareInfoMap(list);
  EXPECT_TRUE(table.HasEntry("Sim Tool"));
  EXPECT_FALSE(table.HasEntry("MANUAL1"));
  EXPECT_FALSE(table.HasEntry("UpdateCenter2"));
}

// FetchKit heeds no test keys: a scanner planted in the setting file is no registered model.
TEST_F(Profile, TheSettingFileAddsNoDummyScanners) {
  if (!test::RunsAlone()) return;  // The setting file is read once a process.
  WriteSetting(
      "<key>DummyScanners</key><array><dict><key>ProductName</key><string>OLVEX Planted Scanner</string>"
      "</dict></array>");
  EXPECT_EQ(update::DebugPlistManager::Shared(), nullptr);
  const auto models = PrinterInfoManager::Shared().RegistrationModelList().value_or(std::vector<std::string>{});
  EXPECT_EQ(std::find(models.begin(), models.end(), "OLVEX Planted Scanner"), models.end());
  update::SetProfile(update::UpdaterProfile());
  ASSERT_NE(update::DebugPlistManager::Shared(), nullptr);
  EXPECT_TRUE(update::DebugPlistManager::Shared()->IsDummyScannerExist());
}

// The running system is 10.9.0: an entry fits when its lowest system is not above it and its highest not below.
TEST_F(Profile, TheSystemRangeOfAnEntry) {
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  const struct {
    const char* minimum;
    const char* maximum;
    bool fits;
  } cases[] = {{"10.6", nullptr, true},    {"10.9", nullptr, true},   {"10.9.0", "10.9.0", true},
               {"10.9.1", nullptr, false}, {"10.10", nullptr, false}, {"10.6", "10.8.5", false},
               {"10.6", "10.10", true},    {"9.9", "10.9", true}};
  for (const auto& item : cases) {
    table.RemoveAllSoftwareInformation();
    table.SetSoftwareInfoMap(update::ParseSoftwareList(
        "[Sim Tool;MacI10]\r\nDriverVersion=1.0\r\nDriverLocation=https://x/t.pkg\r\nDriverSize=1024\r\n"
        "[Sim ToolInfo;MacI10]\r\nDriverLocation=https://x/t.plist\r\n"));
    table.AddSoftwareUpdaterNameList({"Sim Tool"});
    ASSERT_EQ(table.UniqueSoftwareNameList(), std::vector<std::string>{"Sim Tool"});
    table.AddSoftwareInfoValue(update::Text(item.minimum), "MinimumOS", "Sim Tool");
    if (item.maximum) table.AddSoftwareInfoValue(update::Text(item.maximum), "MaximumOS", "Sim Tool");
    EXPECT_EQ(table.CheckSupportOS("Sim Tool"), item.fits)
        << item.minimum << " - " << (item.maximum ? item.maximum : "");
  }
}

void WriteApp(const fs::path& app, const std::string& keys) {
  fs::create_directories(app / "Contents");
  std::ofstream(app / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" << keys << "</dict></plist>";
}

// An application is copied only when it is the maker's; the installer engine's are run.
TEST_F(Profile, FileTypesOfDownloadedItems) {
  const fs::path folder = test::Home() / "types";
  WriteApp(folder / "Own.app", "<key>CFBundleIdentifier</key><string>com.olvex.own</string>");
  WriteApp(folder / "Other.app", "<key>CFBundleIdentifier</key><string>org.example.other</string>");
  WriteApp(folder / "Setup.app", "<key>CFBundleSignature</key><string>VISX</string>");
  const struct {
    const char* name;
    int type;
  } cases[] = {{"Own.app", update::kApplication},
               {"Other.app", update::kNotInstallable},
               {"Setup.app", update::kInstallerEngineApp},
               {"a.pkg", update::kPackage},
               {"a.mpkg", update::kPackage},
               {"a.tgz", update::kTar},
               {"a.zip", update::kZip},
               {"a.dmg", update::kDiskImage},
               {"a.exe", update::kNotInstallable}};
  for (const auto& item : cases) {
    EXPECT_EQ(update::InstallFileTypeWithPath((folder / item.name).string()), item.type) << item.name;
  }
}

class Scanners : public update::DeviceFacts {
 public:
  std::optional<std::vector<std::string>> RegistrationModelList() override {
    return std::vector<std::string>{"OLVEX DS-410", "OLVEX DS-420"};
  }
  std::optional<std::vector<std::string>> PrinterModelList() override { return std::nullopt; }
  std::optional<std::string> RidWithModelName(std::string_view) override { return std::nullopt; }
  std::optional<std::string> CmdWithModelName(std::string_view) override { return std::nullopt; }
};

class Europe : public update::InformationFacts {
 public:
  std::optional<std::string> CountryCode() override { return "DE"; }
  std::optional<std::string> LanguageCode() override { return "DE"; }
  std::optional<std::string> CentralizationLanguageCode() override { return "DE"; }
  bool IsAmericanTimeZone() override { return false; }
};

// Outside Asia FetchKit drops the OCR application only for exactly one of the named scanner models; the updater
// drops it whenever nothing but named models is left.
TEST_F(Profile, TheOcrRuleOutsideAsiaNeedsExactlyOneNamedModel) {
  setenv("LANG", "de_DE.UTF-8", 1);
  Scanners scanners;
  Europe europe;
  update::SetDeviceFacts(&scanners);
  update::SetInformationFacts(&europe);
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  const auto offer = [&](const std::vector<std::string>& models) {
    table.RemoveAllSoftwareInformation();
    PropertyList entry;
    entry.Set("PresetSetting", update::Number(1));
    table.SetEntry("OCR", entry);
    PropertyList list;
    for (const std::string& model : models) {
      PropertyList software;
      software.Set("softwareList", update::TextArray({"OCR"}));
      list.Set(model, software);
    }
    table.SetSoftwareNameListWithModelList(list);
    table.CheckPresetSoftwareSetting("OCR");
    return table.HasEntry("OCR");
  };
  EXPECT_FALSE(offer({"DS-410"}));
  EXPECT_TRUE(offer({"DS-410", "DS-420"}));
  update::SetProfile(update::UpdaterProfile());
  EXPECT_FALSE(offer({"DS-410", "DS-420"}));
  update::SetDeviceFacts(nullptr);
  update::SetInformationFacts(nullptr);
}

// With no language code there is no list address. FetchKit then goes on without the RCX list or the firmware
// information, as if the server had none; the updater takes it for no network.
TEST(FirmwareLists, WithoutAnAddressEndWithoutAnError) {
  test::EnterPrivateNetwork();
  ASSERT_EQ(test::Run("ip link add fk0 type veth peer name fk1 && ip link set fk0 up && ip link set fk1 up"), 0);
  ASSERT_NO_THROW(test::AwaitLinks({"fk0", "fk1"}));
  update::SetInformationFacts(nullptr);
  update::SetProfile(update::FetchKitProfile());
  update::RcxFileListRequest rcx(nullptr);
  rcx.Execute();
  EXPECT_FALSE(rcx.Error());
  update::FirmwareInformationRequest information(nullptr);
  information.Execute();
  EXPECT_FALSE(information.Error());
  update::SetProfile(update::UpdaterProfile());
  update::RcxFileListRequest updater(nullptr);
  updater.Execute();
  ASSERT_TRUE(updater.Error());
  EXPECT_EQ(updater.Error()->code, 4);
}

class Silent : public platform::usb::EmulatedDevice {
 public:
  platform::usb::Transfer In(std::uint8_t, std::span<std::uint8_t>) override { return {}; }
  platform::usb::Transfer Out(std::uint8_t, std::span<const std::uint8_t>) override { return {}; }
};

// A scanner of the maker on USB is a registered model beside the printers, though not a printer, and the setting
// file's test keys cannot take it out; the host's list then narrows the registered models.
TEST_F(Profile, ScannersOnUsbJoinTheRegisteredModels) {
  if (!test::RunsAlone()) return;  // The setting file is read once a process.
  WriteSetting("<key>RemoveScannerListKey</key><array><string>OLVEX Sim Scanner</string></array>");
  constexpr std::uint16_t kProduct = 0x0A41;
  PropertyList names;
  names.Set(std::to_string(kProduct), update::Text("OLVEX Sim Scanner"));
  update::DriverInfoManager::Shared().SetPidTwainIdInfo(names);
  const platform::usb::Plug plug({.vendor = platform::usb::MakerVendorId(), .product = kProduct, .name = "Sim"},
                                 std::make_unique<Silent>());
  PrinterInfoManager& manager = PrinterInfoManager::Shared();
  const auto models = manager.RegistrationModelList();
  ASSERT_TRUE(models);
  EXPECT_NE(std::find(models->begin(), models->end(), "OLVEX Sim Scanner"), models->end());
  const auto printers = manager.PrinterModelList().value_or(std::vector<std::string>{});
  EXPECT_EQ(std::find(printers.begin(), printers.end(), "OLVEX Sim Scanner"), printers.end());
  manager.ManageModelList({"OLVEX Sim Scanner"});
  EXPECT_EQ(manager.RegistrationModelList(), std::vector<std::string>{"OLVEX Sim Scanner"});
  manager.ManageModelList({});
  EXPECT_EQ(manager.RegistrationModelList(), std::vector<std::string>{});
}

// The downloads need twice their whole megabytes; a volume with exactly that much free is already too small.
TEST(DiskRoom, EqualIsTooLittle) {
  const struct {
    std::int32_t needed;
    double free;
    bool shortOfRoom;
  } cases[] = {{100, 100.0, true}, {100, 100.9, true}, {100, 101.0, false},
               {0, 0.5, true},     {0, 1.0, false},    {100, 99.0, true}};
  for (const auto& item : cases) {
    EXPECT_EQ(IsShortOfRoom(item.needed, item.free), item.shortOfRoom) << item.needed << " " << item.free;
  }
}

TEST(PrinterData, NothingAskedOrNoPlugInGivesTheirNumbers) {
  const platform::Bytes address{1, 2, 3};
  const std::string missing = (test::Home() / "no/PortRelay.plugin").string();
  EXPECT_EQ(std::get<int>(ProcessPrinterData(address, "", {}, missing)), 4);
  EXPECT_EQ(std::get<int>(ProcessPrinterData(address, "", {kPrinterFirmwareVersionData}, missing)), 3);
}

// The printer's firmware version replies: a refusal of the first parameter leads to the second.
TEST(FirmwareReply, ParameterErrors) {
  const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  const struct {
    const char* reply;
    bool first;
    bool error;
  } cases[] = {{"vi:04:NA;", true, true},         {"vi:04:BUSY;", true, true}, {"vi:04:", true, false},
               {"vi:04:OVPF.1.05;", true, false}, {"vi:00:1.23;", true, true}, {"vi:00:1.23;", false, false},
               {"vi:00:NA;", false, true},        {"vi:0", false, true},       {"xx:00:1.23;", false, true}};
  for (const auto& item : cases) {
    EXPECT_EQ(IsFirmwareParameterError(bytes(item.reply), item.first), item.error) << item.reply << " " << item.first;
  }
  EXPECT_EQ(update::ParseFirmwareVersionReply(bytes("vi:00:1.23;rest")), "1.23");
}

// After an install that should start the application, an application whose place is unknown still ends the action,
// as a failed launch does: the navigator waits for that end before it offers the next install.
TEST(SetuviaAction, AnApplicationThatCannotBeFoundEndsAsAFailedLaunch) {
  const auto text = [](std::string value) { return PropertyList(std::move(value)); };
  const auto dictionary = [](std::initializer_list<std::pair<std::string, PropertyList>> entries) {
    PropertyList result{PropertyList::Dictionary{}};
    for (const auto& [key, value] : entries) result.Set(key, value);
    return result;
  };
  const struct {
    const char* what;
    PropertyList entry;
  } cases[] = {
      {"no install folder", dictionary({{"ApplicationName", text("Sim Tool.app")}, {"size", text("99999999")}})},
      {"a firmware updater without its model", dictionary({{"ApplicationName", text("Sim Tool.app")},
                                                           {"InstallFolderPath", text("/Applications/Olvex Software")},
                                                           {"rcxDataModel", dictionary({})},
                                                           {"size", text("99999999")}})},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.what);
    update::SoftwareTable& table = update::SoftwareTable::Shared();
    table.RemoveAllSoftwareInformation();
    table.SetEntry("Sim Tool", item.entry);
    table.AddSoftwareUpdaterNameList({"Sim Tool"});
    const PropertyList information =
        dictionary({{"model_ModelName", text("Sim Printer")},
                    {"applicationList",
                     PropertyList(PropertyList::Array{dictionary({{"applicationName", text("Sim Tool.app")}})})}});
    auto controller = SetuviaFrameworkController::Create(information);
    ASSERT_TRUE(controller);
    std::vector<PropertyList> ends;
    const platform::Observation observer(kFetchwiseActionDidEndNotification, nullptr,
                                         [&](const platform::Notification& n) { ends.push_back(n.userInfo); });
    FkfFrameworkDelegate& engine = *controller;
    engine.fetchwiseSetupDidEnd(nullptr);
    // The entry is larger than any volume here, so nothing is downloaded; the engine's install end is played below.
    EXPECT_EQ(controller->startAction(dictionary(
                  {{"applicationName", text("Sim Tool.app")}, {"needStartApplication", PropertyList(true)}})),
              kFkfNoDiskSpace);
    engine.fetchwiseInstallDidFinished(nullptr);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(update::IntegerOf(ends[0], "errorCode"), kFkfLaunchFailed);
    EXPECT_EQ(update::TextOf(ends[0], "applicationName"), "Sim Tool.app");
  }
}

}  // namespace
}  // namespace fetchkit
