// TwainUiBridge, through which the scan user interface drives a data source. It lies beside that interface among the
// data source's plug-ins, and hands out IIF in its layout of 147 slots.
#pragma once

#include "scan/iif/api/operations.h"

namespace bridge {

inline constexpr char kIdentifier[] = "com.olvex.scan.utwb";
inline constexpr char kBundleName[] = "TwainUiBridge.bundle";

// Its strip callback hears only kImageStart, kStrip, kImageEnd and, after a transfer that broke, kAbort.
class IIF : public iif::SecondBlock<iif::FirstBlock> {
 public:
  virtual bool GetRGBCompositeRatio(CapOp op, tag_EF_RGBRATIO* value) = 0;
  virtual bool CapOlCaptureScanner(CapOp op, bool* value) = 0;
  virtual bool CapOlDDEParaID(CapOp op, std::uint32_t* value) = 0;
  virtual bool CapOlQuietMode(CapOp op, std::uint32_t* value) = 0;

  virtual ~IIF() = default;
  // Every triplet of the object goes through here.
  virtual TW_UINT16 CallDSEntry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) = 0;
};

// The export IFConnectIF. With `asApplication` the object goes through the source manager, else it calls the entry
// given to StartProc. Unloading the bundle deletes the object made last, unless the caller has done so.
using IFConnectIFProc = bool (*)(bool asApplication, IIF** out);

}  // namespace bridge
