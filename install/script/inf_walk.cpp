/*
 * Loads a setup script into one flat UTF-16 buffer and answers searches for sections, lines and
 * fields in it. Loading takes two passes: the first decodes the bytes and cuts comments, the
 * second drops blanks and puts an empty line before each section header, which is how a walk sees
 * that a section has ended. Lines end with a NUL and the whole text with kEndMark, and the scans
 * rely on both instead of a length. The current line is the top of a stack of pointers into that
 * buffer, so whatever replaces or frees the buffer must clear them. The byte variants mostly
 * convert their arguments and call the UTF-16 ones.
 */
#include "install/script/api/inf_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/core/api/files.h"

namespace install::script {
namespace {

constexpr char16_t kCR = 0x0D;
// The largest setup script is some hundred kilobytes; one past this is damaged, and would cost three times its size
// in memory once decoded.
constexpr std::uint64_t kScriptFileMostBytes = 16 << 20;
constexpr unsigned kCheckingFileMode = 0644;
constexpr char16_t kLF = 0x0A;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsLineBreak(char16_t c) { return c == kCR || c == kLF; }
bool IsTrimmed(char16_t c) { return IsBlank(c) || IsLineBreak(c); }
bool IsSeparator(char16_t c) { return c == u'=' || c == u','; }
// Both marks end a line. A scan that tests only for NUL can run from the last line past the end of
// the script.
bool IsLineEnd(char16_t c) { return c == 0 || c == kEndMark; }
// Folds ASCII letters only, so accented letters in section names and keys must match exactly.
char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Stops at the end of the text's line before reading further, so a key longer than the rest of the
// buffer is harmless. After true, text[n] may still be read, since no terminator lies among the
// first n units.
bool SameFolded(const char16_t* text, const char16_t* key, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (IsLineEnd(text[i]) || Folded(text[i]) != Folded(key[i])) return false;
  }
  return true;
}

// A view need not end in a NUL, but the pointer routines scan for one; the copy supplies it and
// must outlive the call that uses it.
std::u16string Terminated(std::u16string_view text) { return std::u16string(text); }

// Copies a converted byte text: whole with its NUL when it fits, else `capacity` bytes without one.
bool CopyBytes(const std::string& bytes, char* buffer, std::size_t capacity) {
  if (!buffer) return false;
  // The NUL needs a place too: four bytes fit a capacity of 5, while a capacity of 4 receives all
  // four without a NUL and gives false.
  if (bytes.size() < capacity) {
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return true;
  }
  std::memcpy(buffer, bytes.data(), capacity);
  return false;
}

// The first pass on UTF-16 units, shared by both byte orders.
std::size_t Utf16Pass(char16_t* out, const std::uint8_t* raw, std::size_t unitCount, bool swap) {
  // Reading past the input yields kEndMark, so the loops below need no bounds test of their own.
  auto at = [&](std::size_t i) -> char16_t {
    if (i >= unitCount) return kEndMark;
    const std::uint8_t a = raw[2 * i], b = raw[2 * i + 1];
    // The bytes 0x41 0x00 give 0x0041 in little-endian order and 0x4100 when swapped.
    return swap ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a);
  };
  std::size_t i = 0, written = 0;
  for (;;) {
    while (IsBlank(at(i))) ++i;
    if (IsLineEnd(at(i))) break;
    if (!IsLineBreak(at(i))) {
      bool quoted = false;
      const std::size_t start = i;
      // A semicolon starts a comment only outside quotes. The quote state begins anew on each
      // line, so an unclosed quote cannot swallow the next one.
      for (char16_t c; !IsLineBreak(c = at(i)) && !IsLineEnd(c) && !(c == u';' && !quoted); ++i) {
        if (c == u'"') quoted = !quoted;
      }
      for (std::size_t k = start; k < i; ++k) out[written++] = at(k);
      // A line that holds only a comment still writes this NUL. CreateScriptContext folds such
      // runs, so no empty line arises that would end a section early.
      out[written++] = 0;
    }
    while (!IsLineBreak(at(i)) && !IsLineEnd(at(i))) ++i;
    while (IsTrimmed(at(i))) ++i;
    if (IsLineEnd(at(i))) break;
  }
  // The end mark is written but not counted, so the result is the number of units before it.
  out[written] = kEndMark;
  return written;
}

// Gives the first semicolon outside quotes, or the end of the line. In "a;b";c with its quotes,
// that is index 5, not the one at index 2.
const char16_t* CutComment(const char16_t* line, std::size_t length) {
  bool quoted = false;
  for (std::size_t i = 0; i < length; ++i) {
    if (line[i] == u'"') quoted = !quoted;
    if (line[i] == u';' && !quoted) return line + i;
  }
  return line + length;
}

// Strict decoding: the first malformed sequence stops it with false and leaves a partial result in
// out, which the callers here clear.
bool DecodeUtf8(const char* bytes, std::size_t n, std::u16string& out) {
  out.clear();
  out.reserve(n);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < n;) {
    const unsigned lead = s[i];
    std::size_t length = 0;
    char32_t value = 0, least = 0;
    if (lead < 0x80) {
      length = 1, value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // Tested before the continuation bytes are read, so a sequence cut off at the end of the input
    // is refused instead of read past it.
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      value = value << 6 | (s[i + k] & 0x3F);
    }
    // The least value refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
    // must reach. Surrogates and values past 0x10FFFF are refused as well.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    if (value >= 0x10000) {
      // Values above 0xFFFF become a surrogate pair. For U+1F600 the remainder is 0xF600, whose
      // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
      value -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(value));
    }
    i += length;
  }
  return true;
}

