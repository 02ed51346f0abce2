// The plain types and result numbers that cross the suite's interfaces.
#pragma once

#include <cstdint>

using OSErr = std::int16_t;
using OSStatus = std::int32_t;

// Four characters, the first in the top byte: 'Pref'.
using OSType = std::uint32_t;

struct Point {
  std::int16_t v, h;

  bool operator==(const Point&) const = default;
};

// The bottom row and the right column lie outside.
struct Rect {
  std::int16_t top, left, bottom, right;

  bool operator==(const Rect&) const = default;
};

namespace platform {

using ::OSErr;
using ::OSStatus;
using ::OSType;
using ::Point;
using ::Rect;

// Hosts see these numbers, and error alerts show them.
inline constexpr OSErr kNoErr = 0;
inline constexpr OSErr kDiskFull = -34;
inline constexpr OSErr kNoSuchVolume = -35;
inline constexpr OSErr kIoError = -36;
inline constexpr OSErr kBadName = -37;
inline constexpr OSErr kFileNotOpen = -38;
inline constexpr OSErr kEndOfFile = -39;
inline constexpr OSErr kTooManyFilesOpen = -42;
inline constexpr OSErr kFileNotFound = -43;
inline constexpr OSErr kVolumeLocked = -46;
inline constexpr OSErr kFileBusy = -47;  // Also a folder that is not empty, and a lock that another holds.
inline constexpr OSErr kDuplicateName = -48;
inline constexpr OSErr kBadParameter = -50;
inline constexpr OSErr kPermissionDenied = -54;
inline constexpr OSErr kOutOfMemory = -108;
inline constexpr OSErr kFolderNotFound = -120;
inline constexpr OSErr kResourceNotFound = -192;
inline constexpr OSErr kResFileNotOpen = -193;
inline constexpr OSErr kDamagedFile = -199;
inline constexpr OSErr kNotAFile = -1302;
inline constexpr OSErr kUnknownSelector = -5551;

// A value, or the reason why there is none:  `return {.error = kBadName};`  `return {path};`
template <class T>
struct [[nodiscard]] Result {
  T value{};
  OSErr error = kNoErr;

  explicit operator bool() const { return error == kNoErr; }
  T& operator*() & { return value; }
  const T& operator*() const& { return value; }
  T operator*() && { return static_cast<T&&>(value); }
  T* operator->() { return &value; }
  const T* operator->() const { return &value; }
};

}  // namespace platform
