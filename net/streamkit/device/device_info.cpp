#include "net/streamkit/device/device_info.h"
#include "net/streamkit/stream/stream_api.h"

#include <Poco/Net/IPAddress.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

bool SameLetters(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool Empty(const COVString& text) { return std::string(text).empty(); }

constexpr std::intptr_t kHighestHandle = 16383;

}  // namespace

COVDeviceInfo::COVDeviceInfo(COVFunction* functions, const std::string& mac, const std::string& address,
                             COVStreamAPI* api, const COVString& route)
    : functions_(functions) {
  std::string text = address;
  if (!text.empty() && text.front() == '[') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
  const Poco::Net::IPAddress parsed = Poco::Net::IPAddress::parse(text);
  mac_ = COVString(mac);
  if (parsed.family() == Poco::Net::IPAddress::IPv6)
    ipv6_.push_back(COVString(parsed.toString()));
  else
    ipv4_ = COVString(parsed.toString());
  handle_ = std::make_unique<COVDeviceHandle>(functions_, this, api, route);
}

COVDeviceInfo::~COVDeviceInfo() {
  handle_.reset();
  const net::ScopedLock lock(Sync());
  ipv6_.clear();
}

COVString COVDeviceInfo::GetInterfaceName() const {
  const net::ScopedLock lock(Sync());
  return Empty(interfaceName_) ? interfaceNameSlp_ : interfaceName_;
}

void COVDeviceInfo::AddProtocolName(const COVString& name) {
  const net::ScopedLock lock(Sync());
  protocols_ = Empty(protocols_) ? name : COVString(std::string(protocols_) + ";" + std::string(name));
}

bool COVDeviceInfo::IsIPSupport() const {
  const net::ScopedLock lock(Sync());
  return snmp_ || ovpc_ || slp_ || tkrl_;
}

bool COVDeviceInfo::IsLOCALSupport() const {
  const net::ScopedLock lock(Sync());
  return ojl_ || remote_ || d4_ || tkrl_;
}

void COVDeviceInfo::SetIdentity(std::uint16_t result, std::uint32_t supportDevice) {
  const net::ScopedLock lock(Sync());
  identity_ = result;
  if (result == kIdentitySuccess) supportDevice_ = supportDevice;
}

void COVDeviceInfo::SetIPv6Address(const COVString& address) {
  const std::string text(address);
  if (text.empty()) return;
  const net::ScopedLock lock(Sync());
  for (const auto& held : ipv6_)
    if (SameLetters(std::string(held), text)) return;
  ipv6_.push_back(address);
}

std::list<COVString> COVDeviceInfo::GetIPv6AddressList() const {
  const net::ScopedLock lock(Sync());
  return ipv6_;
}

bool COVDeviceInfo::Kind(std::uint32_t bit, bool identityZero) const {
  const net::ScopedLock lock(Sync());
  if (identity_ == kIdentitySuccess) return (supportDevice_ & bit) != 0;
  if (snmp_ && !ovpc_) return (supportDevice_ & bit) != 0;
  return identityZero && identity_ == 0;
}

bool COVDeviceInfo::IsSupportPrinter() const { return Kind(kSupportPrinter, true); }
bool COVDeviceInfo::IsSupportPrintServer() const { return Kind(kSupportPrintServer, true); }
bool COVDeviceInfo::IsSupportScanner() const { return Kind(kSupportScanner, false); }
bool COVDeviceInfo::IsSupportStorage() const { return Kind(kSupportStorage, false); }

COVString COVDeviceInfo::makeTablePropertyPath(const COVString& prefix, std::int32_t index, const COVString& name) {
  return COVString(std::string(prefix) + "." + std::to_string(index) + "." + std::string(name));
}

void COVDeviceInfo::Merge(const COVDeviceInfo& other) {
  // The other record is read through its own lock first: the two are never held together.
  const COVString otherIpv4 = other.GetIPAddress(), otherName = other.GetInterfaceName();
  const COVString otherNameSlp = other.GetInterfaceNameSLP(), otherId = other.GetDeviceID();
  const std::list<COVString> otherIpv6 = other.GetIPv6AddressList();
  const bool flags[] = {other.IsSNMPSupport(), other.IsOVPCSupport(),   other.IsSLPSupport(), other.Get(other.local_),
                        other.IsOJLSupport(),  other.IsREMOTESupport(), other.IsD4Support(),  other.IsTKRLSupport()};
  const net::ScopedLock lock(Sync());
  if (Empty(ipv4_)) ipv4_ = otherIpv4;
  for (const auto& address : otherIpv6) SetIPv6Address(address);
  if (Empty(GetInterfaceName()) && !Empty(otherName)) interfaceName_ = otherName;
  if (Empty(interfaceNameSlp_) && !Empty(otherNameSlp)) interfaceNameSlp_ = otherNameSlp;
  if (Empty(deviceId_) && !Empty(otherId)) deviceId_ = otherId;
  bool* const own[] = {&snmp_, &ovpc_, &slp_, &local_, &ojl_, &remote_, &d4_, &tkrl_};
  for (std::size_t i = 0; i < std::size(own); ++i) *own[i] = *own[i] || flags[i];
}

