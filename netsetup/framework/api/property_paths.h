// The paths of the device properties and of the framework's own setup items, named once. A path ending in a point
// is the stem of an indexed item: the index follows it ("UI.OVPC.00_0056.ESSID." then "3").
#pragma once

namespace ovefw::path {

// Properties of a device, as its property tree and the configuration protocol name them.
inline constexpr const char* kDevicePrefix = "OVPC.";
inline constexpr const char* kOVPC_00_0000 = "OVPC.00_0000";
inline constexpr const char* kOVPC_00_0005_HardwareType = "OVPC.00_0005.HardwareType";
inline constexpr const char* kOVPC_00_0005_NICEnableOperation = "OVPC.00_0005.NICEnableOperation";
inline constexpr const char* kOVPC_00_0005_NICSupportOperation = "OVPC.00_0005.NICSupportOperation";
inline constexpr const char* kOVPC_00_0007_HardwareType = "OVPC.00_0007.HardwareType";
inline constexpr const char* kOVPC_00_0007_NICEnableOperation = "OVPC.00_0007.NICEnableOperation";
inline constexpr const char* kOVPC_00_0007_NICSupportOperation = "OVPC.00_0007.NICSupportOperation";
inline constexpr const char* kOVPC_00_0008_CurrentTopology = "OVPC.00_0008.CurrentTopology";
inline constexpr const char* kOVPC_00_0008_SupportTopology = "OVPC.00_0008.SupportTopology";
inline constexpr const char* kOVPC_00_0008_SupportTopologyType2 = "OVPC.00_0008.SupportTopologyType2";
inline constexpr const char* kOVPC_00_0008_SupportTopologyType3 = "OVPC.00_0008.SupportTopologyType3";
inline constexpr const char* kOVPC_00_0010_EnableIP = "OVPC.00_0010.EnableIP";
inline constexpr const char* kOVPC_00_0010_Gateway = "OVPC.00_0010.Gateway";
inline constexpr const char* kOVPC_00_0010_IPAddress = "OVPC.00_0010.IPAddress";
inline constexpr const char* kOVPC_00_0010_NICAutoIP = "OVPC.00_0010.NICAutoIP";
inline constexpr const char* kOVPC_00_0010_NICSupportIP = "OVPC.00_0010.NICSupportIP";
inline constexpr const char* kOVPC_00_0010_SubnetMask = "OVPC.00_0010.SubnetMask";
inline constexpr const char* kOVPC_00_0017_ConflictIPAddress = "OVPC.00_0017.ConflictIPAddress";
inline constexpr const char* kOVPC_00_0056_ESSID_Prefix = "OVPC.00_0056.ESSID.";
inline constexpr const char* kOVPC_00_0056_ESSIDCount = "OVPC.00_0056.ESSIDCount";
inline constexpr const char* kOVPC_00_0056_SignalLevelType = "OVPC.00_0056.SignalLevelType";
inline constexpr const char* kOVPC_00_0057_ESSID_Prefix = "OVPC.00_0057.ESSID.";
inline constexpr const char* kOVPC_00_0057_ESSIDCount = "OVPC.00_0057.ESSIDCount";
inline constexpr const char* kOVPC_00_0058_IBSSID_Prefix = "OVPC.00_0058.IBSSID.";
inline constexpr const char* kOVPC_00_0058_IBSSIDCount = "OVPC.00_0058.IBSSIDCount";
inline constexpr const char* kOVPC_00_0058_SignalLevelType = "OVPC.00_0058.SignalLevelType";
inline constexpr const char* kOVPC_00_0059_IBSSID_Prefix = "OVPC.00_0059.IBSSID.";
inline constexpr const char* kOVPC_00_0059_IBSSIDCount = "OVPC.00_0059.IBSSIDCount";
inline constexpr const char* kOVPC_00_005A_SSIDListRefresh = "OVPC.00_005A.SSIDListRefresh";
inline constexpr const char* kOVPC_00_005A_SSIDListRefreshReply = "OVPC.00_005A.SSIDListRefreshReply";
inline constexpr const char* kOVPC_00_0064_AdhocSupportSecurity = "OVPC.00_0064.AdhocSupportSecurity";
inline constexpr const char* kOVPC_00_0064_AuthenticationAlgorithm = "OVPC.00_0064.AuthenticationAlgorithm";
inline constexpr const char* kOVPC_00_0064_DefaultWEPKey = "OVPC.00_0064.DefaultWEPKey";
inline constexpr const char* kOVPC_00_0064_SecurityMode = "OVPC.00_0064.SecurityMode";
inline constexpr const char* kOVPC_00_0064_SupportSecurity = "OVPC.00_0064.SupportSecurity";
inline constexpr const char* kOVPC_00_0065_Password = "OVPC.00_0065.Password";
inline constexpr const char* kOVPC_00_0065_PasswordLength = "OVPC.00_0065.PasswordLength";
inline constexpr const char* kOVPC_00_0069_EnableWirelessLAN = "OVPC.00_0069.EnableWirelessLAN";
inline constexpr const char* kOVPC_00_006B_LastSetupType = "OVPC.00_006B.LastSetupType";
inline constexpr const char* kOVPC_00_006C_SecurityPassword = "OVPC.00_006C.SecurityPassword";
inline constexpr const char* kOVPC_00_0080_NICSupportRally = "OVPC.00_0080.NICSupportRally";
inline constexpr const char* kOVPC_00_0081_EnableWSD = "OVPC.00_0081.EnableWSD";
inline constexpr const char* kOVPC_00_0093_SSID = "OVPC.00_0093.SSID";
inline constexpr const char* kOVPC_00_0093_STAMode = "OVPC.00_0093.STAMode";
inline constexpr const char* kOVPC_00_0094_802_11Mode = "OVPC.00_0094.802_11Mode";
inline constexpr const char* kOVPC_00_0094_Channel = "OVPC.00_0094.Channel";
inline constexpr const char* kOVPC_00_0094_SSID = "OVPC.00_0094.SSID";
inline constexpr const char* kOVPC_00_0094_STAMode = "OVPC.00_0094.STAMode";
inline constexpr const char* kOVPC_00_0096_Bandwidth = "OVPC.00_0096.Bandwidth";
inline constexpr const char* kOVPC_00_0100_OVPCType = "OVPC.00_0100.OVPCType";
inline constexpr const char* kOVPC_00_0100_SupportESSIDList = "OVPC.00_0100.SupportESSIDList";
inline constexpr const char* kOVPC_00_0100_SupportIBSSIDList = "OVPC.00_0100.SupportIBSSIDList";
inline constexpr const char* kOVPC_00_0100_SupportPasswordAuthType = "OVPC.00_0100.SupportPasswordAuthType";
inline constexpr const char* kOVPC_00_0100_SupportPowerMgmtFunction = "OVPC.00_0100.SupportPowerMgmtFunction";
inline constexpr const char* kOVPC_00_0100_SupportStrageDeviceFunction = "OVPC.00_0100.SupportStrageDeviceFunction";
inline constexpr const char* kOVPC_00_0100_SupportWLanSettings = "OVPC.00_0100.SupportWLanSettings";
inline constexpr const char* kOVPC_00_0100_SupportWindowsRallyFunction = "OVPC.00_0100.SupportWindowsRallyFunction";
inline constexpr const char* kOVPC_00_0110_CurrentPowerState = "OVPC.00_0110.CurrentPowerState";
inline constexpr const char* kOVPC_00_0110_PowerMgmtCommandSupport = "OVPC.00_0110.PowerMgmtCommandSupport";
inline constexpr const char* kOVPC_00_0110_WakeupTime = "OVPC.00_0110.WakeupTime";
inline constexpr const char* kOVPC_00_0111_PowerMgmtCommand = "OVPC.00_0111.PowerMgmtCommand";
inline constexpr const char* kOVPC_00_0111_PowerMgmtCommandReply = "OVPC.00_0111.PowerMgmtCommandReply";
inline constexpr const char* kOVPC_01_0001_PrinterService = "OVPC.01_0001.PrinterService";
inline constexpr const char* kOVPC_02_0000_01_ModelName = "OVPC.02_0000_01.ModelName";
inline constexpr const char* kOVPC_03_0000_01_InterfaceName = "OVPC.03_0000_01.InterfaceName";
inline constexpr const char* kOVPC_03_0000_01_ModelName = "OVPC.03_0000_01.ModelName";
inline constexpr const char* kOVPC_04_0000_ModelName = "OVPC.04_0000.ModelName";
inline constexpr const char* kOVPC_05_0000_ModelName = "OVPC.05_0000.ModelName";
inline constexpr const char* kOVPC_05_0013_EnableShared = "OVPC.05_0013.EnableShared";
inline constexpr const char* kOVPC_05_0013_ShaerdStorageNum = "OVPC.05_0013.ShaerdStorageNum";
inline constexpr const char* kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute =
    "OVPC.05_0013.ShaerdStorageNum.0.AccessAttribute";
inline constexpr const char* kOVPC_05_0013_ShaerdStorageNum_1_AccessAttribute =
    "OVPC.05_0013.ShaerdStorageNum.1.AccessAttribute";
inline constexpr const char* kOVPC_07_0000 = "OVPC.07_0000";
inline constexpr const char* kOVPC_07_0000_CablelessSetupCapability = "OVPC.07_0000.CablelessSetupCapability";
inline constexpr const char* kOVPC_07_0000_CablelessSetupType = "OVPC.07_0000.CablelessSetupType";
inline constexpr const char* kOVPC_07_0000_HardwareType = "OVPC.07_0000.HardwareType";
inline constexpr const char* kOVPC_07_0000_HardwareTypeFilter = "OVPC.07_0000.HardwareTypeFilter";
inline constexpr const char* kOVPC_07_0000_MACAddressFilter = "OVPC.07_0000.MACAddressFilter";
inline constexpr const char* kOVPC_07_0010_Channel = "OVPC.07_0010.Channel";
inline constexpr const char* kOVPC_07_0010_SSID = "OVPC.07_0010.SSID";
inline constexpr const char* kOVPC_07_0010_STAMode = "OVPC.07_0010.STAMode";
inline constexpr const char* kOVPC_07_0010_SecurityMode = "OVPC.07_0010.SecurityMode";
inline constexpr const char* kOVPC_07_0010_SecurityPassword = "OVPC.07_0010.SecurityPassword";
inline constexpr const char* kOVPC_07_0020_EnableShared = "OVPC.07_0020.EnableShared";
inline constexpr const char* kOVPC_07_0020_Reserved = "OVPC.07_0020.Reserved";
inline constexpr const char* kOVPC_07_0030_ClientCount = "OVPC.07_0030.ClientCount";
inline constexpr const char* kOVPC_07_0030_SSID = "OVPC.07_0030.SSID";
inline constexpr const char* kOVPC_07_0030_SecurityMode = "OVPC.07_0030.SecurityMode";
inline constexpr const char* kOVPC_07_0030_SecurityPassword = "OVPC.07_0030.SecurityPassword";
inline constexpr const char* kOVPC_07_0030_SupportClientCount = "OVPC.07_0030.SupportClientCount";
inline constexpr const char* kOVPC_LockMode = "OVPC.LockMode";
inline constexpr const char* kOVPC_LockTimeout = "OVPC.LockTimeout";
inline constexpr const char* kOVPC_UDP = "OVPC.UDP";
inline constexpr const char* kOVPC_WEPKeyInfo_SetupCount = "OVPC.WEPKeyInfo.SetupCount";
inline constexpr const char* kOVPC_WEPKeyInfo_SetupWEPKey = "OVPC.WEPKeyInfo.SetupWEPKey";
inline constexpr const char* kOVPC_WEPKeyInfo_WEPKey_0 = "OVPC.WEPKeyInfo.WEPKey.0";
inline constexpr const char* kOVPC_WEPKeyInfo_WEPKeyLength = "OVPC.WEPKeyInfo.WEPKeyLength";

// A device's answer to the network diagnosis.
inline constexpr const char* kOCSS_DIAGNOSISDataInfo_DiagnosisData = "OCSS.DIAGNOSISDataInfo.DiagnosisData";
inline constexpr const char* kOCSS_DIAGNOSISDataInfo_MultipleSSID = "OCSS.DIAGNOSISDataInfo.MultipleSSID";

// Items that exist only on the framework's side and are never sent.
inline constexpr const char* kFrameworkOnlyPrefix = "UI.";
inline constexpr const char* kUI_Deviceless_IPAddress = "UI.Deviceless.IPAddress";
inline constexpr const char* kUI_OVPC_00_0056_ESSID_Prefix = "UI.OVPC.00_0056.ESSID.";
inline constexpr const char* kUI_OVPC_00_0056_ESSIDCount = "UI.OVPC.00_0056.ESSIDCount";
inline constexpr const char* kUI_OVPC_00_0057_ESSID_Prefix = "UI.OVPC.00_0057.ESSID.";
inline constexpr const char* kUI_OVPC_00_0057_ESSIDCount = "UI.OVPC.00_0057.ESSIDCount";
inline constexpr const char* kUI_OVPC_00_0058_IBSSID_Prefix = "UI.OVPC.00_0058.IBSSID.";
inline constexpr const char* kUI_OVPC_00_0058_IBSSIDCount = "UI.OVPC.00_0058.IBSSIDCount";
inline constexpr const char* kUI_OVPC_00_0059_IBSSID_Prefix = "UI.OVPC.00_0059.IBSSID.";
inline constexpr const char* kUI_OVPC_00_0059_IBSSIDCount = "UI.OVPC.00_0059.IBSSIDCount";
inline constexpr const char* kUI_OVPC_WEPKeyInfo_WEPKey_0 = "UI.OVPC.WEPKeyInfo.WEPKey.0";
inline constexpr const char* kUI_SSIDList_RefreshFlag = "UI.SSIDList.RefreshFlag";

// Items of the application sequence manager (compared without regard to letter case).
inline constexpr const char* kSequenceManagerPrefix = "EFW.SEQMNG";
inline constexpr const char* kEFW_SEQMNG_ConnectStyle = "EFW.SEQMNG.ConnectStyle";
inline constexpr const char* kEFW_SEQMNG_EnableNavigationType = "EFW.SEQMNG.EnableNavigationType";
inline constexpr const char* kEFW_SEQMNG_NavigationType = "EFW.SEQMNG.NavigationType";
inline constexpr const char* kEFW_SEQMNG_SSIDListMode = "EFW.SEQMNG.SSIDListMode";
inline constexpr const char* kEFW_SEQMNG_SSIDManualMode = "EFW.SEQMNG.SSIDManualMode";
inline constexpr const char* kEFW_SEQMNG_SetupMenuType = "EFW.SEQMNG.SetupMenuType";
inline constexpr const char* kEFW_SEQMNG_SkipPCSetting = "EFW.SEQMNG.SkipPCSetting";

}  // namespace ovefw::path
