// TwainBroker's exports.
#include <memory>
#include <new>

#include "platform/core/api/export.h"
#include "scan/twain/triplets/img_triplet22.h"

namespace {

// Not destroyed at exit: by then ScanCore, which was loaded later, is gone.
CImgTriplet22* g_pTriplet = nullptr;

void CFM_initialize() {}
void CFM_terminate() {}

// A triplet that throws ends in the condition code of its kind.
TW_UINT16 Concluded(platform::Thrown thrown) {
  return g_pTriplet ? g_pTriplet->Conclude(thrown == platform::Thrown::kNoMemory ? TWCC_LOWMEMORY : TWCC_BUMMER)
                    : TW_UINT16{TWRC_FAILURE};
}

}  // namespace

OLVEX_BUNDLE_LIFETIME(CFM_initialize, CFM_terminate);

OLVEX_EXPORT bool DS_Initialize(RegInfo* reg) {
  return platform::ExportGuard(false, [reg] {
    if (!reg) return false;
    if (!g_pTriplet) g_pTriplet = new (std::nothrow) CImgTriplet22;
    if (g_pTriplet) g_pTriplet->SetRegInfo(*reg);
    return g_pTriplet != nullptr;
  });
}

OLVEX_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  return platform::ExportGuard(Concluded, [&] {
    return g_pTriplet ? g_pTriplet->EntryPoint(origin, dg, dat, msg, data) : TW_UINT16{TWRC_FAILURE};
  });
}

OLVEX_EXPORT bool DS_Close() {
  return platform::ExportGuard(false, [] {
    delete std::exchange(g_pTriplet, nullptr);
    return true;
  });
}