COVDeviceInfoCollection::~COVDeviceInfoCollection() { Clean(); }

std::intptr_t COVDeviceInfoCollection::MakeNewVirtualHandle(COVDeviceInfo* record, bool needExtendInfo) {
  const net::ScopedLock lock(Sync());
  std::intptr_t number = 1;
  for (; number <= kHighestHandle; ++number) {
    const bool taken =
        std::any_of(handles_.begin(), handles_.end(), [number](const auto& pair) { return pair.first == number; });
    if (!taken) break;
  }
  // Beyond the highest number the handles could no longer be told apart: refuse.
  if (number > kHighestHandle || !record) return 0;
  handles_.emplace_back(number, record);
  if (record->GetDeviceHandle()) record->GetDeviceHandle()->AddVirtualHandle(number, needExtendInfo);
  return number;
}

std::intptr_t COVDeviceInfoCollection::GetVirtualHandle(const COVDeviceInfo* record) {
  const net::ScopedLock lock(Sync());
  std::intptr_t found = 0;
  for (const auto& pair : handles_)
    if (pair.second == record) found = pair.first;
  return found;
}

COVDeviceInfo* COVDeviceInfoCollection::GetDeviceInfo(std::intptr_t vh) {
  const net::ScopedLock lock(Sync());
  for (const auto& pair : handles_)
    if (pair.first == vh) return pair.second;
  return nullptr;
}

bool COVDeviceInfoCollection::isUsedDeviceInfo(const COVDeviceInfo* record) {
  const net::ScopedLock lock(Sync());
  return std::any_of(handles_.begin(), handles_.end(), [record](const auto& pair) { return pair.second == record; });
}

std::intptr_t COVDeviceInfoCollection::FindFirst() {
  const net::ScopedLock lock(Sync());
  cursor_ = handles_.begin();
  return cursor_ == handles_.end() ? kFindEnd : cursor_->first;
}

std::intptr_t COVDeviceInfoCollection::FindNext() {
  const net::ScopedLock lock(Sync());
  if (cursor_ == handles_.end()) return kFindEnd;
  ++cursor_;
  return cursor_ == handles_.end() ? kFindEnd : cursor_->first;
}

int COVDeviceInfoCollection::Append(std::unique_ptr<COVDeviceInfo> record) {
  if (!record) return -1;
  const net::ScopedLock lock(Sync());
  devices_.push_back(std::move(record));
  return 0;
}

int COVDeviceInfoCollection::Add(std::unique_ptr<COVDeviceInfo>& record) {
  if (!record) return -1;
  COVDeviceInfo* listed = record.get();
  {
    const net::ScopedLock lock(Sync());
    devices_.push_back(std::move(record));
  }
  // Asked outside the collection lock: the replies may take the whole time-out.
  return listed->GetDeviceHandle()->SetCapability(0) ? 0 : -1;
}

std::intptr_t COVDeviceInfoCollection::Marge(std::unique_ptr<COVDeviceInfo>& record, const std::string& mac,
                                             bool& matched, bool takeExisting, bool merge) {
  return MargeRecord(record, mac, matched, takeExisting, merge);
}

std::intptr_t COVDeviceInfoCollection::Marge(std::shared_ptr<COVDeviceInfo>& record, const std::string& mac,
                                             bool& matched, bool takeExisting, bool merge) {
  return MargeRecord(record, mac, matched, takeExisting, merge);
}

template <class Pointer>
std::intptr_t COVDeviceInfoCollection::MargeRecord(Pointer& record, const std::string& mac, bool& matched,
                                                   bool takeExisting, bool merge) {
  if (!record) return -1;
  COVDeviceHandle* handle = record->GetDeviceHandle();
  const bool extendInfo = handle && handle->GetApi() ? handle->GetApi()->GetExtendInfo() : false;
  const net::ScopedLock lock(Sync());
  for (const auto& existing : devices_) {
    const std::string held(existing->GetMacAddress());
    if (!held.empty() && !mac.empty() && held == mac) {
      if (merge) {
        existing->Merge(*record);
        COVDeviceHandle* target = existing->GetDeviceHandle();
        if (target && handle && (target->GetDefaultIPVerSetting() & kIPv4) &&
            (handle->GetDefaultIPVerSetting() & kIPv6) && !existing->IsIPv4Unicast()) {
          target->SetDefaultIPVerSetting(kIPv6);
          target->SetIPVerSetting(GetVirtualHandle(existing.get()), kIPv6);
        }
      }
      matched = true;
    }
    if (matched) {
      const std::intptr_t result =
          takeExisting ? GetVirtualHandle(existing.get()) : MakeNewVirtualHandle(existing.get(), extendInfo);
      if (result != 0) return result;
      break;
    }
  }
  const std::intptr_t result = MakeNewVirtualHandle(record.get(), extendInfo);
  devices_.push_back(std::move(record));
  return result;
}

