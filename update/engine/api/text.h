// The small text rules that every update decision shares: version comparison, name patterns, the server's list
// lines, and the safe use of names that come from a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// -1, 0 or 1, as platform::CompareVersions orders versions: components are numbers, and with `longest` the longer
// component list counts with a missing component as 0 ("2" = "2.0" = "2.00"); otherwise only the components both
// have. A pre-release ("2.0b1", "2.0-rc1") is below its release, other text after it ("2.0+1") above.
int CompareVersions(std::string_view left, std::string_view right, bool longest = true);
// Whether a version text begins with a number, blanks aside; one that does not tells no version.
bool IsReadableVersion(std::string_view version);

// A glob of "*" and "?" as an extended regular expression, anchored or not. A pattern that does not compile
// matches nothing.
std::string PatternToRegex(std::string_view pattern, bool anchored = true);
// Whether a pattern from outside is cheap to compile. The C library copies a repeated group once per repetition
// operator, so stacked or nested "+" and counted intervals grow it exponentially: a server's pattern of a few dozen of
// them would take gigabytes. Glob patterns need neither, so past a handful such a pattern counts as one that does not
// compile.
bool IsTamePattern(std::string_view pattern);
bool MatchesPattern(std::string_view pattern, std::string_view text, bool anchored = true);
// Full extended regular expression; the first group's text when `group` is set.
bool MatchesRegex(const std::string& expression, std::string_view text, std::string* group = nullptr);

std::vector<std::string> Split(std::string_view text, std::string_view separator);
// CR LF, LF and CR all end a line.
std::vector<std::string> SplitParagraphs(std::string_view text);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
std::string ReplaceAll(std::string_view text, std::string_view target, std::string_view replacement);
std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view target, std::string_view replacement);
// The first occurrence removed, case as written; the text itself when there is none.
std::string RemoveFirst(std::string_view text, std::string_view part);
std::string Trim(std::string_view text, std::string_view characters = " \t\r\n\v\f");
std::string Upper(std::string_view text);
bool Contains(std::string_view text, std::string_view part);
bool ContainsIgnoringCase(std::string_view text, std::string_view part);
bool IsDigits(std::string_view text);  // True for the empty text too.
// Leading blanks and an optional 0x skipped, then hexadecimal digits; 0 when there are none.
unsigned HexValue(std::string_view text);
bool IsValidUtf8(std::string_view text);

// "%.1f" of bytes in megabytes; what is no number counts as 0.
std::string MegabytesText(std::string_view bytes);
double RealValue(std::string_view text);

// Spaces become %20. Empty for an absent text.
std::string SpaceEscapedUrl(std::string_view text);
// Bytes that may not stand in an address (controls, blanks, what is not ASCII, and " # % < > [ \ ] ^ ` { | })
// written as %XX of their UTF-8; the address's own separators stay, and so does a "%" that begins an escape of two
// hexadecimal digits, so that an address whose values are already encoded is not encoded twice.
std::string PercentEscapedUrl(std::string_view text);
// What follows the one "?" of the address; absent unless there is exactly one.
std::optional<std::string> UrlQuery(std::string_view url);
// The host of an "scheme://host[:port]/..." address, in lower case; empty when it has none.
std::string HostOfUrl(std::string_view url);

// A server-given name that may be one path component: not empty, not "." or "..", without "/" or NUL.
bool IsSafeComponent(std::string_view name);
// The last component of a path, and the path without its extension.
std::string LastComponent(std::string_view path);
std::string Extension(std::string_view path);
std::string WithoutExtension(std::string_view path);
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace update
