// The byte pipe: DevPipe's exports, which carry command and image bytes to and from one scanner.
//
// A caller binds them by name and makes one call at a time: DDInit, then any number of DDOpen, transfers and DDClose,
// then DDExit. Write `decltype(&DDRead)` for the type of a bound export.
#pragma once

#include <cstdint>

#include "platform/core/api/export.h"

struct RegInfo;

struct PortDescription {
  std::int16_t interfaceType;  // An InterfaceType (scan/shared/api/interface_type.h).
  std::int16_t reserved[2];
};

namespace devpipe {

inline constexpr char kBundleIdentifier[] = "com.olvex.scan.devif";
inline constexpr char kBundleName[] = "DevPipe.bundle";

// What DDGetLastError answers.
enum Error : std::int16_t {
  kNoError = 0,
  kNotReady = 1,  // No DDInit, no transport, or an unreadable data-source file.
  kNoMemory = 2,
  kReadFailed = 10,
  kWriteFailed = 13,
  kOpenFailed = 14,
};

}  // namespace devpipe

// Chooses the transport from the model's settings. The record is copied.
OLVEX_EXPORT void DDInit(RegInfo* reg);
OLVEX_EXPORT void DDExit();

// Tries the saved transport, then USB, then FireWire, and saves the one that answered.
OLVEX_EXPORT bool DDOpen();
OLVEX_EXPORT void DDClose();

// Each moves exactly `length` bytes. After one failure both answer false until DDExit and DDInit, because the two
// ends no longer agree where in the conversation they are.
OLVEX_EXPORT bool DDRead(std::uint8_t* buffer, std::int32_t length);
OLVEX_EXPORT bool DDWrite(const std::uint8_t* buffer, std::int32_t length);

OLVEX_EXPORT std::int16_t DDGetLastError();
OLVEX_EXPORT bool DDGetPortDescription(PortDescription* description);

// May be called from another thread while a transfer runs: ends it, and every later transfer fails.
OLVEX_EXPORT void DDAbort();

// These three matter only to a network connection; over USB and FireWire they answer 0.
OLVEX_EXPORT std::int16_t DDIsReady();
OLVEX_EXPORT std::uint8_t DDGetDataReadStatus();
OLVEX_EXPORT bool DDGetInternetAddressToName(const char* address, char* name);
