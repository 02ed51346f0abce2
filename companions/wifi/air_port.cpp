// The bundle's two shared objects and its exports. Every operation catches what it might throw and gives its
// failure value instead.
#include <memory>
#include <mutex>

#include "companions/wifi/api/ovsf.h"
#include "companions/wifi/security.h"
#include "companions/wifi/setup_session.h"
#include "platform/core/api/export.h"

namespace ovsf {
namespace {

template <class T, class Body>
T Safely(T failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

// What both objects answer alike, from the session each runs.
template <class Base>
class CablelessSetup : public Base {
 public:
  explicit CablelessSetup(SetupKind kind) : session_(WifiLink::Shared(), kind, this) {}

  bool IsCablelessSetupNow() override {
    return Safely(false, [&] { return session_.IsSetupNow(); });
  }
  bool IsIBSSCreatedForCablelessSetup() override {
    return Safely(false, [&] { return session_.IsOnSetupNetwork(); });
  }
  std::int32_t ErrorLevel() override {
    return Safely(std::int32_t{kOVSFWifiControlLost}, [&] { return session_.ErrorLevel(); });
  }
  std::optional<OVSFCablelessSetupCapability> GetCablelessSetupCapability(const std::string& hwType,
                                                                          bool /*ibssCheckOn*/) override {
    return Safely(std::optional<OVSFCablelessSetupCapability>(), [&] { return session_.Capability(hwType); });
  }
  std::optional<OVSFWirelessProperty> GetCablelessSetupWirelessProperty() override {
    return Safely(std::optional<OVSFWirelessProperty>(), [&] { return session_.SetupProperty(); });
  }
  OVSFCablelessSetupDelegate* Delegate() override {
    return Safely(static_cast<OVSFCablelessSetupDelegate*>(nullptr), [&] { return session_.Delegate(); });
  }
  void SetDelegate(OVSFCablelessSetupDelegate* delegate) override {
    Safely(0, [&] {
      session_.SetDelegate(delegate);
      return 0;
    });
  }
  bool CheckBeforeCablelessSetup(const std::string& hwType, std::optional<OVSFCablelessSetupError>* error) override {
    return Safely(false, [&] { return session_.Check(hwType, error); });
  }
  bool RunCablelessSetup(const std::string& hwType) override {
    return Safely(false, [&] { return session_.Run(hwType); });
  }
  bool EndCablelessSetup() override {
    return Safely(false, [&] { return session_.End(); });
  }
  bool CheckAfterCablelessSetup() override {
    return Safely(false, [&] { return session_.CheckAfter(); });
  }
  std::optional<OVSFIPAddressInfo> GetCurrentIPAddressInfo(std::int32_t /*option*/) override {
    return Safely(std::optional<OVSFIPAddressInfo>(), [&] { return session_.Address(); });
  }
  bool SetAirPortCablelessSetupWithProperty(const OVSFConnectionProperty& property) override {
    return Safely(false, [&] { return session_.Connect(property); });
  }
  void AbortAirPortCablelessSetup() override {
    Safely(0, [&] {
      session_.Abort();
      return 0;
    });
  }

 protected:
  SetupSession session_;
};

class AirPort final : public CablelessSetup<OVSFAirPort> {
 public:
  AirPort() : CablelessSetup(SetupKind::kAdHoc) {}

  bool IsSupported() override {
    return Safely(false, [&] {
      auto* client = session_.Link().Client();
      if (!client) return false;
      auto interfaces = client->WifiInterfaces();
      return interfaces && !interfaces->empty();
    });
  }

  bool IsRequireAdminForAirPortControl() override {
    return Safely(true, [&] {
      auto* client = session_.Link().Client();
      if (!client) return true;
      auto permissions = client->Permissions();
      if (!permissions) return true;
      const auto control = permissions->find("org.freedesktop.NetworkManager.network-control");
      return control == permissions->end() || control->second != "yes";
    });
  }

  std::optional<OVSFNICAvailability> GetNICAvailability() override {
    return Safely(std::optional<OVSFNICAvailability>(), [&]() -> std::optional<OVSFNICAvailability> {
      auto* client = session_.Link().Client();
      if (!client) return std::nullopt;
      auto interfaces = client->WifiInterfaces();
      if (!interfaces) return OVSFNICAvailability{.ReturnCode = -1};
      // Unmanaged interfaces (state 10) are not ours to use.
      bool enabled = false;
      for (const auto& each : *interfaces) enabled = enabled || each.state >= 20;
      return OVSFNICAvailability{.ReturnCode = 0, .HasEnableNIC = enabled};
    });
  }

  std::optional<OVSFWirelessLANStatus> GetWirelessLANStatus() override {
    return Safely(std::optional<OVSFWirelessLANStatus>(), [&]() -> std::optional<OVSFWirelessLANStatus> {
      auto* client = session_.Link().Client();
      if (!client) return std::nullopt;
      auto on = client->WirelessEnabled();
      if (!on) return OVSFWirelessLANStatus{.ReturnCode = -1};
      return OVSFWirelessLANStatus{.ReturnCode = 0, .IsWirelessOn = *on};
    });
  }

  std::optional<OVSFWirelessProperty> GetCurrentWirelessProperty() override {
    return Safely(std::optional<OVSFWirelessProperty>(), [&]() -> std::optional<OVSFWirelessProperty> {
      auto* client = session_.Link().Client();
      if (!client) return std::nullopt;
      // An abort ends the read, which a stalled NetworkManager would make last the bound of each of its calls.
      auto current = session_.Abortable([&](const std::atomic<bool>* cancel) { return client->Current(cancel); });
      if (!current) return std::nullopt;
      return PropertyOf(*current);
    });
  }

  std::int32_t AirPortBundleKind() override { return 1; }

  // Only the network the computer is on has a profile that we look into.
  bool HasKeychainPasswordWithESSID(const platform::Bytes& ssid) override {
    return Safely(false, [&] {
      auto* client = session_.Link().Client();
      if (!client) return false;
      auto current = session_.Abortable([&](const std::atomic<bool>* cancel) { return client->Current(cancel); });
      return current && current->accessPoint.ssid == ssid && current->hasSecurity;
    });
  }

  std::optional<OVSFPassword> GetKeychainPasswordWithESSID(const platform::Bytes& ssid) override {
    return Safely(std::optional<OVSFPassword>(), [&]() -> std::optional<OVSFPassword> {
      auto* client = session_.Link().Client();
      if (!client) return std::nullopt;
      auto key = session_.Abortable([&](const std::atomic<bool>* cancel) -> platform::wifi::Outcome<std::string> {
        auto current = client->Current(cancel);
        if (!current || current->accessPoint.ssid != ssid || !current->hasSecurity)
          return {.failure = platform::wifi::Failure::kNotFound};
        return client->Key(current->profile, cancel, current->wepTxKeyIndex);
      });
      if (!key) return std::nullopt;
      OVSFPassword password{.apsPasswordRaw = platform::Bytes(key->begin(), key->end()), .apsPassword = *key};
      platform::wifi::Wipe(*key);
      return password;
    });
  }

  bool CheckChannelTo5GHzBandWithWirelessProperty(const OVSFWirelessProperty& property) override {
    return property.apsFrequency && Is5GHz(*property.apsFrequency);
  }

  bool CheckIBSSAndWPAWithWirelessProperty(const OVSFWirelessProperty& property) override {
    return property.apsIsIBSS.value_or(false) && property.apsSecurityMode && IsWpa(*property.apsSecurityMode);
  }
};

class SimpleAPSetup final : public CablelessSetup<OVSFSimpleAPAirPortSetup> {
 public:
  SimpleAPSetup() : CablelessSetup(SetupKind::kOwnAccessPoint) {}
};

std::mutex sharedMutex;
std::unique_ptr<AirPort> sharedAirPort;
std::unique_ptr<SimpleAPSetup> sharedSimpleAP;

template <class T>
T* Shared(std::unique_ptr<T>& shared) {
  const std::lock_guard lock(sharedMutex);
  if (!shared) shared = std::make_unique<T>();
  return shared.get();
}

template <class T>
void Cleanup(std::unique_ptr<T>& shared) {
  std::unique_ptr<T> going;
  {
    const std::lock_guard lock(sharedMutex);
    going = std::move(shared);
  }
}

}  // namespace
}  // namespace ovsf

OLVEX_EXPORT OVSFAirPort* OVSFAirPort_SharedAirPort() {
  return platform::ExportGuard(static_cast<OVSFAirPort*>(nullptr), [] { return ovsf::Shared(ovsf::sharedAirPort); });
}

OLVEX_EXPORT void OVSFAirPort_CleanupSharedAirPort() {
  platform::ExportGuard([] { ovsf::Cleanup(ovsf::sharedAirPort); });
}

OLVEX_EXPORT OVSFSimpleAPAirPortSetup* OVSFSimpleAPAirPortSetup_SharedSimpleAPAirPortSetup() {
  return platform::ExportGuard(static_cast<OVSFSimpleAPAirPortSetup*>(nullptr),
                               [] { return ovsf::Shared(ovsf::sharedSimpleAP); });
}

OLVEX_EXPORT void OVSFSimpleAPAirPortSetup_CleanupSharedSimpleAPAirPortSetup() {
  platform::ExportGuard([] { ovsf::Cleanup(ovsf::sharedSimpleAP); });
}