COVDeviceInfoCollection::AddressCount COVDeviceInfoCollection::CountAtAddressOf(const COVDeviceInfo& record,
                                                                                const std::string& mac) {
  const auto addressOf = [](const COVDeviceInfo& device) {
    std::string address(device.GetIPAddress());
    if (address.empty()) {
      const std::list<COVString> ipv6 = device.GetIPv6AddressList();
      if (!ipv6.empty()) address = std::string(ipv6.front());
    }
    return address;
  };
  const std::string address = addressOf(record);
  AddressCount count;
  if (address.empty()) return count;
  const net::ScopedLock lock(Sync());
  for (const auto& existing : devices_) {
    if (existing.get() == &record || addressOf(*existing) != address) continue;
    ++count.records;
    if (!mac.empty() && std::string(existing->GetMacAddress()) == mac) count.holdsMac = true;
  }
  return count;
}

int COVDeviceInfoCollection::Del(std::intptr_t vh) {
  const net::ScopedLock lock(Sync());
  const auto pair =
      std::find_if(handles_.begin(), handles_.end(), [vh](const auto& entry) { return entry.first == vh; });
  if (pair == handles_.end()) return -1;
  COVDeviceInfo* record = pair->second;
  if (cursor_ == pair) cursor_ = handles_.end();
  handles_.erase(pair);
  if (isUsedDeviceInfo(record)) return -1;
  return Del(record);
}

int COVDeviceInfoCollection::Del(std::intptr_t vh, const COVDeviceInfo* record) {
  const net::ScopedLock lock(Sync());
  return GetDeviceInfo(vh) == record ? Del(vh) : -1;
}

int COVDeviceInfoCollection::Del(COVDeviceInfo* record) {
  const net::ScopedLock lock(Sync());
  const auto found =
      std::find_if(devices_.begin(), devices_.end(), [record](const auto& held) { return held.get() == record; });
  if (found == devices_.end()) return -1;
  // Its handles go with it: a number left naming a freed record would reach it through every export.
  for (auto pair = handles_.begin(); pair != handles_.end();) {
    if (pair->second != record) {
      ++pair;
      continue;
    }
    if (cursor_ == pair) cursor_ = handles_.end();
    pair = handles_.erase(pair);
  }
  devices_.erase(found);
  return 0;
}

std::shared_ptr<COVDeviceInfo> COVDeviceInfoCollection::Share(const COVDeviceInfo* record) {
  const net::ScopedLock lock(Sync());
  for (const auto& held : devices_)
    if (held.get() == record) return held;
  return nullptr;
}

std::shared_ptr<COVDeviceInfo> COVDeviceInfoCollection::Share(std::intptr_t vh) {
  const net::ScopedLock lock(Sync());
  const COVDeviceInfo* record = GetDeviceInfo(vh);
  return record ? Share(record) : nullptr;
}

void COVDeviceInfoCollection::Clean() {
  std::list<std::shared_ptr<COVDeviceInfo>> dropped;
  std::vector<std::pair<std::intptr_t, COVDeviceHandle*>> pending;
  {
    const net::ScopedLock lock(Sync());
    for (const auto& [vh, record] : handles_)
      if (record->GetDeviceHandle()) pending.emplace_back(vh, record->GetDeviceHandle());
    handles_.clear();
    dropped.swap(devices_);
    cursor_ = handles_.end();
  }
  // Their exchanges are cancelled outside the lock too: cancelling takes the handle's lock and the packet library's,
  // which a reply callback of the library may hold while it waits for this collection.
  for (const auto& [vh, handle] : pending) handle->RecvCancel(vh);
  // Unlisted, the records are reached by nobody new. Their callback receives call the client back before they go,
  // so that none writes to a client's buffer after this returns; the lock is not held, since a callback may call
  // the stream.
  for (const auto& record : dropped)
    if (COVDeviceHandle* handle = record->GetDeviceHandle()) handle->EndReceives();
}
