// Where the cable-less helpers meet the Wi-Fi side: the Wi-Fi control bundle's setup objects as the helpers ask
// them, the bridge that runs the long Wi-Fi operations on threads of its own, and the bridge's reports.
//
// The helpers ask the setup object short questions directly and leave every change of the network to the bridge.
// Each bridge request answers at once; its result comes later through IEFWCablelessSetupCocoaBridgeCallbackIF on a
// thread that the bridge started for it. The bridge is shared: a report thread keeps it alive until it ends, and
// once the receiver is unregistered a late report reaches nobody.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "netsetup/framework/cableless/api/helper.h"

// An answer of the bundle; none at all is std::nullopt. A "ReturnCode" other than 0 counts as no answer.
struct OVSFStatusAnswer {
  std::int32_t ReturnCode = -1;
  std::optional<bool> value;  // "HasEnableNIC" or "IsWirelessOn"
};

struct OVSFCapabilityAnswer {
  std::int32_t ReturnCode = -1;
  std::optional<bool> CanCablelessSetup;
  std::optional<std::string> ESSIDName;
  std::optional<bool> CanSimpleAPSetup;
  std::optional<bool> CanAutoSetup;
};

// The bundle's setup object (its OVSFAirPort, or its OVSFSimpleAPAirPortSetup), as far as the helpers ask it.
class IOVSFCablelessSetupObject {
 public:
  virtual bool IsCablelessSetupNow() = 0;
  virtual bool IsIBSSCreatedForCablelessSetup() = 0;
  // 1 nothing changed, 2 changed and restorable, 3 restoring failed, 4 Wi-Fi control lost.
  virtual std::int32_t ErrorLevel() = 0;
  virtual std::optional<OVSFCapabilityAnswer> GetCablelessSetupCapabilityWithHWType(const std::string& hardwareType,
                                                                                    bool ibssCheckOn) = 0;
  virtual ~IOVSFCablelessSetupObject() = default;
};

// The bundle's OVSFAirPort: also a setup object, and the one that knows the interfaces.
class IOVSFAirPortObject : public virtual IOVSFCablelessSetupObject {
 public:
  virtual std::optional<OVSFStatusAnswer> GetNICAvailability() = 0;    // "HasEnableNIC"
  virtual std::optional<OVSFStatusAnswer> GetWirelessLANStatus() = 0;  // "IsWirelessOn"
};

// The reports of the bridge, implemented by the helpers. Texts are never null.
class IEFWCablelessSetupCocoaBridgeCallbackIF {
 public:
  virtual void GetCurrentWirelessLANInfoCompleted(bool success, const _EFWCSH_WLANINFO* info) = 0;
  virtual void ChangeWirelessLANConnectionCompleted(bool success, bool adhocExists, const _EFWCSH_WLANINFO* info) = 0;
  virtual void ChangeWirelessLANConnectionCanceled() {}
  virtual void RestoreWirelessLANConnectionCompleted(bool success) = 0;
  virtual void CreateWirelessLANConnectionCompleted(bool /*success*/) {}
  virtual void GetUsableIPAddressInfoCompleted(bool success, const char* address, const char* mask) = 0;
  virtual ~IEFWCablelessSetupCocoaBridgeCallbackIF() = default;
};

// The bridge, one per helper. Requests return at once and report on a thread of their own.
class IEFWCablelessSetupCocoaBridge {
 public:
  virtual void Initialize() = 0;
  virtual void Terminate() = 0;
  virtual void SetCallbackIF(IEFWCablelessSetupCocoaBridgeCallbackIF* receiver) = 0;  // null unregisters
  // The setup object to drive; none means the shared OVSFAirPort.
  virtual void SetCablelessSetup(IOVSFCablelessSetupObject* setup) = 0;
  virtual void SetHWType(const std::string& hardwareType) = 0;
  virtual void SetESSIDName(const std::string& name) = 0;
  virtual void SetESSIDPassword(const std::string& password) = 0;
  // Refreshes the snapshot of the current network and copies it out; synchronous.
  virtual void GetCurrentWirelessLANInfo(_EFWCSH_WLANINFO* info) = 0;
  virtual void GetCurrentWirelessLANInfoRequest() = 0;
  virtual void ChangeWirelessLANConnectionRequest() = 0;
  virtual void RestoreWirelessLANConnectionRequest() = 0;
  virtual void GetUsableIPAddressInfoRequest() = 0;
  virtual void CancelUsableIPAddressInfoRequest() = 0;
  virtual void CreateWirelessLANConnectionRequest() = 0;
  // On the caller's thread; the pending create request still reports.
  virtual void AbortCreateWirelessLANConnectionRequest() = 0;
  virtual bool GetCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, std::int32_t option) = 0;
  virtual ~IEFWCablelessSetupCocoaBridge() = default;
};

namespace cableless {

// What the helpers take from the Wi-Fi side. An empty function means the program has no Wi-Fi side built in.
struct WifiSide {
  std::function<IOVSFAirPortObject*()> sharedAirPort;                      // OVSFBundleHelper's SharedAirPort
  std::function<IOVSFCablelessSetupObject*()> sharedSimpleAPAirPortSetup;  // ... and SharedSimpleAPAirPortSetup
  std::function<std::shared_ptr<IEFWCablelessSetupCocoaBridge>()> createBridge;
};

// The program's own Wi-Fi side, defined by the Wi-Fi control code.
WifiSide ProgramWifiSide();

}  // namespace cableless
