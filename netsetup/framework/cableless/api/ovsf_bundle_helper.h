// The program's way to its Wi-Fi control bundle, OVSF.bundle among its own plug-ins. Everything that touches the
// computer's Wi-Fi takes the bundle's shared objects from here, at each use.
#pragma once

#include "companions/wifi/api/ovsf.h"

class OVSFBundleHelper {
 public:
  // Loads the bundle at the first call that finds it, and keeps it to the end of the process. None without it.
  static OVSFAirPort* SharedAirPort();
  static OVSFSimpleAPAirPortSetup* SharedSimpleAPAirPortSetup();
  // Destroy the shared object; nothing when the bundle was never loaded. Call after its last use, at quit.
  static void CleanupSharedAirPort();
  static void CleanupSharedSimpleAPAirPortSetup();
};
