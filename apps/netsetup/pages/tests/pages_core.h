// The window's scripted framework with what the step pages ask of it: devices that a search finds, the chosen one,
// setup values that the device holds and those that the pages write, the framework's check of an address group,
// and the reason of a failure.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "apps/netsetup/window/tests/scripted_core.h"
#include "apps/netsetup/window/tests/shipped_tables.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace pages_test {

// A device as the search reports it.
class TestDevice : public COVEFWNIFInfo {
 public:
  TestDevice(std::string mac, std::string address, std::string model, bool unicast = true)
      : address_(std::move(address)), model_(std::move(model)), unicast_(unicast) {
    SetMACAddress(mac.c_str());
  }
  COVString GetDisplayIPAddress() const override { return COVString(address_.c_str()); }
  COVString GetModelname() const override { return COVString(model_.c_str()); }
  bool IsUDPUnicast() const override { return unicast_; }
  bool IsStorageSupport() const override { return storage; }
  bool IsUSBConnected() const override { return usb; }
  bool IsVersionSupported() const override { return versionSupported; }
  bool storage = false;
  bool usb = false;
  bool versionSupported = true;

 private:
  std::string address_, model_;
  bool unicast_;
};

class PagesCore : public window_test::ScriptedCore {
 public:
  ~PagesCore() override { Join(); }

  // ---- the script
  int appMode = 0;  // Easy
  int productType = 0;
  bool printerFoundForDetail = false;
  std::vector<std::unique_ptr<TestDevice>> devices;  // what every search finds
  std::optional<int> detailResult = 0;               // none: the device never answers
  bool detailComplete = false;
  bool needDetailRetry = false;
  bool wirelessHardware = false;
  bool adhocWPA = false;
  bool band5GHz = false;
  int cableMode = 0;  // not 0: the cable is to be unplugged
  std::string failedReason = "The device did not answer after the settings were sent.";
  std::map<std::string, std::string> currentValues;  // what the device holds

  // ---- what the pages did
  std::map<std::string, std::string> setValues;  // in this run
  std::vector<std::string> writes;               // "name=value", in order
  std::vector<std::string> commands;
  int groupChecks = 0;
  std::optional<bool> probeTimeout;
  std::optional<int> driverResult;
  std::vector<int> autoSetupModes;

  // The framework's English texts from the table that the build makes them from, so that pages read as a person
  // sees them. "%PRODUCT%" becomes the product as the framework's own lookup does.
  void LoadEnglish(const std::string& path) {
    strings = window_test::TableEntries(path, window_test::kStringEntry);
    for (auto& [key, value] : strings)
      for (const auto& [from, to] : {std::pair{"%PRODUCT%", "LBL_PRINTER"}, {"%product%", "LBL_PRINTER_S"}})
        for (std::size_t at; (at = value.find(from)) != std::string::npos;)
          value.replace(at, std::strlen(from), strings[to]);
  }
  std::string T(const char* key) const { return std::string(GetStringEx(key).View()); }

