// ScanCore runs inside hosts that have resource files of their own. These make the bundle's file current for a while.
#pragma once

#include <cstdint>

#include "platform/core/api/bundle.h"
#include "platform/core/api/resources.h"

// The bundle and its open resource file, set when it is loaded and cleared when it is unloaded.
extern CFBundleRef g_MyBundle;
extern platform::ResFileRef g_MyRefNum;

// A switch with one saved slot, so it does not nest with itself. Objects that switch in their own operations derive
// from it.
class ResourceSwitch {
 public:
  void SaveResource();
  void RestoreResource();

 protected:
  explicit ResourceSwitch(platform::ResFileRef own = platform::kNoResFile) : ownFile_(own) {}

  platform::ResFileRef ownFile_;

 private:
  platform::ResFileRef savedFile_ = platform::kNoResFile;
};

// The switch for a scope.
class CResourceManager : private ResourceSwitch {
 public:
  explicit CResourceManager(bool switchNow = false) : ResourceSwitch(g_MyRefNum) {
    if (switchNow) SetResource();
  }
  CResourceManager(const CResourceManager&) = delete;
  CResourceManager& operator=(const CResourceManager&) = delete;
  ~CResourceManager() { ResetResource(); }

  void SetResource() { SaveResource(); }
  void ResetResource() { RestoreResource(); }
};

// The switch with one slot for the whole bundle.
class CSetResource {
 public:
  // kNoResFile stands for the bundle's own.
  static void SaveResource(platform::ResFileRef file);
  static void RestoreResource();
  static platform::ResFileRef GetMyRefNum() { return g_MyRefNum; }
};
