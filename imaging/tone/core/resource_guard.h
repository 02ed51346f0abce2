// Holds the plug-in's resource file current for a scope, through the controller's one switch.
#pragma once

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_globals.h"

namespace tone {

class CAutoSetResource {
 public:
  explicit CAutoSetResource(int set = 0) {
    if (set) SetResource();
  }
  CAutoSetResource(const CAutoSetResource&) = delete;
  CAutoSetResource& operator=(const CAutoSetResource&) = delete;
  ~CAutoSetResource() { RestoreResource(); }

  void SetResource() {
    if (g_lpPlugInControler) g_lpPlugInControler->UsePlugInResource();
  }
  void RestoreResource() {
    if (g_lpPlugInControler) g_lpPlugInControler->RestoreResource();
  }
};

}  // namespace tone
