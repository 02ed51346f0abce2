// OVSF.bundle: control of the computer's Wi-Fi for the cable-less setup. Its exports hand out two shared objects:
//
//   OVSFAirPort*              OVSFAirPort_SharedAirPort()                 null when the object cannot be made
//   void                      OVSFAirPort_CleanupSharedAirPort()
//   OVSFSimpleAPAirPortSetup* OVSFSimpleAPAirPortSetup_SharedSimpleAPAirPortSetup()
//   void                      OVSFSimpleAPAirPortSetup_CleanupSharedSimpleAPAirPortSetup()
//
// A clean-up destroys the object: call it after the last use. The first object sets up an ad hoc network that the
// computer creates; the second joins the open network of the device's own access point. Answers are records whose
// fields are named after the keys of the answer; an absent key is an empty optional. README.md beside this file has
// the security modes and the set-up networks. No operation throws, and every one ends within its bound.
#pragma once

#include <string.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/api/bytes.h"

// Overwrites a secret before its memory goes.
inline void OVSFWipe(std::optional<std::string>& text) {
  if (text && !text->empty()) explicit_bzero(text->data(), text->size());
  text.reset();
}
inline void OVSFWipe(std::optional<platform::Bytes>& bytes) {
  if (bytes && !bytes->empty()) explicit_bzero(bytes->data(), bytes->size());
  bytes.reset();
}

// The computer's wireless network, or the one a setup moves away from.
struct OVSFWirelessProperty {
  std::optional<platform::Bytes> apsESSID;
  std::optional<std::string> apsBSSID;  // "02:00:5E:20:00:01"
  std::optional<std::int32_t> apsSecurityMode;
  std::optional<bool> apsIsIBSS;
  std::optional<std::uint32_t> apsFrequency;  // MHz
  std::optional<std::string> apsPassword;     // Only once it has been asked for.
  std::optional<platform::Bytes> apsPasswordRaw;

  void WipePassword() {
    OVSFWipe(apsPassword);
    OVSFWipe(apsPasswordRaw);
  }
};

struct OVSFPassword {
  std::optional<platform::Bytes> apsPasswordRaw;
  std::optional<std::string> apsPassword;
  void Wipe() {
    OVSFWipe(apsPasswordRaw);
    OVSFWipe(apsPassword);
  }
};

struct OVSFNICAvailability {
  std::int32_t ReturnCode = -1;
  std::optional<bool> HasEnableNIC;
};

struct OVSFWirelessLANStatus {
  std::int32_t ReturnCode = -1;
  std::optional<bool> IsWirelessOn;
};

struct OVSFCablelessSetupCapability {
  std::int32_t ReturnCode = -1;
  std::optional<bool> CanCablelessSetup;  // Ad hoc: whether it can be made, and on which network.
  std::optional<std::string> ESSIDName;
  std::optional<bool> CanSimpleAPSetup;  // The device's own access point.
  std::optional<bool> CanAutoSetup;
};

// Why a setup cannot start: the user information of the check's error.
struct OVSFCablelessSetupError {
  std::optional<bool> IsExistIBSS;
  std::optional<bool> kIsUserCanceledCFStr;
  std::optional<bool> IsNetworkEnabled;
  std::optional<bool> IsIllegalWirelessProperty;
  std::optional<bool> IsIBSSEnabled;
  std::optional<bool> HasKeychainPassword;
  std::optional<bool> IsPasswordNotFound;
  std::optional<bool> HasEnableMultiNIC;
  std::optional<bool> IsESSIDNotASCIIString;
  std::optional<bool> IsChannelTo5GHzBand;
  std::optional<bool> IsPasswordRequestError;
};

struct OVSFIPAddressInfo {
  std::optional<std::string> IPAddress;
  std::optional<std::string> SubnetMask;
};

// The device's access point, to join at the end of a setup through it.
struct OVSFConnectionProperty {
  std::string ESSIDName;
  std::string ESSIDPassword;
};

class OVSFCablelessSetupProtocol;

