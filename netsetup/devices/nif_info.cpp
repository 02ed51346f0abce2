#include <string>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/nif_info.h"

namespace {

// The line is kept fixed so that a trace of a failed destruction reads the same from build to build.
constexpr net::Module kRecord = ovecm::Module("OVECMNIFInfo");
constexpr std::int32_t kDestroyLine = 1143;

}  // namespace

const COVECMNIFInfo::TimeoutKeys COVECMNIFInfo::m_TimeoutKeySet[] = {
    {"Option.CheckUnicast.Timeout", "Option.CheckUnicast.Retry"},
    {"Option.GetSupportInformation.Timeout", "Option.GetSupportInformation.Retry"},
    {"Option.GetListInfo.Timeout", "Option.GetListInfo.Retry"},
    {"Option.GetPowerMgmtState.Timeout", "Option.GetPowerMgmtState.Retry"},
    {"Option.ExecutePowerMgmtCommand.Timeout", "Option.ExecutePowerMgmtCommand.Retry"},
    {"Option.GetDetail.Timeout", "Option.GetDetail.Retry"},
    {"Option.RefreshSSIDList.Timeout", "Option.RefreshSSIDList.Retry"},
    {"Option.GetWirelessLANInfo.Timeout", "Option.GetWirelessLANInfo.Retry"},
    {"Option.CheckPassword.Timeout", "Option.CheckPassword.Retry"},
    {"Option.Unlock.Timeout", "Option.Unlock.Retry"},
    {"Option.Lock.Timeout", "Option.Lock.Retry"},
    {"Option.SetDetail.Timeout", "Option.SetDetail.Retry"},
    {"Option.FactReset.Timeout", "Option.FactReset.Retry"},
    {"Option.RebootPolling.Timeout", "Option.RebootPolling.Retry"},
    {"Option.GetNetworkDiagnosis.Timeout", "Option.GetNetworkDiagnosis.Retry"},
    {nullptr, nullptr},
};

const char* const COVECMNIFInfo::m_szDummyCommandName[kOVECMCommandCount] = {
    "CheckUnicast", "GetSupportInformation", "GetListInfo",         "GetPowerMgmtState", "ExecutePowerMgmtCommand",
    "GetDetail",    "RefreshSSIDList",       "GetWirelessLANInfo",  "CheckPassword",     "SetDetail",
    "FactReset",    "RebootPolling",         "GetNetworkDiagnosis", "SetupWebService",   "DeleteWebService",
};

COVECMNIFInfo::COVECMNIFInfo() : macAddress_("") { makeSemaphore(); }

COVECMNIFInfo::COVECMNIFInfo(COVCMApi* api) : COVTarget(api), macAddress_("") { makeSemaphore(); }

void COVECMNIFInfo::makeSemaphore() {
  if (!stopSemaphore_.Create(1, 0)) throw OVECM_RESULT_INTERNAL;
}

// The command is stopped first: joining a reboot poll that runs on would hold its remover for minutes.
void COVECMNIFInfo::onDestroy() try {
  StopCommand();
  COVThread::End();
} catch (...) {
  ovecm::ConvertAtBorder(net::Site(kRecord, kDestroyLine));
}

std::int32_t COVECMNIFInfo::Slot(_OVECM_CONNECT_TYPE type) {
  switch (type) {
    case OVECM_CONNECT_TYPE_OVPC: return 0;
    case OVECM_CONNECT_TYPE_OCSS_USB:
    case OVECM_CONNECT_TYPE_OCSS_HTTP: return 1;
  }
  return -1;
}

bool COVECMNIFInfo::IsDiscovery(_OVECM_CONNECT_TYPE type) const {
  const std::int32_t slot = Slot(type);
  return slot >= 0 && discovered_[slot];
}

void COVECMNIFInfo::SetDiscovery(_OVECM_CONNECT_TYPE type, bool on) {
  if (const std::int32_t slot = Slot(type); slot >= 0) discovered_[slot] = on;
}

bool COVECMNIFInfo::IsUnicast(_OVECM_CONNECT_TYPE type) const {
  const std::int32_t slot = Slot(type);
  return slot >= 0 && unicast_[slot];
}

void COVECMNIFInfo::SetUnicast(_OVECM_CONNECT_TYPE type, bool on) {
  if (const std::int32_t slot = Slot(type); slot >= 0) unicast_[slot] = on;
}

void COVECMNIFInfo::StopProbe() {
  net::Succeeds([this] {
    if (stopProbe_.exchange(true)) return;
    StopCommand();
  });
}

COVProperty* COVECMNIFInfo::GetConstProperty(const char* path) const {
  COVProperty* node = nullptr;
  net::Succeeds([&] {
    const net::ScopedLock held(Sync());
    auto* root = dynamic_cast<COVECMProperty*>(GetConstRootProperty());
    if (root != nullptr) node = root->PathToConstProperty(path);
  });
  return node;
}

