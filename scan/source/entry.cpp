// ScanSource's exports.
#include "platform/core/api/export.h"
#include "platform/core/api/resources.h"
#include "scan/source/ds_ctl.h"

namespace {

std::shared_ptr<CDSCtl> g_pCDSCtl;
platform::ResFileRef g_SaveRefNum = platform::kNoResFile;

void Close() {
  // The global is emptied before Shutdown runs, so a call that arrives meanwhile finds no
  // controller, and a second Close does nothing.
  if (const auto controller = std::exchange(g_pCDSCtl, nullptr)) controller->Shutdown();
}

}  // namespace

// For callers outside the bundle, which switch to its resources for a while. The other exports switch by themselves.
OLVEX_EXPORT void SaveResource() {
  platform::ExportGuard(platform::LeavesResFile{}, [] {
    // There is one slot and no stack: a second SaveResource before RestoreResource would overwrite
    // the caller's file with the bundle's own.
    g_SaveRefNum = platform::ChosenResFile();
    platform::UseResFile(platform::BundleResFile());
  });
}

OLVEX_EXPORT void RestoreResource() {
  platform::ExportGuard(platform::LeavesResFile{},
                        [] { platform::RestoreResFile(std::exchange(g_SaveRefNum, platform::kNoResFile)); });
}

OLVEX_EXPORT void DSCtl_Close() { platform::ExportGuard(Close); }

OLVEX_EXPORT bool DSCtl_Init(const RegInfo* reg) {
  return platform::ExportGuard(false, [reg] {
    if (!reg) return false;
    // The former controller gives back its lock before a new one exists. A null `reg` is turned
    // down earlier and leaves the former one running.
    Close();
    g_pCDSCtl = std::make_shared<CDSCtl>(*reg);
    return true;
  });
}

OLVEX_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return platform::ExportGuard(TW_UINT16{TWRC_FAILURE}, [&] {
    // The local reference keeps the controller alive until DSEntry returns, even if DSCtl_Close
    // empties the global during the triplet.
    const auto controller = g_pCDSCtl;
    return controller ? controller->DSEntry(origin, dg, dat, msg, data) : TW_UINT16{TWRC_FAILURE};
  });
}

OLVEX_EXPORT bool IsEventLoopProc() {
  return platform::ExportGuard(false, [] { return g_pCDSCtl && g_pCDSCtl->IsInTimer(); });
}

OLVEX_EXPORT OSErr IM_Initialization() {
  return platform::ExportGuard(platform::kFileNotFound, [] {
    return platform::BundleResFile() == platform::kNoResFile ? platform::kFileNotFound : platform::kNoErr;
  });
}

OLVEX_EXPORT void IM_Termination() { platform::ExportGuard(Close); }

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);
