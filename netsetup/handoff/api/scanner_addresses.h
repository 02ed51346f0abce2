// The scanner address hand-off file: network scanners by MAC address, each with its model name, which NetSetupWizard
// and UpdateCenter leave for the scan settings. Both write it here, so that it has one form and one way of being
// written in the folder that every user shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace netsetup {

// "/var/tmp/com.olvex.olvexnet.setup/olvextempES.plist", as it lies here.
std::string ScannerAddressFilePath();

// The file's key for a MAC address of exactly 12 characters: six pairs joined by ":", their letter case kept.
std::optional<std::string> ScannerAddressKey(std::string_view mac);

// The file's entries; an empty dictionary when it is missing or unreadable, or when it is not a regular file of this
// user or root with one name that nobody else may write.
platform::PropertyList ReadScannerAddresses();

// Replaces the whole file with `addresses` (key to {"Model Name": model}), by a fresh file of mode 0644.
bool ReplaceScannerAddresses(const platform::PropertyList& addresses);

// Adds or replaces one device's entry, keeping the others.
bool MergeScannerAddress(std::string_view key, std::string_view modelName);

}  // namespace netsetup