// Told on a thread of the bundle's own; never while the delegate is being replaced.
class OVSFCablelessSetupDelegate {
 public:
  // Once the setup network has given the computer an address.
  virtual void CablelessSetupStarted(OVSFCablelessSetupProtocol* /*sender*/, const std::string* /*address*/,
                                     const std::string* /*mask*/) {}
  virtual ~OVSFCablelessSetupDelegate() = default;
};

// ErrorLevel: what a failed operation left.
enum : std::int32_t {
  kOVSFNothingChanged = 1,
  kOVSFChangedRestorable = 2,
  kOVSFRestoreFailed = 3,
  kOVSFWifiControlLost = 4,
};

// Order: delegate, check, run; address report; (own access point) connection; end, check after. A failed run or
// connection has put the old network back before it answers.
class OVSFCablelessSetupProtocol {
 public:
  virtual bool IsCablelessSetupNow() = 0;
  // Whether the computer is on a network made or joined for the setup now.
  virtual bool IsIBSSCreatedForCablelessSetup() = 0;
  virtual std::int32_t ErrorLevel() = 0;
  virtual std::optional<OVSFCablelessSetupCapability> GetCablelessSetupCapability(const std::string& hwType,
                                                                                  bool ibssCheckOn) = 0;
  // The network the setup moved away from, with its password; none outside a setup.
  virtual std::optional<OVSFWirelessProperty> GetCablelessSetupWirelessProperty() = 0;
  virtual OVSFCablelessSetupDelegate* Delegate() = 0;
  virtual void SetDelegate(OVSFCablelessSetupDelegate* delegate) = 0;
  // False with `error` set when the computer's state forbids the setup, false with it untouched when the check could
  // not be made.
  virtual bool CheckBeforeCablelessSetup(const std::string& hwType, std::optional<OVSFCablelessSetupError>* error) = 0;
  virtual bool RunCablelessSetup(const std::string& hwType) = 0;
  virtual bool EndCablelessSetup() = 0;
  virtual bool CheckAfterCablelessSetup() = 0;
  // The Wi-Fi interface's address; the option is the caller's moment (0 before, 1 after the move back).
  virtual std::optional<OVSFIPAddressInfo> GetCurrentIPAddressInfo(std::int32_t option) = 0;
  // True once connected to the network with that name and password.
  virtual bool SetAirPortCablelessSetupWithProperty(const OVSFConnectionProperty& property) = 0;
  // Makes a pending run, connection or read of the current network give up soon; its answer still comes.
  virtual void AbortAirPortCablelessSetup() = 0;
  virtual ~OVSFCablelessSetupProtocol() = default;
};

class OVSFAirPort : public OVSFCablelessSetupProtocol {
 public:
  virtual bool IsSupported() = 0;
  virtual bool IsRequireAdminForAirPortControl() = 0;
  virtual std::optional<OVSFNICAvailability> GetNICAvailability() = 0;
  virtual std::optional<OVSFWirelessLANStatus> GetWirelessLANStatus() = 0;
  // The network the computer is on, without its password.
  virtual std::optional<OVSFWirelessProperty> GetCurrentWirelessProperty() = 0;
  // 1: passwords come from the system's store of network keys.
  virtual std::int32_t AirPortBundleKind() = 0;
  virtual bool HasKeychainPasswordWithESSID(const platform::Bytes& ssid) = 0;
  // May ask the user for authorisation. None when refused or unknown.
  virtual std::optional<OVSFPassword> GetKeychainPasswordWithESSID(const platform::Bytes& ssid) = 0;
  virtual bool CheckChannelTo5GHzBandWithWirelessProperty(const OVSFWirelessProperty& property) = 0;
  virtual bool CheckIBSSAndWPAWithWirelessProperty(const OVSFWirelessProperty& property) = 0;
};

class OVSFSimpleAPAirPortSetup : public OVSFCablelessSetupProtocol {};

extern "C" {
using OVSFSharedAirPortEntry = OVSFAirPort* (*)();
using OVSFSharedSimpleAPAirPortSetupEntry = OVSFSimpleAPAirPortSetup* (*)();
using OVSFCleanupEntry = void (*)();
}
