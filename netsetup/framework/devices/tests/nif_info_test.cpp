#include <gtest/gtest.h>

#include <string>

#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/tests/record_fixture.h"

namespace path = ovefw::path;
using framework_test::SetAddress;
using framework_test::SetNumber;
using framework_test::SetText;
using framework_test::Text;

namespace {

using FrameworkRecord = framework_test::RecordTest;

TEST_F(FrameworkRecord, CommandStatusesStartNotRunAndIgnoreOtherSlots) {
  for (int slot = 0; slot < kTargetNIFCommandCount; ++slot) {
    EXPECT_EQ(record->GetCommandStatus(static_cast<_TARGETNIF_COMMAND>(slot)), 23);
  }
  EXPECT_EQ(record->GetCommandStatus(static_cast<_TARGETNIF_COMMAND>(7)), 4);
  EXPECT_EQ(record->GetCommandStatus(static_cast<_TARGETNIF_COMMAND>(-1)), 4);
  record->SetCommandStatus(static_cast<_TARGETNIF_COMMAND>(7), OVEFW_RESULT_SUCCESS);
  EXPECT_FALSE(record->IsGetDetailComplete());
  record->SetCommandStatus(TARGETNIF_COMMAND_GETDETAIL, OVEFW_RESULT_SUCCESS);
  EXPECT_TRUE(record->IsGetDetailComplete());
}

TEST_F(FrameworkRecord, NamesWhatTheDeviceTellsAndWhatItOnlyImplies) {
  EXPECT_EQ(record->GetHardwareType(), 0xFFFFFFFFu);
  EXPECT_EQ(Text(record->GetModelname()), "");
  SetNumber(*record, path::kOVPC_00_0007_HardwareType, 0x10002);
  EXPECT_EQ(record->GetHardwareType(), 0x10002u);
  SetNumber(*record, path::kOVPC_00_0005_HardwareType, 0x20003);
  EXPECT_EQ(record->GetHardwareType(), 0x20003u);

  SetText(*record, path::kOVPC_04_0000_ModelName, "  Sim Net Printer ");
  EXPECT_EQ(Text(record->GetModelname()), "Sim Net Printer");
  SetText(*record, path::kOVPC_02_0000_01_ModelName, "PRINTER");
  // Without an owner there is no text for "a network device".
  EXPECT_EQ(Text(record->GetModelname()), "Network Device");

  EXPECT_EQ(Text(record->GetDeviceFamily()), "Unknown");
  SetNumber(*record, path::kOVPC_00_0008_SupportTopology, 0x5);
  SetNumber(*record, path::kOVPC_00_0008_SupportTopologyType2, 1);
  EXPECT_EQ(Text(record->GetDeviceFamily()), "MultipleLAN");
  SetNumber(*record, path::kOVPC_00_0008_SupportTopologyType2, 0x100);
  SetNumber(*record, path::kOVPC_00_0008_SupportTopologyType3, 0);
  EXPECT_FALSE(record->IsWirelessLANSupport());
  EXPECT_FALSE(record->IsWirelessLANType2Support());
  EXPECT_EQ(Text(record->GetDeviceFamily()), "WiredLAN");
  record->SetDeviceFamily("WirelessLAN");
  EXPECT_EQ(Text(record->GetDeviceFamily()), "WirelessLAN");
}

TEST_F(FrameworkRecord, AReportedConflictAddressOutweighsTheFlag) {
  EXPECT_FALSE(record->IsIPAddrssConflict());
  SetAddress(*record, path::kOVPC_00_0017_ConflictIPAddress, "0.0.0.0");
  record->SetIPAddrssConflict(true);
  EXPECT_TRUE(record->IsIPAddrssConflict());
  record->SetIPAddrssConflict(false);
  EXPECT_FALSE(record->IsIPAddrssConflict());
  SetAddress(*record, path::kOVPC_00_0017_ConflictIPAddress, "192.168.0.5");
  EXPECT_TRUE(record->IsIPAddrssConflict());
}

TEST_F(FrameworkRecord, AddressMethodDecidesAutomaticAndLinkLocal) {
  SetNumber(*record, path::kOVPC_00_0010_NICAutoIP, 0x8000);
  SetAddress(*record, "IPAddress", "169.254.3.4");
  EXPECT_FALSE(record->IsAutoIPAddressSetup());
  EXPECT_TRUE(record->IsIPAddressAvailable());
  EXPECT_FALSE(record->IsUsingAPIPA());
  SetNumber(*record, path::kOVPC_00_0010_NICAutoIP, 0x0004);
  EXPECT_TRUE(record->IsAutoIPAddressSetup());
  EXPECT_TRUE(record->IsUsingAPIPA());
  SetAddress(*record, "IPAddress", "192.168.3.4");
  EXPECT_FALSE(record->IsUsingAPIPA());
}

TEST_F(FrameworkRecord, ReadsTheDiagnosisItemsOfItsText) {
  struct Case {
    const char* text;
    OVEFWDiagnosisMap items;
    bool error;
  };
  const Case cases[] = {
      {"A-0,B-2,H-11", {{'A', 0}, {'B', 2}, {'H', 11}}, true},
      {"A-0,H-11", {{'A', 0}, {'H', 11}}, false},
      {"A-0,C-x", {{'A', 0}, {'C', -1}}, true},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    SetText(*record, "OCSS.DIAGNOSISDataInfo.DiagnosisData", c.text);
    OVEFWDiagnosisMap items{{'Z', 1}};
    EXPECT_EQ(record->GetDiagnosisData(items), !c.items.empty()) << c.text;
    EXPECT_EQ(items, c.items) << c.text;
    EXPECT_EQ(record->IsGetNetworkDiagnosisError(), c.error) << c.text;
  }
}

TEST_F(FrameworkRecord, AsksTheConfigurationServiceOverUSBOnly) {
  SetNumber(*record, path::kOVPC_00_0008_SupportTopology, 0x1);
  OCSSNameList names{"left over"};
  record->MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_GetDetail);
  EXPECT_EQ(names, OCSSNameList{"NWDataInfo"});
  record->MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_HTTP, OVECM_COMMAND_GetDetail);
  EXPECT_TRUE(names.empty());
  SetNumber(*record, path::kOVPC_00_0008_SupportTopology, 0x5);
  SetNumber(*record, path::kOVPC_00_0008_SupportTopologyType2, 2);
  SetNumber(*record, "SupportDevice", 0x10);
  record->MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_GetDetail);
  EXPECT_EQ(names, (OCSSNameList{"NWDataInfo", "WLANDataInfo", "STORAGEDataInfo"}));
  record->MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_CheckPassword);
  EXPECT_EQ(names, OCSSNameList{"AUTHENTICATIONDataInfo"});
  record->MakeOCSSDataSetList(names, OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_SetDetail);
  EXPECT_TRUE(names.empty());
}

