// The communication manager's configuration, its bookkeeping of the devices found, and its refusal of point-of-sale
// printers, on a device communication manager that runs on the shipped definitions. Nothing here goes on a network:
// reports are handed to the manager as the device communication manager would hand them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "net/base/api/exception.h"
#include "net/base/api/memory_stream.h"
#include "net/base/api/xml_document.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "tests/support/api/folders.h"

namespace fs = std::filesystem;
namespace path = ovefw::path;

namespace {

// Copies the characters into a string of its own, so the result stays valid after a temporary
// COVString, such as the one GetProperty returns, has gone.
std::string Text(const COVString& text) { return std::string(text.View()); }

// Holds one framework object and one manager for each test. The manager is given the address of
// fw_ and is declared after it, so it is destroyed first and never outlives the framework it
// points to.
class CommunicationManager : public ::testing::Test {
 protected:
  // The tests of this fixture use one folder name, so this must also work when an earlier test has
  // left the folder and its files: create_directories accepts an existing folder, and
  // overwrite_existing replaces the copies.
  void SetUp() override {
    root_ = test::Home() / "communication-manager";
    fs::create_directories(root_);
    fs::copy_file(OVRES_PACKAGE, root_ / "ovres200.dat", fs::copy_options::overwrite_existing);
    // The target name must match the File entry that Element() writes into OCSSFixPropertyInfo.
    fs::copy_file(OVRES_FIXED, root_ / "ovres304.dat", fs::copy_options::overwrite_existing);
  }
  // GoogleTest calls this after a failed ASSERT too, so the manager is terminated while fw_ still
  // exists, whichever way the test ended.
  void TearDown() override { manager_.Terminate(); }

  // The element, with options that start the device communication manager on the test's folder.
  std::string Element(const std::string& inner, const char* name = "CommunicationManager") {
    // The name goes into both the opening and the closing tag, so a wrong one still gives
    // well-formed XML and only the name can be refused. The inner text and the folder are pasted
    // in without escaping: inner must be well-formed, and the path must hold no quote, ampersand
    // or angle bracket.
    return std::string("<") + name + ">" + inner +
           "<OVECMConf><PropertyMap><Property name=\"Initialize.RootDir\" value=\"" + root_.string() +
           "\"/><Property name=\"Initialize.DisableLocalizeUtility\" value=\"true\"/>"
           "<Property name=\"Initialize.USBDriverWrapper.Disable\" value=\"true\"/>"
           "<Property name=\"Initialize.XMLDefineFileConfFile\" value=\"\"/></PropertyMap></OVECMConf>"
           "<OCSSFixPropertyInfo><FileList basePath=\"" +
           root_.string() + "\"><File name=\"ovres304.dat\" format=\"ovee\"/></FileList></OCSSFixPropertyInfo></" +
           name + ">";
  }
  // Initialises from the element; false when that failed.
  bool Initialize(const std::string& element) {
    COVMemoryStream stream;
    stream.Open(OPEN_MODE_WRITE);
    stream.Write(reinterpret_cast<const std::uint8_t*>(element.data()), static_cast<std::int32_t>(element.size()));
    stream.Close();
    COVXmlDocument document;
    // Loading stands outside the try, so false can only come from the manager's own Initialize. An
    // exception thrown for broken XML would fail the test instead of passing for a refusal.
    document.Load(stream);
    try {
      manager_.Initialize(&fw_, document.GetRootElement());
      return true;
    } catch (EOVException* error) {
      // The exception is caught by pointer, so leaving the handler does not free it; Destroy does.
      // Exceptions of other types go through to GoogleTest.
      error->Destroy();
      return false;
    }
  }
  // Makes the record directly in the device layer, not through the manager's CreateDummyNIFInfo,
  // so the manager first meets it in an On... call. Initialize must have succeeded before. Callers
  // do not delete the record, and the cast gives null if the layer made another type.
  COVEFWNIFInfo* Dummy(const char* mac) {
    return dynamic_cast<COVEFWNIFInfo*>(manager_.GetOVECMLibraryInstance()->CreateDummyNIFInfo(mac));
  }

