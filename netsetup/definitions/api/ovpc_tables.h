// The tables from which both ends of the configuration protocol derive its data protection: the rotation counts of
// mode 0, and the key seeds and index table from which mode 2 assembles its key. They are a setting: a device and
// this program must hold the same values, so the simulated devices read them from here too.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace netsetup {

struct OVPCProtectionTables {
  std::array<std::uint16_t, 8> rotationCounts;  // Mode 0: entry (key word mod 8) is the rotation count.
  std::array<std::uint8_t, 64> keySeeds;        // Mode 2: eight rows of eight bytes.
  std::array<std::uint32_t, 8> indexTable;      // Mode 2: group i goes to key offset 4 * (index[i] mod 8).
};

// The values the devices ship with.
const OVPCProtectionTables& DefaultOVPCProtectionTables();

// The tables in effect: the defaults, with any line of the settings file "ovpc-tables.txt" in the preferences
// folder laid over them. A line is "rotation=" eight decimal numbers, "seeds=" 128 hex digits or "index=" eight
// decimal numbers, numbers separated by commas. A line that does not read so is passed over, and so is an index
// table whose eight entries do not name eight different offsets.
OVPCProtectionTables CurrentOVPCProtectionTables();

// The same, from a given file (for tests and the simulator).
OVPCProtectionTables ReadOVPCProtectionTables(const std::string& path);

}  // namespace netsetup
