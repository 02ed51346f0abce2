// What the application sequence manager asks of the rest of the framework, answered by the framework object and its
// device managers.
#pragma once

#include <list>
#include <optional>

#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/devices/api/target_nif_info_manager.h"
#include "netsetup/framework/sequence/api/app_sequence_context.h"
#include "netsetup/framework/sequence/api/record_device.h"

class CEFWSequenceContext : public IEFWAppSequenceContext {
 public:
  explicit CEFWSequenceContext(COVEFW& fw) : m_FW(fw) {}
  virtual ~CEFWSequenceContext() = default;

  COVString GetStringEx(const char* id) const override { return m_FW.GetStringEx(id); }
  std::int32_t GetProductType() const override { return m_FW.GetProductType(); }
  COVString GetDestinationCode() const override { return m_FW.GetDestinationCode(); }
  COVString GetAppBootMode() const override { return m_FW.GetAppBootMode(); }
  COVString GetRootPath() const override { return m_FW.GetRootPath(); }
  COVString GetPathString(const char* path) const override { return m_FW.GetPathString(path); }
  COVString GetLocalizedPathString(const char* folder, const char* file) const override {
    return m_FW.GetLocalizedPathString(folder, file);
  }
  COVString GetDeviceInfoPath() const override { return m_FW.GetDeviceInfoFilePath(); }
  bool GetDeviceProtertyFromXML(const char* key, COVString& value) const override {
    return m_FW.GetDeviceProtertyFromXML(key, value);
  }
  void OnInternalError(_ES_ERROR error) override { m_FW.OnInternalError(static_cast<_OVEFW_ERROR>(error)); }

  // The chosen device and the values entered for it, from the target device manager.
  IEFWSequenceDevice* GetTargetNIFInfo() override { return view(m_Target, m_FW.GetTargetNIFInfo()); }
  COVString GetSetupValue(const char* name) override { return target().GetSetupValue(name); }
  std::int32_t SetSetupValue(const char* name, const char* value, COVString& message) override {
    return target().SetSetupValue(name, value, message);
  }
  std::int32_t CheckSetupValue(const char* name, const char* value, COVString& message) override {
    return target().CheckSetupValue(name, value, message);
  }
  std::int32_t CheckSetupValues(std::int32_t group, const std::map<COVString, COVString>& values, COVString& item,
                                COVString& message) override {
    return target().CheckSetupValues(static_cast<_OVEFW_SETUP_ITEM_GROUP>(group), values, item, message);
  }
  void DeleteSetupValue(const char* name) override { target().DeleteSetupValue(name); }
  void DeleteSetupValues(std::int32_t group) override {
    target().DeleteSetupValues(static_cast<_OVEFW_SETUP_ITEM_GROUP>(group));
  }
  COVString GetCurrentValue(const char* name) override { return target().GetCurrentValue(name); }
  bool IsExistSetupValue(const char* name) override { return target().IsExistSetupValue(name); }

  // The communication manager's own record of the chosen device, and the devices found.
  IEFWSequenceDevice* GetTargetNIFInfoFromProbeList() override {
    return view(m_Probed, communication().GetNIFInfo(m_FW.GetTargetNIFInfoMACAddress()));
  }
  std::int32_t GetProbedNIFCount() override {
    std::list<COVString> macs;
    communication().GetProbeNIFInfoMACAddressList(macs);
    return static_cast<std::int32_t>(macs.size());
  }
  void ClearAllNIFList() override {
    communication().StopProbe();
    communication().RemoveAllNIFInfo();
  }
  bool IsHardwareTypeFilteringEnabled() override {
    // The configured filter: the start options are checked before any discovery has taken a copy of it.
    COVEFWDeviceFilterInfo filter;
    communication().GetDisplayDeviceFilter(filter);
    return filter.IsEnableHardwareTypeFiltering();
  }

  // Whether the window may offer to stop the set-up without a cable, and to leave while it runs.
  bool IsCanDoStopCablelessSetup() override {
    const CEFWCablelessSetupManager* manager = m_FW.GetCablelessSetupManager();
    return manager != nullptr && manager->IsCanDoStop();
  }

 private:
  CEFWTargetNIFInfoManager& target() const { return *m_FW.GetTargetNIFInfoManager(); }
  CEFWCommunicationManager& communication() const { return *m_FW.GetCommunicationManager(); }
  // The wizard's view of a record, good for as long as the lookup that found it.
  static IEFWSequenceDevice* view(std::optional<CEFWRecordSequenceDevice>& slot, COVEFWNIFInfo* record) {
    if (record == nullptr) return nullptr;
    slot.emplace(*record);
    return &*slot;
  }

  COVEFW& m_FW;
  std::optional<CEFWRecordSequenceDevice> m_Target;
  std::optional<CEFWRecordSequenceDevice> m_Probed;
};
