// What stands in for NetSetupWizard's setup framework while the device layer is tested: a program laid out as an
// application bundle, so that "$(DEFAULT_DIR)" is its Resources folder and its plug-ins lie in Contents/PlugIns; a
// record that answers the capability queries from the device's properties; and the framework's settings folder.
#pragma once

#include <filesystem>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/ocss_converter.h"
#include "netsetup/framework/api/ovefw.h"

namespace test_host {

// Contents/Resources and Contents/PlugIns of the running program's bundle.
std::filesystem::path ResourcesFolder();
std::filesystem::path PlugInsFolder();

// The options with which the framework initialises the manager: its own "Framework" folder as the root.
OVECMOptionMap FrameworkOptions();

class HostRecord : public COVECMNIFInfo {
 public:
  using COVECMNIFInfo::COVECMNIFInfo;

  bool IsIPAddressAvailable() override;
  bool IsGetNetworkDiagnosisError() override;
  bool IsSupportSSIDTriggerScanForOVPC() override;
  bool IsSSIDTriggerScanStartedForOVPC() override;
  bool IsSSIDTriggerScanFinishedForOVPC() override;
  bool IsSupportPowerSavingModeForOVPC() override;
  bool IsPowerSavingModeForOVPC() override;
  std::int32_t GetWakeupTimeToRecoveryFromPowerSavingModeForOVPC() override;
  bool MakeRecoveryFromPowerSavingModePacketForOVPC() override;
  bool IsCommandReplayOKToRecoveryFromPowerSavingModeForOVPC() override;
  bool IsEnableAdminPasswordForOCCS() override;
  bool IsAdminPasswordAuthenticationSuccessForOCCS() override;
  // The framework asks for data sets over USB only, by what the device supports; over HTTP it asks for none.
  void MakeOCSSDataSetList(OCSSNameList& names, _OVECM_CONNECT_TYPE type, _OVECM_COMMAND command) override;

  bool IsWirelessLANSupport() const;
  bool IsStorageSupport() const;

 private:
  std::uint32_t Number(const char* path, std::uint32_t fallback = 0) const;
};

class HostRecordFactory : public IOVECMNIFInfoFactoryIF {
 public:
  COVECMNIFInfo* CreateNIFInfo(COVECM*, COVECMApi* engine) override { return new HostRecord(engine); }
  void DestroyNIFInfo(COVECM*, COVECMApi*, COVECMNIFInfo* record) override { delete record; }
};

// The framework as the converter sees it: the root folder of its settings.
class HostFramework : public COVEFW {
 public:
  HostFramework();
  const COVString& GetRootPath() const override { return root_; }

 private:
  COVString root_;
};

}  // namespace test_host
