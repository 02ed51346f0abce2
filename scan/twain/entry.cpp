// TwainBroker's exports.
#include <memory>
#include <new>

#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "platform/core/api/resources.h"
#include "scan/twain/triplets/img_triplet22.h"

namespace {

platform::ResFileRef g_MyRefNum = platform::kNoResFile;

// Not destroyed at exit: by then ScanCore, which was loaded later, is gone.
CImgTriplet22* g_pTriplet = nullptr;

void CFM_initialize() {
  if (const auto bundle = platform::ThisBundle()) g_MyRefNum = bundle->OpenResourceMap();
}

void CFM_terminate() { platform::CloseResFile(std::exchange(g_MyRefNum, platform::kNoResFile)); }

}  // namespace

OLVEX_BUNDLE_LIFETIME(CFM_initialize, CFM_terminate);

OLVEX_EXPORT bool DS_Initialize(RegInfo* reg) {
  if (!reg) return false;
  if (!g_pTriplet) g_pTriplet = new (std::nothrow) CImgTriplet22;
  if (g_pTriplet) g_pTriplet->SetRegInfo(*reg);
  return g_pTriplet != nullptr;
}

OLVEX_EXPORT TW_UINT16 DS_Entry(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (!g_pTriplet) return TWRC_FAILURE;
  const platform::ResFileGuard resources(g_MyRefNum);
  try {
    return g_pTriplet->EntryPoint(origin, dg, dat, msg, data);
  } catch (const std::bad_alloc&) {
    return g_pTriplet->Conclude(TWCC_LOWMEMORY);
  } catch (const std::exception&) {
    return g_pTriplet->Conclude(TWCC_BUMMER);
  }
}

OLVEX_EXPORT bool DS_Close() {
  delete std::exchange(g_pTriplet, nullptr);
  return true;
}