bool EncodeUtf8(std::u16string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate must be followed by a low one, otherwise the whole text fails. The index
      // is advanced in the next statement so that the low half is not met again alone.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // The shift binds tighter than the or: 0xE9 gives 0xC0 | 3 = C3, then A9.
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

template <typename Char>
bool IsPathSeparator(Char c) {
  return c == '/' || c == '\\' || c == ':';
}
template <typename Char>
bool IsSlash(Char c) {
  return c == '/' || c == '\\';
}
template <typename Char>
std::size_t Length(const Char* s) {
  std::size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

template <typename Char>
Char* StripPath(Char* path) {
  // Cuts the last component off in place. "C:\dir\file" becomes "C:\dir", then "C:\", and there it
  // stays, because the slash after a drive colon is kept. A path without any separator is left
  // alone.
  if (!path) return path;
  std::size_t length = Length(path);
  // A trailing slash is dropped first, so that "a/b/" loses "b" and not just an empty last
  // component.
  if (length > 1 && IsSlash(path[length - 1]) && path[length - 2] != ':') path[--length] = 0;
  std::size_t k = length;
  while (k > 0 && !IsPathSeparator(path[k - 1])) --k;
  if (k == 0) return path;
  const std::size_t separator = k - 1;
  // A root or a network root stays as it is.
  if (separator <= 1 && IsSlash(path[0]) && IsSlash(path[separator])) return path;
  path[separator + 1] = 0;
  if (IsSlash(path[separator]) && length > 1 && !(separator > 0 && path[separator - 1] == ':')) path[separator] = 0;
  return path;
}

template <typename Char>
const Char* LastComponent(const Char* path) {
  if (!path) return path;
  const Char* name = path;
  for (const Char* p = path; *p; ++p) {
    // The name restarts after each separator, so a path that ends in one gives an empty name and a
    // path without one comes back whole.
    if (IsPathSeparator(*p)) name = p + 1;
  }
  return name;
}

template <typename Char>
Char* CatPath(Char* base, const Char* relative) {
  // Works in place and is given no capacity: the base must have room for itself, one separator,
  // the relative path and a NUL.
  if (!base || !relative) return base;
  // A drive prefix on the relative path is skipped, since the base already says where the path
  // starts.
  if (relative[0] && relative[1] == ':') relative += 2;
  for (;;) {
    if (relative[0] == '.' && IsSlash(relative[1])) {
      relative += 2;
    } else if (relative[0] == '.' && relative[1] == '.' && IsSlash(relative[2])) {
      relative += 3;
      // Each leading "..\" takes one component off the base: "C:\a\b" with "..\c" becomes "C:\a"
      // and then "C:\a\c". Dots further inside the relative path are copied as they are.
      StripPath(base);
    } else if (relative[0] == '.' && relative[1] == 0) {
      return base;
    } else {
      break;
    }
  }
  if (!*relative) return base;
  std::size_t length = Length(base);
  // A single leading slash serves as the separator itself, so no second one is added before it.
  const bool oneLeadingSlash = IsSlash(relative[0]) && !IsSlash(relative[1]);
  if (length > 0 && !IsPathSeparator(base[length - 1]) && !oneLeadingSlash) base[length++] = '\\';
  // The copy includes the terminating NUL, which also ends the loop.
  while ((base[length++] = *relative++)) {
  }
  return base;
}

template <typename Char>
std::int64_t PrefixedNumber(const Char* text, bool& handled) {
  // Tells the caller through handled whether a 0x or 0o prefix was present; without one the text
  // is left to the decimal readers. A prefix with nothing after it counts as handled and gives 0.
  handled = false;
  if (!text || text[0] != '0') return 0;
  int shift = 0;
  if (text[1] == 'x' || text[1] == 'X') shift = 4;
  if (text[1] == 'o' || text[1] == 'O') shift = 3;
  if (shift == 0) return 0;
  handled = true;
  std::uint64_t value = 0;
  for (const Char* p = text + 2;; ++p) {
    // A negative char turns into a very large number here, so bytes above 0x7F fall through to the
    // break and end the number.
    const auto c = static_cast<std::uint32_t>(*p);
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    // "0x1F" goes from 1 to 16 + 15 = 31, and "0o17" from 1 to 8 + 7 = 15. Bits beyond 64 are
    // shifted out without notice.
    value = (value << shift) + digit;
  }
  return static_cast<std::int64_t>(value);
}

// Converting a double outside the range of the integer type is undefined, so the limits are tested
// first. The upper constant rounds to 2^63 as a double, which is why the test must be >= and not
// >.
std::int64_t Saturated(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Decimal text: blanks, a sign, digits, a fraction and an exponent; the fraction is dropped and values beyond
// 64 bits saturate.
std::int64_t DecimalNumber(const char16_t* text) {
  std::string ascii;
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r') ++p;
  // Copying stops at the first unit that is not ASCII, so any later text cannot affect the number.
  for (; *p && *p < 0x80; ++p) ascii.push_back(static_cast<char>(*p));
  const char* s = ascii.c_str();
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  std::uint64_t magnitude = 0;
  bool overflow = false;
  const std::size_t digits = i;
  for (; s[i] >= '0' && s[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(s[i] - '0');
    // Tested before multiplying, because the product would wrap unnoticed. Once set, the flag
    // freezes the magnitude while the remaining digits are still stepped over, so that a fraction
    // or exponent after them is seen.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  // Only a fraction or an exponent goes through double: "12.9" gives 12 and "1e3" gives 1000.
  // Plain integers keep their own path, since a double cannot hold all 64-bit values exactly. An e
  // without digits before it is no exponent.
  const bool more = s[i] == '.' || ((s[i] == 'e' || s[i] == 'E') && i > digits);
  if (more) return Saturated(std::strtod(s, nullptr));
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  // The negative range reaches one further: a magnitude of exactly 2^63 is valid with a minus sign
  // and saturates without one.
  if (overflow || magnitude > kLimit || (!negative && magnitude == kLimit)) {
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  // The subtraction is done unsigned, so that 2^63 yields the smallest value without signed
  // overflow.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace

// Malformed input gives an empty text, which the caller cannot tell from an empty input. Utf8
// behaves the same for unpaired surrogates.
std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  if (!DecodeUtf8(utf8.data(), utf8.size(), out)) out.clear();
  return out;
}

std::string Utf8(std::u16string_view utf16) {
  std::string out;
  if (!EncodeUtf8(utf16, out)) out.clear();
  return out;
}

// ---- construction and loading ----

CInfWalk::CInfWalk() : positions_(1) {}
CInfWalk::~CInfWalk() = default;
CInfWalkInfo::~CInfWalkInfo() = default;

// May point at an empty line or the end mark, which FindNextLine needs in order to step on;
// CurrentLine filters those out for the readers. The stack is never empty, so back() is valid.
const char16_t* CInfWalk::LineOrNull() const { return script_ ? positions_.back().line : nullptr; }

const char16_t* CInfWalk::CurrentLine() const {
  const char16_t* line = LineOrNull();
  return IsRealLine(line) ? line : nullptr;
}

// The old script is closed before the new one is read, so a failed open leaves none loaded. An
// empty path is refused earlier and leaves the old one in place. The encoding argument is ignored
// and the default is set.
bool CInfWalk::OpenInfFileW(const char16_t* path, std::uint32_t flags, std::uint32_t /*encoding*/) {
  if (!path || !*path) return false;
  CloseInfFile();
  encoding_ = kDefaultCStringEncoding;
  script_ = infLoadFile(path, flags);
  return script_ != nullptr;
}

bool CInfWalk::OpenInfFileA(const char* path, std::uint32_t flags, std::uint32_t encoding) {
  if (!path || !*path) return false;
  std::u16string wide;
  if (!MultiByteToWideChar(encoding, 0, path, -1, wide)) return false;
  return OpenInfFileW(wide.c_str(), flags, encoding);
}

bool CInfWalk::OpenInfFile(std::u16string_view path, std::uint32_t flags, std::uint32_t encoding) {
  const std::u16string copy = Terminated(path);
  return OpenInfFileW(copy.c_str(), flags, encoding);
}

// Only the lines are cleared, not the depth of the stack, so a pending restore still finds its
// entry.
void CInfWalk::CloseInfFile() {
  script_.reset();
  // The saved positions pointed into the freed text.
  for (Position& position : positions_) position.line = nullptr;
}

ScriptFileType CInfWalk::GetScriptFileType(int fd, std::size_t fileSize, std::size_t* markLength) {
  return GetScriptFileTypeFromBOM(fd, fileSize, markLength);
}

ScriptFileType CInfWalk::GetScriptFileTypeFromBOM(int fd, std::size_t fileSize, std::size_t* markLength) {
  std::uint8_t head[16] = {};
  // pread leaves the file offset alone. A failed read counts as zero bytes, and the file is then
  // taken as one without a mark.
  const ssize_t got = ::pread(fd, head, std::min<std::size_t>(sizeof head, fileSize), 0);
  const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
  ScriptFileType kind = kScriptAnsi;
  std::size_t mark = 0;
  if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    kind = kScriptUtf8, mark = 3;
  } else if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    kind = kScriptUtf16LE, mark = 2;
  } else if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
    kind = kScriptUtf16BE, mark = 2;
  }
  if (markLength) *markLength = mark;
  return kind;
}

ScriptPtr CInfWalk::infLoadFile(const char16_t* path, std::uint32_t flags) {
  const std::string name = Utf8(path ? std::u16string_view(path) : std::u16string_view());
  if (name.empty()) return nullptr;
  // Only a regular file is opened: a pipe in its place would hang the installer.
  struct stat info {};
  const platform::Result<int> opened = platform::OpenItem(AT_FDCWD, name, O_RDONLY, platform::ItemKind::kFile, info);
  if (!opened) return nullptr;
  const int fd = *opened;
  // Closes the descriptor on each of the many returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (static_cast<std::uint64_t>(info.st_size) > kScriptFileMostBytes) {
    std::fprintf(stderr, "olvex: %s is larger than any setup script, %llu bytes, and is not read\n", name.c_str(),
                 static_cast<unsigned long long>(kScriptFileMostBytes));
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  std::size_t mark = 0;
  const ScriptFileType kind = GetScriptFileType(fd, size, &mark);
  // A mark longer than the file would make size - mark wrap around to a huge buffer size.
  if (kind == kScriptFailure || mark > size) return nullptr;

  // Read exactly what the size promised; one byte more or less means the file changed underneath.
  std::vector<std::uint8_t> raw(size - mark + 1);
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, raw.data() + got, raw.size() - got, static_cast<off_t>(mark + got));
    if (n < 0 && errno == EINTR) continue;
    // Both the end of the file and a read error stop here; the count check after the loop turns
    // either into a failure when bytes are missing.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == raw.size()) break;
  }
  if (got != size - mark) return nullptr;

  // Every line's terminator stands in for at least one unit of the input, so input units plus two always hold it.
  std::vector<char16_t> decoded(got + 2);
  std::size_t units = 0;
  switch (kind) {
    case kScriptUtf8: units = pfnUTF8Script(decoded.data(), raw.data(), got, encoding_); break;
    case kScriptUtf16LE: units = pfnUTF16Script(decoded.data(), raw.data(), got, encoding_); break;
    case kScriptUtf16BE: units = pfnUTF16SwapEndian(decoded.data(), raw.data(), got, encoding_); break;
    default: units = pfnANSIScript(decoded.data(), raw.data(), got, encoding_); break;
  }
  return CreateScriptContext(decoded.data(), units, flags);
}

std::size_t CInfWalk::pfnUTF16Script(char16_t* out, const std::uint8_t* raw, std::size_t byteCount, std::uint32_t) {
  // An odd trailing byte is dropped by the division, since it cannot form a unit.
  return Utf16Pass(out, raw, byteCount / 2, false);
}

std::size_t CInfWalk::pfnUTF16SwapEndian(char16_t* out, const std::uint8_t* raw, std::size_t byteCount, std::uint32_t) {
  return Utf16Pass(out, raw, byteCount / 2, true);
}

std::size_t CInfWalk::pfnUTF8Script(char16_t* out, const std::uint8_t* raw, std::size_t byteCount, std::uint32_t) {
  return pfnMBCSScript(out, raw, byteCount, kEncodingUtf8);
}

std::size_t CInfWalk::pfnANSIScript(char16_t* out, const std::uint8_t* raw, std::size_t byteCount,
                                    std::uint32_t encoding) {
  return pfnMBCSScript(out, raw, byteCount, encoding);
}

std::size_t CInfWalk::pfnMBCSScript(char16_t* out, const std::uint8_t* raw, std::size_t byteCount,
                                    std::uint32_t encoding) {
  // Past the input a 0x1A is returned, which counts as the end of the text. A NUL or 0x1A inside
  // the file therefore ends the script at that point too.
  auto at = [&](std::size_t i) -> std::uint8_t { return i < byteCount ? raw[i] : 0x1A; };
  auto lineBreak = [](std::uint8_t b) { return b == 0x0D || b == 0x0A; };
  auto lineEnd = [](std::uint8_t b) { return b == 0 || b == 0x1A; };
  std::size_t i = 0, written = 0;
  std::u16string line;
  for (;;) {
    while (at(i) == ' ' || at(i) == '\t') ++i;
    if (lineEnd(at(i))) break;
    if (!lineBreak(at(i))) {
      const std::size_t start = i;
      // Steps by whole characters, so that a later byte of a multi-byte character is not taken for
      // a line break. The min keeps a truncated last character from moving past the input.
      while (!lineBreak(at(i)) && !lineEnd(at(i))) {
        const char* here = reinterpret_cast<const char*>(raw + i);
        i = std::min(byteCount, i + static_cast<std::size_t>(CharNextExA(encoding, here, 0) - here));
      }
      if (MultiByteToWideChar(encoding, 0, reinterpret_cast<const char*>(raw + start),
                              static_cast<std::ptrdiff_t>(i - start), line)) {
        // Comments are cut after decoding, on UTF-16 units. A line that is malformed decodes to
        // nothing and is dropped like one that holds only a comment.
        const std::size_t kept = static_cast<std::size_t>(CutComment(line.data(), line.size()) - line.data());
        if (kept > 0) {
          std::copy_n(line.data(), kept, out + written);
          written += kept;
          out[written++] = 0;
        }
      }
    }
    while (!lineBreak(at(i)) && !lineEnd(at(i))) ++i;
    while (lineBreak(at(i)) || at(i) == ' ' || at(i) == '\t') ++i;
    if (lineEnd(at(i))) break;
  }
  out[written] = kEndMark;
  return written;
}

// Second pass: "[A]", "x = 1" and "[B]" become "[A]", "x=1", an empty line and "[B]". The input is
// a run of NUL-terminated lines, and count excludes the end mark.
ScriptPtr CInfWalk::CreateScriptContext(const char16_t* text, std::size_t count, std::uint32_t flags) {
  auto script = std::make_unique<CompiledScript>();
  CompiledScript& out = *script;
  out.reserve(2 * count + 8);
  bool quoted = false, bracketed = false;
  // The loop leaves out the final unit, normally the last line's NUL; the code after the loop
  // supplies the ending, and adds that unit if it turns out to be text.
  const std::size_t last = count > 0 ? count - 1 : 0;
  auto lineEnd = [&](std::size_t i) {
    // i is at a NUL or CR: skip the run of breaks and blanks, and write the terminator.
    std::size_t j = i + 1;
    while (j < last && (text[j] == 0 || IsTrimmed(text[j]))) ++j;
    // Quotes and brackets do not reach across lines, so an unclosed one affects just its own line.
    quoted = bracketed = false;
    const char16_t next = j < last ? text[j] : 0;
    // Before a comment line no terminator is written yet, as skipping the comment calls this
    // again. Writing both would make an empty line and end the section too soon.
    if (next != u';') {
      out.push_back(0);
      // The second NUL forms the empty line at which walks through the previous section stop.
      if (next == u'[') out.push_back(0);
    }
    return j;
  };
  for (std::size_t i = 0; i < last;) {
    const char16_t c = text[i];
    // Inside quotes and brackets everything is kept, which preserves blanks in values and in
    // section names such as "[My Files]".
    const bool plain = !quoted && !bracketed;
    if (c == u' ' || (c == u'\t' && !(plain && (flags & kTabIsComma)))) {
      if ((flags & kKeepBlanks) || !plain) out.push_back(c);
      ++i;
    } else if (c == u'\t') {
      // Reached only outside quotes and brackets with kTabIsComma set, so a tab then separates
      // fields.
      out.push_back(u',');
      ++i;
    } else if (c == kLF) {
      ++i;
    } else if (c == 0 || c == kCR) {
      i = lineEnd(i);
    } else if (c == u';' && plain) {
      std::size_t j = i;
      while (j < last && text[j] != 0) ++j;
      i = j < last ? lineEnd(j) : j;
      if (j >= last) quoted = bracketed = false;
    } else {
      // Each mark is ignored inside the other: a quote within a section name opens nothing, and a
      // bracket within a quoted value starts no header.
      if (c == u'"' && !bracketed) quoted = !quoted;
      if (c == u'[' && !quoted) bracketed = true;
      if (c == u']' && !quoted) bracketed = false;
      out.push_back(c);
      ++i;
    }
  }
  if (out.empty() || out.back() != 0) {
    if (count > 0 && text[last] != 0 && text[last] != kEndMark) out.push_back(text[last]);
    out.insert(out.end(), {0, 0});
  }
  // The end mark comes after empty lines, so a walk through the last section stops the same way as
  // in any other.
  out.insert(out.end(), {0, 0, kEndMark});
  return script;
}

bool CInfWalk::MultiByteToWideChar(std::uint32_t encoding, std::uint32_t, const char* bytes, std::ptrdiff_t count,
                                   std::u16string& out) {
  out.clear();
  if (!bytes) return false;
  // False means only that the bytes were null. An encoding other than these two, like malformed
  // input, gives an empty text and true, so callers that care must look at the text. A negative
  // count means the bytes end with a NUL.
  if (encoding != kDefaultCStringEncoding && encoding != kEncodingUtf8) return true;
  const std::size_t n = count < 0 ? std::strlen(bytes) : static_cast<std::size_t>(count);
  if (!DecodeUtf8(bytes, n, out)) out.clear();
  return true;
}

bool CInfWalk::WideCharToMultiByte(std::uint32_t, std::uint32_t, const char16_t* text, std::ptrdiff_t,
                                   std::string& out) {
  out.clear();
  if (!text) return false;
  // The encoding and count arguments are ignored: the result is UTF-8, and the text must end with
  // a NUL.
  if (!EncodeUtf8(std::u16string_view(text), out)) out.clear();
  return true;
}

// ---- handing scripts over ----

bool CInfWalk::Attach(ScriptPtr script) {
  // A null script is refused and leaves the present one and its positions untouched.
  if (!script) return false;
  script_ = std::move(script);
  // The saved lines pointed into the script just replaced.
  for (Position& position : positions_) position.line = nullptr;
  return true;
}

// Hands ownership to the caller and drops all saved positions, so a restore for an earlier save
// has no further effect.
ScriptPtr CInfWalk::Detach() {
  positions_.resize(1);
  positions_.front().line = nullptr;
  return std::move(script_);
}

// Puts the other script's text behind this one and leaves the other unchanged. QueryInfSection
// takes the first match, so where both have a section of the same name, this script's own is
// found. The current line is lost.
bool CInfWalk::MurgeContext(const CInfWalk& other) {
  if (!script_ || !other.script_) return false;
  const CompiledScript& theirs = *other.script_;
  const auto end = std::find(theirs.begin(), theirs.end(), kEndMark);
  const CompiledScript& ours = *script_;
  std::size_t kept = ours.size();
  while (kept > 0 && (ours[kept - 1] == 0 || ours[kept - 1] == kEndMark)) --kept;
  auto merged = std::make_unique<CompiledScript>(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(kept));
  // One NUL ends our last line and the other forms the empty line that closes its section; without
  // it, walks would run on into the other script.
  if (kept > 0) merged->insert(merged->end(), {0, 0});
  merged->insert(merged->end(), theirs.begin(), end == theirs.end() ? end : end + 1);
  if (end == theirs.end()) merged->push_back(kEndMark);
  // This frees the old text that the copy above was made from, so the merged script must be
  // complete by now.
  Detach();
  return Attach(std::move(merged));
}

bool CInfWalk::CreateScriptFileForChecking(const std::string& scriptPath, const CompiledScript& script) {
  std::string output = scriptPath;
  const std::size_t slash = output.find_last_of('/');
  const std::size_t dot = output.find_last_of('.');
  // A dot counts only after the last slash: "/a/setup.inf" gives "/a/setup.TXT", while
  // "/a.b/setup" gives "/a.b/setup.TXT".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    output.replace(dot + 1, std::string::npos, "TXT");
  } else {
    output += ".TXT";
  }
  // The little-endian byte order mark, matched by the low byte first in each unit below.
  std::vector<std::uint8_t> bytes{0xFF, 0xFE};
  auto unit = [&](char16_t c) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
  };
  auto newline = [&] { unit(u'\r'), unit(u'\n'); };
  bool previousEmpty = false;
  for (std::size_t i = 0; i < script.size() && script[i] != kEndMark;) {
    if (script[i] == 0) {
      // One empty line separates sections and is written as a blank line; two in a row are taken
      // as the end of the script.
      if (previousEmpty) break;
      newline();
      previousEmpty = true;
      ++i;
      continue;
    }
    previousEmpty = false;
    for (; i < script.size() && script[i] != 0 && script[i] != kEndMark; ++i) unit(script[i]);
    newline();
    ++i;
  }
  newline();
  // Whole or not at all, in place of an older copy, whose mode it keeps.
  return platform::SaveFile(platform::FileRef(output), bytes, kCheckingFileMode) == platform::kNoErr;
}

