// The cable-less setup helpers. A request remembers where its answer goes, asks the bridge, and answers 2; the
// bridge's report, on a thread of its own, fills the remembered places and calls the manager back. The remembered
// places are read and written under the helper's lock; the manager is called without it.
#include "netsetup/framework/cableless/setup_helpers.h"

#include <string>

#include "netsetup/framework/cableless/api/cableless_types.h"

namespace cableless {

namespace {

std::string HardwareText(const char* hardwareType) { return hardwareType != nullptr ? hardwareType : ""; }

// The Wi-Fi side's shared object, or null while it has none.
IOVSFAirPortObject* AirPort(const WifiSide& side) { return side.sharedAirPort ? side.sharedAirPort() : nullptr; }

bool Answered(const std::optional<OVSFStatusAnswer>& answer) {
  return answer && answer->ReturnCode == 0 && answer->value.value_or(false);
}

}  // namespace

SetupHelperBase::~SetupHelperBase() { SetupHelperBase::Terminate(); }

bool SetupHelperBase::Initialize() {
  if (AirPort(side_) == nullptr || !side_.createBridge) return false;
  std::shared_ptr<IEFWCablelessSetupCocoaBridge> made = side_.createBridge();
  if (!made) return false;
  made->Initialize();
  onBridgeMade(*made);
  made->SetCallbackIF(this);
  const std::lock_guard lock(sync_);
  bridge_ = std::move(made);
  return true;
}

void SetupHelperBase::Terminate() {
  std::shared_ptr<IEFWCablelessSetupCocoaBridge> gone;
  {
    const std::lock_guard lock(sync_);
    gone = std::move(bridge_);
    pending_ = {};
  }
  if (!gone) return;
  gone->SetCallbackIF(nullptr);
  gone->Terminate();
}

std::shared_ptr<IEFWCablelessSetupCocoaBridge> SetupHelperBase::bridge() const {
  const std::lock_guard lock(sync_);
  return bridge_;
}

IEFWCablelessSetupHelperCallbackIF* SetupHelperBase::reportTo() const {
  if (setupObject() == nullptr) return nullptr;
  return pending_.receiver;
}

template <class Note>
void SetupHelperBase::Remember(IEFWCablelessSetupHelperCallbackIF* receiver, Note&& note) {
  const std::lock_guard lock(sync_);
  pending_.receiver = receiver;
  note(pending_);
}

template <class Fill>
IEFWCablelessSetupHelperCallbackIF* SetupHelperBase::Settle(Fill&& fill) {
  const std::lock_guard lock(sync_);
  IEFWCablelessSetupHelperCallbackIF* receiver = reportTo();
  if (receiver != nullptr) fill();
  return receiver;
}

std::optional<OVSFCapabilityAnswer> SetupHelperBase::AskCapability(const char* hardwareType) const {
  IOVSFCablelessSetupObject* setup = setupObject();
  if (setup == nullptr) return std::nullopt;
  std::optional<OVSFCapabilityAnswer> answer =
      setup->GetCablelessSetupCapabilityWithHWType(HardwareText(hardwareType), false);
  if (!answer || answer->ReturnCode != 0) return std::nullopt;
  return answer;
}

void SetupHelperBase::ClearChangeFlags() {
  if (pending_.adhocExists != nullptr) *pending_.adhocExists = false;
  if (pending_.serious != nullptr) *pending_.serious = false;
}

bool SetupHelperBase::IsNICAvailable() {
  IOVSFAirPortObject* airPort = AirPort(side_);
  return airPort != nullptr && Answered(airPort->GetNICAvailability());
}

bool SetupHelperBase::IsWirelessLANEnabled() {
  IOVSFAirPortObject* airPort = AirPort(side_);
  return airPort != nullptr && Answered(airPort->GetWirelessLANStatus());
}

_EFWCSH_PROCESS SetupHelperBase::GetCurrentWirelessLANInfo(IEFWCablelessSetupHelperCallbackIF* receiver,
                                                           _EFWCSH_WLANINFO* info, bool async) {
  const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge();
  IOVSFCablelessSetupObject* setup = setupObject();
  if (!talk || setup == nullptr) return EFWCSH_PROCESS_FAILED;
  Remember(receiver, [&](Pending& pending) { pending.info = info; });
  if (!async) {
    talk->GetCurrentWirelessLANInfo(info);
    return EFWCSH_PROCESS_SUCCEEDED;
  }
  if (!setup->IsCablelessSetupNow()) return EFWCSH_PROCESS_FAILED;
  talk->GetCurrentWirelessLANInfoRequest();
  return EFWCSH_PROCESS_STARTED;
}

_EFWCSH_PROCESS SetupHelperBase::ChangeWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver,
                                                             const char* hardwareType, bool* adhocExists, bool* serious,
                                                             _EFWCSH_WLANINFO* info) {
  const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge();
  IOVSFCablelessSetupObject* setup = setupObject();
  if (!talk || setup == nullptr) return EFWCSH_PROCESS_FAILED;
  Remember(receiver, [&](Pending& pending) {
    pending.adhocExists = adhocExists;
    pending.serious = serious;
    pending.info = info;
  });
  if (setup->IsCablelessSetupNow() && setup->IsIBSSCreatedForCablelessSetup()) {
    if (adhocExists != nullptr) *adhocExists = false;
    if (serious != nullptr) *serious = false;
    if (info != nullptr) talk->GetCurrentWirelessLANInfo(info);
    return EFWCSH_PROCESS_SUCCEEDED;
  }
  talk->SetHWType(HardwareText(hardwareType));
  talk->ChangeWirelessLANConnectionRequest();
  return EFWCSH_PROCESS_STARTED;
}