  fs::path root_;
  COVEFW fw_;
  CEFWCommunicationManager manager_;
};

TEST_F(CommunicationManager, ReadsItsElement) {
  // Both filters end up off, for different reasons: the first has a usable entry but
  // enable="false", the second has no enable attribute but its only entry is empty.
  ASSERT_TRUE(
      Initialize(Element("<SupportDeviceFiltering enable=\"false\"><FilterInfo modelname=\"A\"/>"
                         "</SupportDeviceFiltering><DisplayDeviceFiltering><FilterInfo/>"
                         "</DisplayDeviceFiltering>")));
  EXPECT_TRUE(manager_.isInitialize());
  EXPECT_FALSE(manager_.IsSupportDeviceFiltering());
  EXPECT_FALSE(manager_.IsDisplayDeviceFiltering());
  // The element's own options replace the presets: power-saving recovery keeps the device layer's default.
  EXPECT_EQ(Text(manager_.GetProperty("Initialize.RootDir")), root_.string());
  EXPECT_EQ(Text(manager_.GetProperty("Option.RecoveryFromPowerSavingMode.Enable")), "false");

  // Initialises the same manager a second time, so the filters read here must replace the state of
  // the first element.
  ASSERT_TRUE(
      Initialize(Element("<SupportDeviceFiltering><FilterInfo hardwareType=\"10002\"/><FilterInfo/>"
                         "<FilterInfo modelname=\"Sim Net Printer\"/></SupportDeviceFiltering>"
                         "<DisplayDeviceFiltering enable=\"1\"><FilterInfo modelname=\"B\"/>"
                         "<FilterInfo modelname=\"C\"/></DisplayDeviceFiltering>")));
  std::list<COVEFWDeviceFilterInfo> filters;
  manager_.GetSupportDeviceFilterList(filters);
  // Of the three entries the empty middle one is dropped, which leaves two. This is an ASSERT
  // because front() and back() on an empty list are undefined.
  ASSERT_EQ(filters.size(), 2u);
  // The attribute is read as hexadecimal without a prefix: "10002" gives 0x10002, which is 65538
  // and not 10002.
  EXPECT_EQ(filters.front().GetHardwareTypeFilterUInt32(), 0x10002u);
  EXPECT_EQ(Text(filters.back().GetModelnameFilter()), "Sim Net Printer");
  COVEFWDeviceFilterInfo display;
  manager_.GetDisplayDeviceFilter(display);
  // The display filter is a single one: the first entry, B, is taken and C has no effect.
  EXPECT_EQ(Text(display.GetModelnameFilter()), "B");
}

TEST_F(CommunicationManager, RefusesAnElementOfAnotherNameAndAnUnreadableMinimum) {
  EXPECT_FALSE(Initialize(Element("", "CommunicationManagers")));
  EXPECT_FALSE(manager_.isInitialize());
  // "xyz" is no hexadecimal number, and that fails the whole initialisation instead of being read
  // as no minimum.
  EXPECT_FALSE(Initialize(Element("<C10MinimumSupportInfo hardwareType=\"xyz\"/>")));
  EXPECT_FALSE(manager_.isInitialize());
  // The same manager accepts a good element after two refusals, so a failed Initialize leaves it
  // fit for another try.
  EXPECT_TRUE(Initialize(Element("<C10MinimumSupportInfo hardwareType=\"10002\"/>")));
}

TEST_F(CommunicationManager, KeepsEachReportedAddressOnceAndMakesRecordsOfItsOwn) {
  ASSERT_TRUE(Initialize(Element("")));
  EXPECT_FALSE(manager_.RegisterProbeNIFInfoMACAddress(nullptr));
  EXPECT_TRUE(manager_.RegisterProbeNIFInfoMACAddress("02004F4C5901"));
  // Registering a known address again also returns true; that it was a duplicate shows only in the
  // list, which stays at one entry.
  EXPECT_TRUE(manager_.RegisterProbeNIFInfoMACAddress("02004F4C5901"));
  std::list<COVString> macs;
  manager_.GetProbeNIFInfoMACAddressList(macs);
  EXPECT_EQ(macs.size(), 1u);

  // This address is already registered as reported, so no record is made for it.
  EXPECT_EQ(manager_.CreateDummyNIFInfo("02004F4C5901", nullptr, nullptr, nullptr, 0), nullptr);
  // "1A" is read as hexadecimal, 26, and the flag 0x8 is what makes IsScannerSupport true below.
  COVEFWNIFInfo* made = manager_.CreateDummyNIFInfo("02004F4C5902", "WirelessLAN", "1A", "Sim Made", 0x8);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsUserCreatedNIFInfo());
  EXPECT_EQ(made->GetOwnerOVEFWInstance(), &fw_);
  EXPECT_EQ(Text(made->GetDeviceFamily()), "WirelessLAN");
  EXPECT_EQ(made->GetHardwareType(), 0x1Au);
  EXPECT_EQ(Text(made->GetModelname()), "Sim Made");
  EXPECT_TRUE(made->IsScannerSupport());
  EXPECT_EQ(manager_.CreateDummyNIFInfo("02004F4C5902", nullptr, nullptr, nullptr, 0), nullptr);

