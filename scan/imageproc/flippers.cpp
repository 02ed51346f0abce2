/*
 * Converts saved preference records between big-endian and native byte order, in place. Each
 * record type has a layout, a list of runs of equally wide numbers, which Swap walks from the
 * first byte on; the exported IMByteSwap functions pair a layout with Swap. Flip wraps those
 * functions in the signature that the platform's flipper table wants, and the install functions
 * enter them there by resource type.
 */
#include "scan/imageproc/api/flippers.h"

#include <algorithm>
#include <bit>
#include <span>

#include "platform/core/api/resources.h"

namespace {

// A run of numbers of one width. Text is a run of width 1, and a point two numbers.
struct Run {
  std::size_t width, count;
  // A point is swapped whole or not at all; other runs may stop between two numbers.
  bool point = false;
};

constexpr Run Words(std::size_t count) { return {2, count}; }
constexpr Run Text(std::size_t bytes) { return {1, bytes}; }
constexpr Run kLong{4, 1}, kPoint{2, 2, true};

// A location is a word, a long and a name of 64 bytes; its word is counted with those before it.
// clang-format off
constexpr Run kScanRecord[] = {
    kLong, Words(1), kPoint, Words(10), Text(640), Words(3), Text(576), kLong, Text(64),  // To offset 1320.
    Words(6), kLong, Text(64), Words(2), kLong, Text(64), kLong,                          // To 1476.
    Words(7), kLong, Text(64),                                                            // To 1558: the old record.
    Words(2), kLong, Text(64), Words(1), kPoint, Words(5),                                // To 1646: the engine's.
    Text(1024), Words(7), Text(256), kPoint, Words(1), Text(256), Words(4)};
// clang-format on
constexpr Run kScanAssistantRecord[] = {Words(1), kLong, Text(128), kLong, Words(1), kLong, Text(64)};
constexpr Run kMaintenanceRecord[] = {kLong, kLong, kLong};

// Text has width 1, so reversing it changes nothing and just moves on past it. A record shorter
// than its layout is no error: an old scan record of 1558 bytes is swapped to its end, and the
// later runs are passed over.
OSErr Swap(std::span<const Run> layout, void* record, std::size_t length) {
  if (!record) return platform::kBadParameter;
  if constexpr (std::endian::native == std::endian::big) return platform::kNoErr;
  std::span rest(static_cast<std::uint8_t*>(record), length);
  for (const Run& run : layout) {
    // With 3 bytes left a point stays as it is, where two plain words would have had the first one
    // swapped.
    if (run.point && rest.size() < run.width * run.count) break;
    for (std::size_t i = 0; i < run.count; ++i) {
      if (rest.size() < run.width) return platform::kNoErr;
      std::ranges::reverse(rest.first(run.width));
      rest = rest.subspan(run.width);
    }
  }
  return platform::kNoErr;
}

// Reversing bytes twice restores them, so one conversion serves both directions and the bool goes
// unread.
template <OSErr (*kConvert)(void*, std::size_t)>
OSStatus Flip(OSType, OSType, std::int16_t, void* data, std::size_t length, bool, void*) {
  return kConvert(data, length);
}

constexpr platform::Flipper OLFlipOlvexScanPrefRecord = Flip<IMByteSwap_OlvexScanPrefRecord>;
constexpr platform::Flipper OLFlipScanAssistantPrefRecord = Flip<IMByteSwap_ScanAssistantPrefRecord>;
constexpr platform::Flipper OLFlipMaintenanceInfoPrefRecord = Flip<IMByteSwap_MaintenanceInfoPrefRecord>;

platform::Flipper replacedScanFlipper = nullptr, replacedAssistantFlipper = nullptr;

}  // namespace

OSErr IMByteSwap_OlvexScanPrefRecord(void* record, std::size_t length) { return Swap(kScanRecord, record, length); }

OSErr IMByteSwap_ScanAssistantPrefRecord(void* record, std::size_t length) {
  return Swap(kScanAssistantRecord, record, length);
}

OSErr IMByteSwap_MaintenanceInfoPrefRecord(void* record, std::size_t length) {
  return Swap(kMaintenanceRecord, record, length);
}

OSStatus InstallOLCommonFlippers() {
  // Looked up before the installs below, which would otherwise hide what was there.
  replacedScanFlipper = platform::GetFlipper(kScanPrefType);
  replacedAssistantFlipper = platform::GetFlipper(kScanAssistantPrefType);
  platform::InstallFlipper(kScanPrefType, OLFlipOlvexScanPrefRecord);
  platform::InstallFlipper(kScanAssistantPrefType, OLFlipScanAssistantPrefRecord);
  return platform::kNoErr;
}

OSStatus RollBackOLCommonFlippers() {
  // Null means that there was nothing to put back.
  if (replacedScanFlipper) platform::InstallFlipper(kScanPrefType, replacedScanFlipper);
  if (replacedAssistantFlipper) platform::InstallFlipper(kScanAssistantPrefType, replacedAssistantFlipper);
  return platform::kNoErr;
}

OSStatus InstallOLScnClFlippers() {
  // A flipper that is already there for this type is kept.
  if (!platform::GetFlipper(kMaintenancePrefType)) {
    platform::InstallFlipper(kMaintenancePrefType, OLFlipMaintenanceInfoPrefRecord);
  }
  return platform::kNoErr;
}