_EFWCSH_PROCESS SetupHelperBase::RestoreWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver,
                                                              bool* serious) {
  const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge();
  IOVSFCablelessSetupObject* setup = setupObject();
  if (!talk || setup == nullptr) return EFWCSH_PROCESS_FAILED;
  Remember(receiver, [&](Pending& pending) { pending.serious = serious; });
  if (!setup->IsCablelessSetupNow() && setup->ErrorLevel() == 1) {
    if (serious != nullptr) *serious = false;
    return EFWCSH_PROCESS_SUCCEEDED;
  }
  talk->RestoreWirelessLANConnectionRequest();
  return EFWCSH_PROCESS_STARTED;
}

bool SetupHelperBase::IsWirelessLANConnectionChanged() {
  IOVSFCablelessSetupObject* setup = setupObject();
  return setup != nullptr && setup->IsIBSSCreatedForCablelessSetup();
}

_EFWCSH_PROCESS SetupHelperBase::GetUsableIPAddressInfo(IEFWCablelessSetupHelperCallbackIF* receiver,
                                                        _EFWCSH_IPADDRESSINFO* info) {
  const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge();
  Remember(receiver, [&](Pending& pending) { pending.address = info; });
  // The answer is always "started": without a bridge the manager's time limit ends the wait.
  if (talk) talk->GetUsableIPAddressInfoRequest();
  return EFWCSH_PROCESS_STARTED;
}

void SetupHelperBase::AbortGetUsableIPAddressInfo() {
  if (const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge()) talk->CancelUsableIPAddressInfoRequest();
  IEFWCablelessSetupHelperCallbackIF* receiver = nullptr;
  {
    const std::lock_guard lock(sync_);
    receiver = pending_.receiver;
  }
  if (receiver != nullptr) receiver->OnGetUsableIPAddressInfo(this, EFWCSH_PROCESS_FAILED);
}

void SetupHelperBase::AbortCreateWirelessLANConnection() {
  // The completion of whatever was cut short still follows, from the bridge.
  if (const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge())
    talk->AbortCreateWirelessLANConnectionRequest();
}

bool SetupHelperBase::GetCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, std::int32_t option) {
  const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge();
  return talk && talk->GetCurrentIPAddressInfo(info, option);
}

// --- the bridge's reports ---

void SetupHelperBase::GetCurrentWirelessLANInfoCompleted(bool success, const _EFWCSH_WLANINFO* info) {
  _EFWCSH_PROCESS state = EFWCSH_PROCESS_FAILED;
  IEFWCablelessSetupHelperCallbackIF* receiver = Settle([&] {
    if (success && pending_.info != nullptr && info != nullptr) {
      *pending_.info = *info;
      state = EFWCSH_PROCESS_SUCCEEDED;
    }
  });
  if (receiver != nullptr) receiver->OnGetCurrentWirelessLANInfo(this, state);
}

void SetupHelperBase::ChangeWirelessLANConnectionCompleted(bool success, bool adhocExists,
                                                           const _EFWCSH_WLANINFO* info) {
  IEFWCablelessSetupHelperCallbackIF* receiver = Settle([&] {
    ClearChangeFlags();
    if (pending_.info != nullptr) {
      if (keepsChangedNetwork() && info != nullptr) {
        *pending_.info = *info;
      } else {
        Wipe(*pending_.info);
      }
    }
    if (!success) {
      if (pending_.adhocExists != nullptr) *pending_.adhocExists = adhocExists;
      IOVSFCablelessSetupObject* setup = setupObject();
      if (pending_.serious != nullptr && setup != nullptr) *pending_.serious = setup->ErrorLevel() > 1;
    }
  });
  if (receiver != nullptr) {
    receiver->OnChangeWirelessLANConnection(this, success ? EFWCSH_PROCESS_SUCCEEDED : EFWCSH_PROCESS_FAILED);
  }
}

void SetupHelperBase::ChangeWirelessLANConnectionCanceled() {
  IEFWCablelessSetupHelperCallbackIF* receiver = Settle([&] {
    ClearChangeFlags();
    if (pending_.info != nullptr) Wipe(*pending_.info);
  });
  if (receiver != nullptr) receiver->OnChangeWirelessLANConnection(this, EFWCSH_PROCESS_CANCELED);
}