  // The old value is there so that the first call, with false, has something to remove. Absence is
  // checked with count(), because operator[] would itself insert the missing key.
  std::map<COVString, COVString> options{{"Option.LocalDBCInfo.2.NIFInfoToAddressPath", "old"}};
  manager_.AddLocalDBCInfoOption(2, options, false);
  EXPECT_EQ(Text(options["Option.LocalDBCInfo.2.OVMDSockModulePath"]), "OVPC_LocalNetworkDBC_2.UDP");
  EXPECT_EQ(options.count("Option.LocalDBCInfo.2.NIFInfoToAddressPath"), 0u);
  // With true the address paths are filled in, and index 1 has one as well although the number
  // given is 2.
  manager_.AddLocalDBCInfoOption(2, options, true);
  EXPECT_EQ(Text(options["Option.LocalDBCInfo.1.NIFInfoToAddressPath"]), "LDBCAddress_1");
  EXPECT_EQ(Text(options["Option.LocalDBCInfo.EnableMultiAddressDetection"]), "true");

  manager_.RemoveAllNIFInfo();
  // The list still holds the address from the first query, so ending up empty also shows that the
  // call replaces its contents and does not append.
  manager_.GetProbeNIFInfoMACAddressList(macs);
  EXPECT_TRUE(macs.empty());
  EXPECT_EQ(manager_.GetNIFInfo("02004F4C5902"), nullptr);
}

TEST_F(CommunicationManager, RefusesPointOfSalePrintersByTheConnectionType) {
  ASSERT_TRUE(Initialize(Element("")));
  // Gives a fresh record the values that mark a point-of-sale printer, and the interface name only
  // if oem is set, then reports it. The values must be in place before OnProbe, which judges the
  // record as it stands. The record may be gone when OnProbe returns, so it is not touched
  // afterwards.
  auto pointOfSale = [&](const char* mac, bool oem) {
    COVEFWNIFInfo* record = Dummy(mac);
    COVVariant value;
    value.Set(static_cast<std::uint32_t>(0xE000));
    record->SetPropertyValue(path::kOVPC_00_0000, value);
    value.Set(static_cast<std::uint32_t>(0x4));
    record->SetPropertyValue("SupportDevice", value);
    if (oem) record->SetPropertyString(path::kOVPC_03_0000_01_InterfaceName, ovefw::kOEMPOSInterfaceName);
    manager_.OnProbe(record, OVECM_CONNECT_TYPE_OVPC, true, false);
  };
  auto reported = [&](const char* mac) {
    std::list<COVString> macs;
    manager_.GetProbeNIFInfoMACAddressList(macs);
    return std::find(macs.begin(), macs.end(), COVString(mac)) != macs.end();
  };
  // Outside connection type 10 only the one interface model is refused; in it, every point-of-sale printer.
  pointOfSale("02004F4C5A01", true);
  // Differs from the record before only in lacking the interface name, so that name alone decides:
  // 5A01 is refused and 5A02 is kept.
  pointOfSale("02004F4C5A02", false);
  EXPECT_FALSE(reported("02004F4C5A01"));
  EXPECT_EQ(manager_.GetNIFInfo("02004F4C5A01"), nullptr);
  EXPECT_TRUE(reported("02004F4C5A02"));
  // The connection type is changed after Initialize and still counts for the next report. 5A03 is
  // built just like 5A02, which was accepted, and is now refused.
  fw_.GetAppSequenceManager()->SetConnectionType(OVEFW_CONNECTIONMODE_FURTHER_10);
  pointOfSale("02004F4C5A03", false);
  EXPECT_FALSE(reported("02004F4C5A03"));
  EXPECT_EQ(manager_.GetNIFInfo("02004F4C5A03"), nullptr);
}