// ---- queries on any script ----

const char16_t* CInfWalk::QueryNextInfLine(const char16_t* position) {
  // The end mark is never passed, so repeated calls at the end stay there.
  if (!position || *position == kEndMark) return position;
  while (*position != 0 && *position != kEndMark) ++position;
  return *position == 0 ? position + 1 : position;
}

const char16_t* CInfWalk::QueryNextField(const char16_t* position) {
  // A separator within quotes belongs to the value. When no field is left, the result is the end
  // of the line and not null.
  bool quoted = false;
  for (; !IsLineEnd(*position); ++position) {
    if (*position == u'"') quoted = !quoted;
    if (IsSeparator(*position) && !quoted) return position + 1;
  }
  return position;
}

const char16_t* CInfWalk::QueryInfSection(const char16_t* script, const char16_t* name) {
  const std::size_t length = wcslen(name);
  const char16_t* position = script;
  for (;;) {
    while (*position == 0) ++position;
    if (*position == kEndMark) return position;
    // The closing bracket must follow at once, which keeps "OS" from matching "[OS.Definition]".
    if (position[0] == u'[' && SameFolded(position + 1, name ? name : u"", length) && position[length + 1] == u']') {
      // This is the line after the header, and for a section without lines it is already the empty
      // one.
      return QueryNextInfLine(position);
    }
    position = QueryNextInfLine(position);
  }
}

