// What the application sequence manager asks of the rest of the framework: the framework's own answers, the chosen
// device and its setup values (target device manager), the devices found (communication manager) and the cable-less
// setup. The framework object hands one to the manager when it initialises it.
#pragma once

#include <map>

#include "net/base/api/string.h"
#include "netsetup/framework/api/es_types.h"

// A device record as the wizard's procedures see it.
class IEFWSequenceDevice {
 public:
  virtual bool IsUSBConnected() const = 0;
  virtual bool IsLANConnected() const = 0;
  virtual bool IsWiredLANConnected() const = 0;
  virtual bool IsWiFiDirectConnected() const = 0;
  virtual bool IsUDPUnicast() const = 0;
  virtual bool IsCurrentTopologyWired() const = 0;
  virtual bool IsCurrentTopologyWireless() const = 0;
  virtual bool IsWiredLANSupport() const = 0;
  virtual bool IsWirelessLANSupport() const = 0;
  virtual bool IsStorageSupport() const = 0;
  virtual bool IsUsingAPIPA() const = 0;
  virtual bool IsVersionSupported() const = 0;
  virtual bool IsIPAddrssConflict() const = 0;
  virtual bool ModifySetupValues(std::int32_t group) const = 0;  // a setup item group was changed
  virtual COVString GetDeviceFamily() const = 0;
  virtual std::int32_t GetCommandStatus(std::int32_t command) const = 0;
  virtual void SetCommandStatus(std::int32_t command, std::int32_t status) = 0;
  virtual void SetLastSetupConnectType(std::int32_t type) = 0;
  // The modified flag of a setup property; false, or nothing, when the record has no property of that name.
  virtual bool IsSetupValueModify(const char* name) const = 0;
  virtual void SetSetupValueModify(const char* name, bool modified) = 0;

 protected:
  ~IEFWSequenceDevice() = default;
};

class IEFWAppSequenceContext {
 public:
  // The framework.
  virtual COVString GetStringEx(const char* id) const = 0;
  virtual std::int32_t GetProductType() const = 0;
  virtual COVString GetDestinationCode() const = 0;
  virtual COVString GetAppBootMode() const = 0;
  virtual COVString GetRootPath() const = 0;
  virtual COVString GetPathString(const char* path) const = 0;
  virtual COVString GetLocalizedPathString(const char* folder, const char* file) const = 0;
  virtual COVString GetDeviceInfoPath() const = 0;
  virtual bool GetDeviceProtertyFromXML(const char* key, COVString& value) const = 0;
  virtual void OnInternalError(_ES_ERROR error) = 0;

  // The target device manager: the chosen device and the values entered for it.
  virtual IEFWSequenceDevice* GetTargetNIFInfo() = 0;
  virtual COVString GetSetupValue(const char* name) = 0;
  virtual std::int32_t SetSetupValue(const char* name, const char* value, COVString& message) = 0;
  virtual std::int32_t CheckSetupValue(const char* name, const char* value, COVString& message) = 0;
  virtual std::int32_t CheckSetupValues(std::int32_t group, const std::map<COVString, COVString>& values,
                                        COVString& item, COVString& message) = 0;
  virtual void DeleteSetupValue(const char* name) = 0;
  virtual void DeleteSetupValues(std::int32_t group) = 0;
  virtual COVString GetCurrentValue(const char* name) = 0;
  virtual bool IsExistSetupValue(const char* name) = 0;

  // The communication manager: its own record of the chosen device (looked up by MAC address) and the probe.
  virtual IEFWSequenceDevice* GetTargetNIFInfoFromProbeList() = 0;
  virtual std::int32_t GetProbedNIFCount() = 0;
  virtual void ClearAllNIFList() = 0;  // stops a probe, then forgets every device found
  virtual bool IsHardwareTypeFilteringEnabled() = 0;

  // The cable-less setup.
  virtual bool IsCanDoStopCablelessSetup() = 0;

 protected:
  ~IEFWAppSequenceContext() = default;
};
