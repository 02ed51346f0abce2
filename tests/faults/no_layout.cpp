// Loaded into olvex-scan with LD_PRELOAD, it makes every data source behave as one that keeps its page layout to
// itself, as TWAIN lets a source do: a request for the layout is refused, and the host learns each page's size only
// from the page's own information, once the sheet is in. Everything else passes through to the source manager.
#include <dlfcn.h>

#include "platform/twain/api/twain.h"

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                                      TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                                      TW_MEMREF data) {
  using Entry = TW_UINT16 (*)(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
  static const auto next = reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "DSM_Entry"));
  if (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT) return TWRC_FAILURE;
  return next(origin, dest, dg, dat, msg, data);
}
