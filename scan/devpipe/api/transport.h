// What DevPipe asks of a transport bundle, which lies beside it and exports GetDDFunc alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/api/export.h"

namespace transport {

inline constexpr char kUsbBundleIdentifier[] = "com.olvex.scan.usb";
inline constexpr char kUsbBundleName[] = "Olvex USB Scanner.bundle";
inline constexpr char kFireWireBundleIdentifier[] = "com.olvex.scan.fw";
inline constexpr char kFireWireBundleName[] = "Olvex FW Scanner.bundle";

// A FireWire device name is padded with spaces to this length and followed by a zero byte.
inline constexpr std::size_t kFireWireNameLength = 16;

// The requests, with their two arguments.
enum Selector : std::int32_t {
  // USB: the address of a byte that holds the description's wUsbDriverFlag as 0 or 1 (always 1 on a second try), and
  // its wUsbDriverIO (0 after an open has failed). FireWire: null, and the address of the device name.
  kOpen = 1,
  kClose = 2,  // Null, 0. Allowed at any time.
  kRead = 3,   // Buffer, length.
  kWrite = 4,  // Buffer, length.
  // Null, 0. Ends a read or write in progress on another thread, and fails all later ones until the next open.
  kCancel = 5,
};

}  // namespace transport

// Answers 0 only when the request was carried out completely.
OLVEX_EXPORT std::int16_t GetDDFunc(std::int32_t selector, void* first, std::intptr_t second);