TEST_F(FrameworkRecord, MergingKeepsAConflictEitherSaw) {
  auto other = maker->Make();
  other->SetIPAddrssConflict(true);
  record->MargeNIFInfo(*other);
  EXPECT_TRUE(record->IsIPAddrssConflict());
  other->SetIPAddrssConflict(false);
  record->MargeNIFInfo(*other);
  EXPECT_TRUE(record->IsIPAddrssConflict());
}

TEST_F(FrameworkRecord, RecognisesPointOfSalePrinters) {
  SetNumber(*record, path::kOVPC_00_0000, 0xE000);
  SetNumber(*record, "SupportDevice", 0x4);
  EXPECT_TRUE(record->IsPOSPrinter());
  EXPECT_EQ(Text(record->GetModelname()), ovefw::kPOSModelNameFallback);
  EXPECT_FALSE(record->IsOEMPOSPrinter());
  SetText(*record, path::kOVPC_03_0000_01_InterfaceName, ovefw::kOEMPOSInterfaceName);
  EXPECT_TRUE(record->IsOEMPOSPrinter());

  auto board = maker->Make();
  SetNumber(*board, path::kOVPC_00_0000, 0);
  SetText(*board, "NICName", "RP5A01");
  EXPECT_TRUE(board->IsPOSPrinter());
  SetText(*board, "NICName", "XR5A01");
  EXPECT_FALSE(board->IsPOSPrinter());
}