// Searches from the given line to the end of its section. The result is never null for a miss but
// the place where the search stopped, so callers test it with IsRealLine.
const char16_t* CInfWalk::QueryMatchLine(const char16_t* position, const char16_t* key) {
  const std::size_t length = wcslen(key);
  for (; IsRealLine(position); position = QueryNextInfLine(position)) {
    const char16_t* p = position;
    while (IsTrimmed(*p)) ++p;
    const bool quoted = *p == u'"';
    if (quoted) ++p;
    if (!SameFolded(p, key ? key : u"", length)) continue;
    p += length;
    if (quoted) {
      // A key quoted in the script is compared without its quotes, but the closing one must come
      // right after it.
      if (*p != u'"') continue;
      ++p;
    }
    while (IsTrimmed(*p)) ++p;
    // The key must be complete: "Font" does not match a line "FontSpec=1".
    if (IsLineEnd(*p) || IsSeparator(*p)) return position;
  }
  return position;
}

const char16_t* CInfWalk::QueryInfPosition(const char16_t* script, const char16_t* section, const char16_t* key) {
  const char16_t* position = QueryInfSection(script, section);
  // Without a key the first line of the section is the answer.
  if (key && *key && IsRealLine(position)) position = QueryMatchLine(position, key);
  return position;
}

