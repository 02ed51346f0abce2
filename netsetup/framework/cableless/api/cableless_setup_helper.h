// The cable-less setup manager's one way to the computer's Wi-Fi: a helper that reads the current network, moves the
// computer onto the device's setup network and back, reports the address the setup network gives, and, for the
// device's own access point, joins that. The manager calls a helper on its own thread; what a helper starts (state 2)
// ends with one call of the manager's callback, on a thread of the Wi-Fi bridge.
#pragma once

#include <cstdint>
#include <memory>

#include "netsetup/framework/api/types.h"

// The state of a helper operation.
enum _EFWCSH_PROCESS : std::int32_t {
  EFWCSH_PROCESS_SUCCEEDED = 0,
  EFWCSH_PROCESS_FAILED = 1,
  EFWCSH_PROCESS_STARTED = 2,  // The result follows through the callback.
  EFWCSH_PROCESS_CANCELED = 3,
};

// Why a wireless network cannot serve the setup; 0 when it can.
enum : std::uint32_t {
  EFWCSH_ERROR_NO_INFORMATION = 0x1,  // Also: the check before the setup failed.
  EFWCSH_ERROR_MULTIPLE_NIC = 0x2,
  EFWCSH_ERROR_SSID_NOT_ASCII = 0x10,
  EFWCSH_ERROR_5GHZ_BAND = 0x40,
  EFWCSH_ERROR_ENTERPRISE = 0x80,
  EFWCSH_ERROR_WEP_KEY_INDEX = 0x100,  // Set by the manager only.
  EFWCSH_ERROR_ADHOC_WPA = 0x200,
  EFWCSH_ERROR_PASSWORD_REQUEST = 0x1000,
};

// A wireless network as the computer sees it. Texts are zero-terminated; a password is zeroed once used.
struct _EFWCSH_WLANINFO {
  std::uint32_t uiErrorFlags;
  char szSSID[33];
  std::int32_t eSTAMode;       // 0 ad hoc, 1 infrastructure (3: the device's own access point, set by the manager).
  std::int32_t eSecurityType;  // In the device's numbering.
  std::int32_t nCheckTag;      // The security mode as the Wi-Fi bundle reported it.
  bool bGetPassword;
  char szPassword[65];
};

struct _EFWCSH_IPADDRESSINFO {
  char szIPAddress[16];
  char szSubnetMask[16];
};

struct _EFWCSH_CAPABILITYINFO {
  bool bCanCablelessSetup;
  char szSSID[33];
};

// The device's own access point, which the computer joins at the end of a setup through it.
struct _EFWCSH_WLANSETUPINFO {
  char szSSID[33];
  std::int32_t eSTAMode;
  std::int32_t eSecurityType;
  char szPassword[65];
};

class IEFWCablelessSetupHelperIF;

// Implemented by the manager. Each gets the helper and a state of 0, 1 or 3.
class IEFWCablelessSetupHelperCallbackIF {
 public:
  virtual void OnGetCurrentWirelessLANInfo(IEFWCablelessSetupHelperIF* /*helper*/, _EFWCSH_PROCESS /*state*/) {}
  virtual void OnChangeWirelessLANConnection(IEFWCablelessSetupHelperIF* /*helper*/, _EFWCSH_PROCESS /*state*/) {}
  virtual void OnRestoreWirelessLANConnection(IEFWCablelessSetupHelperIF* /*helper*/, _EFWCSH_PROCESS /*state*/) {}
  virtual void OnCreateWirelessLANConnection(IEFWCablelessSetupHelperIF* /*helper*/, _EFWCSH_PROCESS /*state*/) {}
  virtual void OnGetUsableIPAddressInfo(IEFWCablelessSetupHelperIF* /*helper*/, _EFWCSH_PROCESS /*state*/) {}
  virtual ~IEFWCablelessSetupHelperCallbackIF() = default;
};

class IEFWCablelessSetupHelperIF {
 public:
  virtual bool Initialize() = 0;
  virtual void Terminate() = 0;
  virtual bool IsNICAvailable() = 0;
  virtual bool IsWirelessLANEnabled() = 0;
  virtual bool GetCablelessSetupCapability(const char* hwType, _EFWCSH_CAPABILITYINFO* info) = 0;
  virtual _EFWCSH_PROCESS GetCurrentWirelessLANInfo(IEFWCablelessSetupHelperCallbackIF* callback,
                                                    _EFWCSH_WLANINFO* info, bool async) = 0;
  virtual _EFWCSH_PROCESS ChangeWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* callback, const char* hwType,
                                                      bool* adhocExists, bool* serious, _EFWCSH_WLANINFO* info) = 0;
  virtual _EFWCSH_PROCESS RestoreWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* callback, bool* serious) = 0;
  virtual _EFWCSH_PROCESS CreateWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* /*callback*/,
                                                      const _EFWCSH_WLANSETUPINFO* /*info*/, bool /*flag1*/,
                                                      bool /*flag2*/) {
    return EFWCSH_PROCESS_FAILED;
  }
  // The pending connection still completes, soon.
  virtual void AbortCreateWirelessLANConnection() {}
  // Whether the computer is on the network made for the setup.
  virtual bool IsWirelessLANConnectionChanged() = 0;
  // Always started: the address follows once the setup network gives one.
  virtual _EFWCSH_PROCESS GetUsableIPAddressInfo(IEFWCablelessSetupHelperCallbackIF* callback,
                                                 _EFWCSH_IPADDRESSINFO* info) = 0;
  virtual void AbortGetUsableIPAddressInfo() = 0;
  virtual bool GetCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, std::int32_t option) = 0;
  virtual ~IEFWCablelessSetupHelperIF() = default;
};

// The helper for a connection type: the device's own access point for 6 and 9, an ad hoc network otherwise. Not yet
// initialised.
std::unique_ptr<IEFWCablelessSetupHelperIF> CreateCablelessSetupHelper(_OVEFW_CONNECTIONMODE connection);
