// UsbRelay.plugin: its factory makes an instance whose I/O interface lists the printers on USB and carries their
// IEEE 1284.4 channels and their raw lines.
#include <atomic>
#include <memory>
#include <mutex>

#include "companions/usbrelay/d4_link.h"
#include "companions/usbrelay/printer_port.h"
#include "netsetup/devices/api/usb_relay.h"
#include "platform/core/api/export.h"
#include "platform/core/api/plugin.h"
#include "platform/core/api/property_list.h"

namespace {

using platform::PropertyList;
using platform::Uuid;
using namespace usbrelay;

using Instance = platform::CountedInstance;
using platform::CountedInstance;

// One device at a time, opened for its 1284.4 channels or for its raw line.
struct Relay {
  const Interface* table;
  Instance* owner;
  std::mutex mutex;  // opening and closing, and the raw line's transfers
  PrinterPort port;
  bool lineOpen = false;
  std::mutex linkMutex;  // the pointer below; each call on a channel holds its own copy
  std::shared_ptr<D4Link> link;
};

std::shared_ptr<D4Link> LinkOf(Relay& relay) {
  const std::lock_guard lock(relay.linkMutex);
  return relay.link;
}

Relay& Of(Self self) { return *const_cast<Relay*>(reinterpret_cast<const Relay*>(self)); }

template <class Body>
std::int32_t Guarded(Self self, Body&& body) {
  if (self == nullptr) return kFailed;
  return platform::ExportGuard(kFailed, [&] { return body(Of(self)); });
}

std::int32_t ReleaseEntry(Self self) {
  return Guarded(self, [](Relay& relay) {
    Instance* owner = relay.owner;
    delete &relay;
    CountedInstance::Release(owner);
    return kOk;
  });
}

std::int32_t StartEntry(Self self) {
  return Guarded(self, [](Relay&) { return kOk; });
}

// Under the relay's lock.
std::int32_t CloseDevice(Relay& relay) {
  std::shared_ptr<D4Link> link;
  {
    const std::lock_guard lock(relay.linkMutex);
    link = std::move(relay.link);
  }
  if (link) link->Shutdown(std::chrono::seconds(1));  // Closes the port after the channels' last transfer.
  relay.lineOpen = false;
  relay.port.Close();
  return kOk;
}

std::int32_t FinishEntry(Self self) {
  return Guarded(self, [](Relay& relay) {
    relay.port.Cancel();
    const std::lock_guard lock(relay.mutex);
    return CloseDevice(relay);
  });
}

std::int32_t IoctlEntry(Self self, std::int32_t code, void* parameter) {
  return Guarded(self, [&](Relay& relay) {
    if (code == kIoctlCreateList || code == kIoctlCreateListV2) {
      if (parameter == nullptr) return kFailed;
      PropertyList::Array printers;
      for (const PrinterEntry& entry : ListPrinters()) {
        PropertyList printer;
        printer.Set(kPrinterNameKey, PropertyList(entry.model));
        printer.Set(kTargetNameKey, PropertyList(entry.address));
        printer.Set(kAddressKey, PropertyList(entry.address));
        printer.Set(kDeviceIdKey, PropertyList(entry.deviceId));
        printers.push_back(std::move(printer));
      }
      PropertyList list;
      list.Set(kListKey, PropertyList(std::move(printers)));
      *static_cast<PropertyList*>(parameter) = std::move(list);
      return kOk;
    }
    if (code == kIoctlGetPacketSize) {
      auto* size = static_cast<PacketSize*>(parameter);
      const std::shared_ptr<D4Link> link = LinkOf(relay);
      if (size == nullptr || !link) return kFailed;
      return link->PacketSizes(static_cast<D4Channel*>(size->channel), size->writeSize, size->readSize) ? kOk : kFailed;
    }
    return kFailed;
  });
}

std::int32_t OpenEntry(Self self, const char* address, std::int32_t timeout) {
  return Guarded(self, [&](Relay& relay) {
    const std::lock_guard lock(relay.mutex);
    if (address == nullptr || relay.port.IsOpen()) return kFailed;
    if (const std::int32_t status = relay.port.Open(address); status != kOk) return status;
    auto link = std::make_unique<D4Link>(relay.port);
    if (const std::int32_t status = link->Init(TimeoutOf(timeout)); status != kOk) {
      relay.port.Close();
      return status;
    }
    const std::lock_guard hold(relay.linkMutex);
    relay.link = std::move(link);
    return kOk;
  });
}

std::int32_t CloseEntry(Self self) {
  return Guarded(self, [](Relay& relay) {
    const std::lock_guard lock(relay.mutex);
    return relay.lineOpen ? kOk : CloseDevice(relay);
  });
}

std::int32_t OpenChannelEntry(Self self, Channel* channel, const char* service, std::int32_t timeout) {
  return Guarded(self, [&](Relay& relay) {
    const std::shared_ptr<D4Link> link = LinkOf(relay);
    if (channel == nullptr || service == nullptr || *channel != nullptr || !link) return kFailed;
    D4Channel* opened = nullptr;
    const std::int32_t status = link->OpenChannel(service, opened, TimeoutOf(timeout));
    if (status == kOk) *channel = opened;
    return status;
  });
}

std::int32_t CloseChannelEntry(Self self, Channel channel) {
  return Guarded(self, [&](Relay& relay) {
    const std::shared_ptr<D4Link> link = LinkOf(relay);
    if (channel == nullptr || !link) return kFailed;
    return link->CloseChannel(static_cast<D4Channel*>(channel));
  });
}

std::int32_t WriteEntry(Self self, Channel channel, const std::uint8_t* bytes, std::int32_t* size, std::uint8_t control,
                        std::int32_t timeout) {
  return Guarded(self, [&](Relay& relay) {
    const std::shared_ptr<D4Link> link = LinkOf(relay);
    if (channel == nullptr || size == nullptr || *size < 0 || (bytes == nullptr && *size > 0) || !link ||
        !link->Owns(static_cast<D4Channel*>(channel))) {
      return kFailed;
    }
    const std::int32_t status =
        link->Write(*static_cast<D4Channel*>(channel), std::span(bytes, static_cast<std::size_t>(*size)), control != 0,
                    TimeoutOf(timeout));
    if (status != kOk) *size = 0;
    return status;
  });
}

std::int32_t ReadEntry(Self self, Channel channel, std::uint8_t* buffer, std::int32_t* size, std::uint8_t* control,
                       std::int32_t timeout) {
  return Guarded(self, [&](Relay& relay) {
    const std::shared_ptr<D4Link> link = LinkOf(relay);
    if (channel == nullptr || buffer == nullptr || size == nullptr || *size < 0 || control == nullptr || !link ||
        !link->Owns(static_cast<D4Channel*>(channel))) {
      return kFailed;
    }
    std::size_t got = 0;
    bool end = false;
    const std::int32_t status =
        link->Read(*static_cast<D4Channel*>(channel), std::span(buffer, static_cast<std::size_t>(*size)), got, end,
                   TimeoutOf(timeout));
    *size = static_cast<std::int32_t>(got);
    *control = end ? 1 : 0;
    return status;
  });
}

std::int32_t OpenLMEntry(Self self, const char* address, std::int32_t) {
  return Guarded(self, [&](Relay& relay) {
    const std::lock_guard lock(relay.mutex);
    if (address == nullptr || relay.port.IsOpen()) return kFailed;
    const std::int32_t status = relay.port.Open(address);
    relay.lineOpen = status == kOk;
    return status;
  });
}

std::int32_t CloseLMEntry(Self self) {
  return Guarded(self, [](Relay& relay) {
    relay.port.Cancel();  // A read that waits on the line ends now.
    const std::lock_guard lock(relay.mutex);
    if (relay.lineOpen) CloseDevice(relay);
    return kOk;
  });
}

std::int32_t WriteLMEntry(Self self, const std::uint8_t* bytes, std::int32_t size, std::int32_t timeout) {
  return Guarded(self, [&](Relay& relay) {
    const std::lock_guard lock(relay.mutex);
    if (!relay.lineOpen || size < 0 || (bytes == nullptr && size > 0)) return kFailed;
    return relay.port.Write(std::span(bytes, static_cast<std::size_t>(size)), TimeoutOf(timeout));
  });
}

std::int32_t ReadLMEntry(Self self, std::uint8_t* buffer, std::int32_t* size, std::int32_t timeout) {
  return Guarded(self, [&](Relay& relay) {
    const std::lock_guard lock(relay.mutex);
    if (!relay.lineOpen || buffer == nullptr || size == nullptr || *size < 0) return kFailed;
    std::size_t got = 0;
    const std::int32_t status =
        relay.port.Read(std::span(buffer, static_cast<std::size_t>(*size)), got, TimeoutOf(timeout));
    *size = static_cast<std::int32_t>(got);
    return status;
  });
}

const Interface kRelayTable{nullptr,   ReleaseEntry, StartEntry,       FinishEntry,       IoctlEntry,
                            OpenEntry, CloseEntry,   OpenChannelEntry, CloseChannelEntry, WriteEntry,
                            ReadEntry, OpenLMEntry,  CloseLMEntry,     WriteLMEntry,      ReadLMEntry};

std::int32_t QueryInterface(void* self, Uuid iid, void** out) {
  if (out == nullptr) return platform::kNoInterface;
  *out = nullptr;
  if (iid == platform::kIUnknownUuid) {
    CountedInstance::AddRef(self);
    *out = self;
    return 0;
  }
  if (iid == Uuid::Parse(kInterfaceUuid)) {
    CountedInstance::AddRef(self);
    *out = new Relay{.table = &kRelayTable, .owner = static_cast<Instance*>(self)};
    return 0;
  }
  return platform::kNoInterface;
}

const platform::IUnknownVTbl kInstanceTable{nullptr, QueryInterface, CountedInstance::AddRef, CountedInstance::Release};

}  // namespace

OLVEX_EXPORT void* UsbRelayFactory(const Uuid* type) {
  return platform::ExportGuard(static_cast<void*>(nullptr), [&]() -> void* {
    if (type == nullptr || *type != Uuid::Parse(usbrelay::kTypeUuid)) return nullptr;
    return new Instance{&kInstanceTable};
  });
}
