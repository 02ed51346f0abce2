#include "platform/core/api/versions.h"

#include <algorithm>
#include <vector>

#include "platform/core/api/pieces.h"

namespace platform {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A run of digits as the number it writes: leading zeros aside, and nothing at all read as 0.
int CompareNumbers(std::string_view a, std::string_view b) {
  while (!a.empty() && a.front() == '0') a.remove_prefix(1);
  while (!b.empty() && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Digit runs compare as numbers, other characters one by one, letters without regard to case. A digit run stands
// where a digit would, so that this is one order: every text is a row of numbers and characters, compared in turn.
int CompareLabels(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      if (const int c = CompareNumbers(a.substr(i, ei - i), b.substr(j, ej - j)); c != 0) return c;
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

// What follows a release's numbers: nothing, a pre-release of it ("b1" of "2.0b1", "rc1" of "2.0-rc1"), or other
// text that marks a later build of it ("+1" of "2.0+1", " (123)" of "2.0 (123)", "-1" of "2.0-1").
enum class Kind { kPreRelease = -1, kRelease = 0, kLaterBuild = 1 };

// A version as it is ordered: the numbers of its release, one a part between "."s (an empty part is 0), then what
// kind of version of that release it is, and the text that tells which.
struct Version {
  std::vector<std::string_view> parts;
  Kind kind = Kind::kRelease;
  std::string_view label;
};

Version Parsed(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
  const std::string_view release = text.substr(0, end), rest = text.substr(end);
  Version version{.parts = Pieces(release, '.')};
  if (rest.empty()) return version;
  // A pre-release's letter follows a number directly or after one "-" or "~"; whatever else is left over comes
  // after the release, as it did when the text was compared as one more part.
  const bool afterNumber = !release.empty() && IsDigit(release.back());
  if (afterNumber && IsLetter(rest.front())) {
    version.kind = Kind::kPreRelease;
    version.label = rest;
  } else if (afterNumber && rest.size() > 1 && (rest.front() == '-' || rest.front() == '~') && IsLetter(rest[1])) {
    version.kind = Kind::kPreRelease;
    version.label = rest.substr(1);
  } else {
    version.kind = Kind::kLaterBuild;
    version.label = rest;
  }
  return version;
}

int CompareParts(const Version& a, const Version& b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // A part that one of them lacks is 0.
    const std::string_view x = i < a.parts.size() ? a.parts[i] : "", y = i < b.parts.size() ? b.parts[i] : "";
    if (const int c = CompareNumbers(x, y); c != 0) return c;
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
  Version a = Parsed(Trimmed(left)), b = Parsed(Trimmed(right));
  const std::size_t count =
      longest ? std::max(a.parts.size(), b.parts.size()) : std::min(a.parts.size(), b.parts.size());
  if (const int c = CompareParts(a, b, count); c != 0) return c;
  // Where only the parts both have count, what follows a part that was not compared ("b1" of "10.8.5b1" against
  // "10.8") counts no more than that part.
  if (!longest) {
    if (a.parts.size() != b.parts.size()) {
      Version& longer = a.parts.size() > b.parts.size() ? a : b;
      longer.kind = Kind::kRelease;
      longer.label = {};
    }
  }
  // A release comes after each of its pre-releases and before its later builds; those of one kind come in the order
  // of their texts.
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  return CompareLabels(a.label, b.label);
}

}  // namespace platform
