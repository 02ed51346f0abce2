// The rest of the framework as the application sequence manager sees it, for its tests: a chosen device with the
// answers a test gives it, setup values in a map, and strings that name their id unless a test gives a text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "netsetup/framework/sequence/api/app_sequence_context.h"

namespace es_test {

// Queries read the fields at the moment of the call, so a test can change the device between two
// steps. The default device is on LAN without a wired connection, has a wireless topology, and
// supports both wired and wireless.
struct FakeDevice : IEFWSequenceDevice {
  bool usb = false, lan = true, wired = false, wifiDirect = false, unicast = true, topologyWired = false,
       topologyWireless = true, wiredSupport = true, wirelessSupport = true, storage = false, apipa = false,
       version = true, conflict = false;
  std::map<std::int32_t, bool> modified;
  COVString family = "WirelessLAN";
  std::map<std::int32_t, std::int32_t> statuses;  // missing: not run
  // Stays -1 until a type is set, which shows a test whether the call happened.
  std::int32_t lastSetupConnectType = -1;

  bool IsUSBConnected() const override { return usb; }
  bool IsLANConnected() const override { return lan; }
  bool IsWiredLANConnected() const override { return wired; }
  bool IsWiFiDirectConnected() const override { return wifiDirect; }
  bool IsUDPUnicast() const override { return unicast; }
  bool IsCurrentTopologyWired() const override { return topologyWired; }
  bool IsCurrentTopologyWireless() const override { return topologyWireless; }
  bool IsWiredLANSupport() const override { return wiredSupport; }
  bool IsWirelessLANSupport() const override { return wirelessSupport; }
  bool IsStorageSupport() const override { return storage; }
  bool IsUsingAPIPA() const override { return apipa; }
  bool IsVersionSupported() const override { return version; }
  bool IsIPAddrssConflict() const override { return conflict; }
  // A group missing from the map counts as unmodified; contains comes first because at throws for
  // a missing key.
  bool ModifySetupValues(std::int32_t group) const override { return modified.contains(group) && modified.at(group); }
  COVString GetDeviceFamily() const override { return family; }
  // A command without a stored status answers 23, as a fresh record does in the test of the record
  // device.
  std::int32_t GetCommandStatus(std::int32_t command) const override {
    return statuses.contains(command) ? statuses.at(command) : 23;
  }
  void SetCommandStatus(std::int32_t command, std::int32_t status) override { statuses[command] = status; }
  void SetLastSetupConnectType(std::int32_t type) override { lastSetupConnectType = type; }
  // Flags are dropped by the setter below, so this fake cannot show whether a setup value was
  // marked as modified.
  bool IsSetupValueModify(const char*) const override { return false; }
  void SetSetupValueModify(const char*, bool) override {}
};

// Answers come mostly from the public fields, and what the code under test changes is kept in
// values, internalErrors, cleared and device for the test to read. The device is a member, so
// pointers handed out stay valid only as long as the context.
struct FakeContext : IEFWAppSequenceContext {
  std::map<std::string, std::string> strings;  // id to text; others answer "<id>"
  std::int32_t productType = 0;
  COVString destination = "WW";
  COVString root;
  COVString deviceInfoPath;
  std::map<std::string, std::string> deviceProperties;
  std::vector<_ES_ERROR> internalErrors;
  FakeDevice device;
  // When false, both device lookups give null; probed is separate and keeps its own count.
  bool chosen = true;
  std::map<std::string, std::string> values;  // setup values of the chosen device
  std::map<std::string, std::string> currentValues;
  std::int32_t probed = 1;
  int cleared = 0;
  bool hardwareFilter = false;
  std::function<void()> onSetValue;  // what storing a device's setup value does first; it may throw

  COVString GetStringEx(const char* id) const override {
    const auto found = strings.find(id);
    return COVString(found == strings.end() ? ("<" + std::string(id) + ">").c_str() : found->second.c_str());
  }
  std::int32_t GetProductType() const override { return productType; }
  COVString GetDestinationCode() const override { return destination; }
  COVString GetAppBootMode() const override { return "0"; }
  COVString GetRootPath() const override { return root; }
  COVString GetPathString(const char* path) const override { return path; }
  COVString GetLocalizedPathString(const char* folder, const char* file) const override {
    return (std::string(folder) + "/" + file).c_str();
  }
  COVString GetDeviceInfoPath() const override { return deviceInfoPath; }
  // On a missing key the caller's value is left as it was.
  bool GetDeviceProtertyFromXML(const char* key, COVString& value) const override {
    const auto found = deviceProperties.find(key);
    if (found == deviceProperties.end()) return false;
    value = found->second.c_str();
    return true;
  }
  void OnInternalError(_ES_ERROR error) override { internalErrors.push_back(error); }

  IEFWSequenceDevice* GetTargetNIFInfo() override { return chosen ? &device : nullptr; }
  // A missing value and a stored empty one look alike here; IsExistSetupValue tells them apart.
  COVString GetSetupValue(const char* name) override {
    const auto found = values.find(name);
    return found == values.end() ? COVString() : COVString(found->second.c_str());
  }
  std::int32_t SetSetupValue(const char* name, const char* value, COVString&) override {
    // The check for an empty hook is needed since calling an empty std::function throws. When the
    // hook itself throws, the assignment is not reached and the earlier value stays.
    if (onSetValue) onSetValue();
    values[name] = value;
    return 0;
  }
  // Looks at neither name nor value. The fixed 7 and "device" differ from the 8 of
  // CheckSetupValues, so a result tells which of the two answered.
  std::int32_t CheckSetupValue(const char*, const char*, COVString& message) override {
    message = "device";
    return 7;
  }
  std::int32_t CheckSetupValues(std::int32_t, const std::map<COVString, COVString>&, COVString&, COVString&) override {
    return 8;
  }
  void DeleteSetupValue(const char* name) override { values.erase(name); }
  // The group is ignored: entered values of all groups go, while currentValues stays.
  void DeleteSetupValues(std::int32_t) override { values.clear(); }
  COVString GetCurrentValue(const char* name) override {
    const auto found = currentValues.find(name);
    return found == currentValues.end() ? COVString() : COVString(found->second.c_str());
  }
  bool IsExistSetupValue(const char* name) override { return values.contains(name); }

  IEFWSequenceDevice* GetTargetNIFInfoFromProbeList() override { return chosen ? &device : nullptr; }
  std::int32_t GetProbedNIFCount() override { return probed; }
  // Counts the calls only; chosen, probed and device are not reset.
  void ClearAllNIFList() override { ++cleared; }
  bool IsHardwareTypeFilteringEnabled() override { return hardwareFilter; }
  bool IsCanDoStopCablelessSetup() override { return false; }
};

}  // namespace es_test