TEST_F(FrameworkRecord, WithoutAnOwnerNoVersionLimitIsKnown) {
  SetNumber(*record, path::kOVPC_00_0100_OVPCType, 9);
  EXPECT_TRUE(record->IsOVPCVersionSupported());
  SetNumber(*record, path::kOVPC_00_0100_SupportPasswordAuthType, 2);
  EXPECT_FALSE(record->IsOVPCVersionSupported());
  EXPECT_FALSE(record->IsAuthenticationVersionSupported());
  int major = 0;
  int minor = 0;
  EXPECT_EQ(Text(record->GetAuthenticationVersionString()), "0.0");
  SetNumber(*record, "OCSS.AUTHENTICATIONDataInfo.AdminLock", 1);
  SetText(*record, "OCSS.AUTHENTICATIONDataInfo.Version", "10.1");
  EXPECT_THROW(record->GetAuthenticationVersion(major, minor), _OVEFW_RESULT);
  EXPECT_EQ(major, -1);
  SetText(*record, "OCSS.AUTHENTICATIONDataInfo.Version", "1.3");
  record->GetAuthenticationVersion(major, minor);
  EXPECT_EQ(major * 10 + minor, 13);
}

// A framework whose texts and supported versions the test sets.
class Owner : public COVEFW {
 public:
  COVString GetStringEx(const char* key) const override {
    return texts ? COVString((std::string(key) + " text").c_str()) : COVString(key);
  }
  void GetSupportOVPCTypeVersion(unsigned char& version) const override { version = ovpcType; }
  void GetSupportAuthenticationVersion(int& major, int& minor) const override {
    major = authMajor;
    minor = authMinor;
  }
  bool texts = true;
  unsigned char ovpcType = 0;
  int authMajor = 1;
  int authMinor = 2;
};

TEST_F(FrameworkRecord, AsksItsOwnerForTextsAndSupportedVersions) {
  Owner owner;
  record->SetOwnerOVEFWInstance(&owner);
  SetText(*record, path::kOVPC_02_0000_01_ModelName, "Scanner");
  EXPECT_EQ(Text(record->GetModelname()), "NIFLIST_ITEM_NETWORK_DEVICE text");
  owner.texts = false;  // a text that is only its id does not count
  EXPECT_EQ(Text(record->GetModelname()), "Network Device");
  EXPECT_EQ(Text(record->GetDisplayIPAddress()), "NIFLIST_ITEM_NONE");

  SetNumber(*record, path::kOVPC_00_0100_OVPCType, 3);
  EXPECT_TRUE(record->IsOVPCVersionSupported());  // no limit configured
  owner.ovpcType = 2;
  EXPECT_FALSE(record->IsOVPCVersionSupported());
  owner.ovpcType = 3;
  EXPECT_TRUE(record->IsOVPCVersionSupported());

  SetNumber(*record, "OCSS.AUTHENTICATIONDataInfo.AdminLock", 1);
  struct Case {
    int major;
    int minor;
    const char* device;
    bool supported;
  };
  const Case cases[] = {{1, 2, "1.3", false}, {1, 2, "0.9", true},   {1, 2, "1.1", true},   {1, 2, "1.2", true},
                        {0, 0, "9.9", true},  {1, 2, "10.1", false}, {-1, -1, "1.0", false}};
  for (const Case& c : cases) {
    owner.authMajor = c.major;
    owner.authMinor = c.minor;
    SetText(*record, "OCSS.AUTHENTICATIONDataInfo.Version", c.device);
    EXPECT_EQ(record->IsAuthenticationVersionSupported(), c.supported) << c.major << "." << c.minor << " " << c.device;
  }
}

}  // namespace
