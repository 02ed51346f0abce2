// A printer I/O plug-in for the client's tests: it makes the port-list and channel interfaces, writes every call
// with its block into a log, answers a search at once and gives a canned reply to every exchange.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/api/export.h"
#include "platform/core/api/plugin.h"
#include "printer/xio/api/xio.h"

namespace {

using namespace printer::xio;
using platform::Uuid;

// Guards the log text, both while a line is added and while FakeRelayLog takes the whole.
std::mutex lock;
std::string log;
// Owns the text whose pointer FakeRelayLog hands out, which therefore holds until the next call of
// that function.
std::string lastLog;
// One count for the whole plug-in and not a field of the instance, so that it can still be read
// after the instance is deleted.
std::atomic<int> references{0};
int connectStatus = 0;
int openStatus = 0;
std::uint16_t mode = 1;
// The canned reply; exchanges cut it to the room that the caller offers.
std::string reply = "@BDC PS\r\ncd:";
std::intptr_t claimed = 0;  // a length to report in place of the bytes given, when not 0
// The last byte of the status answer.
std::uint8_t stCode = 4;

void Note(const std::string& line) {
  const std::lock_guard guard(lock);
  log += line + "\n";
}

struct Instance {
  // The table pointer comes first, because a client treats the instance as a pointer to a pointer
  // to its functions.
  const platform::IUnknownVTbl* table;
};

std::uint32_t AddRef(void*) { return ++references; }
// Returns the count that is left and deletes the instance at 0. The factory's reference and one
// for each interface handed out are counted here.
std::uint32_t Release(void* self) {
  const std::uint32_t left = --references;
  if (left == 0) delete static_cast<Instance*>(self);
  return left;
}

template <class Table>
struct Interface {
  // Must stay the first member: clients hold the address of this slot, and Dispose turns that
  // address back into the whole object.
  const Table* table;
  Instance* owner;
};

template <class Table>
XIOStatus Dispose(Table** self) {
  auto* object = reinterpret_cast<Interface<Table>*>(self);
  Note("dispose");
  // Gives back the reference that QueryInterface took for this interface. It comes before the
  // delete, since the owner is read from the object.
  Release(object->owner);
  delete object;
  return 0;
}

// Adding a null pointer to a string is undefined, so a missing text is logged as "null".
const char* Text(const char* value) { return value ? value : "null"; }

// The selector decides which block type the pointer is read as. Both searches call back before
// they return, so a caller has its result as soon as the dispatch ends.
XIOStatus PortDispatch(XIOXPrnInfoInterface**, std::uint32_t selector, void* block) {
  if (selector == kSelectorSearch) {
    const auto* search = static_cast<XIOSearchBlock*>(block);
    Note("search " + std::to_string(search->flags) + " " + std::to_string(search->count) + " " +
         (search->invitations ? "list" : "nolist") + " " + Text(search->pluginPath) + " " +
         std::to_string(search->last) + (search->callback2 || search->context2 ? " second" : ""));
    // Lives on the stack, so the callback may use it just while it runs.
    platform::PropertyList info;
    info.Set("InfoPMCount", platform::PropertyList(std::int64_t{1}));
    search->callback(search->context, &info);
  } else if (selector == kSelectorSearchNoQueue) {
    const auto* search = static_cast<XIONoQueueSearchBlock*>(block);
    Note("noqueue " + std::to_string(search->flags) + " " + std::to_string(search->count) + " " +
         Text(search->pluginPath) + " " + std::to_string(search->last));
    // This kind of search reports a null list, which a callback has to accept.
    search->callback(search->context, nullptr);
  } else {
    Note("dispatch " + std::to_string(selector));
    return -50;
  }
  return 0;
}
XIOStatus PortStop(XIOXPrnInfoInterface**) {
  Note("stop");
  return 0;
}
// An empty list with static lifetime: its address stays valid after the call, and a caller can
// tell it from null.
platform::PropertyList portList(platform::PropertyList::Array{});
const platform::PropertyList* PortList(XIOXPrnInfoInterface**) {
  Note("list");
  return &portList;
}
// Entries go by position and must keep the order of the interface's fields.
const XIOXPrnInfoInterface kPortTable{nullptr, Dispose<XIOXPrnInfoInterface>, PortDispatch, PortStop, PortList};

XIOStatus ChannelDispatch(XIOXPrnInterface** self, std::uint32_t selector, void* block) {
  if (selector != kSelectorConnect) return -50;
  const auto* connect = static_cast<XIOConnectBlock*>(block);
  // Checks the block as a plug-in would use it: reserved fields null, a context present, and an
  // error callback that returns the 7 it is given. The null check on the callback comes before the
  // call to it.
  const bool plain = !connect->reserved1 && !connect->reserved2 && connect->errorCallback &&
                     connect->errorCallback(connect->context, 7) == 7 && connect->context;
  Note("connect " + std::string(connect->address->begin(), connect->address->end()) + " " +
       (connect->attribute ? *connect->attribute : "null") + (plain ? "" : " odd"));
  (void)self;
  // Returned after the log entry, so a refused connection can be seen in the log as well.
  return connectStatus;
}
XIOStatus ChannelEnd(XIOXPrnInterface**) {
  Note("end");
  return 0;
}
XIOStatus ChannelOpen(XIOXPrnInterface**) {
  Note("open");
  return openStatus;
}
XIOStatus ChannelClose(XIOXPrnInterface**) {
  Note("close");
  return 0;
}
XIOStatus ChannelIoctl(XIOXPrnInterface**, long code, void* argument) {
  // The packet is read for the log whatever the code is, so the argument must not be null.
  auto* packet = static_cast<XIOPacket*>(argument);
  Note("ioctl " + std::to_string(code) + " " + std::to_string(packet->size));
  if (code == kIoctlReadPacket) {
    // Copies no more than the caller has room for: the default reply of 12 bytes gives 6 into a
    // packet of size 6.
    const std::size_t count = std::min(reply.size(), static_cast<std::size_t>(packet->size));
    std::memcpy(packet->buffer, reply.data(), count);
    // A claimed length goes out in place of the true one, while the bytes copied stay the same.
    packet->size = claimed ? claimed : static_cast<std::intptr_t>(count);
  }
  return 0;
}
XIOStatus ChannelStatus(XIOXPrnInterface**, char* buffer) {
  Note("status");
  // Ten characters and five binary bytes, so the caller's buffer needs at least 15. There is a
  // zero among them, which is why they are copied by size and not as a string.
  const char status[] = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', '\r', '\n', 3, 0, 1, 1, char(stCode)};
  std::memcpy(buffer, status, sizeof status);
  return 0;
}
XIOStatus ChannelControl(XIOXPrnInterface**, ControlElement* element) {
  // Control bytes are written as digits, so that the log stays one text.
  std::string written(static_cast<const char*>(element->writeBuffer), static_cast<std::size_t>(element->writeLength));
  for (char& c : written) {
    // The byte 1 is logged as '1' and a line feed, 10, as ':', so a command cannot break the log
    // into extra lines. Bytes from the space upward are kept.
    if (c >= 0 && c < ' ') c = static_cast<char>('0' + c);
  }
  // Logged before readLength is overwritten below, so the entry shows the length asked for and not
  // the one returned.
  Note("control " + written + " " + std::to_string(element->readLength));
  const std::size_t count = std::min(reply.size(), static_cast<std::size_t>(element->readLength));
  std::memcpy(element->readBuffer, reply.data(), count);
  element->readLength = claimed ? claimed : static_cast<std::intptr_t>(count);
  return 0;
}
XIOStatus ChannelGetInfo(XIOXPrnInterface**, XIOXInfo* info) {
  Note("getinfo");
  // Takes the third value of FakeRelayConfigure, which is 1 unless a test sets another.
  info->transferMode = mode;
  return 0;
}
// A null entry is an operation that the fake does not have. Position decides which function is
// called, so the nulls have to stay in place.
const XIOXPrnInterface kChannelTable{nullptr,         Dispose<XIOXPrnInterface>,
                                     ChannelDispatch, ChannelEnd,
                                     ChannelOpen,     ChannelClose,
                                     ChannelIoctl,    nullptr,
                                     nullptr,         nullptr,
                                     nullptr,         ChannelStatus,
                                     nullptr,         ChannelControl,
                                     ChannelGetInfo};

// The SNMP extension: a scanner at 10.0.0.9 whose firmware table has the rows "Boot" and "Firmware".
const std::pair<std::string, std::pair<std::string, std::string>> kSnmpTable[] = {
    {"1.3.6.1.4.1.52113.1.1.3.1.21.1.1.3", {"1.3.6.1.4.1.52113.1.1.3.1.21.1.1.3.1", "Boot"}},
    {"1.3.6.1.4.1.52113.1.1.3.1.21.1.1.3.1", {"1.3.6.1.4.1.52113.1.1.3.1.21.1.1.3.2", "Firmware"}},
    {"1.3.6.1.4.1.52113.1.1.3.1.21.1.1.2", {"1.3.6.1.4.1.52113.1.1.3.1.21.1.1.2.1", "1.00"}},
    {"1.3.6.1.4.1.52113.1.1.3.1.21.1.1.2.1", {"1.3.6.1.4.1.52113.1.1.3.1.21.1.1.2.2", "2.34"}}};
// The storage of the one SNMP reply. The caller gets pointers into it, and the next answered
// request overwrites it, so a reply must be read before another is sent.
SnmpPack snmpPack;
SnmpBinding snmpBinding;
std::string snmpReplyOid;
// Its value does not matter: its address serves as the session handle.
int snmpInstance;

XIOStatus ExtensionDispatch(XIOXPrnExtensionInterface**, std::uint32_t selector, void* block) {
  auto* parameters = static_cast<SnmpParameterBlock*>(block);
  if (selector == kSnmpOpen) {
    // " twice" marks an open on a block that still holds a handle.
    Note(std::string("snmp open ") + parameters->ipAddress + (parameters->instance ? " twice" : ""));
    if (std::string(parameters->ipAddress) != "10.0.0.9") return -20;
    // A set handle is what tells the caller's later sends and its close that a session exists.
    parameters->instance = &snmpInstance;
    return 0;
  }
  if (selector == kSnmpClose) {
    Note(parameters->instance == &snmpInstance ? "snmp close" : "snmp close odd");
    return 0;
  }
  if (selector != kSnmpTransport || parameters->instance != &snmpInstance) return -21;
  Note("snmp " + std::to_string(parameters->inPDUType) + " " + parameters->oidStr);
  // The caller must have cleared the pack and left these options at zero; a value left over from
  // an earlier call gives -22.
  if (parameters->pack || parameters->inInfo || parameters->tryCount || parameters->checkErrorStatus) return -22;
  for (const auto& [asked, answer] : kSnmpTable) {
    // Just get-next requests with exactly a listed OID are answered. Walking the names gives
    // "Boot" and then "Firmware", which is index 1, and two steps down the value column then end
    // at "2.34". A plain get falls through to -23.
    if (parameters->inPDUType != kPduGetNextRequest || asked != parameters->oidStr) continue;
    // Copied first, because the binding points at the characters of this string.
    snmpReplyOid = answer.first;
    // Emptied so that no bytes of a longer earlier value remain behind a shorter one.
    snmpBinding = {};
    snmpBinding.name.text = snmpReplyOid.c_str();
    snmpBinding.valueType = kSnmpOctetString;
    snmpBinding.valueLength = static_cast<std::int32_t>(answer.second.size());
    std::memcpy(snmpBinding.value, answer.second.data(), answer.second.size());
    snmpPack = {};
    snmpPack.pduType = kPduGetResponse;
    snmpPack.bindingCount = 1;
    snmpPack.bindings[0] = &snmpBinding;
    parameters->pack = &snmpPack;
    return 0;
  }
  return -23;
}
const XIOXPrnExtensionInterface kExtensionTable{nullptr, Dispose<XIOXPrnExtensionInterface>, ExtensionDispatch};

// IUnknown is the instance itself; the three other interfaces are new objects that point back to
// it. A success adds one reference, while an unknown interface leaves null and the count as it
// was.
std::int32_t QueryInterface(void* self, Uuid iid, void** out) {
  auto* instance = static_cast<Instance*>(self);
  *out = nullptr;
  if (iid == platform::kIUnknownUuid) {
    *out = self;
  } else if (iid == *Uuid::Parse(kPortListInterfaceUuid)) {
    *out = new Interface<XIOXPrnInfoInterface>{&kPortTable, instance};
  } else if (iid == *Uuid::Parse(kExtensionInterfaceUuid)) {
    *out = new Interface<XIOXPrnExtensionInterface>{&kExtensionTable, instance};
  } else if (iid == *Uuid::Parse(kChannelInterfaceUuid)) {
    *out = new Interface<XIOXPrnInterface>{&kChannelTable, instance};
  } else {
    return platform::kNoInterface;
  }
  // Shared by the four successful cases; the unknown one has returned above.
  AddRef(self);
  return 0;
}

// The client reaches the instance through this table, so the entries must keep its order.
const platform::IUnknownVTbl kInstanceTable{nullptr, QueryInterface, AddRef, Release};

}  // namespace

