// What a program and the printer I/O plug-in (PortRelay.plugin) exchange: the plug-in's type and interface
// identifiers, the function tables of its three interfaces, the parameter blocks of their dispatch selectors, and
// the records that the channel and the SNMP extension fill.
//
// The plug-in is a separate binary and may be built by someone else, so every layout here is fixed and checked
// below: pointer fields and table entries are pointer-sized, block integers 32-bit, the offsets those of a 64-bit
// build. An interface pointer points to a pointer to its table, and every entry takes the interface pointer first.
// Unlike the plug-in instance itself, these tables are not IUnknown-shaped: entry 0 is empty and entry 1 disposes
// of the interface.
//
// Foundation objects cross as our own types, by pointer: data as platform::Bytes, dictionaries and arrays as
// platform::PropertyList, text as std::string. What the plug-in hands back (search results, port lists, SNMP
// replies) stays the plug-in's and is valid during the call or until the next request on the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/api/bytes.h"
#include "platform/core/api/property_list.h"

namespace printer::xio {

// A plug-in status: 0 is success; the client classes add -1 (no interface, no connection, not open).
using XIOStatus = std::int32_t;

// Identifiers, as the plug-in's Info.plist names them.
inline constexpr char kPluginTypeUuid[] = "0A4EA960-53B8-11D6-9E3D-003065F95C1E";
inline constexpr char kPortListInterfaceUuid[] = "0CEE25C8-9C4C-11D6-89F9-003065F95C1E";
inline constexpr char kChannelInterfaceUuid[] = "0AEBC5D8-53B8-11D6-8667-003065F95C1E";
inline constexpr char kExtensionInterfaceUuid[] = "AA40FA4A-54F3-11D6-B856-003065F95C1E";

// Where the printer driver's support package puts its copy, and what a copy is called.
inline constexpr char kDriverPluginPath[] = "/Library/Printers/OLVEX/SpoolBridge/PortRelay.plugin";
inline constexpr char kPluginName[] = "PortRelay.plugin";
// The folder of the copy for systems whose minor version is 4 or less.
inline constexpr char kLegacyPluginFolder[] = "XIO_32";
// A copy must be newer than this (3.13 in the hexadecimal version rule) to be used at all.
inline constexpr std::uint32_t kMinimumPluginVersion = 0x313;
// The buffer of the client classes that holds the chosen path, terminator included.
inline constexpr std::size_t kPluginPathCapacity = 1024;

// Dispatch selectors of the port-list and channel interfaces.
enum : std::uint32_t {
  kSelectorConnectScratch = 2,  // an older connection, with a scratch buffer in place of the attribute
  kSelectorConnect = 4,         // a connection for one device address
  kSelectorSearch = 12,         // a search of the print queues
  kSelectorSearchNoQueue = 22,  // a search for network devices without a queue
};

// Dispatch selectors of the extension interface.
enum : std::uint32_t {
  kSnmpOpen = 100,
  kSnmpClose = 101,
  kSnmpTransport = 102,
};

// IOCTL codes of a channel in packet mode.
enum : long {
  kIoctlWritePacket = 10,
  kIoctlReadPacket = 11,
};

// Search flags the program passes; 13 for printer type 2.
enum : std::uint32_t {
  kSearchFlags = 9,
  kSearchFlagsType2 = 13,
};

// The channel's transfer mode in which commands go through IOCTL instead of Control.
inline constexpr std::uint16_t kTransferModePacket = 3;

// Keys of a search result and of its entries.
inline constexpr char kInfoPMCount[] = "InfoPMCount";
inline constexpr char kInfoPrinterList[] = "InfoPrinterList";
inline constexpr char kInfoScannerList[] = "InfoScannerList";
inline constexpr char kInfoPrinterName[] = "InfoPrinterName";
inline constexpr char kInfoAddress[] = "InfoAddress";
inline constexpr char kInfoD4CDReply[] = "InfoD4CDReply";
inline constexpr char kInfoInvitationKind[] = "InfoInvitationKind";
inline constexpr char kInfoDeviceID[] = "InfoDeviceID";
inline constexpr char kInfoScannerName[] = "InfoScannerName";
inline constexpr char kInfoMACAddress[] = "InfoMACAddress";
inline constexpr char kInfoTargetName[] = "InfoTargetName";

// ---- Callbacks ----

// A search's result: `info` is the search-result dictionary ("InfoPMCount", "InfoPrinterList", "InfoScannerList").
using XIOResultCallback = void (*)(void* context, const platform::PropertyList* info);
// The second callback of a search; the program always passes null.
using XIOSecondCallback = void* (*)(void* context, void* info);
// The plug-in may report an error of a connection through it; the program takes no action.
using XIOErrorCallback = std::uint32_t (*)(const void* context, std::uint32_t error);

// ---- Records ----

// Filled by the channel's GetInfo; zeroed by the caller first. Only the transfer mode is read.
struct XIOXInfo {
  std::uint16_t field0;
  std::uint16_t field1;
  std::uint16_t transferMode;
  std::uint16_t more[10];
};

// One write and read in a single exchange (Control). readLength is the capacity in, the bytes received out.
struct ControlElement {
  const void* writeBuffer;
  std::intptr_t writeLength;
  void* readBuffer;
  std::intptr_t readLength;
};

// The argument of the packet IOCTLs: size is the count to write or the capacity in, the count done out.
struct XIOPacket {
  void* buffer;
  std::intptr_t size;
};

// ---- Parameter blocks ----

// Selector 4: a connection for one device address.
struct XIOConnectBlock {
  const platform::Bytes* address;  // as the port list gave it under "InfoAddress"; not the plug-in's
  void* reserved1;                 // null
  void* reserved2;                 // null
  XIOErrorCallback errorCallback;
  const void* context;           // the handler
  const std::string* attribute;  // may be null
};

// Selector 2: the same, with a scratch field of 256 bytes in place of the attribute.
inline constexpr std::size_t kConnectScratchSize = 256;
struct XIOConnectScratchBlock {
  const platform::Bytes* address;
  void* reserved1;
  void* reserved2;
  XIOErrorCallback errorCallback;
  const void* context;
  char* scratch;  // kConnectScratchSize bytes, valid during the call
};

// Selector 12: a search of the print queues.
struct XIOSearchBlock {
  const platform::PropertyList* invitations;  // the invitation-support list; may be null
  std::uint32_t flags;
  std::int32_t count;  // always -1
  XIOResultCallback callback;
  void* context;
  XIOSecondCallback callback2;  // null
  void* context2;               // null
  const char* pluginPath;       // the chosen copy's path when it is not the driver's, else null
  std::int32_t last;            // 0
};

// Selector 22: a search for network devices without a queue.
struct XIONoQueueSearchBlock {
  std::uint32_t flags;  // always 9
  std::int32_t count;   // always -1
  XIOResultCallback callback;
  void* context;
  const char* pluginPath;
  std::int32_t last;  // 1
};

// ---- SNMP through the extension interface ----

inline constexpr int kSnmpMaxBindings = 10;
inline constexpr int kSnmpMaxSubIds = 512;
inline constexpr int kSnmpMaxValueBytes = 512;
inline constexpr int kSnmpCommunitySize = 256;

enum : std::int32_t {
  kPduGetRequest = 0xA0,
  kPduGetNextRequest = 0xA1,
  kPduGetResponse = 0xA2,
  kPduSetRequest = 0xA3,
  kPduTrap = 0xA4,
};

enum : std::int32_t {
  kSnmpInteger = 2,
  kSnmpOctetString = 4,
  kSnmpNull = 5,
  kSnmpObjectIdentifier = 6,
  kSnmpSequence = 0x30,
};

// An object identifier: its sub-identifiers and its dotted text (the plug-in's).
struct SnmpName {
  std::int32_t count;
  std::int32_t subIds[kSnmpMaxSubIds];
  const char* text;
};

struct SnmpBinding {
  SnmpName name;
  std::int32_t valueType;
  std::int32_t valueLength;
  std::uint8_t value[kSnmpMaxValueBytes];
};

// A value to send; the program sends none.
struct SnmpValue {
  std::int32_t type;
  std::int32_t length;
  union {
    std::int32_t integer;
    std::uint8_t bytes[kSnmpMaxValueBytes];
    SnmpName name;
  };
};

// A reply, filled and kept by the plug-in. Its counts and lengths come from the network: a reader clamps them to
// the limits above before using them.
struct SnmpPack {
  std::int32_t version;
  char community[kSnmpCommunitySize];
  std::int32_t pduType;
  std::int32_t requestId;
  std::int32_t errorStatus;
  std::int32_t errorIndex;
  std::int32_t bindingCount;
  SnmpBinding* bindings[kSnmpMaxBindings];
};

// Shared by the three SNMP commands: open fills `instance` and reads `ipAddress`; the transport reads the request
// members and fills `pack`.
struct SnmpParameterBlock {
  void* instance;
  union {
    const char* ipAddress;   // open
    std::int32_t inPDUType;  // transport
  };
  const char* oidStr;
  std::int32_t hrDeviceIndex;
  std::int32_t tryCount;
  std::int32_t interval;
  const SnmpValue* inInfo;
  std::uint8_t checkErrorStatus;
  std::uint8_t checkRequestIDAndOID;
  SnmpPack* pack;
};

// ---- Interface tables ----

// The port list (_XIOXPrnInfoInterface).
struct XIOXPrnInfoInterface {
  void* reserved;
  XIOStatus (*dispose)(XIOXPrnInfoInterface** self);
  XIOStatus (*dispatch)(XIOXPrnInfoInterface** self, std::uint32_t selector, void* block);
  XIOStatus (*stop)(XIOXPrnInfoInterface** self);
  const platform::PropertyList* (*list)(XIOXPrnInfoInterface** self);
};

// A device channel (_XIOXPrnInterface). Entries 7 to 10 and 12 are not used by the program.
struct XIOXPrnInterface {
  void* reserved;
  XIOStatus (*dispose)(XIOXPrnInterface** self);
  XIOStatus (*dispatch)(XIOXPrnInterface** self, std::uint32_t selector, void* block);
  XIOStatus (*endConnection)(XIOXPrnInterface** self);
  XIOStatus (*open)(XIOXPrnInterface** self);
  XIOStatus (*close)(XIOXPrnInterface** self);
  XIOStatus (*ioctl)(XIOXPrnInterface** self, long code, void* argument);
  void* unused7;
  void* unused8;
  void* unused9;
  void* unused10;
  XIOStatus (*status)(XIOXPrnInterface** self, char* buffer);  // kStatusBufferSize bytes
  void* unused12;
  XIOStatus (*control)(XIOXPrnInterface** self, ControlElement* element);
  XIOStatus (*getInfo)(XIOXPrnInterface** self, XIOXInfo* info);
};

// The caller's buffer that the channel's Status fills.
inline constexpr std::size_t kStatusBufferSize = 256;

// The SNMP extension (_XIOXPrnExtensionInterface).
struct XIOXPrnExtensionInterface {
  void* reserved;
  XIOStatus (*dispose)(XIOXPrnExtensionInterface** self);
  XIOStatus (*dispatch)(XIOXPrnExtensionInterface** self, std::uint32_t selector, void* block);
};

using PortListRef = XIOXPrnInfoInterface**;
using ChannelRef = XIOXPrnInterface**;
using ExtensionRef = XIOXPrnExtensionInterface**;

// ---- The fixed layouts ----

namespace layout {
inline constexpr bool k64 = sizeof(void*) == 8;
// Entry n of a table lies at n pointers.
inline constexpr bool Entry(std::size_t offset, std::size_t n) { return offset == n * sizeof(void*); }
}  // namespace layout

static_assert(layout::Entry(offsetof(XIOXPrnInfoInterface, dispose), 1));
static_assert(layout::Entry(offsetof(XIOXPrnInfoInterface, dispatch), 2));
static_assert(layout::Entry(offsetof(XIOXPrnInfoInterface, stop), 3));
static_assert(layout::Entry(offsetof(XIOXPrnInfoInterface, list), 4));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, dispose), 1));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, dispatch), 2));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, endConnection), 3));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, open), 4));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, close), 5));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, ioctl), 6));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, status), 11));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, control), 13));
static_assert(layout::Entry(offsetof(XIOXPrnInterface, getInfo), 14));
static_assert(layout::Entry(offsetof(XIOXPrnExtensionInterface, dispose), 1));
static_assert(layout::Entry(offsetof(XIOXPrnExtensionInterface, dispatch), 2));