COVProperty* COVECMNIFInfo::GetProperty(const char* path, bool create) {
  COVProperty* node = nullptr;
  net::Succeeds([&] {
    const net::ScopedLock held(Sync());
    if (COVProperty* root = GetRootProperty()) node = root->PathToProperty(path, create);
  });
  return node;
}

bool COVECMNIFInfo::GetPropertyValue(const char* path, COVVariant& value) const {
  return net::Succeeds([&] {
    const net::ScopedLock held(Sync());
    COVProperty* node = GetConstProperty(path);
    if (node == nullptr) throw false;
    value = *node;
  });
}

bool COVECMNIFInfo::SetPropertyValue(const char* path, const COVVariant& value) {
  return net::Succeeds([&] {
    const net::ScopedLock held(Sync());
    COVProperty* node = GetProperty(path, true);
    if (node == nullptr) throw false;
    static_cast<COVVariant&>(*node) = value;
  });
}

COVString COVECMNIFInfo::GetPropertyString(const char* path) const {
  COVString text("");
  net::Succeeds([&] {
    const net::ScopedLock held(Sync());
    if (COVProperty* node = GetConstProperty(path)) text = node->ToString();
  });
  return text;
}

bool COVECMNIFInfo::SetPropertyString(const char* path, const char* value) {
  return net::Succeeds([&] {
    const net::ScopedLock held(Sync());
    COVProperty* node = GetProperty(path, true);
    if (node == nullptr) throw false;
    node->Set(value ? value : "", OV_CHARSET_UTF8);
  });
}

void COVECMNIFInfo::MargeNIFInfo(const COVECMNIFInfo& other) {
  if (manager_ == nullptr) manager_ = other.manager_;
  if (probe_ == nullptr) probe_ = other.probe_;
  if (usb_ == nullptr) usb_ = other.usb_;
  if (macAddress_.GetLength() == 0) macAddress_ = other.macAddress_;
  for (int slot = 0; slot < 2; ++slot) {
    discovered_[slot] = discovered_[slot] || other.discovered_[slot];
    connected_[slot] = connected_[slot] || other.connected_[slot];
    unicast_[slot] = unicast_[slot] || other.unicast_[slot];
  }
  bindAddress_ = bindAddress_ || other.bindAddress_;
  localDBC_ = localDBC_ || other.localDBC_;
  limitedBroadcast_ = limitedBroadcast_ || other.limitedBroadcast_;
  dummy_ = dummy_ || other.dummy_;
  COVTarget::Marge(other);
}

void COVECMNIFInfo::onAssign(void* object) {
  auto* other = static_cast<COVECMNIFInfo*>(object);
  if (other == nullptr || other == this) return;
  manager_ = other->manager_;
  probe_ = other->probe_;
  macAddress_ = other->macAddress_;
  for (int slot = 0; slot < 2; ++slot) {
    discovered_[slot] = other->discovered_[slot].load();
    connected_[slot] = other->connected_[slot].load();
    unicast_[slot] = other->unicast_[slot].load();
  }
  command_ = other->command_;
  commandConnectType_ = other->commandConnectType_;
  usb_ = other->usb_;
  commandCallback_ = other->commandCallback_;
  probeReported_ = other->probeReported_.load();
}

const COVString& COVECMNIFInfo::getCommandOption(const char* key) const {
  if (key != nullptr) {
    if (const auto it = commandOptions_.find(COVString(key)); it != commandOptions_.end()) return it->second;
  }
  return manager_ ? manager_->GetProperty(key) : COVECM::GetDefaultProperty(key);
}

std::int32_t COVECMNIFInfo::getCommandOptionInt(const char* key) const {
  return COVECM::OptionToInt(getCommandOption(key));
}

bool COVECMNIFInfo::getCommandOptionBoolean(const char* key) const {
  return COVECM::OptionToBoolean(getCommandOption(key));
}

std::int32_t COVECMNIFInfo::getTimeout(_OVECM_TIMEOUT_TYPE type) const {
  if (type < OVECM_TIMEOUT_CheckUnicast || type > OVECM_TIMEOUT_GetNetworkDiagnosis) return 0;
  return getCommandOptionInt(m_TimeoutKeySet[type].timeout);
}

std::int32_t COVECMNIFInfo::getRetryCount(_OVECM_TIMEOUT_TYPE type) const {
  if (type < OVECM_TIMEOUT_CheckUnicast || type > OVECM_TIMEOUT_GetNetworkDiagnosis) return 1;
  return getCommandOptionInt(m_TimeoutKeySet[type].retry) + 1;
}

void COVECMNIFInfo::setupModuleParams(_OVECM_TIMEOUT_TYPE type, COVModuleParamCollection& params,
                                      const char* moduleName) const {
  const std::string prefix = std::string(moduleName ? moduleName : "") + ".";
  params.GetParam((prefix + "timeout").c_str(), true)->Set(getTimeout(type));
  params.GetParam((prefix + "retry").c_str(), true)->Set(getRetryCount(type));
}

std::int32_t COVECMNIFInfo::GetDummyCallCount(_OVECM_COMMAND command) const {
  return command >= 0 && command < kOVECMCommandCount ? dummyCalls_[command] : 0;
}
