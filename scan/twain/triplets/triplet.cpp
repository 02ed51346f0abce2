/*
 * Loads the scan core bundle, starts an engine from it and shuts it down again, and does the 3 by
 * 3 matrix arithmetic for colour. A load begins with a full unload, so at most one engine is bound
 * at a time. The two queries go through Call, and so give the identity matrix or an empty list
 * while no engine is bound.
 */
#include "scan/twain/triplets/triplet.h"

#include "scan/shared/api/bundle_location.h"

bool CTriplet::LoadScanImg() {
  FreeScanImg();
  bundle_ = SiblingBundle(kScanCoreBundleName);
  if (!bundle_) return false;

  bundle_->Bind("SIClose", close_);
  if (SIInitProc init; bundle_->Bind("SIInit", init)) init();
  if (SIQueryInterfaceProc query; bundle_->Bind("SIQueryInterface", query)) engine_ = query();
  return engine_ != nullptr;
}

void CTriplet::FreeScanImg() {
  engine_ = nullptr;
  // The pointer is cleared before the call, so a second unload closes nothing. The bundle goes
  // last, since the function lies in it.
  if (close_) std::exchange(close_, nullptr)();
  bundle_ = {};
}

ColorStruct CTriplet::GetColorCoeff(FilmType film, bool identity) {
  ColorStruct matrix = kIdentityMatrix;
  Call(&IScanImg::ISIGetColorCoeff, film, identity, matrix.data());
  return matrix;
}

std::vector<TW_FIX32> CTriplet::GetVartoResolutionList(TW_UINT16 capability) {
  std::uint32_t count = 0;
  // The engine is asked for the count first, because the caller's buffer must have its full size
  // before it is filled.
  if (!Call(&IScanImg::ISIGetVartoResolutionListNum, capability, &count) || count == 0) return {};
  std::vector<TW_FIX32> list(count);
  if (!Call(&IScanImg::ISIGetVartoResolutionList, count, capability, list.data())) return {};
  return list;
}

ColorStruct DoMultiplicationOfMatrix(const ColorStruct& a, const ColorStruct& b) {
  ColorStruct product{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      for (int k = 0; k < 3; ++k) product[3 * row + column] += a[3 * row + k] * b[3 * k + column];
  return product;
}

ColorStruct SaturationColorCoef(int level, const ColorStruct& matrix) {
  // Each row sums to 1, so greys stay as they are: level 30 gives 1.2 on the diagonal and -0.1
  // elsewhere, and 1.2 - 0.1 - 0.1 = 1.
  const double s = level / 100.0, own = 1 + 2 * s / 3, other = -s / 3;
  return DoMultiplicationOfMatrix({own, other, other, other, own, other, other, other, own}, matrix);
}
