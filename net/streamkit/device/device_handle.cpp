#include "net/streamkit/device/device_handle.h"

#include <algorithm>
#include <vector>

#include "net/streamkit/device/device_info.h"
#include "net/streamkit/send/output_stream.h"

namespace {

constexpr std::int32_t kBusyPollMs = 10;  // between looks at a busy handle that is going

}  // namespace

COVDeviceHandle::COVDeviceHandle(COVFunction* functions, COVDeviceInfo* owner, COVStreamAPI* api,
                                 const COVString& route)
    : api_(api), functions_(functions), owner_(owner) {
  initSettingXML(route);
}

COVDeviceHandle::~COVDeviceHandle() {
  for (auto& record : handles_) record->Shutdown();
  handles_.clear();
}

void COVDeviceHandle::initSettingXML(const COVString& route) {
  defaults_.SetRoute(route);
  if (std::string(route) == "LOCAL") {
    defaults_.SetIPVer(0);
    defaults_.SetOverRoute(0);
  } else {
    const bool hasIPv6 = owner_ && !owner_->GetIPv6AddressList().empty();
    defaults_.SetIPVer(hasIPv6 ? kIPv6 : kIPv4);
    defaults_.SetOverRoute(kOverRouterTrue);
  }
  defaults_.SetTimeOut(20000);
  defaults_.SetRetry(1);
  defaults_.SetRetryInterval(10000);
  defaults_.SetUseProtocol(0);
}

bool COVDeviceHandle::IsShare() const { return std::string(defaults_.GetRoute()) == "SHARE"; }
bool COVDeviceHandle::IsLocal() const { return std::string(defaults_.GetRoute()) == "LOCAL"; }

void COVDeviceHandle::AppendDefaultUseProtocol(std::int16_t bits) {
  const net::ScopedLock lock(Sync());
  defaults_.SetUseProtocol(static_cast<std::int16_t>(defaults_.GetUseProtocol() | bits));
}

COVVirtualHandleSettingData COVDeviceHandle::GetDefaults() const {
  const net::ScopedLock lock(Sync());
  return defaults_;
}

void COVDeviceHandle::AddVirtualHandle(std::intptr_t vh, bool needExtendInfo) {
  const net::ScopedLock lock(Sync());
  auto record = std::make_unique<COVVirtualHandleSetting>(this, vh, defaults_);
  record->SetNeedExtendIno(needExtendInfo);
  handles_.push_back(std::move(record));
}

COVVirtualHandleSetting* COVDeviceHandle::GetVirtualHandleSetting(std::intptr_t vh) {
  return ShareVirtualHandleSetting(vh).get();
}

std::shared_ptr<COVVirtualHandleSetting> COVDeviceHandle::ShareVirtualHandleSetting(std::intptr_t vh) {
  const net::ScopedLock lock(Sync());
  const auto found = std::find_if(handles_.begin(), handles_.end(),
                                  [vh](const auto& record) { return record->GetVirtualHandle() == vh; });
  return found == handles_.end() ? nullptr : *found;
}

COVVirtualHandleSettingData COVDeviceHandle::CopySettingData(COVVirtualHandleSetting& record) const {
  const net::ScopedLock lock(Sync());
  return *record.GetSettingData();
}

void COVDeviceHandle::RemoveVirtualHandle(std::intptr_t vh) {
  std::shared_ptr<COVVirtualHandleSetting> removed;
  {
    const net::ScopedLock lock(Sync());
    const auto found = std::find_if(handles_.begin(), handles_.end(),
                                    [vh](const auto& record) { return record->GetVirtualHandle() == vh; });
    if (found == handles_.end()) return;
    removed = std::move(*found);
    handles_.erase(found);
  }
  // Unlisted, the record can be found by no request that begins now; one that found it before keeps the handle
  // busy until it is done with it.
  while (GetLockStatus()) COVThread::Sleep(kBusyPollMs);
  removed->Shutdown();
}

void COVDeviceHandle::SetUseProtocol(std::intptr_t vh, std::int16_t bits) {
  // Held throughout, so that the handle cannot go between the look-up and its use.
  const net::ScopedLock lock(Sync());
  if (auto* record = GetVirtualHandleSetting(vh)) {
    auto* data = record->GetSettingData();
    data->SetUseProtocol(static_cast<std::int16_t>(data->GetUseProtocol() | bits));
  }
}

void COVDeviceHandle::SetIPVerSetting(std::intptr_t vh, std::int16_t bits) {
  const net::ScopedLock lock(Sync());
  if (auto* record = GetVirtualHandleSetting(vh)) record->GetSettingData()->SetIPVer(bits);
}

std::int16_t COVDeviceHandle::GetUseProtocol(std::intptr_t vh) {
  const net::ScopedLock lock(Sync());
  auto* record = GetVirtualHandleSetting(vh);
  return record ? record->GetSettingData()->GetUseProtocol() : 0;
}

std::int16_t COVDeviceHandle::GetIPVerSetting(std::intptr_t vh) {
  const net::ScopedLock lock(Sync());
  auto* record = GetVirtualHandleSetting(vh);
  return record ? record->GetSettingData()->GetIPVer() : 0;
}

COVString COVDeviceHandle::GetRouteSetting(std::intptr_t vh) {
  const net::ScopedLock lock(Sync());
  auto* record = GetVirtualHandleSetting(vh);
  return record ? record->GetSettingData()->GetRoute() : COVString(OV_CHARSET_UTF8);
}

bool COVDeviceHandle::RecvCancel(std::intptr_t vh) {
  const auto record = ShareVirtualHandleSetting(vh);
  return record && record->GetInternalData()->CancelOperator();
}

int COVDeviceHandle::Write(std::intptr_t vh, const char* document) {
  const BusySpan busy(*this);
  return COVOutputStream(this).Write(vh, this, document);
}

bool COVDeviceHandle::SetUserRecvThread(std::intptr_t vh, COVThread* thread, RecvCallback callback, char** target,
                                        std::int32_t size, const std::function<void(COVThread&)>& start) {
  std::unique_ptr<COVThread> owned(thread);
  const std::shared_ptr<COVVirtualHandleSetting> record = ShareVirtualHandleSetting(vh);
  if (!record) return false;
  record->GetUserData()->ReplaceRecvThread(std::move(owned), start, callback, target, size);
  return true;
}

void COVDeviceHandle::EndReceives() {
  std::vector<std::shared_ptr<COVVirtualHandleSetting>> records;
  {
    const net::ScopedLock lock(Sync());
    records.assign(handles_.begin(), handles_.end());
  }
  for (const auto& record : records) record->GetUserData()->EndRecvThread();
}
