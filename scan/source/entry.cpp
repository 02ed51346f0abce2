// ScanSource's exports.
#include "platform/core/api/export.h"
#include "platform/core/api/resources.h"
#include "scan/source/ds_ctl.h"

namespace {

std::shared_ptr<CDSCtl> g_pCDSCtl;
platform::ResFileRef g_MyRefNum = platform::kNoResFile;
platform::ResFileRef g_SaveRefNum = platform::kNoResFile;

}  // namespace

// For callers outside the bundle. The exports below use a guard instead, because they can be re-entered.
OLVEX_EXPORT void SaveResource() {
  g_SaveRefNum = platform::CurResFile();
  platform::UseResFile(g_MyRefNum);
}

OLVEX_EXPORT void RestoreResource() { platform::UseResFile(std::exchange(g_SaveRefNum, platform::kNoResFile)); }

OLVEX_EXPORT void DSCtl_Close() {
  if (const auto controller = std::exchange(g_pCDSCtl, nullptr)) controller->Shutdown();
}

OLVEX_EXPORT bool DSCtl_Init(const RegInfo* reg) try {
  if (!reg) return false;
  const platform::ResFileGuard resources(g_MyRefNum);
  DSCtl_Close();
  g_pCDSCtl = std::make_shared<CDSCtl>(*reg);
  return true;
} catch (const std::exception&) {
  return false;
}

OLVEX_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) try {
  const platform::ResFileGuard resources(g_MyRefNum);
  const auto controller = g_pCDSCtl;
  return controller ? controller->DSEntry(origin, dg, dat, msg, data) : TWRC_FAILURE;
} catch (const std::exception&) {
  return TWRC_FAILURE;
}

OLVEX_EXPORT bool IsEventLoopProc() { return g_pCDSCtl && g_pCDSCtl->IsInTimer(); }

OLVEX_EXPORT OSErr IM_Initialization() {
  if (const auto bundle = platform::ThisBundle(); bundle && g_MyRefNum == platform::kNoResFile)
    g_MyRefNum = bundle->OpenResourceMap();
  return g_MyRefNum == platform::kNoResFile ? platform::kFileNotFound : platform::kNoErr;
}

OLVEX_EXPORT void IM_Termination() {
  DSCtl_Close();
  platform::CloseResFile(std::exchange(g_MyRefNum, platform::kNoResFile));
}

OLVEX_BUNDLE_LIFETIME(IM_Initialization, IM_Termination);
