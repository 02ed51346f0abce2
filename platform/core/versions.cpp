#include "platform/core/api/versions.h"

#include <algorithm>
#include <vector>

#include "platform/core/api/pieces.h"

namespace platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digit runs compare as numbers, other characters one by one.
int CompareComponent(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      std::string_view ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
      while (ra.size() > 1 && ra.front() == '0') ra.remove_prefix(1);
      while (rb.size() > 1 && rb.front() == '0') rb.remove_prefix(1);
      if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
      if (const int c = ra.compare(rb); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

int CompareVersions(std::string_view left, std::string_view right, bool longest) {
  const std::vector<std::string_view> a = Pieces(left, '.'), b = Pieces(right, '.');
  const std::size_t count = longest ? std::max(a.size(), b.size()) : std::min(a.size(), b.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i < a.size() && i < b.size()) {
      if (const int c = CompareComponent(a[i], b[i]); c != 0) return c;
    } else if (i < a.size()) {
      if (a[i] != "0") return 1;
    } else if (b[i] != "0") {
      return -1;
    }
  }
  return 0;
}

}  // namespace platform
