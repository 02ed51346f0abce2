// Preference records are stored big-endian. These convert them in place, the same in both directions, as far as whole
// fields reach into `length`; once installed, the resource files do so on every read and write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/api/types.h"

inline constexpr OSType kScanPrefType = 'WXPR';
inline constexpr OSType kScanAssistantPrefType = 'SAPR';
inline constexpr OSType kMaintenancePrefType = 'OLMP';

// Each answers kBadParameter for no record. The first also serves the record's long form of 3210 bytes.
OSErr IMByteSwap_OlvexScanPrefRecord(void* record, std::size_t length);
OSErr IMByteSwap_ScanAssistantPrefRecord(void* record, std::size_t length);
OSErr IMByteSwap_MaintenanceInfoPrefRecord(void* record, std::size_t length);

// For the scan and scan-assistant records. Rolling back puts in again those that were replaced.
OSStatus InstallOLCommonFlippers();
OSStatus RollBackOLCommonFlippers();

// For the maintenance record, unless it has one already.
OSStatus InstallOLScnClFlippers();
