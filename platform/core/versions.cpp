#include "platform/core/api/versions.h"

#include <algorithm>
#include <vector>

#include "platform/core/api/pieces.h"

namespace platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Digit runs compare as numbers, other characters one by one, letters without regard to case.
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
    const unsigned char x = static_cast<unsigned char>(Folded(a[i])), y = static_cast<unsigned char>(Folded(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// A version as it is ordered: its release, the numbers before the first character that is neither a digit nor a
// ".", and what follows them, which marks a pre-release of that release ("b1" of "2.0b1", "rc1" of "2.0-rc1").
struct Version {
  std::string_view release;
  std::string_view label;
};

Version Split(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
  Version version{.release = text.substr(0, end), .label = text.substr(end)};
  // The dots before a label part it from the release ("1.a"), and so do the marks that commonly do ("2.0-rc1").
  while (!version.release.empty() && version.release.back() == '.') version.release.remove_suffix(1);
  while (!version.label.empty() && std::string_view("-_+~.").find(version.label.front()) != std::string_view::npos) {
    version.label.remove_prefix(1);
  }
  return version;
}

int CompareReleases(std::string_view left, std::string_view right, bool longest) {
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

}  // namespace

bool IsReadableVersion(std::string_view version) {
  const std::string_view text = Trimmed(version);
  return !text.empty() && IsDigit(text.front());
}

int CompareVersions(std::string_view left, std::string_view right, bool longest) {
  // What cannot be read is below every version that can, and tells nothing against another such.
  const bool readLeft = IsReadableVersion(left), readRight = IsReadableVersion(right);
  if (!readLeft || !readRight) return readLeft == readRight ? 0 : readLeft ? 1 : -1;
  Version a = Split(Trimmed(left)), b = Split(Trimmed(right));
  if (const int c = CompareReleases(a.release, b.release, longest); c != 0) return c;
  // Where only the parts both have count, a label after a part that was not compared ("b1" of "10.8.5b1" against
  // "10.8") counts no more than that part.
  if (!longest) {
    const std::size_t partsA = Pieces(a.release, '.').size(), partsB = Pieces(b.release, '.').size();
    if (partsA > partsB) a.label = {};
    if (partsB > partsA) b.label = {};
  }
  // A release comes after each of its pre-releases, which come in the order of their labels.
  if (a.label.empty() || b.label.empty()) return a.label.empty() == b.label.empty() ? 0 : a.label.empty() ? 1 : -1;
  return CompareComponent(a.label, b.label);
}

}  // namespace platform
