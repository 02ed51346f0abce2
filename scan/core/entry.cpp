// ScanCore's exports, and what happens when it is loaded and unloaded.

#include <new>
#include <utility>

#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "scan/core/scan_control.h"
#include "scan/imageproc/api/flippers.h"
#include "scan/imageproc/api/resource_switch.h"

namespace {

// Destroyed by SIClose alone: when a host exits without it, the driver may already be gone.
CScanImg* g_cpScanImg = nullptr;

}  // namespace

OLVEX_EXPORT bool SIInit() {
  return platform::ExportGuard(false, [] {
    if (!g_cpScanImg) g_cpScanImg = new (std::nothrow) CScanImg;
    return g_cpScanImg != nullptr;
  });
}

OLVEX_EXPORT IScanImg* SIQueryInterface() {
  return platform::ExportGuard(static_cast<IScanImg*>(nullptr), [] { return static_cast<IScanImg*>(g_cpScanImg); });
}

OLVEX_EXPORT void SIClose() {
  platform::ExportGuard([] { delete std::exchange(g_cpScanImg, nullptr); });
}

// The engine's switches know the bundle's resource file by this name.
OLVEX_EXPORT OSErr IM_Initialization() {
  return platform::ExportGuard(platform::kFileNotFound, [] {
    // The bundle object lives as long as its code is loaded.
    g_MyBundle = platform::FindBundle(kScanCoreIdentifier).Get();
    g_MyRefNum = platform::BundleResFile();
    if (g_MyRefNum == platform::kNoResFile) return platform::kFileNotFound;
    InstallOLCommonFlippers();
    InstallOLScnClFlippers();
    return platform::kNoErr;
  });
}

OLVEX_EXPORT OSErr IM_Termination() {
  return platform::ExportGuard(platform::kNoErr, [] {
    g_MyRefNum = platform::kNoResFile;
    return static_cast<OSErr>(RollBackOLCommonFlippers());
  });
}

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);