std::size_t CInfWalk::GetLineCharCount(const char16_t* line) { return IsLineEnd(line ? *line : 0) ? 0 : wcslen(line); }

std::size_t CInfWalk::GetLineChar(const char16_t* line, char16_t* buffer, std::size_t capacity) {
  if (!line || !buffer) return 0;
  std::size_t copied = 0;
  // A line that fills the buffer gets no NUL; the returned count never includes it.
  for (std::size_t i = 0; i < capacity; ++i) {
    buffer[i] = line[i];
    if (line[i] == 0) break;
    ++copied;
  }
  return copied;
}

// In k=a,b field 0 is "k", field 1 "a" and field 2 "b"; in a,b there is no field 0 and field 1 is
// "a". A line without separators is both field 0 and field 1. False means empty, absent or too
// long for the buffer, and length tells these apart.
bool CInfWalk::ParseFieldW(const char16_t* line, std::size_t field, char16_t* buffer, std::size_t capacity,
                           std::size_t* length) {
  if (length) *length = 0;
  if (!line || IsLineEnd(*line)) return false;
  bool quoted = false;
  const char16_t* p = line;
  for (; !IsLineEnd(*p) && !(IsSeparator(*p) && !quoted); ++p) {
    if (*p == u'"') quoted = !quoted;
  }
  const char16_t* start = line;
  if (field == 0) {
    // A comma found first means the line has no key.
    if (*p == u',') return false;
  } else if (*p == u'=' && !quoted) {
    start = p + 1;
  }
  // Passes field - 1 separators. Further equals signs separate as well, so k=a=b has "b" as field
  // 2.
  for (std::size_t k = 1; k < field; ++k) {
    quoted = false;
    for (; !IsLineEnd(*start) && !(IsSeparator(*start) && !quoted); ++start) {
      if (*start == u'"') quoted = !quoted;
    }
    if (IsLineEnd(*start)) return false;
    ++start;
  }
  while (IsTrimmed(*start)) ++start;
  const char16_t* end = start;
  quoted = false;
  for (; !IsLineEnd(*end) && !(IsSeparator(*end) && !quoted); ++end) {
    if (*end == u'"') quoted = !quoted;
  }
  while (end > start && IsTrimmed(end[-1])) --end;
  std::size_t count = 0;
  for (const char16_t* c = start; c < end; ++c) {
    if (*c == u'"') continue;
    if (buffer && count < capacity) buffer[count] = *c;
    // Counts on past the capacity, so a call without a buffer measures the value; quotes are
    // neither copied nor counted.
    ++count;
  }
  if (buffer && count < capacity) buffer[count] = 0;
  if (length) *length = count;
  // Strictly less, because the NUL needs a place.
  return count > 0 && count < capacity;
}

bool CInfWalk::ParseField(std::u16string_view line, std::size_t field, std::u16string& out) {
  const std::u16string copy = Terminated(line);
  std::size_t length = 0;
  // The first call measures and the second copies. The result of the first is ignored, as it is
  // false for a capacity of 0 even when the field exists.
  ParseFieldW(copy.c_str(), field, nullptr, 0, &length);
  if (length == 0) return false;
  std::u16string value(length + 1, u'\0');
  ParseFieldW(copy.c_str(), field, value.data(), value.size(), &length);
  value.resize(length);
  out = std::move(value);
  return true;
}