static_assert(sizeof(XIOXInfo) == 26 && offsetof(XIOXInfo, transferMode) == 4);
static_assert(offsetof(ControlElement, writeLength) == sizeof(void*) && sizeof(ControlElement) == 4 * sizeof(void*));
static_assert(sizeof(XIOPacket) == 2 * sizeof(void*));

static_assert(!layout::k64 ||
              (offsetof(XIOConnectBlock, errorCallback) == 24 && offsetof(XIOConnectBlock, context) == 32 &&
               offsetof(XIOConnectBlock, attribute) == 40 && sizeof(XIOConnectBlock) == 48));
static_assert(!layout::k64 || (offsetof(XIOConnectScratchBlock, scratch) == 40));
static_assert(!layout::k64 || (offsetof(XIOSearchBlock, flags) == 8 && offsetof(XIOSearchBlock, count) == 12 &&
                               offsetof(XIOSearchBlock, callback) == 16 && offsetof(XIOSearchBlock, context) == 24 &&
                               offsetof(XIOSearchBlock, callback2) == 32 && offsetof(XIOSearchBlock, context2) == 40 &&
                               offsetof(XIOSearchBlock, pluginPath) == 48 && offsetof(XIOSearchBlock, last) == 56));
static_assert(!layout::k64 ||
              (offsetof(XIONoQueueSearchBlock, count) == 4 && offsetof(XIONoQueueSearchBlock, callback) == 8 &&
               offsetof(XIONoQueueSearchBlock, context) == 16 && offsetof(XIONoQueueSearchBlock, pluginPath) == 24 &&
               offsetof(XIONoQueueSearchBlock, last) == 32));

