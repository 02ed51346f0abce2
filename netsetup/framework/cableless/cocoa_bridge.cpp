// The bridge between a cable-less helper and the Wi-Fi control bundle. Each request starts a thread of its own that
// does the long bundle work and reports; that thread holds a shared owner of the bridge until it ends. A report is
// given only to the receiver registered at that moment, and only while no later request of its kind has come; once
// the receiver is unregistered, nothing reaches it any more, and Terminate waits for the bundle work still running.
#include <string.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"
#include "netsetup/framework/cableless/bundle_objects.h"

namespace cableless {
namespace {

enum Request : int {
  kCurrentNetwork = 1,
  kChangeConnection = 2,
  kRestoreConnection = 3,
  kUsableAddress = 4,
  kCreateConnection = 5,
};

// Overwrites a secret text's characters, then empties it.
void WipeText(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

bool IsAscii(const platform::Bytes& bytes) {
  for (const std::uint8_t byte : bytes) {
    if (byte >= 0x80) return false;
  }
  return true;
}

// The device's numbering of the bundle's security modes.
std::int32_t DeviceSecurityType(std::int32_t mode, std::uint32_t& flags) {
  switch (mode) {
    case 0: return 0;
    case 1: return -1;
    case 2: return 6;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 8:
    case 10: flags |= EFWCSH_ERROR_ENTERPRISE_SECURITY; return 255;
    default: return 254;
  }
}

class CocoaBridge final : public IEFWCablelessSetupCocoaBridge,
                          public OVSFCablelessSetupDelegate,
                          public std::enable_shared_from_this<CocoaBridge> {
 public:
  CocoaBridge() { Wipe(m_stWLanInfo); }
  ~CocoaBridge() override {
    Wipe(m_stWLanInfo);
    WipeText(m_objESSIDPassword);
  }

  void Initialize() override {}

  void Terminate() override {
    OVSFCablelessSetupProtocol* setup = Setup();
    {
      std::unique_lock lock(workersMutex_);
      // A change or connection still waiting gives up, and the bundle puts the old network back before it ends.
      if (running_ > 0 && setup) setup->AbortAirPortCablelessSetup();
      workersDone_.wait(lock, [&] { return running_ == 0; });
    }
    // The bundle must not announce an address to a bridge that is going.
    if (setup && setup->Delegate() == this) setup->SetDelegate(nullptr);
  }

  void SetCallbackIF(IEFWCablelessSetupCocoaBridgeCallbackIF* receiver) override {
    // Waits for a report under way, so that an unregistered receiver hears nothing afterwards.
    const std::lock_guard lock(callbackMutex_);
    m_pCallbackIF = receiver;
  }

  void SetCablelessSetup(IOVSFCablelessSetupObject* setup) override {
    const std::lock_guard lock(stateMutex_);
    m_objCablelessSetup = setup;
  }
  void SetHWType(const std::string& hardwareType) override { SetText(m_objHWType, hardwareType); }
  void SetESSIDName(const std::string& name) override { SetText(m_objESSIDName, name); }
  void SetESSIDPassword(const std::string& password) override {
    const std::lock_guard lock(stateMutex_);
    WipeText(m_objESSIDPassword);
    m_objESSIDPassword = password;
  }

  void GetCurrentWirelessLANInfo(_EFWCSH_WLANINFO* info) override {
    UpdateWLANINFO();
    if (!info) return;
    const std::lock_guard lock(stateMutex_);
    *info = m_stWLanInfo;
  }

  // Refreshed on the report's thread, so that nothing waits on the caller's.
  void GetCurrentWirelessLANInfoRequest() override { Perform(kCurrentNetwork); }

  void ChangeWirelessLANConnectionRequest() override {
    {
      const std::lock_guard lock(stateMutex_);
      m_objIPAddress.clear();
      m_objSubnetmask.clear();
    }
    Perform(kChangeConnection);
  }

  void RestoreWirelessLANConnectionRequest() override {
    LeaveSetupNetwork();
    Perform(kRestoreConnection);
  }

  // The bundle announces the setup network's address once, as soon as it has it, which may be before the request
  // that follows the change: an address announced since the change is then reported at once.
  void GetUsableIPAddressInfoRequest() override {
    bool report = false;
    {
      const std::lock_guard lock(stateMutex_);
      ++generation_[kUsableAddress];
      m_bUsableIPAddressCheck = true;
      report = m_bAddressReported = !m_objIPAddress.empty();
    }
    if (report) Perform(kUsableAddress);
  }
  void CancelUsableIPAddressInfoRequest() override { SetAddressCheck(false); }

  void CreateWirelessLANConnectionRequest() override {
    LeaveSetupNetwork();
    Perform(kCreateConnection);
  }

  void AbortCreateWirelessLANConnectionRequest() override {
    if (OVSFCablelessSetupProtocol* setup = Setup()) setup->AbortAirPortCablelessSetup();
  }

  bool GetCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, std::int32_t option) override {
    OVSFCablelessSetupProtocol* setup = Setup();
    if (!setup || !info) return false;
    Wipe(*info);
    const auto answer = setup->GetCurrentIPAddressInfo(option);
    if (!answer || !answer->IPAddress || !answer->SubnetMask) return false;
    const auto fits = [](const std::string& text) { return !text.empty() && text.size() <= 15; };
    if (!fits(*answer->IPAddress) || !fits(*answer->SubnetMask)) return false;
    CopyText(info->szIPAddress, *answer->IPAddress);
    CopyText(info->szSubnetMask, *answer->SubnetMask);
    return true;
  }

  // The bundle's announcement, on a thread of the bundle's.
  void CablelessSetupStarted(OVSFCablelessSetupProtocol* /*sender*/, const std::string* address,
                             const std::string* mask) override {
    bool report = false;
    {
      const std::lock_guard lock(stateMutex_);
      m_objIPAddress = address ? *address : std::string();
      m_objSubnetmask = mask ? *mask : std::string();
      report = m_bUsableIPAddressCheck && !m_bAddressReported;
      if (report) m_bAddressReported = true;
    }
    if (report) Perform(kUsableAddress);
  }

 private:
  OVSFCablelessSetupProtocol* Setup() const {
    IOVSFCablelessSetupObject* setup = nullptr;
    {
      const std::lock_guard lock(stateMutex_);
      setup = m_objCablelessSetup;
    }
    return ProtocolOf(setup);
  }

  void SetText(std::string& field, const std::string& text) {
    const std::lock_guard lock(stateMutex_);
    field = text;
  }

  std::string Text(const std::string& field) const {
    const std::lock_guard lock(stateMutex_);
    return field;
  }

  void SetAddressCheck(bool on) {
    {
      const std::lock_guard lock(stateMutex_);
      m_bUsableIPAddressCheck = on;
    }
    // An announcement reported before this belongs to the earlier request.
    ++generation_[kUsableAddress];
  }

  void LeaveSetupNetwork() {
    SetAddressCheck(false);
    OVSFCablelessSetupProtocol* setup = Setup();
    if (setup && setup->Delegate() == this) setup->SetDelegate(nullptr);
  }

  void Perform(Request request) {
    const std::uint64_t generation = request == kUsableAddress ? generation_[request].load() : ++generation_[request];
    {
      const std::lock_guard lock(workersMutex_);
      ++running_;
    }
    std::thread([self = shared_from_this(), request, generation] {
      self->OnThread(request, generation);
      const std::lock_guard lock(self->workersMutex_);
      if (--self->running_ == 0) self->workersDone_.notify_all();
    }).detach();
  }

  // Calls the receiver registered now with the report, unless a later request of the kind has come meanwhile.
  template <class Report>
  void Tell(Request request, std::uint64_t generation, Report&& report) {
    const std::lock_guard lock(callbackMutex_);
    if (m_pCallbackIF && generation_[request].load() == generation) report(*m_pCallbackIF);
  }

  _EFWCSH_WLANINFO Snapshot() const {
    const std::lock_guard lock(stateMutex_);
    return m_stWLanInfo;
  }

  void OnThread(Request request, std::uint64_t generation) {
    OVSFCablelessSetupProtocol* setup = Setup();
    switch (request) {
      case kCurrentNetwork: {
        UpdateWLANINFO();
        _EFWCSH_WLANINFO info = Snapshot();
        Tell(request, generation, [&](auto& receiver) { receiver.GetCurrentWirelessLANInfoCompleted(true, &info); });
        Wipe(info);
        break;
      }
      case kChangeConnection: Change(setup, generation); break;
      case kRestoreConnection: {
        const bool success = setup && setup->EndCablelessSetup() && setup->CheckAfterCablelessSetup();
        Tell(request, generation, [&](auto& receiver) { receiver.RestoreWirelessLANConnectionCompleted(success); });
        break;
      }
      case kUsableAddress: {
        const std::string address = Text(m_objIPAddress);
        const std::string mask = Text(m_objSubnetmask);
        Tell(request, generation,
             [&](auto& receiver) { receiver.GetUsableIPAddressInfoCompleted(true, address.c_str(), mask.c_str()); });
        break;
      }
      case kCreateConnection: {
        OVSFConnectionProperty property;
        {
          const std::lock_guard lock(stateMutex_);
          property = {m_objESSIDName, m_objESSIDPassword};
        }
        const bool success = setup && !property.ESSIDName.empty() && !property.ESSIDPassword.empty() &&
                             setup->SetAirPortCablelessSetupWithProperty(property);
        WipeText(property.ESSIDPassword);
        Tell(request, generation, [&](auto& receiver) { receiver.CreateWirelessLANConnectionCompleted(success); });
        break;
      }
    }
  }

  void Change(OVSFCablelessSetupProtocol* setup, std::uint64_t generation) {
    bool success = false;
    bool adhocExists = false;
    bool canceled = false;
    if (setup) {
      if (setup->Delegate() != this) setup->SetDelegate(this);
      std::optional<OVSFCablelessSetupError> error;
      if (setup->CheckBeforeCablelessSetup(Text(m_objHWType), &error)) {
        // The network the computer was on before the change, with its key.
        UpdateWLANINFO();
        success = setup->RunCablelessSetup(Text(m_objHWType));
      } else if (error) {
        UpdateWLANINFOWithError(*error);
        adhocExists = error->IsExistIBSS.value_or(false);
        canceled = error->kIsUserCanceledCFStr.value_or(false);
      }
      // The bridge stays the delegate only while the computer is on the setup network.
      if (!success) setup->SetDelegate(nullptr);
    }
    _EFWCSH_WLANINFO info = Snapshot();
    Tell(kChangeConnection, generation, [&](auto& receiver) {
      if (canceled) {
        receiver.ChangeWirelessLANConnectionCanceled();
      } else {
        receiver.ChangeWirelessLANConnectionCompleted(success, adhocExists, &info);
      }
    });
    Wipe(info);
  }

  void UpdateWLANINFO() {
    OVSFAirPort* airPort = OVSFBundleHelper::SharedAirPort();
    OVSFCablelessSetupProtocol* setup = Setup();
    std::optional<OVSFWirelessProperty> property;
    if (setup && setup->IsCablelessSetupNow()) {
      property = setup->GetCablelessSetupWirelessProperty();
    } else if (airPort) {
      property = airPort->GetCurrentWirelessProperty();
    }
    _EFWCSH_WLANINFO info;
    Wipe(info);
    if (!airPort || !property || !property->apsESSID || !property->apsBSSID || !property->apsSecurityMode ||
        !property->apsIsIBSS) {
      info.uiErrorFlags = EFWCSH_ERROR_NO_INFORMATION;
    } else {
      if (IsAscii(*property->apsESSID)) {
        CopyText(info.szSSID, platform::AsText(*property->apsESSID));
      } else {
        info.uiErrorFlags = EFWCSH_ERROR_SSID_NOT_ASCII;
      }
      info.eSTAMode = *property->apsIsIBSS ? 0 : 1;
      if (airPort->CheckChannelTo5GHzBandWithWirelessProperty(*property)) info.uiErrorFlags |= EFWCSH_ERROR_5GHZ_BAND;
      if (airPort->CheckIBSSAndWPAWithWirelessProperty(*property)) info.uiErrorFlags |= EFWCSH_ERROR_ADHOC_WITH_WPA;
      info.eSecurityType = DeviceSecurityType(*property->apsSecurityMode, info.uiErrorFlags);
      info.nCheckTag = *property->apsSecurityMode;
      if (property->apsPassword) {
        info.bGetPassword = true;
        CopyText(info.szPassword, *property->apsPassword);
      }
    }
    if (property) property->WipePassword();
    const std::lock_guard lock(stateMutex_);
    m_stWLanInfo = info;
    Wipe(info);
  }

  void UpdateWLANINFOWithError(const OVSFCablelessSetupError& error) {
    struct Flag {
      std::optional<bool> OVSFCablelessSetupError::*key;
      bool sets;
      std::uint32_t flag;
    };
    static constexpr std::array kFlags{
        Flag{&OVSFCablelessSetupError::IsNetworkEnabled, false, EFWCSH_ERROR_NO_INFORMATION},
        Flag{&OVSFCablelessSetupError::IsIllegalWirelessProperty, true, EFWCSH_ERROR_NO_INFORMATION},
        Flag{&OVSFCablelessSetupError::IsIBSSEnabled, true, EFWCSH_ERROR_NO_INFORMATION},
        Flag{&OVSFCablelessSetupError::HasKeychainPassword, false, EFWCSH_ERROR_NO_INFORMATION},
        Flag{&OVSFCablelessSetupError::IsPasswordNotFound, true, EFWCSH_ERROR_NO_INFORMATION},
        Flag{&OVSFCablelessSetupError::HasEnableMultiNIC, true, EFWCSH_ERROR_MULTIPLE_NIC},
        Flag{&OVSFCablelessSetupError::IsESSIDNotASCIIString, true, EFWCSH_ERROR_SSID_NOT_ASCII},
        Flag{&OVSFCablelessSetupError::IsChannelTo5GHzBand, true, EFWCSH_ERROR_5GHZ_BAND},
        Flag{&OVSFCablelessSetupError::IsPasswordRequestError, true, EFWCSH_ERROR_PASSWORD_REQUEST},
    };
    const std::lock_guard lock(stateMutex_);
    Wipe(m_stWLanInfo);
    for (const Flag& each : kFlags) {
      const std::optional<bool>& value = error.*each.key;
      if (value && *value == each.sets) m_stWLanInfo.uiErrorFlags |= each.flag;
    }
  }

  mutable std::mutex stateMutex_;
  IOVSFCablelessSetupObject* m_objCablelessSetup = nullptr;
  _EFWCSH_WLANINFO m_stWLanInfo;
  bool m_bUsableIPAddressCheck = false;
  bool m_bAddressReported = false;  // for the request that is open: at most one report each
  std::string m_objIPAddress, m_objSubnetmask, m_objHWType, m_objESSIDName, m_objESSIDPassword;

  std::recursive_mutex callbackMutex_;
  IEFWCablelessSetupCocoaBridgeCallbackIF* m_pCallbackIF = nullptr;
  std::array<std::atomic<std::uint64_t>, 6> generation_{};

  std::mutex workersMutex_;
  std::condition_variable workersDone_;
  int running_ = 0;
};

}  // namespace

std::shared_ptr<IEFWCablelessSetupCocoaBridge> CreateCocoaBridge() { return std::make_shared<CocoaBridge>(); }

}  // namespace cableless
