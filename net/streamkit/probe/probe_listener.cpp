#include "net/streamkit/probe/probe_listener.h"

#include <cctype>
#include <optional>
#include <type_traits>
#include <utility>

#include "net/base/api/exception.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/probe/kv_probe.h"

namespace {

constexpr std::int32_t kWaitStep = 10;  // ms

// Every answer to a discovery costs a thread that asks the device back, and a first sighting a record. A peer that
// answers with a new MAC address each time must not make them without end: an address holds at most this many
// devices (two devices that conflict on one address are a network's fault, not a crowd), and at most this many
// devices are asked at once; an answer past either is passed over, and a real device answers the probe's next round.
constexpr std::size_t kMaxDevicesPerAddress = 8;
constexpr std::size_t kMaxCapabilityThreads = 512;

// The capability thread that runs here, if any: the one a discovery callback runs on.
thread_local const CProbeThreadInfo* tl_capability = nullptr;

std::string SlpTag(const char* suffix) { return "x-" + std::to_string(kvg::EnterpriseNumber()) + "-p-" + suffix; }

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string Text(const COVString& text) { return std::string(text); }

// Runs the work with the lock held; the lock is recursive.
template <class Work>
auto Locked(COVLockableObject& object, Work&& work) {
  object.Lock();
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      object.Unlock();
    } else {
      auto result = work();
      object.Unlock();
      return result;
    }
  } catch (...) {
    object.Unlock();
    throw;
  }
}

}  // namespace

CProbeThreadInfo::CProbeThreadInfo(CProbeListener* owner, bool sighting, std::shared_ptr<COVDeviceInfo> record,
                                   std::intptr_t vh, std::string text)
    : listener(owner), repeat(sighting), device(std::move(record)), virtualHandle(vh), mac(std::move(text)) {}

CProbeThreadInfo::~CProbeThreadInfo() {
  if (thread) thread->End();
}

CProbeListener::~CProbeListener() {
  std::list<CInternalClass> records;
  Locked(*this, [&] { records.swap(records_); });
  // Outside the lock: a thread that is ended here may still want it to unlist itself.
  records.clear();
}

void CProbeListener::SetProbeFunc(OVProbeFunc function) {
  Locked(*this, [&] {
    if (!function_) function_ = function;
  });
}

void CProbeListener::SetProbeParam(void* parameter) {
  Locked(*this, [&] { parameter_ = parameter; });
}

OVProbeFunc CProbeListener::GetProbeFunc() {
  return Locked(*this, [&] { return function_; });
}

void* CProbeListener::GetProbeParam() {
  return Locked(*this, [&] { return parameter_; });
}

bool CProbeListener::Stopped() const {
  const kvg::util::CKVProbe* probe = stream_ ? stream_->GetProbe() : nullptr;
  return !probe || !probe->IsRunning();
}

bool CProbeListener::RunsOnCapabilityThread() const { return tl_capability && tl_capability->listener == this; }

int CProbeListener::GetActiveCallbck(bool exceptAwaiting) {
  return Locked(*this, [&] {
    int count = 0;
    for (const CInternalClass& entry : records_) {
      const CProbeThreadInfo* info = entry.record.get();
      if (!info || info == tl_capability || (exceptAwaiting && info->awaitingReceive > 0)) continue;
      if (info->device && info->device->GetDeviceHandle()) info->device->GetDeviceHandle()->StopExecCapability();
      ++count;
    }
    return count;
  });
}

void CProbeListener::OnProbe(std::string source, const kvg::IKVPacket* reply, kvg::KVERR error, void* stream) {
  if (error != kvg::KVERR_SUCCESS || source.empty() || !reply || !stream) return;
  try {
    auto* api = static_cast<COVStreamAPI*>(stream);
    if (CProbeListener* listener = api->GetListener()) listener->Accept(source, *reply);
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
  } catch (...) {
    // A reply that makes no record (an address that does not parse, no memory) is passed over.
  }
}