static_assert(!layout::k64 ||
              (sizeof(SnmpParameterBlock) == 64 && offsetof(SnmpParameterBlock, ipAddress) == 8 &&
               offsetof(SnmpParameterBlock, inPDUType) == 8 && offsetof(SnmpParameterBlock, oidStr) == 16 &&
               offsetof(SnmpParameterBlock, hrDeviceIndex) == 24 && offsetof(SnmpParameterBlock, tryCount) == 28 &&
               offsetof(SnmpParameterBlock, interval) == 32 && offsetof(SnmpParameterBlock, inInfo) == 40 &&
               offsetof(SnmpParameterBlock, checkErrorStatus) == 48 &&
               offsetof(SnmpParameterBlock, checkRequestIDAndOID) == 49 && offsetof(SnmpParameterBlock, pack) == 56));
static_assert(!layout::k64 || (offsetof(SnmpPack, community) == 4 && offsetof(SnmpPack, pduType) == 260 &&
                               offsetof(SnmpPack, requestId) == 264 && offsetof(SnmpPack, errorStatus) == 268 &&
                               offsetof(SnmpPack, errorIndex) == 272 && offsetof(SnmpPack, bindingCount) == 276 &&
                               offsetof(SnmpPack, bindings) == 280));
static_assert(!layout::k64 || (offsetof(SnmpBinding, name) == 0 && offsetof(SnmpName, subIds) == 4 &&
                               offsetof(SnmpName, text) == 2056 && offsetof(SnmpBinding, valueType) == 2064 &&
                               offsetof(SnmpBinding, valueLength) == 2068 && offsetof(SnmpBinding, value) == 2072));
static_assert(!layout::k64 || (offsetof(SnmpValue, length) == 4 && offsetof(SnmpValue, integer) == 8));

}  // namespace printer::xio
