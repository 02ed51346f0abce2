#include "scan/core/scanner/ex_scan_para.h"

#include <algorithm>

bool CExScanPara::SetRotateType(RotateType type) {
  if (type > RotateType::k270) return false;
  IPPara->OrientationPara->RotateType = type;
  return true;
}

bool CExScanPara::CopyText(std::span<const char> from, std::span<char> to) {
  const auto text = std::span(from.begin(), std::ranges::find(from, '\0'));
  std::ranges::fill(to, '\0');
  if (text.size() >= to.size()) return false;
  std::ranges::copy(text, to.begin());
  return true;
}
