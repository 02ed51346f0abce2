#include "netsetup/devices/api/usb_io_handler.h"

#include <optional>

namespace {

const platform::IUnknownVTbl* TableOf(void* unknown) {
  return *static_cast<const platform::IUnknownVTbl* const*>(unknown);
}

}  // namespace

XPluginNS::XPluginNS(const char* path, const char* typeId) {
  if (path == nullptr || typeId == nullptr) return;
  const std::optional<platform::Uuid> type = platform::Uuid::Parse(typeId);
  if (!type) return;
  plugIn_ = platform::PlugIn::Create(path);
  if (!plugIn_) return;
  const std::vector<platform::Uuid> factories = plugIn_->FactoriesForType(*type);
  if (!factories.empty()) instance_ = plugIn_->CreateInstance(factories.front(), *type);
}

XPluginNS::~XPluginNS() {
  if (instance_ != nullptr) TableOf(instance_)->Release(instance_);
}

void* XPluginNS::getInterface(const char* interfaceId) {
  if (!plugIn_ || instance_ == nullptr || interfaceId == nullptr) return nullptr;
  void* unknown = std::exchange(instance_, nullptr);
  void* found = nullptr;
  const std::optional<platform::Uuid> id = platform::Uuid::Parse(interfaceId);
  if (id && TableOf(unknown)->QueryInterface(unknown, *id, &found) != 0) found = nullptr;
  // The interface holds its own reference to the instance.
  TableOf(unknown)->Release(unknown);
  return found;
}

CIOHandlerNS::CIOHandlerNS(const char* plugInPath) {
  if (plugInPath == nullptr) return;
  plugIn_ = std::make_unique<XPluginNS>(plugInPath, usbrelay::kTypeUuid);
  interface_ = static_cast<usbrelay::Self>(plugIn_->getInterface(usbrelay::kInterfaceUuid));
  if (interface_ != nullptr && (*interface_)->Start(interface_) != 0) {
    (*interface_)->Release(interface_);
    interface_ = nullptr;
  }
  if (interface_ == nullptr) plugIn_.reset();
}

CIOHandlerNS::~CIOHandlerNS() {
  if (interface_ != nullptr) {
    (*interface_)->Close(interface_);
    (*interface_)->Finish(interface_);
    (*interface_)->Release(interface_);
  }
}

std::int32_t CIOHandlerNS::ioctl(std::int32_t code, void* parameter) {
  return interface_ ? (*interface_)->Ioctl(interface_, code, parameter) : usbrelay::kFailed;
}

std::unique_ptr<platform::PropertyList> CIOHandlerNS::listWith(std::int32_t code) {
  auto list = std::make_unique<platform::PropertyList>();
  return ioctl(code, list.get()) == usbrelay::kOk ? std::move(list) : nullptr;
}

std::unique_ptr<platform::PropertyList> CIOHandlerNS::createList() { return listWith(usbrelay::kIoctlCreateList); }

std::unique_ptr<platform::PropertyList> CIOHandlerNS::createListV2() { return listWith(usbrelay::kIoctlCreateListV2); }

std::int32_t CIOHandlerNS::getPacketSize(usbrelay::Channel channel, std::int32_t& writeSize, std::int32_t& readSize) {
  usbrelay::PacketSize size{channel, 0, 0};
  const std::int32_t result = ioctl(usbrelay::kIoctlGetPacketSize, &size);
  writeSize = size.writeSize;
  readSize = size.readSize;
  return result;
}

std::int32_t CIOHandlerNS::open(const char* address) {
  if (!interface_ || address == nullptr) return usbrelay::kFailed;
  return (*interface_)->Open(interface_, address, usbrelay::kDefaultTimeout);
}

std::int32_t CIOHandlerNS::close() {
  if (interface_) (*interface_)->Close(interface_);
  return 0;
}

std::int32_t CIOHandlerNS::openChannel(usbrelay::Channel* channel, const char* service) {
  if (!interface_ || channel == nullptr || *channel != nullptr || service == nullptr) return usbrelay::kFailed;
  return (*interface_)->OpenChannel(interface_, channel, service, usbrelay::kDefaultTimeout);
}

std::int32_t CIOHandlerNS::closeChannel(usbrelay::Channel channel) {
  if (!interface_ || channel == nullptr) return 0;
  return (*interface_)->CloseChannel(interface_, channel);
}

std::int32_t CIOHandlerNS::write(usbrelay::Channel channel, const std::uint8_t* bytes, std::int32_t* size,
                                 std::uint8_t control) {
  if (!interface_ || bytes == nullptr || size == nullptr) return usbrelay::kFailed;
  return (*interface_)->Write(interface_, channel, bytes, size, control, usbrelay::kDefaultTimeout);
}

std::int32_t CIOHandlerNS::read(usbrelay::Channel channel, std::uint8_t* buffer, std::int32_t* size,
                                std::uint8_t* control) {
  if (!interface_ || buffer == nullptr || size == nullptr || control == nullptr) return usbrelay::kFailed;
  return (*interface_)->Read(interface_, channel, buffer, size, control, usbrelay::kDefaultTimeout);
}

std::int32_t CIOHandlerNS::openLM(const char* address) {
  if (!interface_ || address == nullptr) return usbrelay::kFailed;
  return (*interface_)->OpenLM(interface_, address, usbrelay::kDefaultTimeout);
}

std::int32_t CIOHandlerNS::closeLM() {
  if (interface_) (*interface_)->CloseLM(interface_);
  return 0;
}

std::int32_t CIOHandlerNS::writeLM(const std::uint8_t* bytes, std::int32_t size, std::int32_t timeoutMs) {
  if (!interface_ || bytes == nullptr) return usbrelay::kFailed;
  return (*interface_)->WriteLM(interface_, bytes, size, timeoutMs);
}

std::int32_t CIOHandlerNS::readLM(std::uint8_t* buffer, std::int32_t* size, std::int32_t timeoutMs) {
  if (!interface_ || buffer == nullptr || size == nullptr) return usbrelay::kFailed;
  return (*interface_)->ReadLM(interface_, buffer, size, timeoutMs);
}