OLVEX_EXPORT void* FakeRelayFactory(const Uuid*) {
  return platform::ExportGuard(static_cast<void*>(nullptr), [] {
    // The new instance starts with one reference, which belongs to the caller. The type asked for
    // is not looked at.
    ++references;
    return static_cast<void*>(new Instance{&kInstanceTable});
  });
}

// The log since the last call, and the references the instance holds.
OLVEX_EXPORT const char* FakeRelayLog() {
  return platform::ExportGuard(static_cast<const char*>(nullptr), [] {
    const std::lock_guard guard(lock);
    // Takes the text and leaves the log empty in one step under the lock, so no line is lost or
    // seen twice.
    lastLog = std::exchange(log, {});
    return lastLog.c_str();
  });
}
OLVEX_EXPORT int FakeRelayReferences() {
  return platform::ExportGuard(-1, [] { return static_cast<int>(references); });
}
OLVEX_EXPORT void FakeRelayConfigure(int connect, int open, int transferMode) {
  platform::ExportGuard([&] {
    // These settings stay until the next call and are not tied to an instance, so they can be made
    // before a plug-in is loaded.
    connectStatus = connect;
    openStatus = open;
    mode = static_cast<std::uint16_t>(transferMode);
  });
}
// What a device exchange answers: the reply, a length to claim instead (0: the true one), the status code.
OLVEX_EXPORT void FakeRelayAnswer(const char* bytes, int length, long claimedLength, int statusCode) {
  platform::ExportGuard([&] {
    // The length is passed on its own, so a reply may contain zero bytes.
    reply.assign(bytes, static_cast<std::size_t>(length));
    claimed = claimedLength;
    stCode = static_cast<std::uint8_t>(statusCode);
  });
}
