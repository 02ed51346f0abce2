#include "netsetup/devices/api/probe_instance.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "net/base/api/memory_stream.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/engine/api/callback_info.h"
#include "netsetup/engine/api/module.h"
#include "platform/core/api/mac_address.h"

namespace {

constexpr net::Module kModule = ovecm::Module("COVECMProbeInstance");
constexpr std::int32_t kCommandPoll = 10;  // ms

// Each new device of a search is read with three commands of its own. A peer that answers the search again and again
// under new MAC addresses would have them all read, and the devices that answered properly would wait behind them:
// an address holds at most this many devices (two that conflict on one address are a network's fault, not a crowd),
// and further new ones from it are passed over. A device already listed still merges its answers.
constexpr std::size_t kMaxDevicesPerAddress = 8;

// Holds a target list's lock while it is in scope and locked.
class ListLock {
 public:
  explicit ListLock(COVTargetList* list) : list_(list) {}
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  ~ListLock() {
    if (held_) net::Succeeds([&] { list_->Unlock(); });
  }
  void Lock() {
    if (list_ != nullptr && !held_) held_ = list_->Lock();
  }
  void Unlock() {
    if (held_) list_->Unlock();
    held_ = false;
  }

 private:
  COVTargetList* list_;
  bool held_ = false;
};

}  // namespace

COVECMProbeInstance::~COVECMProbeInstance() {
  net::Succeeds([this] { Terminate(); });
}

