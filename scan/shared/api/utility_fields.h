// What the settings utility reads of a model's hardware description, under the names that it gives these fields.
// What they mean is said beside the fields, in hw_file_info.h.
#pragma once

#include <cstdint>

#include "scan/shared/api/hw_file_info.h"

struct UtilityFields {
  std::uint16_t networkCapability;  // NetworkCapability
  std::uint16_t maintenanceLevel;
  std::uint16_t productId;
  bool pickRollerCounter;
  std::uint32_t pickRollerLife;
  bool maintenanceRuns;
  std::uint32_t maintenanceRunValue;
  bool powerOffTimer;
  bool sleepTimer;
  bool ipv6;
};

// The model names are szProductName, which is also the data source's name, and the names that the scanner gives
// itself on the network szDeviceName.
inline UtilityFields UtilityFieldsOf(const HwFileInfo& info) {
  return {.networkCapability = info.wSpare4,
          .maintenanceLevel = info.wSpare5,
          .productId = info.wUsbDriverIO,
          .pickRollerCounter = info.bDescValue14,
          .pickRollerLife = info.dwDescValue15,
          .maintenanceRuns = info.bDescValue16,
          .maintenanceRunValue = info.dwDescValue17,
          .powerOffTimer = info.bSpare6,
          .sleepTimer = info.bSpare7,
          .ipv6 = info.bSpare8};
}
