// The bracket around every call into ScanCore.
#pragma once

#include "platform/core/api/resources.h"
#include "scan/imageproc/api/resource_switch.h"

// Makes the bundle's resources current and gives the caller's back. Brackets nest: a dialog's event
// loop lets the host call in again.
class StEngineCall {
 public:
  StEngineCall() { ++depth_; }
  ~StEngineCall() { --depth_; }

  // Whether any call is under way.
  static bool IsProcess() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
  platform::ResFileGuard resources_{g_MyRefNum};
};