void COVECMProbeInstance::Initialize(COVECM* owner, IOVECMCallbackIF* callback) try {
  if (owner == nullptr || callback == nullptr) throw OVECM_RESULT_INVALID_ARGUMENT;
  owner_ = owner;
  callback_ = callback;
  usbProbe_.Initialize(owner, this);
  dummyProbe_.Initialize(owner, this);
  const net::ScopedLock lock(recordSync_);
  list_ = owner->GetOVECMApi()->CreateTargetList();
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMProbeInstance::Terminate() try {
  StopProbe();
  usbProbe_.Terminate();
  dummyProbe_.Terminate();
  ClearNIFList();
  {
    const net::ScopedLock lock(recordSync_);
    if (list_ != nullptr) list_->Destroy();
    list_ = nullptr;
  }
  owner_ = nullptr;
  callback_ = nullptr;
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMProbeInstance::StartProbe(_OVECM_PROBE_CONNECT_TYPE type, const OVECMOptionMap* options) try {
  StopProbe();
  ClearNIFList();
  if (owner_ != nullptr) owner_->GetUSBDriverWrapper()->RemoveConnections();
  if (options) {
    const net::ScopedLock lock(optionsSync_);
    options_ = *options;
  }
  if (type != OVECM_PROBE_CONNECT_TYPE_ALL && type != OVECM_PROBE_CONNECT_TYPE_LAN &&
      type != OVECM_PROBE_CONNECT_TYPE_USB) {
    throw OVECM_RESULT_INVALID_ARGUMENT;
  }
  if (owner_ == nullptr || callback_ == nullptr) throw OVECM_RESULT_NOT_INITIALIZED;
  if (type != OVECM_PROBE_CONNECT_TYPE_LAN) usbProbe_.StartUSBProbe();
  if (type != OVECM_PROBE_CONNECT_TYPE_USB) startNetworkProbe(options);
  dummyProbe_.StartDummyProbe();
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMProbeInstance::startNetworkProbe(const OVECMOptionMap* options) {
  const COVString list = getProbeOption("Option.Probe.PacketListName");
  const COVString instance = getProbeOption("Option.Probe.ModuleInstanceName");
  OVECMOptionMap bind;
  OVECMOptionMap local;
  const bool goAhead = !getProbeOptionBoolean("Option.Probe.EnableBindAddress") ||
                       owner_->SetupBindAddressInfo(bind, instance, options, nullptr);
  if (getProbeOptionBoolean("Option.Probe.EnableLocalDBCInfo") &&
      !owner_->SetupLocalDBCInfo(local, instance, options, nullptr)) {
    return;
  }
  {
    const net::ScopedLock lock(optionsSync_);
    bindAddresses_ = std::move(bind);
    localAddresses_ = std::move(local);
  }
  if (goAhead) network_ = owner_->GetOVECMApi()->Probe(this, list_, list, instance, nullptr);
}

void COVECMProbeInstance::StopProbe() try {
  // A printer being read on USB gives up its exchange, so that the search's thread ends at once.
  usbProbe_.SetRequestEnd(true);
  {
    const net::ScopedLock lock(usbSync_);
    if (usbConnection_ != nullptr) usbConnection_->Abort();
  }
  usbProbe_.StopUSBProbe();
  if (COVModuleInstance* running = network_.exchange(nullptr)) {
    running->Stop();
    running->Destroy();
  }
  dummyProbe_.StopDummyProbe();
  const net::ScopedLock lock(optionsSync_);
  options_.clear();
  bindAddresses_.clear();
  localAddresses_.clear();
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

COVECMNIFInfo* COVECMProbeInstance::GetNIFInfo(const char* macAddress) {
  const net::ScopedLock lock(recordSync_);
  // Records are filed under the address in its kept form, whichever way the caller spells it.
  const std::string_view given = macAddress ? macAddress : "";
  const std::optional<std::string> station = platform::StationMac(given);
  const COVString wanted(station ? *station : std::string(given));
  if (const auto it = records_.find(wanted); it != records_.end()) return it->second;
  // A record is filed under the address it was found with, which its owner may have changed since (a device that
  // answers under another address after a setup): it is the record that has the address now, filed anew under it.
  for (auto each = records_.begin(); each != records_.end(); ++each) {
    COVECMNIFInfo* record = each->second;
    if (record->GetMACAddress() != wanted) continue;
    records_.erase(each);
    records_[wanted] = record;
    return record;
  }
  return nullptr;
}

void COVECMProbeInstance::ClearNIFList() {
  const net::ScopedLock lock(recordSync_);
  if (list_ != nullptr) list_->RemoveAll();
  records_.clear();
  filedFrom_.clear();
}

void COVECMProbeInstance::DestroyNIFInfo(COVECMNIFInfo* record) {
  const net::ScopedLock lock(recordSync_);
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->second == record) {
      records_.erase(it);
      break;
    }
  }
  filedFrom_.erase(record);
  if (record != nullptr) record->Destroy(false);
}

COVECMNIFInfo* COVECMProbeInstance::createRecord() {
  if (owner_ == nullptr) throw OVECM_RESULT_INTERNAL;
  COVTarget* target = COVECM::newTargetFunc(owner_->GetOVECMApi());
  if (target == nullptr) throw OVECM_RESULT_INTERNAL;
  target->SetApi(owner_->GetOVECMApi());
  auto* record = static_cast<COVECMNIFInfo*>(target->GetObject());
  if (record == nullptr) throw OVECM_RESULT_INTERNAL;
  if (list_ != nullptr) {
    // The engine adds the targets of network answers to the same list from its own threads, under the list's lock.
    list_->Lock();
    list_->Add(record);
    list_->Unlock();
  }
  return record;
}

COVECMNIFInfo* COVECMProbeInstance::CreateDummyNIFInfo(const char* macAddress) {
  COVECMNIFInfo* made = nullptr;
  net::Succeeds([&] {
    const net::ScopedLock lock(recordSync_);
    // A record made by hand is kept under its address as a found one is: no record for an address that names no
    // station, and one record for every spelling of one address.
    const std::optional<std::string> station = platform::StationMac(macAddress ? macAddress : "");
    if (!station) return;
    const COVString key(*station);
    if (records_.contains(key)) return;
    COVECMNIFInfo* record = createRecord();
    records_[key] = record;
    record->SetMACAddress(key);
    record->SetDummyNIFInfo(true);
    made = record;
  });
  return made;
}

COVString COVECMProbeInstance::getProbeOption(const char* name) {
  {
    const net::ScopedLock lock(optionsSync_);
    if (const auto it = options_.find(COVString(name)); it != options_.end()) return it->second;
  }
  return owner_ ? owner_->GetProperty(name) : COVECM::GetDefaultProperty(name);
}

std::int32_t COVECMProbeInstance::getProbeOptionInt(const char* name) { return getProbeOption(name).ToInt32(0); }

bool COVECMProbeInstance::getProbeOptionBoolean(const char* name) {
  return COVECM::OptionToBoolean(getProbeOption(name));
}

OVECMOptionMap COVECMProbeInstance::optionsCopy() {
  const net::ScopedLock lock(optionsSync_);
  return options_;
}

COVECMNIFInfo* COVECMProbeInstance::probeFilteringForLANConnect(COVECMNIFInfo* record, bool& merged) {
  merged = false;
  COVString mac;
  COVString from;
  {
    const COVTargetLock lock(record);
    mac = record->GetMACAddress();
    const COVString path = owner_ ? owner_->GetProperty("Config.NIFPropTree.FromIPAddressPath")
                                  : COVECM::GetDefaultProperty("Config.NIFPropTree.FromIPAddressPath");
    if (const COVProperty* address = record->GetConstProperty(path)) from = address->ToString();
  }
  COVThreadLock lock(&recordSync_);
  if (!lock.Lock()) return record;
  const auto it = records_.find(mac);
  if (it == records_.end()) {
    if (from.GetLength() > 0) {
      const auto sameAddress = [&](const auto& filed) { return filed.second == from; };
      if (static_cast<std::size_t>(std::ranges::count_if(filedFrom_, sameAddress)) >= kMaxDevicesPerAddress) {
        return nullptr;
      }
      filedFrom_[record] = from;
    }
    records_[mac] = record;
    return record;
  }
  COVECMNIFInfo* kept = it->second;
  if (kept == record) {
    merged = true;
    return record;
  }
  const COVTargetLock keptLock(kept);
  if (kept->IsStopProbe()) return nullptr;
  if (kept->IsDiscovery(OVECM_CONNECT_TYPE_OVPC)) {
    kept->MargeNIFInfo(*record);
    merged = true;
  } else if (kept->IsDiscovery(OVECM_CONNECT_TYPE_OCSS_USB)) {
    kept->MargeNIFInfo(*record);
  }
  return kept;
}

void COVECMProbeInstance::OnProbe(COVCMApi*, COVModuleInstance*, COVTarget* target, COVCallbackInfo* info) {
  bool discard = true;
  // An answer for a device that a search found over USB first goes on with that device's record; its own goes.
  bool folded = false;
  COVECMNIFInfo* arriving = nullptr;
  net::Succeeds([&] {
    if (target == nullptr || info == nullptr) return;
    arriving = static_cast<COVECMNIFInfo*>(target->GetObject());
    if (arriving == nullptr) return;
    if (arriving->GetOwnerOVECMInstance() == nullptr) arriving->SetOwnerOVECMInstance(owner_);
    if (arriving->GetOwnerProbeInstance() == nullptr) arriving->SetOwnerProbeInstance(this);
    // The engine merges an answer into a listed target of the same device, also into a record that this search found
    // on USB: its first answer from the network goes on as that of a new device.
    bool usbOnly = false;
    {
      const COVTargetLock lock(arriving);
      COVProperty* mac = arriving->GetConstProperty("MACAddress");
      if (mac == nullptr) return;
      // A device whose answer gives no station's address (none, all zeros, broadcast, multicast) cannot be set up:
      // the scanner settings refuse to register it once the device has taken its new address. It is not offered.
      const std::optional<std::string> station = platform::StationMac(mac->ToString().View());
      if (!station) return;
      const COVString text(*station);
      if (mac->ToString() != text) mac->Set(text);
      usbOnly = arriving->IsDiscovery(OVECM_CONNECT_TYPE_OCSS_USB) && !arriving->IsDiscovery(OVECM_CONNECT_TYPE_OVPC);
      arriving->SetDiscovery(OVECM_CONNECT_TYPE_OVPC, true);
      // A record that already has its address may be read by the threads that report it.
      if (arriving->GetMACAddress() != text) arriving->SetMACAddress(text);
    }
    bool merged = false;
    COVECMNIFInfo* kept = probeFilteringForLANConnect(arriving, merged);
    if (merged && kept == arriving && usbOnly) merged = false;
    if (kept == nullptr || merged) return;
    discard = false;
    folded = kept != arriving;
    {
      // The interface through which the device answered gives the address to reach it by directed broadcast; a
      // bound interface comes before a local one.
      const COVTargetLock lock(kept);
      const COVString instance = info->GetInstanceName();
      const std::pair<const char*, const OVECMOptionMap*> maps[] = {
          {"Option.Probe.EnableBindAddress", &bindAddresses_}, {"Option.Probe.EnableLocalDBCInfo", &localAddresses_}};
      for (const auto& [option, map] : maps) {
        if (!getProbeOptionBoolean(option) || kept->IsLocalNetworkDBCEnable()) continue;
        COVString address;
        {
          const net::ScopedLock options(optionsSync_);
          const auto it = map->find(instance);
          if (it == map->end()) continue;
          address = it->second;
        }
        const COVString path = owner_ ? owner_->GetProperty("Config.NIFPropTree.LDBCAddress")
                                      : COVECM::GetDefaultProperty("Config.NIFPropTree.LDBCAddress");
        if (!kept->SetPropertyString(path, address)) return;
        kept->SetLocalNetworkDBCEnable(true);
      }
    }
    if (kept->IsStopProbe()) return;
    if (getProbeOptionBoolean("Option.Probe.OmitGetMoreInfo")) {
      if (callback_ != nullptr) callback_->OnProbe(kept, OVECM_CONNECT_TYPE_OVPC, false, false);
      return;
    }
    const OVECMOptionMap copy = optionsCopy();
    kept->StartCommandAsync(OVECM_COMMAND_CheckUnicast, OVECM_CONNECT_TYPE_OVPC, this, &copy);
  });
  if ((discard || folded) && target != nullptr) {
    // The record that the map keeps for its address is never destroyed here.
    bool kept = false;
    net::Succeeds([&] {
      const net::ScopedLock lock(recordSync_);
      const auto it = arriving ? records_.find(arriving->GetMACAddress()) : records_.end();
      kept = it != records_.end() && it->second == arriving;
    });
    if (!kept) net::Succeeds([&] { target->Destroy(false); });
  }
}

void COVECMProbeInstance::OnException(COVCMApi*, COVModuleInstance*, COVTarget*, COVCallbackInfo* info) {
  net::Succeeds([&] {
    const EOVException* failure = info != nullptr ? info->GetException() : nullptr;
    // A stop is how a search ends, and a search that has ended has nothing more to tell.
    if (failure == nullptr || dynamic_cast<const EOVStopFunctionException*>(failure) != nullptr) return;
    // The manager passes it on only while a search of the host's runs.
    if (callback_ == nullptr) return;
    callback_->OnProbeFailed(OVECM_CONNECT_TYPE_OVPC, ovecm::ResultOf(*failure));
  });
}

void COVECMProbeInstance::startNext(COVECMNIFInfo* record, _OVECM_COMMAND next, _OVECM_CONNECT_TYPE type) {
  const OVECMOptionMap copy = optionsCopy();
  record->StartCommandAsync(next, type, this, &copy);
}

void COVECMProbeInstance::OnCheckUnicast(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result,
                                         bool) try {
  // Each link of the reading goes on only when the one before it succeeded. A device whose reading fails at any link
  // (a time-out, an address that unicast does not reach, a busy device that refuses all but the search's question)
  // is not reported: its record stays in the map and the list until the next search or its removal.
  if (record == nullptr || result != OVECM_RESULT_SUCCESS || record->IsStopProbe()) return;
  startNext(record,
            getProbeOptionBoolean("Option.Probe.SkipGetSupportInformation") ? OVECM_COMMAND_GetListInfo
                                                                            : OVECM_COMMAND_GetSupportInformation,
            type);
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMProbeInstance::OnGetSupportInformation(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type,
                                                  _OVECM_RESULT result) try {
  if (record == nullptr || result != OVECM_RESULT_SUCCESS || record->IsStopProbe()) return;
  startNext(record, OVECM_COMMAND_GetListInfo, type);
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

void COVECMProbeInstance::OnGetListInfo(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, _OVECM_RESULT result) try {
  if (record == nullptr || result != OVECM_RESULT_SUCCESS || record->IsStopProbe() || callback_ == nullptr) return;
  record->SetLANConnected(true);
  callback_->OnProbe(record, type, record->IsUnicast(type), false);
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}

_OVECM_RESULT COVECMProbeInstance::readUSBPrinter(IOVECMUSBConnectionIF* connection, COVECMNIFInfo*& reported) {
  if (owner_ == nullptr) throw OVECM_RESULT_INTERNAL;
  if (connection->GetConnectionName() != ocss::kUSBBinding) throw OVECM_RESULT_NOT_SUPPORTED;
  IOCSSEndPointIF* endPoint = owner_->GetOCSSManager()->CreateEndPoint(ocss::kUSBBinding, connection, nullptr);
  if (endPoint == nullptr) throw OVECM_RESULT_NOT_SUPPORTED;
  COVECMNIFInfo* created = nullptr;
  const auto forget = [&] {
    {
      const net::ScopedLock lock(usbSync_);
      usbConnection_ = nullptr;
    }
    endPoint->Destroy();
  };
  const _OVECM_RESULT result = ovecm::Guarded([&] {
    IOCSSXMLConverterIF* converter = endPoint->GetXMLConverter();
    if (converter == nullptr) return OVECM_RESULT_NOT_SUPPORTED;
    {
      const net::ScopedLock lock(usbSync_);
      usbConnection_ = connection;
    }
    if (usbProbe_.IsRequestEnd()) return OVECM_RESULT_STOPPED;
    COVMemoryStream answer;
    bool fault = false;
    if (const _OVECM_RESULT r = endPoint->GetOperation()->GetData(*endPoint, dataSetNames_, answer, fault)) return r;
    COVXmlDocument document;
    document.Load(answer);
    const COVString mac = converter->GetMACAddress(document);

    COVECMNIFInfo* record = nullptr;
    {
      const net::ScopedLock lock(recordSync_);
      if (const auto it = records_.find(mac); it != records_.end()) {
        record = it->second;
        if (record == nullptr) return OVECM_RESULT_INTERNAL;
        const COVTargetLock held(record);
        if (record->IsStopProbe() || record->IsUSBConnected()) return OVECM_RESULT_SUCCESS;
      } else {
        record = created = createRecord();
        records_[mac] = record;
      }
    }
    // The engine's threads read and merge the listed targets under the list's lock, and a record found on the network
    // may still be running its first commands, which write its properties without its lock: the USB data go in under
    // both locks (in the engine's order), once no command runs; none can start while the record's lock is held.
    ListLock list(list_);
    COVThreadLock held(&record->Sync());
    list.Lock();
    held.Lock();
    while (created == nullptr && record->IsStarted()) {
      held.Unlock();
      list.Unlock();
      if (usbProbe_.IsRequestEnd()) return OVECM_RESULT_STOPPED;
      COVThread::Sleep(kCommandPoll);
      list.Lock();
      held.Lock();
    }
    if (created != nullptr) {
      if (record->GetOwnerOVECMInstance() == nullptr) record->SetOwnerOVECMInstance(owner_);
      if (record->GetOwnerProbeInstance() == nullptr) record->SetOwnerProbeInstance(this);
      record->SetMACAddress(mac);
    }
    record->SetDiscovery(OVECM_CONNECT_TYPE_OCSS_USB, true);
    record->SetUSBConnection(connection);
    if (!record->SetPropertyString("USB.ModelName", connection->GetModelName())) return OVECM_RESULT_INTERNAL;
    if (const _OVECM_RESULT r = record->execOCCSCommand(OVECM_CONNECT_TYPE_OCSS_USB, OVECM_COMMAND_CheckUnicast)) {
      return r;
    }
    if (const _OVECM_RESULT r = converter->CreatePropertyTree(document, *record, OVECM_CONNECT_TYPE_OCSS_USB,
                                                              OVECM_COMMAND_GetListInfo, OCSS_OPERATION_GetData)) {
      return r;
    }
    record->ResetModify();
    record->SetUSBConnected(true);
    reported = record;
    return OVECM_RESULT_SUCCESS;
  });
  forget();
  if (result != OVECM_RESULT_SUCCESS && created != nullptr) DestroyNIFInfo(created);
  return result;
}

void COVECMProbeInstance::OnUSBProbe(COVECMUSBProbe* probe, IOVECMUSBConnectionIF* connection) {
  net::Succeeds([&] {
    if (probe != &usbProbe_ || connection == nullptr) throw OVECM_RESULT_INVALID_ARGUMENT;
    COVECMNIFInfo* record = nullptr;
    if (readUSBPrinter(connection, record) != OVECM_RESULT_SUCCESS || record == nullptr) return;
    // The dispatch thread may be merging a network answer into the record meanwhile.
    bool unicast = false;
    bool stopped = false;
    {
      const COVTargetLock held(record);
      unicast = record->IsUnicast(OVECM_CONNECT_TYPE_OCSS_USB);
      stopped = record->IsStopProbe();
    }
    if (callback_ != nullptr && !stopped) callback_->OnProbe(record, OVECM_CONNECT_TYPE_OCSS_USB, unicast, false);
  });
}

void COVECMProbeInstance::OnDummyProbe(COVECMDummyProbe*, COVECMNIFInfo& temporary, _OVECM_CONNECT_TYPE type) try {
  if (owner_ == nullptr) throw OVECM_RESULT_INTERNAL;
  const COVString mac = temporary.GetMACAddress();
  COVECMNIFInfo* record = nullptr;
  bool unicast = false;
  {
    const net::ScopedLock lock(recordSync_);
    if (records_.contains(mac)) return;
    record = createRecord();
    records_[mac] = record;
  }
  {
    const COVTargetLock held(record);
    record->SetOwnerOVECMInstance(owner_);
    record->SetOwnerProbeInstance(this);
    record->SetMACAddress(mac);
    record->MargeNIFInfo(temporary);
    record->ResetModify();
    unicast = record->IsUnicast(type);
  }
  if (callback_ != nullptr) callback_->OnProbe(record, type, unicast, false);
} catch (...) {
  ovecm::ConvertAtBorder(kModule);
}