  // The pictures and movies of the framework's resource map, as the build lays them out.
  void LoadPictures(const std::string& map, const std::string& folder) {
    for (const auto& [id, name] :
         window_test::TableEntries(map, std::regex(R"re(<File id="([A-Z_]+)" name="([^"]+)"/>)re")))
      resources[id] = folder + "/" + name;
  }

  // Hands `call` to every receiver added after the start, on a thread of the framework's own. As the framework does,
  // each call is made holding the lock that RemoveCallbackIF takes, and only to a receiver that is still registered:
  // once a receiver has been removed, nothing reaches it, and its owner may destroy it.
  void Deliver(std::function<void(IOVEFWCallbackIF&)> call) {
    Join();
    worker_ = std::thread([this, call = std::move(call)] {
      std::vector<IOVEFWCallbackIF*> receivers;
      {
        const std::lock_guard lock(receiversLock_);
        receivers = receivers_;
      }
      for (IOVEFWCallbackIF* receiver : receivers) {
        const std::lock_guard lock(receiversLock_);
        if (std::find(receivers_.begin(), receivers_.end(), receiver) != receivers_.end()) call(*receiver);
      }
    });
  }
  void Join() {
    if (worker_.joinable()) worker_.join();
  }

  _OVEFW_RESULT AddCallbackIF(IOVEFWCallbackIF* callback) override {
    {
      const std::lock_guard lock(receiversLock_);
      receivers_.push_back(callback);
    }
    return ScriptedCore::AddCallbackIF(callback);
  }
  void RemoveCallbackIF(IOVEFWCallbackIF* callback) override {
    {
      const std::lock_guard lock(receiversLock_);
      std::erase(receivers_, callback);
    }
    ScriptedCore::RemoveCallbackIF(callback);
  }

  _OVEFW_RESULT Probe() override {
    ScriptedCore::Probe();
    commands.push_back("Probe");
    // The search finds what the script holds now; the test may change the script while the answers are on their way.
    std::vector<TestDevice*> found;
    for (const auto& device : devices) found.push_back(device.get());
    Deliver([found](IOVEFWCallbackIF& receiver) {
      for (TestDevice* device : found)
        receiver.OnProbe(device, device->GetMACAddress(), static_cast<_OVEFW_CONNECT_TYPE>(1), device->IsUDPUnicast(),
                         true);
    });
    return OVEFW_RESULT_SUCCESS;
  }
  _OVEFW_RESULT SetTargetNIFInfo(const char* mac) override {
    target_ = mac ? mac : "";
    detailComplete = false;
    return OVEFW_RESULT_SUCCESS;
  }
  COVEFWNIFInfo* GetTargetNIFInfo() const override {
    for (const auto& device : devices)
      if (!target_.empty() && std::string(device->GetMACAddress().View()) == target_) return device.get();
    return nullptr;
  }
  COVString GetTargetNIFInfoMACAddress() const override { return COVString(target_.c_str()); }
  _OVEFW_RESULT GetDetail(_OVEFW_USE_CONNECT_TYPE) override {
    commands.push_back("GetDetail");
    if (!detailResult) return OVEFW_RESULT_SUCCESS;
    COVEFWNIFInfo* device = GetTargetNIFInfo();
    const int result = *detailResult;
    if (result == 0) detailComplete = true;
    Deliver([device, mac = target_, result](IOVEFWCallbackIF& receiver) {
      receiver.OnGetDetail(device, COVString(mac.c_str()), static_cast<_OVEFW_CONNECT_TYPE>(1),
                           static_cast<_OVEFW_RESULT>(result));
    });
    return OVEFW_RESULT_SUCCESS;
  }
  _OVEFW_RESULT GetDetailRetry(_OVEFW_USE_CONNECT_TYPE type) override {
    commands.push_back("GetDetailRetry");
    return GetDetail(type);
  }
  bool IsGetDetailComplete() const override { return detailComplete; }
  // The commands of sending and waiting are accepted and answered by nobody: the tests answer for the device.
  _OVEFW_RESULT CheckPassword(_OVEFW_USE_CONNECT_TYPE, const char*) override { return Silent("CheckPassword"); }
  _OVEFW_RESULT SetDetail(_OVEFW_USE_CONNECT_TYPE, const char*, const char*) override { return Silent("SetDetail"); }
  _OVEFW_RESULT RebootPolling(_OVEFW_USE_CONNECT_TYPE) override { return Silent("RebootPolling"); }
  _OVEFW_RESULT GetNetworkDiagnosis(_OVEFW_USE_CONNECT_TYPE) override { return Silent("GetNetworkDiagnosis"); }

  _OVEFW_APPMODE GetApplicationMode() const override { return static_cast<_OVEFW_APPMODE>(appMode); }
  _OVEFW_PRODUCTTYPE GetProductType() const override { return static_cast<_OVEFW_PRODUCTTYPE>(productType); }
  bool IsPrinterFoundForGetDetail() const override { return printerFoundForDetail; }
  void SetProbeTimeout(bool timedOut) override { probeTimeout = timedOut; }
  bool IsNeedGetDetailRetry() const override { return needDetailRetry; }
  bool IsNeedUSBDiagnosis() const override { return false; }
  bool IsWirelessLANSupportedbyHardwareType() const override { return wirelessHardware; }
  bool IsWLanUse5GHzFrequencyBand() const override { return band5GHz; }
  bool IsWLanUseWPASecurityInAdhoc() const override { return adhocWPA; }
  int GetWiredLANCableMode() const override { return cableMode; }
  void SetSSIDAutoSetupMode(_OVEFW_SSIDAUTOSETUP mode) override { autoSetupModes.push_back(mode); }
  void SetDriverSettingsResult(int result) override { driverResult = result; }
  COVString GetInstallFailedReasonMessage() const override { return COVString(failedReason.c_str()); }

  // As the framework does, a key without a file is answered with the key itself.
  COVString GetResourceFilePath(const char* key) const override {
    const auto found = resources.find(key);
    return COVString(found == resources.end() ? key : found->second.c_str());
  }
  COVString GetCurrentValue(const char* name) const override {
    const auto found = currentValues.find(name);
    return COVString(found == currentValues.end() ? "" : found->second.c_str());
  }
  COVString GetSetupValue(const char* name) const override {
    const auto found = setValues.find(name);
    return found != setValues.end() ? COVString(found->second.c_str()) : GetCurrentValue(name);
  }
  _OVEFW_RESULT SetSetupValue(const char* name, const char* value, COVString& message) override {
    if (std::string(name) == "EFW.SEQMNG.SetupMenuType" && std::string(value) > "1") {
      message = GetStringEx("MSG_ILLEGAL_VALUE");
      return static_cast<_OVEFW_RESULT>(5);
    }
    writes.push_back(std::string(name) + "=" + value);
    setValues[name] = value;
    return OVEFW_RESULT_SUCCESS;
  }
  // The address group as the framework judges it, in short: an address that is the network itself, and a loopback
  // gateway, are refused with the framework's texts.
  _OVEFW_RESULT CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group, const std::map<COVString, COVString>& values,
                                 COVString& item, COVString& message) const override {
    ++const_cast<PagesCore*>(this)->groupChecks;
    if (group != OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS) return static_cast<_OVEFW_RESULT>(3);
    const auto value = [&](const char* name) {
      const auto found = values.find(COVString(name));
      return found == values.end() ? std::string() : std::string(found->second.View());
    };
    const std::uint32_t address = Address(value("OVPC.00_0010.IPAddress"));
    const std::uint32_t mask = Address(value("OVPC.00_0010.SubnetMask"));
    if ((address & ~mask) == 0) {
      item = "OVPC.00_0010.IPAddress";
      message = GetStringEx("MSG_ILLEGAL_IP_PARE");
      return static_cast<_OVEFW_RESULT>(5);
    }
    if ((Address(value("OVPC.00_0010.Gateway")) >> 24) == 127) {
      item = "OVPC.00_0010.Gateway";
      std::string text = T("MSG_ILLEGAL_IP_LOCAL");
      if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value("OVPC.00_0010.Gateway"));
      message = COVString(text.c_str());
      return static_cast<_OVEFW_RESULT>(5);
    }
    return OVEFW_RESULT_SUCCESS;
  }

 private:
  _OVEFW_RESULT Silent(const char* command) {
    commands.push_back(command);
    return OVEFW_RESULT_SUCCESS;
  }
  static std::uint32_t Address(const std::string& text) {
    std::uint32_t result = 0, part = 0;
    for (const char c : text + ".") {
      if (c == '.') {
        result = (result << 8) | (part & 0xFF);
        part = 0;
      } else {
        part = part * 10 + static_cast<std::uint32_t>(c - '0');
      }
    }
    return result;
  }

  std::string target_;
  // Recursive, as a receiver may call back into the framework while it is being told.
  std::recursive_mutex receiversLock_;
  std::vector<IOVEFWCallbackIF*> receivers_;
  std::thread worker_;
};

}  // namespace pages_test