void SetupHelperBase::RestoreWirelessLANConnectionCompleted(bool success) {
  IEFWCablelessSetupHelperCallbackIF* receiver = Settle([&] {
    if (pending_.serious != nullptr) {
      IOVSFCablelessSetupObject* setup = setupObject();
      *pending_.serious = !success && setup != nullptr && restoreFailureIsSerious(setup->ErrorLevel());
    }
  });
  if (receiver != nullptr) {
    receiver->OnRestoreWirelessLANConnection(this, success ? EFWCSH_PROCESS_SUCCEEDED : EFWCSH_PROCESS_FAILED);
  }
}

void SetupHelperBase::GetUsableIPAddressInfoCompleted(bool success, const char* address, const char* mask) {
  _EFWCSH_PROCESS state = EFWCSH_PROCESS_FAILED;
  IEFWCablelessSetupHelperCallbackIF* receiver = Settle([&] {
    if (success && address != nullptr && mask != nullptr && pending_.address != nullptr) {
      CopyText(pending_.address->szIPAddress, address);
      CopyText(pending_.address->szSubnetMask, mask);
      state = EFWCSH_PROCESS_SUCCEEDED;
    }
  });
  if (receiver == nullptr) return;
  receiver->OnGetUsableIPAddressInfo(this, state);
  if (const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge()) talk->CancelUsableIPAddressInfoRequest();
}

}  // namespace cableless

// --- the plain helper ---

IOVSFCablelessSetupObject* CEFWCablelessSetupHelper::setupObject() const { return cableless::AirPort(side_); }

bool CEFWCablelessSetupHelper::GetCablelessSetupCapability(const char* hardwareType,
                                                           _EFWCSH_CAPABILITYINFO* capability) {
  const std::optional<OVSFCapabilityAnswer> answer = AskCapability(hardwareType);
  if (!answer || !answer->CanCablelessSetup || !answer->ESSIDName) return false;
  if (capability != nullptr) {
    capability->bCanCablelessSetup = *answer->CanCablelessSetup;
    cableless::CopyText(capability->szSSID, *answer->ESSIDName);
  }
  return true;
}

// --- the access-point helper ---

IOVSFCablelessSetupObject* CEFWSimpleAPSetupHelper::setupObject() const {
  return side_.sharedSimpleAPAirPortSetup ? side_.sharedSimpleAPAirPortSetup() : nullptr;
}

void CEFWSimpleAPSetupHelper::onBridgeMade(IEFWCablelessSetupCocoaBridge& bridge) {
  bridge.SetCablelessSetup(setupObject());
}

bool CEFWSimpleAPSetupHelper::GetCablelessSetupCapability(const char* hardwareType,
                                                          _EFWCSH_CAPABILITYINFO* capability) {
  const std::optional<OVSFCapabilityAnswer> answer = AskCapability(hardwareType);
  if (!answer) return false;
  if (capability != nullptr) {
    capability->bCanCablelessSetup = answer->CanSimpleAPSetup.value_or(false) && answer->CanAutoSetup.value_or(false);
    cableless::CopyText(capability->szSSID, "");
  }
  return true;
}

_EFWCSH_PROCESS CEFWSimpleAPSetupHelper::CreateWirelessLANConnection(IEFWCablelessSetupHelperCallbackIF* receiver,
                                                                     const _EFWCSH_WLANSETUPINFO* info, bool, bool) {
  const std::shared_ptr<IEFWCablelessSetupCocoaBridge> talk = bridge();
  IOVSFCablelessSetupObject* setup = setupObject();
  Remember(receiver, [](Pending& pending) { pending.serious = nullptr; });
  if (!talk || setup == nullptr || info == nullptr || !setup->IsCablelessSetupNow() ||
      !setup->IsIBSSCreatedForCablelessSetup()) {
    return EFWCSH_PROCESS_FAILED;
  }
  talk->SetESSIDName(std::string(info->szSSID, strnlen(info->szSSID, sizeof(info->szSSID))));
  std::string password(info->szPassword, strnlen(info->szPassword, sizeof(info->szPassword)));
  talk->SetESSIDPassword(password);
  cableless::Wipe(password);
  talk->CreateWirelessLANConnectionRequest();
  return EFWCSH_PROCESS_STARTED;
}

void CEFWSimpleAPSetupHelper::CreateWirelessLANConnectionCompleted(bool success) {
  IEFWCablelessSetupHelperCallbackIF* receiver = Settle([] {});
  if (receiver != nullptr) {
    receiver->OnCreateWirelessLANConnection(this, success ? EFWCSH_PROCESS_SUCCEEDED : EFWCSH_PROCESS_FAILED);
  }
}

std::unique_ptr<IEFWCablelessSetupHelperIF> cableless::MakeHelper(const WifiSide& side, _OVEFW_CONNECTIONMODE type) {
  if (!side.sharedAirPort || !side.createBridge) return nullptr;
  if (IsAccessPointType(type)) return std::make_unique<CEFWSimpleAPSetupHelper>(side);
  return std::make_unique<CEFWCablelessSetupHelper>(side);
}
