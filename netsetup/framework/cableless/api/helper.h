// The cable-less setup's way to the computer's Wi-Fi. The manager never touches the Wi-Fi itself: it asks a helper,
// which reads the current network, moves the computer onto the device's setup network and back, and tells the
// address the setup network hands out. Long operations answer 2 ("started") and report through the helper callback
// on a thread of the Wi-Fi side; the manager waits for that report.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The state of one helper operation.
enum _EFWCSH_PROCESS : std::int32_t {
  EFWCSH_PROCESS_SUCCEEDED = 0,
  EFWCSH_PROCESS_FAILED = 1,
  EFWCSH_PROCESS_STARTED = 2,
  EFWCSH_PROCESS_CANCELED = 3,
};

// Bits of _EFWCSH_WLANINFO::uiErrorFlags: why a network cannot serve the setup.
inline constexpr std::uint32_t EFWCSH_ERROR_NO_INFORMATION = 0x1;  // also: the check before the setup failed
inline constexpr std::uint32_t EFWCSH_ERROR_MULTIPLE_NIC = 0x2;
inline constexpr std::uint32_t EFWCSH_ERROR_SSID_NOT_ASCII = 0x10;
inline constexpr std::uint32_t EFWCSH_ERROR_5GHZ_BAND = 0x40;
inline constexpr std::uint32_t EFWCSH_ERROR_ENTERPRISE_SECURITY = 0x80;
inline constexpr std::uint32_t EFWCSH_ERROR_UNSUPPORTED_WEP_KEY_INDEX = 0x100;
inline constexpr std::uint32_t EFWCSH_ERROR_ADHOC_WITH_WPA = 0x200;
inline constexpr std::uint32_t EFWCSH_ERROR_PASSWORD_REQUEST = 0x1000;

// A wireless network as the computer sees it. The password is a secret: zero the record once it is used.
struct _EFWCSH_WLANINFO {
  std::uint32_t uiErrorFlags;
  char szSSID[33];
  std::int32_t eSTAMode;       // 0 ad hoc, 1 infrastructure (3: none, for the device's own access point)
  std::int32_t eSecurityType;  // in the device's numbering
  std::int32_t nCheckTag;      // the security mode as the Wi-Fi side reported it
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

// The device's own access point, handed to the Wi-Fi side for the final connection.
struct _EFWCSH_WLANSETUPINFO {
  char szSSID[33];
  std::int32_t eSTAMode;
  std::int32_t eSecurityType;
  char szPassword[65];
};

namespace cableless {

// Zeroes a record, in a way the compiler may not leave out for a record about to die.
template <class Record>
void Wipe(Record& record) {
  volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof(Record); ++i) bytes[i] = 0;
}

// Zeroes a text's characters, then empties it.
inline void Wipe(std::string& text) {
  volatile char* chars = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) chars[i] = 0;
  text.clear();
}

// Copies at most N - 1 bytes of `text` into `field` and terminates it; the rest of the field is zeroed.
template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}

}  // namespace cableless

class IEFWCablelessSetupHelperIF;

// What the manager implements; each report names the helper it comes from.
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
  virtual bool GetCablelessSetupCapability(const char* hardwareType, _EFWCSH_CAPABILITYINFO* capability) = 0;
  virtual _EFWCSH_PROCESS GetCurrentWirelessLANInfo(IEFWCablelessSetupHelperCallbackIF* receiver,
                                                    _EFWCSH_WLANINFO* info, bool async) = 0;
  virtual _EFWCSH_PROCESS ChangeWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver,
                                                      const char* hardwareType, bool* adhocExists, bool* serious,
                                                      _EFWCSH_WLANINFO* info) = 0;
  virtual _EFWCSH_PROCESS RestoreWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver, bool* serious) = 0;
  virtual _EFWCSH_PROCESS CreateWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* /*receiver*/,
                                                      const _EFWCSH_WLANSETUPINFO* /*info*/, bool /*flag1*/,
                                                      bool /*flag2*/) {
    return EFWCSH_PROCESS_FAILED;
  }
  virtual void AbortCreateWirelessLANConnection() {}
  virtual bool IsWirelessLANConnectionChanged() = 0;
  virtual _EFWCSH_PROCESS GetUsableIPAddressInfo(IEFWCablelessSetupHelperCallbackIF* receiver,
                                                 _EFWCSH_IPADDRESSINFO* info) = 0;
  virtual void AbortGetUsableIPAddressInfo() = 0;
  virtual bool GetCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, std::int32_t option) = 0;
  virtual ~IEFWCablelessSetupHelperIF() = default;
};
