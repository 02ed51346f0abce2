// What the program and the USB printer I/O plug-in, UsbRelay.plugin, exchange: the plug-in's type and interface
// identifiers, the table of its I/O interface, the codes of its control entry and the keys of its printer list.
//
// The interface is a pointer to a pointer to the table; every entry takes that interface pointer first. Entries are
// pointer-sized; entry 0 is empty and never called. Results: 0 success, 1 the device is in use, other values failed.
// A time-out of -1 means 30 seconds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
class PropertyList;
}

namespace usbrelay {

inline constexpr char kPlugInName[] = "UsbRelay.plugin";
inline constexpr char kTypeUuid[] = "7283F260-4DC6-11DD-B6F5-001B633893CF";
inline constexpr char kInterfaceUuid[] = "9906C59E-8779-11E0-AE37-001B633893CF";

inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kInUse = 1;
inline constexpr std::int32_t kFailed = -1;
inline constexpr std::int32_t kNoDevice = 2;  // unplugged, or gone since it was listed
inline constexpr std::int32_t kTimedOut = 3;
inline constexpr std::int32_t kRefused = 4;  // the device refused a channel request, or spoke out of turn
inline constexpr std::int32_t kClosed = 5;   // the channel was closed while the call waited on it

inline constexpr std::int32_t kDefaultTimeout = -1;
inline constexpr std::int32_t kDefaultTimeoutMs = 30'000;

// Codes of the control entry.
inline constexpr std::int32_t kIoctlCreateList = 1;     // parameter: a platform::PropertyList* that is filled
inline constexpr std::int32_t kIoctlGetPacketSize = 2;  // parameter: a PacketSize*
inline constexpr std::int32_t kIoctlCreateListV2 = 4;   // as kIoctlCreateList

struct PacketSize {
  void* channel;
  std::int32_t writeSize;
  std::int32_t readSize;
};

// The printer list: a dictionary whose kListKey is an array of dictionaries, one per printer, of texts.
inline constexpr char kListKey[] = "InfoPrinterList";
inline constexpr char kPrinterNameKey[] = "InfoPrinterName";  // the model, from the device id's MDL:
inline constexpr char kTargetNameKey[] = "InfoTargetName";    // the port, unique while the printer is plugged in
inline constexpr char kAddressKey[] = "InfoAddress";          // what open and openLM take
inline constexpr char kDeviceIdKey[] = "InfoDeviceID";        // the IEEE 1284 device id

struct Interface;
using Self = const Interface* const*;
using Channel = void*;

// The I/O interface. `bytes`, `buffer` and the sizes are those of one transfer; a size passed by pointer goes in as
// the size asked for and comes out as the size moved.
struct Interface {
  void* reserved;
  std::int32_t (*Release)(Self self);  // the last call on the interface
  std::int32_t (*Start)(Self self);    // once, after the interface was obtained; 0 when ready
  std::int32_t (*Finish)(Self self);   // before the release
  std::int32_t (*Ioctl)(Self self, std::int32_t code, void* parameter);
  std::int32_t (*Open)(Self self, const char* address, std::int32_t timeout);
  std::int32_t (*Close)(Self self);
  std::int32_t (*OpenChannel)(Self self, Channel* channel, const char* service, std::int32_t timeout);
  std::int32_t (*CloseChannel)(Self self, Channel channel);
  std::int32_t (*Write)(Self self, Channel channel, const std::uint8_t* bytes, std::int32_t* size, std::uint8_t control,
                        std::int32_t timeout);
  std::int32_t (*Read)(Self self, Channel channel, std::uint8_t* buffer, std::int32_t* size, std::uint8_t* control,
                       std::int32_t timeout);
  std::int32_t (*OpenLM)(Self self, const char* address, std::int32_t timeout);
  std::int32_t (*CloseLM)(Self self);
  std::int32_t (*WriteLM)(Self self, const std::uint8_t* bytes, std::int32_t size, std::int32_t timeoutMs);
  std::int32_t (*ReadLM)(Self self, std::uint8_t* buffer, std::int32_t* size, std::int32_t timeoutMs);
};
static_assert(offsetof(Interface, Release) == 1 * sizeof(void*));
static_assert(offsetof(Interface, Ioctl) == 4 * sizeof(void*));
static_assert(offsetof(Interface, OpenChannel) == 7 * sizeof(void*));
static_assert(offsetof(Interface, ReadLM) == 14 * sizeof(void*));
static_assert(sizeof(Interface) == 15 * sizeof(void*));

}  // namespace usbrelay
