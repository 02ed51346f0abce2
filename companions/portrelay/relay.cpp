// PortRelay.plugin, the printer I/O plug-in: an instance per loader, and on it the port list (printer searches),
// device channels and the SNMP extension, with the tables and blocks of printer/xio/api/xio.h.
#include <atomic>
#include <cstring>
#include <memory>

#include "companions/portrelay/links.h"
#include "companions/portrelay/probe.h"
#include "companions/portrelay/search.h"
#include "companions/portrelay/snmp.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "platform/core/api/plugin.h"
#include "printer/xio/api/xio.h"

namespace portrelay {
namespace {

using namespace printer::xio;
using platform::Uuid;

// The SNMP community, a setting of the plug-in's Info.plist.
constexpr char kCommunityKey[] = "OVSNMPCommunity";
constexpr char kDefaultCommunity[] = "tarnq";
constexpr std::uint8_t kStatusRequest[] = {'s', 't', 1, 0, 1};

std::string Community() {
  const platform::BundlePtr own = platform::ThisBundle();
  const std::string community = own ? own->InfoString(kCommunityKey) : "";
  return community.empty() ? kDefaultCommunity : community;
}

// No exception leaves an operation of a table: it becomes that operation's failure.
template <auto Operation, auto Failure, class Result, class... Arguments>
Result GuardedAs(Arguments... arguments) {
  return platform::ExportGuard(static_cast<Result>(Failure), [&] { return Operation(arguments...); });
}
template <auto Operation, class... Arguments>
XIOStatus Guarded(Arguments... arguments) {
  return GuardedAs<Operation, kIoFailed, XIOStatus>(arguments...);
}

// ---- The instance ----

using Instance = platform::CountedInstance;
using platform::CountedInstance;

// An interface object: its table first, as an interface pointer points to it, then its owner and its state.
template <class Table, class State>
struct Interface {
  const Table* table;
  Instance* owner;
  State state;
};

template <class Table, class State>
Interface<Table, State>* Self(Table** self) {
  return reinterpret_cast<Interface<Table, State>*>(self);
}

template <class Table, class State>
XIOStatus Dispose(Table** self) {
  auto* object = Self<Table, State>(self);
  Instance* owner = object->owner;
  delete object;
  CountedInstance::Release(owner);
  return kOk;
}

// ---- The port list ----

struct PortListState {
  std::unique_ptr<Search> search;
  platform::PropertyList invitations;
};
using PortList = Interface<XIOXPrnInfoInterface, PortListState>;

XIOStatus PortDispatch(XIOXPrnInfoInterface** self, std::uint32_t selector, void* block) {
  PortListState& state = Self<XIOXPrnInfoInterface, PortListState>(self)->state;
  if (!block) return kNotReady;
  if (state.search) state.search->Stop();
  const std::string community = Community();
  if (selector == kSelectorSearch) {
    const auto* search = static_cast<const XIOSearchBlock*>(block);
    if (!search->callback) return kNotReady;
    const bool listed = search->invitations != nullptr;
    if (listed) state.invitations = *search->invitations;
    const platform::PropertyList invitations = state.invitations;
    state.search = std::make_unique<Search>(
        [invitations, listed](const std::function<bool()>& stopped) {
          const std::vector<usbrelay::PrinterEntry> usb = usbrelay::ListPrinters();
          platform::PropertyList::Array printers;
          for (const Queue& queue : MakerQueues()) {
            if (stopped()) break;
            if (auto entry = ProbeQueue(queue, usb, listed ? &invitations : nullptr)) {
              printers.push_back(std::move(*entry));
            }
          }
          platform::PropertyList result;
          result.Set(kInfoPMCount, platform::PropertyList(static_cast<std::int64_t>(printers.size())));
          if (!printers.empty()) result.Set(kInfoPrinterList, platform::PropertyList(std::move(printers)));
          return result;
        },
        [callback = search->callback, context = search->context](const platform::PropertyList* info) {
          callback(context, info);
        });
    return kOk;
  }
  if (selector == kSelectorSearchNoQueue) {
    const auto* search = static_cast<const XIONoQueueSearchBlock*>(block);
    if (!search->callback) return kNotReady;
    state.search = std::make_unique<Search>(
        [community](const std::function<bool()>& stopped) { return ProbeNetwork(community, stopped); },
        [callback = search->callback, context = search->context](const platform::PropertyList* info) {
          callback(context, info);
        });
    return kOk;
  }
  return kUnknownSelector;
}

XIOStatus PortStop(XIOXPrnInfoInterface** self) {
  PortListState& state = Self<XIOXPrnInfoInterface, PortListState>(self)->state;
  if (state.search) state.search->Stop();
  return kOk;
}

const platform::PropertyList* PortListOf(XIOXPrnInfoInterface** self) {
  PortListState& state = Self<XIOXPrnInfoInterface, PortListState>(self)->state;
  return state.search ? state.search->Result() : nullptr;
}

XIOStatus PortDispose(XIOXPrnInfoInterface** self) {
  PortStop(self);
  return Dispose<XIOXPrnInfoInterface, PortListState>(self);
}

const platform::PropertyList* GuardedPortList(XIOXPrnInfoInterface** self) {
  return platform::ExportGuard(static_cast<const platform::PropertyList*>(nullptr), [&] { return PortListOf(self); });
}

const XIOXPrnInfoInterface kPortListTable{nullptr, Guarded<PortDispose>, Guarded<PortDispatch>, Guarded<PortStop>,
                                          GuardedPortList};

// ---- A device channel ----

struct ChannelState {
  std::unique_ptr<Link> link;
  bool open = false;
};
using Channel = Interface<XIOXPrnInterface, ChannelState>;

ChannelState& StateOf(XIOXPrnInterface** self) { return Self<XIOXPrnInterface, ChannelState>(self)->state; }

XIOStatus ChannelDispatch(XIOXPrnInterface** self, std::uint32_t selector, void* block) {
  ChannelState& state = StateOf(self);
  if (!block) return kNotReady;
  const platform::Bytes* address = nullptr;
  if (selector == kSelectorConnect) {
    address = static_cast<const XIOConnectBlock*>(block)->address;
  } else if (selector == kSelectorConnectScratch) {
    const auto* connect = static_cast<const XIOConnectScratchBlock*>(block);
    address = connect->address;
    if (connect->scratch) std::memset(connect->scratch, 0, kConnectScratchSize);
  } else {
    return kUnknownSelector;
  }
  if (!address || state.link) return kNotReady;
  state.link = MakeLink(*address);
  return state.link ? kOk : kNoDevice;
}

XIOStatus ChannelEnd(XIOXPrnInterface** self) {
  ChannelState& state = StateOf(self);
  if (state.link) state.link->Close();
  state.link.reset();
  state.open = false;
  return kOk;
}

XIOStatus ChannelOpen(XIOXPrnInterface** self) {
  ChannelState& state = StateOf(self);
  if (!state.link) return kNotReady;
  const XIOStatus status = state.link->Open();
  state.open = status == kOk;
  return status;
}

XIOStatus ChannelClose(XIOXPrnInterface** self) {
  ChannelState& state = StateOf(self);
  if (state.link) state.link->Close();
  state.open = false;
  return kOk;
}

XIOStatus ChannelIoctl(XIOXPrnInterface** self, long code, void* argument) {
  ChannelState& state = StateOf(self);
  auto* packet = static_cast<XIOPacket*>(argument);
  if (!state.open || !packet || !packet->buffer || packet->size < 0) return kNotReady;
  const auto size = static_cast<std::size_t>(packet->size);
  if (code == kIoctlWritePacket) {
    return state.link->WritePacket(platform::ByteSpan(static_cast<const std::uint8_t*>(packet->buffer), size));
  }
  if (code == kIoctlReadPacket) {
    std::size_t got = 0;
    const XIOStatus status = state.link->ReadPacket(std::span(static_cast<std::uint8_t*>(packet->buffer), size), got);
    if (status == kOk) packet->size = static_cast<std::intptr_t>(got);
    return status;
  }
  return kRefused;
}

// The status reply, "@BDC ST2", into the caller's 256 bytes.
XIOStatus ChannelStatus(XIOXPrnInterface** self, char* buffer) {
  ChannelState& state = StateOf(self);
  if (!state.open || !buffer) return kNotReady;
  std::span<std::uint8_t> reply(reinterpret_cast<std::uint8_t*>(buffer), kStatusBufferSize);
  std::ranges::fill(reply, 0);
  std::size_t got = 0;
  if (state.link->Mode() == kPacketMode) {
    const XIOStatus status = state.link->WritePacket(kStatusRequest);
    return status == kOk ? state.link->ReadPacket(reply, got) : status;
  }
  return state.link->Exchange(kStatusRequest, reply, got);
}

XIOStatus ChannelControl(XIOXPrnInterface** self, ControlElement* element) {
  ChannelState& state = StateOf(self);
  if (!state.open || !element || element->writeLength < 0 || element->readLength < 0) return kNotReady;
  if ((element->writeLength > 0 && !element->writeBuffer) || (element->readLength > 0 && !element->readBuffer)) {
    return kNotReady;
  }
  std::size_t got = 0;
  const XIOStatus status = state.link->Exchange(
      platform::ByteSpan(static_cast<const std::uint8_t*>(element->writeBuffer),
                         static_cast<std::size_t>(element->writeLength)),
      std::span(static_cast<std::uint8_t*>(element->readBuffer), static_cast<std::size_t>(element->readLength)), got);
  element->readLength = status == kOk ? static_cast<std::intptr_t>(got) : 0;
  return status;
}

XIOStatus ChannelGetInfo(XIOXPrnInterface** self, XIOXInfo* info) {
  ChannelState& state = StateOf(self);
  if (!state.open || !info) return kNotReady;
  *info = XIOXInfo{};
  info->field0 = 1;
  info->transferMode = state.link->Mode();
  return kOk;
}

XIOStatus ChannelDispose(XIOXPrnInterface** self) {
  ChannelEnd(self);
  return Dispose<XIOXPrnInterface, ChannelState>(self);
}

const XIOXPrnInterface kChannelTable{nullptr,
                                     Guarded<ChannelDispose>,
                                     Guarded<ChannelDispatch>,
                                     Guarded<ChannelEnd>,
                                     Guarded<ChannelOpen>,
                                     Guarded<ChannelClose>,
                                     Guarded<ChannelIoctl>,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     Guarded<ChannelStatus>,
                                     nullptr,
                                     Guarded<ChannelControl>,
                                     Guarded<ChannelGetInfo>};

// ---- The SNMP extension ----

// The reply record and what its pointers point to, kept until the next request.
struct ExtensionState {
  std::unique_ptr<SnmpSession> session;
  SnmpPack pack{};
  SnmpBinding bindings[kSnmpMaxBindings]{};
  std::string texts[kSnmpMaxBindings];
};
using Extension = Interface<XIOXPrnExtensionInterface, ExtensionState>;

// False when a value does not fit the record's bytes: the reader would take its first bytes for the whole value.
bool Fill(ExtensionState& state, const SnmpReply& reply, const std::string& community) {
  const std::size_t count = std::min<std::size_t>(reply.bindings.size(), kSnmpMaxBindings);
  for (std::size_t i = 0; i < count; ++i) {
    if (reply.bindings[i].value.size() > kSnmpMaxValueBytes || reply.bindings[i].name.size() > kSnmpMaxSubIds) {
      return false;
    }
  }
  state.pack = SnmpPack{};
  state.pack.version = 0;
  std::strncpy(state.pack.community, community.c_str(), kSnmpCommunitySize - 1);
  state.pack.pduType = reply.pduType;
  state.pack.requestId = reply.requestId;
  state.pack.errorStatus = reply.errorStatus;
  state.pack.errorIndex = reply.errorIndex;
  state.pack.bindingCount = static_cast<std::int32_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const SnmpReply::Binding& from = reply.bindings[i];
    SnmpBinding& to = state.bindings[i];
    to = SnmpBinding{};
    const std::size_t parts = from.name.size();
    to.name.count = static_cast<std::int32_t>(parts);
    state.texts[i].clear();
    for (std::size_t p = 0; p < parts; ++p) {
      to.name.subIds[p] = static_cast<std::int32_t>(from.name[p]);
      state.texts[i] += (p ? "." : "") + std::to_string(from.name[p]);
    }
    to.name.text = state.texts[i].c_str();
    to.valueType = from.type;
    const std::size_t length = from.value.size();
    to.valueLength = static_cast<std::int32_t>(length);
    std::copy_n(from.value.begin(), length, to.value);
    state.pack.bindings[i] = &to;
  }
  return true;
}

XIOStatus ExtensionDispatch(XIOXPrnExtensionInterface** self, std::uint32_t selector, void* block) {
  ExtensionState& state = Self<XIOXPrnExtensionInterface, ExtensionState>(self)->state;
  auto* parameters = static_cast<SnmpParameterBlock*>(block);
  if (!parameters) return kNotReady;
  switch (selector) {
    case kSnmpOpen: {
      if (parameters->instance || !parameters->ipAddress || state.session) return kNotReady;
      state.session = SnmpSession::Open(parameters->ipAddress, Community());
      if (!state.session) return kNoDevice;
      parameters->instance = state.session.get();
      return kOk;
    }
    case kSnmpClose:
      if (parameters->instance != state.session.get()) return kNotReady;
      state.session.reset();
      parameters->instance = nullptr;
      return kOk;
    case kSnmpTransport: {
      parameters->pack = nullptr;
      if (!state.session || parameters->instance != state.session.get() || !parameters->oidStr) return kNotReady;
      const std::optional<SnmpReply> reply = state.session->Request(parameters->inPDUType, parameters->oidStr);
      if (!reply) return kTimedOut;
      if (!Fill(state, *reply, Community())) return kIoFailed;
      parameters->pack = &state.pack;
      return kOk;
    }
    default: return kUnknownSelector;
  }
}

const XIOXPrnExtensionInterface kExtensionTable{nullptr, Guarded<Dispose<XIOXPrnExtensionInterface, ExtensionState>>,
                                                Guarded<ExtensionDispatch>};

// ---- QueryInterface ----

std::int32_t QueryInterface(void* self, Uuid iid, void** out) {
  auto* instance = static_cast<Instance*>(self);
  *out = nullptr;
  if (iid == platform::kIUnknownUuid) {
    CountedInstance::AddRef(instance);
    *out = instance;
    return 0;
  }
  const auto is = [&](const char* text) { return platform::Uuid::Parse(text) == iid; };
  if (is(kPortListInterfaceUuid)) {
    *out = new PortList{&kPortListTable, instance, {}};
  } else if (is(kChannelInterfaceUuid)) {
    *out = new Channel{&kChannelTable, instance, {}};
  } else if (is(kExtensionInterfaceUuid)) {
    *out = new Extension{&kExtensionTable, instance, {}};
  } else {
    return platform::kNoInterface;
  }
  CountedInstance::AddRef(instance);
  return 0;
}

const platform::IUnknownVTbl kInstanceTable{nullptr, QueryInterface, CountedInstance::AddRef, CountedInstance::Release};

}  // namespace
}  // namespace portrelay

OLVEX_EXPORT void* PortRelayFactory(const platform::Uuid* type) {
  return platform::ExportGuard(static_cast<void*>(nullptr), [type]() -> void* {
    if (!type || platform::Uuid::Parse(printer::xio::kPluginTypeUuid) != *type) return nullptr;
    return new portrelay::Instance{&portrelay::kInstanceTable};
  });
}
