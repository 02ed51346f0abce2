// The stream's device handles: made for an address, set up, asked for what they are, and deleted.
#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "net/base/api/exception.h"
#include "net/base/api/thread.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "net/base/api/xml_text.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/function/function_table.h"
#include "net/streamkit/send/request_rules.h"
#include "net/streamkit/stream/stream_api.h"

namespace {

// Reads the defaults that a settings document given with the address sets: TimeOut, Retry and RetryInterval, each
// when present, read as a handle's settings document reads them. A text that is no such number refuses the whole
// document (-12), as there: a malformed time-out must not leave the handle waiting for the default.
int ReadDefaults(const char* text, COVDeviceHandle& handle) {
  COVXmlDocument document;
  net::ParseXml(text, document);
  const COVXmlElement* root = document.GetRootElement();
  const net::TimingSettings read = net::ReadTimingSettings(
      root, {handle.GetDefaultTimeOutSetting(), handle.GetDefaultRetry(), handle.GetDefaultRetryInterval()});
  if (!read.accepted) return net::kDocumentRefused;
  if (read.timeOut) handle.SetDefaultTimeOutSetting(*read.timeOut);
  if (read.retry) handle.SetDefaultRetry(*read.retry);
  if (read.retryInterval) handle.SetDefaultRetryInterval(*read.retryInterval);
  return net::kStreamSuccess;
}

}  // namespace

COVStreamAPI::HeldHandle::operator COVDeviceHandle*() const { return record_ ? record_->GetDeviceHandle() : nullptr; }

COVStreamAPI::HeldHandle COVStreamAPI::Handle(std::intptr_t vh) const {
  return HeldHandle(collection_ ? collection_->Share(vh) : nullptr);
}

std::intptr_t COVStreamAPI::CreateDeviceHandle(const char* address, const char* setting) {
  if (!initialized_) return net::kNotInitialized;
  if (!address) return net::kInvalidArgument;
  // Only a numeric address names a device; an IPv6 one may stand in brackets.
  std::string numeric = address;
  if (numeric.size() >= 2 && numeric.front() == '[' && numeric.back() == ']')
    numeric = numeric.substr(1, numeric.size() - 2);
  Poco::Net::IPAddress parsed;
  if (!Poco::Net::IPAddress::tryParse(numeric, parsed)) return net::kInvalidArgument;
  const net::ScopedLock lock(Sync());
  std::unique_ptr<COVDeviceInfo> record;
  try {
    record = std::make_unique<COVDeviceInfo>(functions_.get(), "", address, this, COVString("IP"));
  } catch (const Poco::Exception&) {
    return net::kInvalidArgument;  // No numeric IPv4 or IPv6 address.
  } catch (const std::bad_alloc&) {
    return net::kInitFailure;
  }
  COVDeviceHandle* handle = record->GetDeviceHandle();
  if (!handle) return net::kNoSuchHandle;
  record->SetInterfaceName(COVString(OV_CHARSET_UTF8));
  if (setting) {
    try {
      if (const int refused = ReadDefaults(setting, *handle); refused != net::kStreamSuccess) return refused;
    } catch (...) {
      return net::SettingsReadFailure();
    }
  }
  COVDeviceInfo* listed = record.get();
  if (collection_->Add(record) != 0) {
    collection_->Del(listed);
    return net::kNoSuchHandle;
  }
  const std::intptr_t vh = collection_->MakeNewVirtualHandle(listed, false);
  if (vh <= 0) {
    collection_->Del(listed);
    return net::kNoSuchHandle;
  }
  return vh;
}

int COVStreamAPI::DeleteDeviceHandle(std::intptr_t vh) {
  if (!initialized_) return net::kNotInitialized;
  // A callback receive of the handle ends first, and is waited for while no lock is held that its callback might
  // need: once this returns, nothing writes to the client's buffer any more.
  if (const auto handle = Handle(vh)) handle->SetUserRecvThread(vh, nullptr, nullptr, nullptr, 0);
  const net::ScopedLock lock(Sync());
  const auto handle = Handle(vh);
  if (!handle) return net::kNoSuchHandle;
  // No request is being written and no capability asked while the records go: the handle's record is unlisted
  // first, so that no request can begin on it, and only then waited for.
  handle->RemoveVirtualHandle(vh);
  collection_->Del(vh);
  return net::kStreamSuccess;
}

int COVStreamAPI::SetDeviceHandleSetting(std::intptr_t vh, const char* document) {
  if (!initialized_) return net::kNotInitialized;
  const auto handle = Handle(vh);
  if (!handle) return net::kNoSuchHandle;
  if (!document) return net::kInvalidArgument;
  return handle->SetSetting(vh, document);
}

int COVStreamAPI::GetDeviceHandleSetting(std::intptr_t vh, char** document) {
  if (!initialized_) return net::kNotInitialized;
  const auto handle = Handle(vh);
  if (!handle) return net::kNoSuchHandle;
  if (!document) return net::kInvalidArgument;
  return handle->GetSetting(vh, document);
}

bool COVStreamAPI::GetDeviceCapability(std::intptr_t vh, char** document) {
  if (!initialized_ || !document || vh < 1) return false;
  const auto handle = Handle(vh);
  return handle && handle->GetCapabilityXML(vh, document);
}

int COVStreamAPI::RecvCancel(std::intptr_t vh) {
  if (!initialized_) return net::kNotInitialized;
  const auto handle = Handle(vh);
  if (!handle) return net::kNoSuchHandle;
  handle->RecvCancel(vh);
  return net::kStreamSuccess;
}

int COVStreamAPI::DeleteBuffer(std::intptr_t vh, char** buffer) {
  if (!initialized_) return net::kNotInitialized;
  const auto handle = Handle(vh);
  if (!handle) return net::kNoSuchHandle;
  if (!buffer) return net::kInvalidArgument;
  return handle->DeleteBuffer(vh, buffer);
}
