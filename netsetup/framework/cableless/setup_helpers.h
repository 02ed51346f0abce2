// The two cable-less setup helpers: the plain one meets the device on an ad hoc network that the Wi-Fi side creates;
// the access-point one joins the access point that the device opens, and at the end joins it for good with the
// settings read from the device. Both ask the Wi-Fi side's setup object short questions directly and leave every
// change of the network to their bridge, whose reports they turn into the manager's callbacks.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "netsetup/framework/api/types.h"
#include "netsetup/framework/cableless/api/cocoa_bridge.h"
#include "netsetup/framework/cableless/api/helper.h"

namespace cableless {

// What both helpers share. No operation throws.
class SetupHelperBase : public IEFWCablelessSetupHelperIF, public IEFWCablelessSetupCocoaBridgeCallbackIF {
 public:
  explicit SetupHelperBase(WifiSide side) : side_(std::move(side)) {}
  ~SetupHelperBase() override;

  bool Initialize() override;
  void Terminate() override;
  bool IsNICAvailable() override;
  bool IsWirelessLANEnabled() override;
  _EFWCSH_PROCESS GetCurrentWirelessLANInfo(IEFWCablelessSetupHelperCallbackIF* receiver, _EFWCSH_WLANINFO* info,
                                            bool async) override;
  _EFWCSH_PROCESS ChangeWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver, const char* hardwareType,
                                              bool* adhocExists, bool* serious, _EFWCSH_WLANINFO* info) override;
  _EFWCSH_PROCESS RestoreWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver, bool* serious) override;
  bool IsWirelessLANConnectionChanged() override;
  _EFWCSH_PROCESS GetUsableIPAddressInfo(IEFWCablelessSetupHelperCallbackIF* receiver,
                                         _EFWCSH_IPADDRESSINFO* info) override;
  void AbortGetUsableIPAddressInfo() override;
  // Gives up what the Wi-Fi side is still joining: the setup network during a change, or the device's own network.
  void AbortCreateWirelessLANConnection() override;
  bool GetCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, std::int32_t option) override;

  void GetCurrentWirelessLANInfoCompleted(bool success, const _EFWCSH_WLANINFO* info) override;
  void ChangeWirelessLANConnectionCompleted(bool success, bool adhocExists, const _EFWCSH_WLANINFO* info) override;
  // Both helpers report a cancel of the change as state 3, so that the manager's wait ends.
  void ChangeWirelessLANConnectionCanceled() override;
  void RestoreWirelessLANConnectionCompleted(bool success) override;
  void GetUsableIPAddressInfoCompleted(bool success, const char* address, const char* mask) override;

 protected:
  // The setup object this helper drives, asked for at each use.
  virtual IOVSFCablelessSetupObject* setupObject() const = 0;
  // Whether the change's network information reaches the destination (the plain helper) or is zeroed.
  virtual bool keepsChangedNetwork() const = 0;
  // Whether a failed restore at this error level is a serious error.
  virtual bool restoreFailureIsSerious(std::int32_t errorLevel) const = 0;
  virtual void onBridgeMade(IEFWCablelessSetupCocoaBridge& /*bridge*/) {}

  // The arguments of the request in progress, kept until its completion. A new request overwrites them.
  struct Pending {
    IEFWCablelessSetupHelperCallbackIF* receiver = nullptr;
    _EFWCSH_WLANINFO* info = nullptr;
    bool* adhocExists = nullptr;
    bool* serious = nullptr;
    _EFWCSH_IPADDRESSINFO* address = nullptr;
  };

  // The receiver to report to, or null when the setup object or the receiver is gone.
  IEFWCablelessSetupHelperCallbackIF* reportTo() const;
  // Under the lock: keeps the request's receiver, and lets `note` keep where its answers go.
  template <class Note>
  void Remember(IEFWCablelessSetupHelperCallbackIF* receiver, Note&& note);
  // Under the lock: the receiver to report to, after `fill` has written the answers, or null (with nothing written)
  // when there is none.
  template <class Fill>
  IEFWCablelessSetupHelperCallbackIF* Settle(Fill&& fill);
  // What the setup object says this helper's setup can do for the hardware type; nothing when it has no answer.
  std::optional<OVSFCapabilityAnswer> AskCapability(const char* hardwareType) const;
  // The flags of a change that ended without saying either: no ad hoc network beside, nothing serious.
  void ClearChangeFlags();
  std::shared_ptr<IEFWCablelessSetupCocoaBridge> bridge() const;

  const WifiSide side_;
  mutable std::mutex sync_;  // guards the bridge and the pending request
  std::shared_ptr<IEFWCablelessSetupCocoaBridge> bridge_;
  Pending pending_;
};

}  // namespace cableless

class CEFWCablelessSetupHelper : public cableless::SetupHelperBase {
 public:
  explicit CEFWCablelessSetupHelper(cableless::WifiSide side) : SetupHelperBase(std::move(side)) {}
  bool GetCablelessSetupCapability(const char* hardwareType, _EFWCSH_CAPABILITYINFO* capability) override;

 protected:
  IOVSFCablelessSetupObject* setupObject() const override;
  bool keepsChangedNetwork() const override { return true; }
  bool restoreFailureIsSerious(std::int32_t errorLevel) const override { return errorLevel > 2; }
};

namespace cableless {

// Makes the helper for a connection type over this Wi-Fi side; null when the side has no Wi-Fi.
std::unique_ptr<IEFWCablelessSetupHelperIF> MakeHelper(const WifiSide& side, _OVEFW_CONNECTIONMODE type);

}  // namespace cableless

class CEFWSimpleAPSetupHelper : public cableless::SetupHelperBase {
 public:
  explicit CEFWSimpleAPSetupHelper(cableless::WifiSide side) : SetupHelperBase(std::move(side)) {}
  bool GetCablelessSetupCapability(const char* hardwareType, _EFWCSH_CAPABILITYINFO* capability) override;
  _EFWCSH_PROCESS CreateWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver,
                                              const _EFWCSH_WLANSETUPINFO* info, bool flag1, bool flag2) override;
  void CreateWirelessLANConnectionCompleted(bool success) override;

 protected:
  IOVSFCablelessSetupObject* setupObject() const override;
  bool keepsChangedNetwork() const override { return false; }
  bool restoreFailureIsSerious(std::int32_t errorLevel) const override { return errorLevel == 3; }
  void onBridgeMade(IEFWCablelessSetupCocoaBridge& bridge) override;
};