bool CInfWalk::MiscParseField(const char16_t* line, std::size_t field, char* bytes, std::size_t capacity,
                              std::size_t* length, std::uint32_t encoding) {
  if (length) *length = 0;
  std::u16string value;
  if (!ParseField(line ? std::u16string_view(line) : std::u16string_view(), field, value)) return false;
  std::string converted;
  WideCharToMultiByte(encoding, 0, value.c_str(), -1, converted);
  // Set to the full size in bytes before copying, so it tells the room needed when the copy fails.
  if (length) *length = converted.size();
  return !converted.empty() && CopyBytes(converted, bytes, capacity);
}

bool CInfWalk::ParseFieldA(const char* line, std::size_t field, char* buffer, std::size_t capacity,
                           std::size_t* length) {
  if (length) *length = 0;
  std::u16string wide;
  if (!MultiByteToWideChar(kDefaultCStringEncoding, 0, line, -1, wide)) return false;
  return MiscParseField(wide.c_str(), field, buffer, capacity, length, kDefaultCStringEncoding);
}

std::size_t CInfWalk::GetFieldCountW(const char16_t* line) {
  if (!line || IsLineEnd(*line)) return 0;
  bool quoted = false;
  const char16_t* p = line;
  for (; !IsLineEnd(*p) && !(IsSeparator(*p) && !quoted); ++p) {
    // A backslash before a quote keeps it from opening or closing.
    if (*p == u'"' && !(p > line && p[-1] == u'\\')) quoted = !quoted;
  }
  // A line without any separator counts as having no fields.
  if (IsLineEnd(*p)) return 0;
  // The key is not counted: k=a,b has 2 fields, and so has a,b.
  const char16_t* start = *p == u'=' ? p + 1 : line;
  std::size_t count = 0;
  quoted = false;
  for (const char16_t* field = start;;) {
    const char16_t* q = field;
    for (; !IsLineEnd(*q) && !(IsSeparator(*q) && !quoted); ++q) {
      if (*q == u'"' && !(q > line && q[-1] == u'\\')) quoted = !quoted;
    }
    if (IsLineEnd(*q)) {
      // An empty field counts between separators but not at the end: k=a,,b has 3 fields and k=a,
      // has 1.
      if (q != field) ++count;
      return count;
    }
    ++count;
    field = q + 1;
  }
}

std::size_t CInfWalk::GetFieldCountA(const char* line) {
  std::u16string wide;
  if (!MultiByteToWideChar(kDefaultCStringEncoding, 0, line, -1, wide)) return 0;
  return GetFieldCountW(wide.c_str());
}

std::size_t CInfWalk::GetFieldCount(std::u16string_view line) { return GetFieldCountW(Terminated(line).c_str()); }

// ---- walking ----

bool CInfWalk::FindFirstLineW(const char16_t* section, const char16_t* key) {
  if (!script_) return false;
  // The current line moves even when nothing is found; callers that still need the old one save it
  // first with SaveRestorePosition.
  Current().line = QueryInfPosition(script_->data(), section, key);
  return IsRealLine(Current().line);
}

bool CInfWalk::FindFirstLineA(const char* section, const char* key) {
  std::u16string wideSection, wideKey;
  if (!MultiByteToWideChar(encoding_, 0, section, -1, wideSection)) return false;
  if (key && !MultiByteToWideChar(encoding_, 0, key, -1, wideKey)) return false;
  // A null key stays null here and means the section's first line.
  return FindFirstLineW(wideSection.c_str(), key ? wideKey.c_str() : nullptr);
}

bool CInfWalk::FindFirstLine(std::u16string_view section, std::u16string_view key) {
  const std::u16string s = Terminated(section), k = Terminated(key);
  return FindFirstLineW(s.c_str(), k.c_str());
}

// False marks the end of the section, and a loop must stop there: the next call would step over
// the empty line onto the following section's header.
bool CInfWalk::FindNextLine() {
  const char16_t* line = LineOrNull();
  if (!line) return false;
  Current().line = QueryNextInfLine(line);
  return IsRealLine(Current().line);
}

bool CInfWalk::FindNextMatchLineW(const char16_t* key) {
  const char16_t* line = LineOrNull();
  if (!line) return false;
  // The search starts after the current line, so the same line is not found twice, and it ends
  // with the section.
  const char16_t* next = QueryNextInfLine(line);
  if (IsRealLine(next)) next = QueryMatchLine(next, key);
  Current().line = next;
  return IsRealLine(next);
}

bool CInfWalk::FindNextMatchLineA(const char* key) {
  std::u16string wide;
  if (!MultiByteToWideChar(encoding_, 0, key, -1, wide)) return false;
  return FindNextMatchLineW(wide.c_str());
}

bool CInfWalk::FindNextMatchLine(std::u16string_view key) { return FindNextMatchLineW(Terminated(key).c_str()); }

std::size_t CInfWalk::GetFieldCount() { return GetFieldCountW(CurrentLine()); }

std::size_t CInfWalk::GetLineCountW(const char16_t* section) {
  if (!script_ || !section || !*section) return 0;
  std::size_t count = 0;
  // Walks with a pointer of its own and leaves the current line where it was.
  for (const char16_t* p = QueryInfSection(script_->data(), section); IsRealLine(p); p = QueryNextInfLine(p)) ++count;
  return count;
}

std::size_t CInfWalk::GetLineCountA(const char* section) {
  std::u16string wide;
  if (!MultiByteToWideChar(encoding_, 0, section, -1, wide)) return 0;
  return GetLineCountW(wide.c_str());
}

std::size_t CInfWalk::GetLineCount(std::u16string_view section) { return GetLineCountW(Terminated(section).c_str()); }

std::size_t CInfWalk::GetLineTextW(char16_t* buffer, std::size_t capacity) {
  const char16_t* line = CurrentLine();
  if (!line) return 0;
  // A capacity of 0 asks for the length alone.
  if (capacity == 0) return GetLineCharCount(line);
  return GetLineChar(line, buffer, capacity);
}

std::size_t CInfWalk::GetLineTextW(const char16_t* section, const char16_t* key, char16_t* buffer,
                                   std::size_t capacity) {
  if (!script_) return 0;
  const char16_t* found = QueryInfPosition(script_->data(), section, key);
  if (!IsRealLine(found)) return 0;
  // Moved only on success, unlike in FindFirstLineW.
  Current().line = found;
  return GetLineTextW(buffer, capacity);
}

namespace {
std::size_t CopyLineBytes(const std::u16string& text, char* buffer, std::size_t capacity) {
  std::string bytes;
  CInfWalk::WideCharToMultiByte(kDefaultCStringEncoding, 0, text.c_str(), -1, bytes);
  if (capacity == 0) return bytes.size();
  if (!buffer) return 0;
  // When the text does not fit, the buffer is full without a NUL and the capacity is returned as
  // the number of bytes copied.
  return CopyBytes(bytes, buffer, capacity) ? bytes.size() : capacity;
}
}  // namespace

std::size_t CInfWalk::GetLineTextA(char* buffer, std::size_t capacity) {
  std::u16string text;
  if (!GetLineText(text)) return 0;
  return CopyLineBytes(text, buffer, capacity);
}