TEST_F(CommunicationManager, ADeviceRefusedWhenItAnswersAgainLeavesItsAddressButNotItself) {
  ASSERT_TRUE(Initialize(Element("")));
  // Each record made here gets the same IP address, so that two of them can conflict.
  auto answering = [&](const char* mac) {
    COVEFWNIFInfo* record = Dummy(mac);
    record->SetPropertyString("IPAddress", "192.0.2.9");
    return record;
  };
  COVEFWNIFInfo* first = answering("02004F4C5C01");
  manager_.OnProbe(first, OVECM_CONNECT_TYPE_OVPC, true, false);
  ASSERT_EQ(manager_.GetNIFInfo("02004F4C5C01"), first);
  // Answering again from the same address is no conflict with itself.
  manager_.OnProbe(first, OVECM_CONNECT_TYPE_OVPC, true, true);
  EXPECT_FALSE(first->IsIPAddrssConflict());
  // Its second answer shows the one interface model that is never offered: the record goes.
  COVVariant value;
  value.Set(static_cast<std::uint32_t>(0xE000));
  first->SetPropertyValue(path::kOVPC_00_0000, value);
  value.Set(static_cast<std::uint32_t>(0x4));
  first->SetPropertyValue("SupportDevice", value);
  first->SetPropertyString(path::kOVPC_03_0000_01_InterfaceName, ovefw::kOEMPOSInterfaceName);
  // The manager removes the record during this call, so first must not be used from here on.
  manager_.OnProbe(first, OVECM_CONNECT_TYPE_OVPC, true, true);
  ASSERT_EQ(manager_.GetNIFInfo("02004F4C5C01"), nullptr);

  COVEFWNIFInfo* second = answering("02004F4C5C02");
  manager_.OnProbe(second, OVECM_CONNECT_TYPE_OVPC, true, false);
  // The first record no longer exists, yet its IP address still counts as taken, so the newcomer
  // is marked.
  EXPECT_TRUE(second->IsIPAddrssConflict());
}

