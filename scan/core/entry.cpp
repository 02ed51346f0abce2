// ScanCore's exports, and what happens when it is loaded and unloaded.

#include <new>
#include <utility>

#include "platform/core/api/export.h"
#include "scan/core/scan_control.h"
#include "scan/imageproc/api/flippers.h"
#include "scan/imageproc/api/resource_switch.h"

namespace {

// Destroyed by SIClose alone: when a host exits without it, the driver may already be gone.
CScanImg* g_cpScanImg = nullptr;

}  // namespace

OLVEX_EXPORT bool SIInit() {
  if (!g_cpScanImg) g_cpScanImg = new (std::nothrow) CScanImg;
  return g_cpScanImg != nullptr;
}

OLVEX_EXPORT IScanImg* SIQueryInterface() { return g_cpScanImg; }

OLVEX_EXPORT void SIClose() { delete std::exchange(g_cpScanImg, nullptr); }

OLVEX_EXPORT OSErr IM_Initialization() {
  // The bundle object lives as long as its code is loaded.
  g_MyBundle = platform::FindBundle(kScanCoreIdentifier).Get();
  if (g_MyBundle) g_MyRefNum = g_MyBundle->OpenResourceMap();
  if (g_MyRefNum == platform::kNoResFile) return platform::kFileNotFound;
  InstallOLCommonFlippers();
  InstallOLScnClFlippers();
  return platform::kNoErr;
}

OLVEX_EXPORT OSErr IM_Termination() {
  if (g_MyRefNum != platform::kNoResFile) platform::CloseResFile(std::exchange(g_MyRefNum, platform::kNoResFile));
  return static_cast<OSErr>(RollBackOLCommonFlippers());
}

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);