std::size_t CInfWalk::GetLineTextA(const char* section, const char* key, char* buffer, std::size_t capacity) {
  std::u16string wideSection, wideKey;
  if (!MultiByteToWideChar(encoding_, 0, section, -1, wideSection)) return 0;
  if (key && !MultiByteToWideChar(encoding_, 0, key, -1, wideKey)) return 0;
  // Called only to make the found line current; the call after it then reads that line as bytes.
  if (GetLineTextW(wideSection.c_str(), key ? wideKey.c_str() : nullptr, nullptr, 0) == 0) return 0;
  return GetLineTextA(buffer, capacity);
}

bool CInfWalk::GetLineText(std::u16string_view section, std::u16string_view key, std::u16string& out) {
  const std::u16string s = Terminated(section), k = Terminated(key);
  if (GetLineTextW(s.c_str(), k.c_str(), nullptr, 0) > 0) GetLineText(out);
  // When no line is found, out keeps its content and the result merely says whether it holds text,
  // so a default placed there beforehand comes back with true.
  return !out.empty();
}

bool CInfWalk::GetLineText(std::u16string& out) {
  const std::size_t length = GetLineTextW(nullptr, 0);
  if (length == 0) return !out.empty();
  std::u16string text(length + 1, u'\0');
  text.resize(GetLineTextW(text.data(), text.size()));
  out = std::move(text);
  return !out.empty();
}

void CInfWalk::GetLineTextW(char16_t* key, std::size_t* keyCapacity, char16_t* value, std::size_t* valueCapacity) {
  // A buffer whose capacity is unknown is refused before anything is written.
  if ((key && !keyCapacity) || (value && !valueCapacity)) return;
  const char16_t* line = CurrentLine();
  if (!line) {
    if (keyCapacity) *keyCapacity = 0;
    if (valueCapacity) *valueCapacity = 0;
    return;
  }
  const std::u16string_view whole(line);
  // Splits at the first equals sign: k=a,b gives "k" and "a,b". Without one, the whole line is the
  // value and the key length is 0.
  const std::size_t equals = whole.find(u'=');
  auto fill = [](std::u16string_view text, char16_t* buffer, std::size_t* capacity) {
    if (!capacity) return;
    if (buffer) {
      // A short buffer gets what fits and no NUL, while the capacity afterwards still reports the
      // full length.
      const std::size_t n = std::min(text.size(), *capacity);
      std::copy_n(text.data(), n, buffer);
      if (*capacity > text.size()) buffer[text.size()] = 0;
    }
    *capacity = text.size();
  };
  if (equals == std::u16string_view::npos) {
    if (keyCapacity) *keyCapacity = 0;
    fill(whole, value, valueCapacity);
  } else {
    fill(whole.substr(0, equals), key, keyCapacity);
    fill(whole.substr(equals + 1), value, valueCapacity);
  }
}

void CInfWalk::GetLineTextA(char* key, std::size_t* keyCapacity, char* value, std::size_t* valueCapacity) {
  if ((key && !keyCapacity) || (value && !valueCapacity)) return;
  // The byte buffers receive UTF-16 units; their capacities are counted in bytes.
  std::size_t keyUnits = keyCapacity ? *keyCapacity / 2 : 0, valueUnits = valueCapacity ? *valueCapacity / 2 : 0;
  std::vector<char16_t> keyText(keyUnits), valueText(valueUnits);
  GetLineTextW(key ? keyText.data() : nullptr, keyCapacity ? &keyUnits : nullptr, value ? valueText.data() : nullptr,
               valueCapacity ? &valueUnits : nullptr);
  if (keyCapacity) {
    // Takes the NUL along if there is room, never more than the buffer: 8 bytes hold 4 units, so
    // "ab" copies 3 units and reports 4 bytes.
    if (key) std::memcpy(key, keyText.data(), std::min(keyText.size(), keyUnits + 1) * 2);
    *keyCapacity = keyUnits * 2;
  }
  if (valueCapacity) {
    if (value) std::memcpy(value, valueText.data(), std::min(valueText.size(), valueUnits + 1) * 2);
    *valueCapacity = valueUnits * 2;
  }
}

void CInfWalk::GetLineText(std::u16string& key, std::u16string& value) {
  std::size_t keyLength = 0, valueLength = 0;
  // Measures first; without a current line both lengths are 0 and both texts end up empty.
  GetLineTextW(nullptr, &keyLength, nullptr, &valueLength);
  key.assign(keyLength + 1, u'\0');
  value.assign(valueLength + 1, u'\0');
  std::size_t keyCapacity = key.size(), valueCapacity = value.size();
  GetLineTextW(key.data(), &keyCapacity, value.data(), &valueCapacity);
  key.resize(keyLength);
  value.resize(valueLength);
}

bool CInfWalk::GetStringFieldW(std::size_t field, char16_t* buffer, std::size_t capacity, std::size_t* length) {
  const char16_t* line = CurrentLine();
  if (!line) {
    if (length) *length = 0;
    return false;
  }
  return infParseFieldW(line, field, buffer, capacity, length);
}

bool CInfWalk::GetStringFieldA(std::size_t field, char* buffer, std::size_t capacity, std::size_t* length) {
  if (length) *length = 0;
  const char16_t* line = CurrentLine();
  return line && infParseFieldA(line, field, buffer, capacity, length);
}

bool CInfWalk::GetStringField(std::size_t field, std::u16string& out) {
  const char16_t* line = CurrentLine();
  return line && infParseField(line, field, out);
}

bool CInfWalk::infParseFieldW(const char16_t* line, std::size_t field, char16_t* buffer, std::size_t capacity,
                              std::size_t* length) {
  return ParseFieldW(line, field, buffer, capacity, length);
}

bool CInfWalk::infParseFieldA(const char16_t* line, std::size_t field, char* buffer, std::size_t capacity,
                              std::size_t* length) {
  // A buffer is required here, so the length cannot be asked for without one.
  return buffer && MiscParseField(line, field, buffer, capacity, length, encoding_);
}

bool CInfWalk::infParseField(const char16_t* line, std::size_t field, std::u16string& out) {
  std::size_t length = 0;
  infParseFieldW(line, field, nullptr, 0, &length);
  if (length == 0) return false;
  std::u16string value(length + 1, u'\0');
  infParseFieldW(line, field, value.data(), value.size(), &length);
  value.resize(length);
  out = std::move(value);
  return true;
}

bool CInfWalk::SaveRestorePosition(bool save) {
  if (!script_) return false;
  if (save) {
    // Copies the top entry, so searches go on from the same line and change only the copy.
    positions_.push_back(positions_.back());
  } else if (positions_.size() > 1) {
    positions_.pop_back();
  }
  return true;
}

// ---- substitution ----

