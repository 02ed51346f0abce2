// The search for printers and scanners on the network that have no print queue: NetStreamKit's probe, loaded from
// the installation as any outside program loads it, and each printer's IEEE 1284 device id over SNMP.
#pragma once

#include <functional>
#include <string>

#include "platform/core/api/property_list.h"

namespace portrelay {

// {"InfoPrinterList": [{"InfoPrinterName", "InfoAddress", "InfoDeviceID"}...],
//  "InfoScannerList": [{"InfoScannerName", "InfoMACAddress", "InfoTargetName"}...]}, each list only when it has
// entries. A device whose device id answers over SNMP is a printer, any other a scanner.
platform::PropertyList ProbeNetwork(const std::string& community, const std::function<bool()>& stopped);

// The text of the first element of that name in a document, its character references and the five named entities
// read back into UTF-8; empty when there is none.
std::string ElementText(const std::string& document, const std::string& name);

}  // namespace portrelay