std::optional<std::string> CProbeListener::ReplyMac(const std::string& source, const kvg::IKVPacket& reply) {
  std::string mac;
  if (Holds(source, ":3289")) {
    std::string bytes;
    if (kvg::Failed(reply.GetField("MACAddress", bytes)) || bytes.size() != kMacBytes) return std::nullopt;
    COVString digits(OV_CHARSET_UTF8);
    digits.ByteArrayToHexString(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::int32_t>(bytes.size()), true);
    mac = Text(digits);
  } else if (Holds(source, ":427")) {
    // An answer without the attribute, or with one that is no MAC address, names no device: listed, it would stand
    // beside the device's real record.
    if (kvg::Failed(reply.GetField(SlpTag("nd:mac"), mac))) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (mac.size() != 2 * kMacBytes || mac.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
    return std::nullopt;
  }
  // In the digits that OVPC gives, so that a device that writes its address in lower case over SLP is one record.
  for (char& digit : mac) digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
  return mac;
}

void CProbeListener::Accept(const std::string& source, const kvg::IKVPacket& reply) {
  const std::optional<std::string> known = ReplyMac(source, reply);
  if (!known) return;
  const std::string mac = *known;
  const bool ovpc = Holds(source, ":3289");
  std::string product;
  if (!ovpc) reply.GetField(SlpTag("dev:1:pn"), product);

  // probeFilteringAndMarge
  const std::string host = source.substr(0, source.rfind(':'));
  auto made = std::make_shared<COVDeviceInfo>(stream_->GetFunctionTable(), mac, host, stream_, COVString("IP"));
  COVDeviceHandle* handle = made->GetDeviceHandle();
  if (!handle) return;
  if (ovpc) {
    made->SetOVPCSupport(true);
    handle->AppendDefaultUseProtocol(kProtocolOVPC);
  } else {
    made->SetSLPSupport(true);
    handle->AppendDefaultUseProtocol(kProtocolSLP);
  }
  if (!product.empty()) made->SetInterfaceNameSLP(COVString(product));

  Locked(*this, [&] {
    if (records_.size() >= kMaxCapabilityThreads) return;
    const auto atAddress = collection_->CountAtAddressOf(*made, mac);
    if (!atAddress.holdsMac && atAddress.records >= kMaxDevicesPerAddress) return;
    bool repeat = false;
    std::shared_ptr<COVDeviceInfo> merged = made;
    const std::intptr_t vh = collection_->Marge(merged, mac, repeat, true, false);
    // A record that the collection took is a first sighting, whatever it matched.
    if (!merged) repeat = false;
    auto info = std::make_unique<CProbeThreadInfo>(this, repeat, made, vh, mac);
    info->thread = std::make_unique<COVThread>();
    CProbeThreadInfo* started = info.get();
    records_.push_back({std::move(info), true});
    try {
      started->thread->Start(onCapability, started);
    } catch (...) {
      Drop(*started);
      records_.pop_back();
      throw;
    }
  });
}

void CProbeListener::onCapability(void* argument) {
  auto* info = static_cast<CProbeThreadInfo*>(argument);
  tl_capability = info;
  net::SetReceiveWaitMark(&info->awaitingReceive);
  CProbeListener* listener = info->listener;
  try {
    listener->Capability(*info);
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
  } catch (...) {
  }
  // Last of all: once unlisted, the listener and this record may be gone.
  listener->removeInternalClass(info);
}

bool CProbeListener::AgreeDeviceData(const COVDeviceInfo& device, const COVStreamAPI::ProbeTarget& target) {
  const std::int16_t mode = target.mode;
  if (mode & net::kProbeByName) {
    const std::string name = Text(target.name);
    return name.empty() || Text(device.GetInterfaceName()) == name;
  }
  if (mode & net::kProbeById) {
    const std::string id = Text(target.id);
    return id.empty() || Text(device.GetDeviceID()) == id;
  }
  // IP addresses and MACs were chosen by the probe's filter.
  return (mode & (net::kProbeByIp | net::kProbeByMac | 0x100 | 0x200)) != 0;
}

bool CProbeListener::isInternalClass(const std::string& mac, const CProbeThreadInfo* own) {
  return Locked(*this, [&] {
    for (const CInternalClass& entry : records_) {
      const CProbeThreadInfo* other = entry.record.get();
      if (other && other != own && !other->repeat && other->mac == mac) return true;
    }
    return false;
  });
}

void CProbeListener::waitAdd(const std::string& mac, const CProbeThreadInfo* own) {
  // A stopped probe ends the wait too: the first sighting may be the very thread that stops it, from its callback.
  while (isInternalClass(mac, own) && !Stopped()) COVThread::Sleep(kWaitStep);
}

void CProbeListener::Drop(CProbeThreadInfo& info) {
  Locked(*this, [&] {
    // Only while the number still names this record: the client may have emptied the collection meanwhile and the
    // number gone to another device.
    if (!info.repeat && info.virtualHandle > 0) collection_->Del(info.virtualHandle, info.device.get());
    if (info.repeat) info.device.reset();
  });
}

void CProbeListener::Capability(CProbeThreadInfo& info) {
  if (Stopped()) return Drop(info);
  // The mode is read once for the checks of this sighting. Read anew inside the check, a document that the client
  // put in meanwhile had a sighting that the IP mode let through checked against the next document's name before
  // the device was asked for its name, and dropped: a device that either document takes went unreported.
  const COVStreamAPI::ProbeTarget target = stream_->GetProbeTarget();
  const bool byIp = target.mode & net::kProbeByIp;
  const std::shared_ptr<COVDeviceInfo> device = Locked(*this, [&] { return info.device; });
  if (!device) return;
  COVDeviceHandle& handle = *device->GetDeviceHandle();
  if (byIp && !AgreeDeviceData(*device, target)) return Drop(info);

  if (!info.repeat) {
    try {
      if (!handle.SetCapability(info.virtualHandle)) return Drop(info);
      handle.SetUseProtocol(info.virtualHandle, handle.GetDefaultUseProtocol());
      if (!byIp && !AgreeDeviceData(*device, target)) return Drop(info);
      if (Text(handle.GetDefaultRouteSetting()) == "IP" && device->IsSNMPSupport())
        handle.AppendDefaultUseProtocol(kProtocolSNMP);
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      // Its handle goes with it.
      Locked(*this, [&] { collection_->Del(device.get()); });
      return;
    }
  }
  const kvg::util::CKVProbe* probe = stream_->GetProbe();
  if (info.virtualHandle > 0) handle.SetDefaultOverRouteSetting(static_cast<std::int16_t>(probe->GetTTL()));
  if (info.virtualHandle < 1) {
    Locked(*this, [&] { collection_->Del(device.get()); });
    return;
  }
  if (!info.repeat) return Report(info, *device, kProbeNewDevice);

  // A device seen again: its first sighting finishes before this one merges into it.
  const std::shared_ptr<COVDeviceInfo> existing = Locked(*this, [&] { return collection_->Share(info.virtualHandle); });
  if (!existing) return Drop(info);
  const std::string existingMac = Text(existing->GetMacAddress());
  waitAdd(info.mac, &info);
  if (Stopped()) return Drop(info);

  const bool becameNew = Locked(*this, [&] {
    const COVDeviceInfo* now = collection_->Find(info.virtualHandle);
    if (now && Text(now->GetMacAddress()) == existingMac) return false;
    // The record it matched went meanwhile: this is the device's first sighting after all.
    std::shared_ptr<COVDeviceInfo> listed = device;
    bool matched = false;
    info.repeat = false;
    info.virtualHandle = collection_->Marge(listed, "", matched, true, false);
    return true;
  });
  if (becameNew) return Report(info, *device, kProbeNewDevice);

  COVDeviceHandle& kept = *existing->GetDeviceHandle();
  if (kept.GetDefaultIPVerSetting() != handle.GetDefaultIPVerSetting()) handle.SetCapability(0);
  Locked(*this, [&] {
    std::shared_ptr<COVDeviceInfo> merged = device;
    bool matched = false;
    collection_->Marge(merged, Text(device->GetMacAddress()), matched, true, true);
    kept.AppendDefaultUseProtocol(handle.GetDefaultUseProtocol());
    kept.SetUseProtocol(info.virtualHandle, handle.GetDefaultUseProtocol());
  });
  // The new record has given what it knew; it goes with this thread.
  Report(info, *existing, kProbeMergedDevice);
}

void CProbeListener::Report(CProbeThreadInfo& info, const COVDeviceInfo& report, std::int32_t status) {
  const auto forget = [&] {
    Locked(*this, [&] {
      if (!info.repeat && info.virtualHandle > 0) collection_->Del(info.virtualHandle, &report);
    });
  };
  if (Stopped()) return forget();
  if (const COVStreamAPI::ProbeTarget now = stream_->GetProbeTarget();
      !(now.mode & net::kProbeByIp) && !AgreeDeviceData(report, now)) {
    Locked(*this, [&] { collection_->Del(info.virtualHandle, &report); });
    return;
  }
  const OVProbeFunc function = GetProbeFunc();
  // A client that emptied the collection meanwhile has let the device go, and its number may name another by now.
  const bool listed = Locked(*this, [&] { return collection_->Find(info.virtualHandle) == &report; });
  if (function && listed && (status != kProbeMergedDevice || stream_->GetMergeNotification()) && !Stopped()) {
    function(reinterpret_cast<std::intptr_t>(collection_), info.virtualHandle, status, GetProbeParam());
  }
}

void CProbeListener::removeInternalClass(CProbeThreadInfo* info) {
  std::unique_ptr<CProbeThreadInfo> own;
  std::shared_ptr<COVDeviceInfo> device;
  Locked(*this, [&] { device = std::move(info->device); });
  // A record that only this thread still held goes now, while the thread is still counted.
  device.reset();
  Locked(*this, [&] {
    for (auto entry = records_.begin(); entry != records_.end(); ++entry) {
      if (entry->record.get() != info) continue;
      own = std::move(entry->record);
      records_.erase(entry);
      break;
    }
  });
  tl_capability = nullptr;
  net::SetReceiveWaitMark(nullptr);
  // Ends nothing: this is the thread itself.
  own.reset();
}