bool CInfWalk::ReplaceStringFromSectionW(const char16_t* section, const char16_t* text, char16_t* out,
                                         std::size_t capacity, std::size_t* length) {
  if (!script_ || !text) return false;
  std::size_t n = 0;
  // Adds to n even when nothing is copied, so n ends as the length needed. Literal pieces go in
  // whole or not at all, while a looked-up value may be cut.
  auto put = [&](std::u16string_view piece, bool whole) {
    if (out && n < capacity) {
      const std::size_t room = capacity - n;
      if (!whole || piece.size() <= room) std::copy_n(piece.data(), std::min(piece.size(), room), out + n);
    }
    n += piece.size();
  };
  auto terminate = [&] {
    if (out && n < capacity) out[n] = 0;
  };
  const std::u16string_view all(text);
  std::size_t i = 0;
  while (i < all.size()) {
    // Without a further percent sign this is the end of the text.
    const std::size_t percent = std::min(all.find(u'%', i), all.size());
    put(all.substr(i, percent - i), true);
    terminate();
    if (percent == all.size()) break;
    if (percent + 1 == all.size()) {
      put(u"%", true);
      i = percent + 1;
    } else if (all[percent + 1] == u'%') {
      // A doubled percent sign stands for one.
      put(u"%", true);
      i = percent + 2;
    } else {
      const std::size_t close = all.find(u'%', percent + 1);
      if (close == std::u16string_view::npos) {
        put(all.substr(percent), true);
        i = all.size();
      } else {
        const std::u16string key(all.substr(percent + 1, close - percent - 1));
        // The lookup moves the current line, and the caller may be in the middle of walking this
        // same script.
        SaveRestorePosition(true);
        std::u16string value;
        if (FindFirstLineW(section, key.c_str())) {
          // With a line App="Tool", "%App% 2" becomes "Tool 2". The value is not scanned again, so
          // percent signs in it stay as they are.
          GetStringField(1, value);
          put(value, false);
        } else {
          // An unknown name stays in the text with both its percent signs.
          put(all.substr(percent, close - percent + 1), true);
        }
        SaveRestorePosition(false);
        i = close + 1;
      }
    }
    terminate();
  }
  if (n > 0 && length) *length = n;
  return n > 0 && n < capacity;
}

bool CInfWalk::ReplaceStringFromSectionA(const char* section, const char* text, char* out, std::size_t capacity,
                                         std::size_t* length) {
  if (!section || !text) return false;
  std::u16string wideSection, wideText, result;
  if (!MultiByteToWideChar(encoding_, 0, section, -1, wideSection)) return false;
  if (!MultiByteToWideChar(encoding_, 0, text, -1, wideText)) return false;
  if (!ReplaceStringFromSection(wideSection, wideText, result)) return false;
  std::string bytes;
  WideCharToMultiByte(encoding_, 0, result.c_str(), -1, bytes);
  if (length) *length = bytes.size();
  return !bytes.empty() && CopyBytes(bytes, out, capacity);
}

bool CInfWalk::ReplaceStringFromSection(std::u16string_view section, std::u16string_view text, std::u16string& out) {
  const std::u16string s = Terminated(section), t = Terminated(text);
  std::size_t length = 0;
  // This pass only measures; length stays 0 for an empty text, and the second pass then gives
  // false and an empty result.
  ReplaceStringFromSectionW(s.c_str(), t.c_str(), nullptr, 0, &length);
  std::u16string result(length + 1, u'\0');
  const bool done = ReplaceStringFromSectionW(s.c_str(), t.c_str(), result.data(), result.size(), &length);
  result.resize(done ? length : 0);
  out = std::move(result);
  return done;
}

// ---- numbers ----

std::int64_t CInfWalk::hatolW(const char16_t* text) {
  if (!text) return 0;
  bool prefixed = false;
  const std::int64_t value = PrefixedNumber(text, prefixed);
  return prefixed ? value : DecimalNumber(text);
}

std::int64_t CInfWalk::hatolA(const char* text) {
  if (!text) return 0;
  bool prefixed = false;
  const std::int64_t value = PrefixedNumber(text, prefixed);
  if (prefixed) return value;
  // Reads whole numbers only: "1e3" gives 1 here but 1000 in hatolW. Both saturate beyond 64 bits.
  return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
}

std::int64_t CInfWalk::hatol(std::u16string_view text) { return hatolW(Terminated(text).c_str()); }

std::int64_t CalcPlus(std::int64_t left, std::int64_t right) {
  // Signed overflow is undefined, so the sum is formed unsigned and wraps. The difference and
  // product do the same.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(left) + static_cast<std::uint64_t>(right));
}
std::int64_t CalcMinus(std::int64_t left, std::int64_t right) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(left) - static_cast<std::uint64_t>(right));
}
std::int64_t CalcMultiplication(std::int64_t left, std::int64_t right) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(left) * static_cast<std::uint64_t>(right));
}
std::int64_t CalcDivision(std::int64_t left, std::int64_t right) {
  // Division by zero gives back the left side instead of trapping.
  if (right == 0) return left;
  if (right == -1) return CalcMinus(0, left);  // the smallest value wraps instead of trapping
  return left / right;
}

// Works out one operator between two plain numbers: "3*4" gives 12. The table's order decides
// which sign is looked for first, not the position in the text.
std::int64_t CInfWalkInfo::hatol(std::u16string_view text) {
  struct Operator {
    char16_t sign;
    std::int64_t (*apply)(std::int64_t, std::int64_t);
  };
  static constexpr Operator kOperators[] = {
      {u'+', CalcPlus}, {u'-', CalcMinus}, {u'*', CalcMultiplication}, {u'/', CalcDivision}};
  for (const Operator& op : kOperators) {
    const std::size_t at = text.find(op.sign);
    if (at == std::u16string_view::npos) continue;
    const std::u16string_view left = text.substr(0, at), right = text.substr(at + 1);
    // A sign at the start is no operator: "-5" has an empty left side and is read as a plain
    // number.
    if (left.empty() || right.empty()) break;
    return op.apply(CInfWalk::hatol(left), CInfWalk::hatol(right));
  }
  return CInfWalk::hatol(text);
}

// ---- paths ----

char16_t* CInfWalk::StripPathNameW(char16_t* path) { return StripPath(path); }
char* CInfWalk::StripPathNameA(char* path) { return StripPath(path); }
// The result points into the given path and is valid only as long as that is.
const char16_t* CInfWalk::FileNameW(const char16_t* path) { return LastComponent(path); }
const char* CInfWalk::FileNameA(const char* path) { return LastComponent(path); }
char16_t* CInfWalk::catpathW(char16_t* base, const char16_t* relative) { return CatPath(base, relative); }
char* CInfWalk::catpathA(char* base, const char* relative) { return CatPath(base, relative); }

}  // namespace install::script
