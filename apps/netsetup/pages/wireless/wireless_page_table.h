// The wireless steps and pages by their page ids, as the window makes them, and the sheets that the window shows
// for them.
#pragma once

#include "apps/netsetup/window/window_parts.h"

namespace netsetup {

// The network, its three key steps, the connection type and set-up method, the licence, and the cable-less and
// manual pages; mirrored for a language written right to left.
PageTable WirelessPages(bool rightToLeft);

// Fills the window's helpers for the password panel and the two confirmation sheets.
void AddWirelessSheets(OVWindowHelpers& helpers);

}  // namespace netsetup