TEST_F(CommunicationManager, CompletionsKeepTheStatusOfTheCommandThatRan) {
  ASSERT_TRUE(Initialize(Element("")));
  COVEFWNIFInfo* record = Dummy("02004F4C5B01");
  // A command's slot holds either a status or a result, so the status is cast to the result type
  // to be stored there.
  const auto running = static_cast<_OVEFW_RESULT>(TARGETNIF_STATUS_RUNNING);
  auto slot = [&](_TARGETNIF_COMMAND command) { return record->GetCommandStatus(command); };

  // GetDetail completes the first GetDetail that runs, else its retry; after a stop neither runs, and nothing is kept.
  record->SetCommandStatus(TARGETNIF_COMMAND_GETDETAIL, running);
  manager_.OnGetDetail(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_SUCCESS);
  EXPECT_EQ(slot(TARGETNIF_COMMAND_GETDETAIL), OVEFW_RESULT_SUCCESS);
  record->SetCommandStatus(TARGETNIF_COMMAND_GETDETAIL_RETRY, running);
  manager_.OnGetDetail(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_TIMEOUT);
  EXPECT_EQ(slot(TARGETNIF_COMMAND_GETDETAIL), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(slot(TARGETNIF_COMMAND_GETDETAIL_RETRY), OVECM_RESULT_TIMEOUT);
  manager_.OnGetDetail(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_SUCCESS);
  EXPECT_EQ(slot(TARGETNIF_COMMAND_GETDETAIL_RETRY), OVECM_RESULT_TIMEOUT);

  // A success whose network name cannot be made displayable becomes 15.
  COVVariant value;
  // The first GetDetail succeeded without these values. With them set, and no network name stored
  // yet, the same success turns into a failure. The u suffixes keep the three pairs of one type,
  // as the braced list requires.
  for (const auto& [where, number] : {std::pair{path::kOVPC_00_0008_SupportTopology, 0x4u},
                                      std::pair{path::kOVPC_00_0008_SupportTopologyType2, 0x100u},
                                      std::pair{path::kOVPC_00_0008_SupportTopologyType3, 0x1u}}) {
    value.Set(static_cast<std::uint32_t>(number));
    record->SetPropertyValue(where, value);
  }
  // The slot holds a finished result from above and must be set to running again, or the
  // completion would be dropped like the last one.
  record->SetCommandStatus(TARGETNIF_COMMAND_GETDETAIL, running);
  manager_.OnGetDetail(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_SUCCESS);
  EXPECT_EQ(slot(TARGETNIF_COMMAND_GETDETAIL), OVEFW_RESULT_FAILED);

  // The wireless list asks for a refresh after a failure only; reboot polling always does.
  manager_.OnGetWirelessLANInfo(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_SUCCESS);
  EXPECT_EQ(Text(record->GetPropertyString(path::kUI_SSIDList_RefreshFlag)), "false");
  EXPECT_EQ(slot(TARGETNIF_COMMAND_GETWIRELESSLANINFO), OVEFW_RESULT_SUCCESS);
  manager_.OnGetWirelessLANInfo(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_COMMUNICATION);
  EXPECT_EQ(Text(record->GetPropertyString(path::kUI_SSIDList_RefreshFlag)), "true");
  EXPECT_EQ(slot(TARGETNIF_COMMAND_GETWIRELESSLANINFO), OVECM_RESULT_COMMUNICATION);
  // Stores a network name, which the failed GetDetail above lacked, before reboot polling is to
  // report a success.
  record->SetPropertyString(path::kOVPC_00_0094_SSID, "Office");
  manager_.OnRebootPolling(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_SUCCESS, true);
  EXPECT_EQ(Text(record->GetPropertyString(path::kUI_SSIDList_RefreshFlag)), "true");
  EXPECT_EQ(slot(TARGETNIF_COMMAND_REBOOTPOLLING), OVEFW_RESULT_SUCCESS);

  // The others pass the command's result on unchanged.
  manager_.OnCheckPassword(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_AUTHENTICATION);
  EXPECT_EQ(slot(TARGETNIF_COMMAND_CHECKPASSWORD), OVECM_RESULT_AUTHENTICATION);
  manager_.OnGetNetworkDiagnosis(record, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_RESULT_DEVICE_ERROR);
  EXPECT_EQ(slot(TARGETNIF_COMMAND_GETNETWORKDIAGNOSIS), OVECM_RESULT_DEVICE_ERROR);
  // No call here concerned SetDetail, so its slot still has its initial status; completions write
  // to their own slot only.
  EXPECT_EQ(slot(TARGETNIF_COMMAND_SETDETAIL), TARGETNIF_STATUS_NOT_RUN);
  // A completion without a record must simply return; there is nothing to compare, and the test
  // passes by getting past this call.
  manager_.OnGetDetail(nullptr, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_SUCCESS);
}

// The wireless lists over the configuration protocol count per list and are made whole before they are shown; the
// configuration service's converter already gives the whole count in both, which stands as it is.
TEST_F(CommunicationManager, TheProtocolsListsAreCountedWholeBeforeTheyAreShown) {
  ASSERT_TRUE(Initialize(Element("")));
  COVEFWNIFInfo* record = Dummy("02004F4C5B02");
  COVVariant value;
  // Stores the counts and security types as 8-bit values, while the topology values below are
  // 32-bit. A failed ASSERT in here leaves only the lambda, so the test itself goes on.
  auto put = [&](const std::string& where, std::uint32_t number) {
    value.Set(static_cast<std::uint8_t>(number));
    ASSERT_TRUE(record->SetPropertyValue(where.c_str(), value)) << where;
  };
  for (const auto& [where, number] : {std::pair{path::kOVPC_00_0008_SupportTopology, 0x4u},
                                      std::pair{path::kOVPC_00_0008_SupportTopologyType2, 0x100u},
                                      std::pair{path::kOVPC_00_0008_SupportTopologyType3, 0x1u}}) {
    value.Set(static_cast<std::uint32_t>(number));
    record->SetPropertyValue(where, value);
  }
  for (int n = 0; n < 9; ++n) {
    // Spreads nine networks over two lists: n = 0 to 6 become entries 0 to 6 of 00_0056, and n = 7
    // and 8 become entries 0 and 1 of 00_0057.
    const std::string stem =
        std::string(n < 7 ? "OVPC.00_0056.ESSID." : "OVPC.00_0057.ESSID.") + std::to_string(n < 7 ? n : n - 7) + ".";
    record->SetPropertyString((stem + "ESSIDName").c_str(), ("net" + std::to_string(n)).c_str());
    put(stem + "SecurityType", 1);
  }
  put(path::kOVPC_00_0056_ESSIDCount, 7);
  put("OVPC.00_0057.ESSIDCount", 2);
  // The fallback of -1 keeps a missing count apart from a count of zero.
  auto listed = [&] { return record->GetCurrentValue(path::kUI_OVPC_00_0056_ESSIDCount).ToInt32(-1); };

  manager_.OnGetWirelessLANInfo(record, OVECM_CONNECT_TYPE_OVPC, OVECM_RESULT_SUCCESS);
  // 7 from the first list and 2 from the second make 9. The last network, net8, is entry 1 of the
  // second list.
  EXPECT_EQ(listed(), 9);
  EXPECT_EQ(Text(record->GetCurrentValue("UI.OVPC.00_0057.ESSID.1.ESSIDName")), "net8");

  put(path::kOVPC_00_0056_ESSIDCount, 7);
  // Both lists now carry the whole count, as the converter gives it. Adding them as before would
  // show 14; over this connection type the 7 must stand.
  put("OVPC.00_0057.ESSIDCount", 7);
  manager_.OnGetWirelessLANInfo(record, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_RESULT_SUCCESS);
  EXPECT_EQ(listed(), 7);
}

}  // namespace
