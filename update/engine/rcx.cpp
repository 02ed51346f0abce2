#include "update/engine/api/rcx.h"

#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::string_view kHeaderLine1 = "RCX";
constexpr std::string_view kHeaderLine2 = "MARUT OLVEX OlvexNet Form";
constexpr std::string_view kKindKey = "int_VersionCheckKind";
constexpr std::string_view kInformationKey = "dictionary_RCXDataInformation";

int KindOfFileType(const std::string& type) {
  if (type == "8") return kRcxPrinterFy10;
  if (type == "11") return kRcxPrinterFormat;
  // FetchKit's build reads printers' files only.
  if (!Profile().scannerFirmware) return kRcxNoCheck;
  if (type == "13") return kRcxScanner;
  if (type == "15") return kRcxPrinterFormat3;
  return kRcxNoCheck;
}

std::string WithoutBlanks(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != ' ' && c != '\t') result += c;
  }
  return result;
}

// Leading blanks, a sign and digits, as a lenient integer reading does; what is no number reads as 0.
std::int64_t LenientInteger(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  std::int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), INT_MAX);
  }
  return negative ? -value : value;
}

// One "(start,length)" or "(start)" token applied to the version; nothing when the token cannot be read.
std::optional<std::string> Piece(std::string_view version, std::string_view token) {
  if (token.size() < 2 || token.front() != '(' || token.back() != ')') return std::nullopt;
  const std::vector<std::string> numbers = Split(token.substr(1, token.size() - 2), ",");
  if (numbers.size() > 2) return std::nullopt;
  const std::int64_t start = LenientInteger(numbers[0]);
  const std::int64_t length = numbers.size() == 2 ? LenientInteger(numbers[1]) : 0;
  // A negative position would reach before the version's first character.
  if (start < 0 || length < 0) return std::nullopt;
  if (static_cast<std::int64_t>(version.size()) <= start) return std::string();
  const std::string_view rest = version.substr(static_cast<std::size_t>(start));
  if (numbers.size() == 1) return std::string(rest);
  return std::string(rest.substr(0, static_cast<std::size_t>(length)));
}

std::optional<std::string> Part(std::string_view version, std::string_view part) {
  std::string text;
  for (const std::string& token : Split(ReplaceAll(part, "$", ""), "+")) {
    const std::optional<std::string> piece = Piece(version, token);
    if (!piece) return std::nullopt;
    text += *piece;
  }
  return text;
}

bool AnyPatternMatches(const std::string& list, std::string_view text) {
  for (const std::string& item : Split(list, ",")) {
    // An empty item gives no pattern and matches nothing.
    if (!item.empty() && RcxPatternMatches(item, text)) return true;
  }
  return false;
}

std::string Broad(std::string item) {
  if (!item.starts_with("*")) item = "*" + item;
  if (!item.ends_with("*")) item += "*";
  return item;
}

int CompareAsText(std::string_view left, std::string_view right) {
  const int order = left.compare(right);
  return order > 0 ? 1 : order < 0 ? -1 : 0;
}

}  // namespace

bool RcxPatternMatches(std::string_view pattern, std::string_view text, bool* compiled) {
  regex_t expression;
  const std::string source = PatternToRegex(pattern, false);
  if (!IsTamePattern(pattern) || regcomp(&expression, source.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
    if (compiled) *compiled = false;
    return true;
  }
  if (compiled) *compiled = true;
  const std::string subject(text);
  const bool found = regexec(&expression, subject.c_str(), 0, nullptr, 0) == 0;
  regfree(&expression);
  return found;
}

std::optional<RcxSections> RCXParser::ParseData(std::span<const std::uint8_t> data) {
  const auto end = std::find(data.begin(), data.end(), kFormFeed);
  const std::span<const std::uint8_t> textPart(data.begin(), end);
  if (textPart.empty()) return std::nullopt;
  if (std::any_of(textPart.begin(), textPart.end(), [](std::uint8_t byte) { return byte > 0x7F; })) {
    return std::nullopt;
  }
  const std::string text(textPart.begin(), textPart.end());

  RcxSections sections;
  std::map<std::string, std::string>* section = nullptr;
  int headerLines = 0;
  bool sectionFound = false;
  for (const std::string& line : Split(text, "\r\n")) {
    if (line.empty() || line.starts_with("#")) continue;
    if (headerLines < 2) {
      if (line != (headerLines == 0 ? kHeaderLine1 : kHeaderLine2)) return std::nullopt;
      ++headerLines;
      continue;
    }
    const std::size_t open = line.find('[');
    const std::size_t close = open == std::string::npos ? std::string::npos : line.find(']', open + 1);
    if (close != std::string::npos) {
      const std::string name = Upper(line.substr(open + 1, close - open - 1));
      if (name.empty()) {
        section = nullptr;
        continue;
      }
      section = &sections[name];
      section->clear();
      sectionFound = true;
      continue;
    }
    const std::vector<std::string> parts = Split(line, "=");
    if (parts.size() < 2 || !section) continue;
    const std::size_t quote = parts[1].find('"');
    if (quote == std::string::npos) continue;
    const std::size_t closing = parts[1].find('"', quote + 1);
    if (closing == std::string::npos) continue;
    (*section)[Upper(Trim(parts[0], " \t"))] = parts[1].substr(quote + 1, closing - quote - 1);
  }
  if (headerLines < 2 || !sectionFound) return std::nullopt;
  return sections;
}

std::optional<RCXDataModel> RCXDataModel::InitWithRCXFile(const std::string& path) {
  // Only a regular file, never through a link, and the one that was looked at: a pipe swapped in would hang the read.
  struct stat status {};
  const platform::Result<int> opened =
      platform::OpenItem(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, platform::ItemKind::kFile, status);
  if (!opened) return std::nullopt;
  const platform::Descriptor in(*opened);
  const auto size = static_cast<std::uintmax_t>(status.st_size);
  if (size > kMaxRcxFileBytes) {
    WriteLog("*** The RCX file is larger than any description: " + std::to_string(size) + " bytes.");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t count = TEMP_FAILURE_RETRY(read(in.Get(), bytes.data() + done, bytes.size() - done));
    if (count <= 0) return std::nullopt;
    done += static_cast<std::size_t>(count);
  }
  return InitWithRCXData(bytes);
}

std::optional<RCXDataModel> RCXDataModel::InitWithRCXData(std::span<const std::uint8_t> data) {
  std::optional<RcxSections> sections = RCXParser::ParseData(data);
  if (!sections) return std::nullopt;
  RCXDataModel model;
  model.dictionary_RCXDataInformation = std::move(*sections);
  const std::optional<std::string> header = model.Value("A", "1");
  if (!header || (*header != "2" && *header != "3")) return std::nullopt;
  model.int_VersionCheckKind = KindOfFileType(model.Value("A", "2").value_or(""));
  if (model.int_VersionCheckKind == kRcxNoCheck) return std::nullopt;
  return model;
}

RCXDataModel RCXDataModel::InitWithDictionary(const PropertyList& dictionary) {
  RCXDataModel model;
  model.int_VersionCheckKind = static_cast<int>(IntegerOf(dictionary, kKindKey).value_or(0));
  const PropertyList* information = dictionary.Find(kInformationKey);
  if (const auto* sections = information ? Entries(*information) : nullptr) {
    for (const auto& [name, keys] : *sections) {
      auto& section = model.dictionary_RCXDataInformation[name];
      if (const auto* values = Entries(keys)) {
        for (const auto& [key, value] : *values) {
          if (const auto* text = value.As<std::string>()) section[key] = *text;
        }
      }
    }
  }
  return model;
}

PropertyList RCXDataModel::DictionaryRepresentation() const {
  PropertyList information{PropertyList::Dictionary{}};
  for (const auto& [name, keys] : dictionary_RCXDataInformation) {
    PropertyList section{PropertyList::Dictionary{}};
    for (const auto& [key, value] : keys) section.Set(key, Text(value));
    information.Set(name, std::move(section));
  }
  PropertyList dictionary{PropertyList::Dictionary{}};
  dictionary.Set(kKindKey, Number(int_VersionCheckKind));
  dictionary.Set(kInformationKey, std::move(information));
  return dictionary;
}

std::optional<std::string> RCXDataModel::Value(std::string_view section, std::string_view key) const {
  const auto found = dictionary_RCXDataInformation.find(std::string(section));
  if (found == dictionary_RCXDataInformation.end()) return std::nullopt;
  const auto value = found->second.find(std::string(key));
  if (value == found->second.end()) return std::nullopt;
  return value->second;
}

int RCXDataModel::CompareVersion(std::string_view version) const {
  if (version.empty()) return 0;
  const std::string machine1 = Value("A", "12").value_or("");
  const std::string_view last11 = version.size() > 11 ? version.substr(version.size() - 11) : version;
  if (!machine1.empty() && !AnyPatternMatches(machine1, last11)) return 0;
  const std::string machine = Value("A", "16").value_or("");
  if (!machine.empty() && !AnyPatternMatches(machine, version)) return 0;

  if (const std::optional<std::string> updatable = Value("A", "14")) {
    bool any = false;
    for (const std::string& item : Split(*updatable, ",")) {
      if (!item.empty() && RcxPatternMatches(Broad(item), version)) {
        any = true;
        break;
      }
    }
    if (!any) return 0;
  } else if (const std::optional<std::string> excluded = Value("A", "15")) {
    for (const std::string& item : Split(*excluded, ",")) {
      if (item.empty()) continue;
      bool compiled = true;
      const bool matches = RcxPatternMatches(Broad(item), version, &compiled);
      if (!compiled) break;
      if (matches) return 0;
    }
  }
  return int_VersionCheckKind == kRcxScanner ? ScannerRule(version) : PrinterRule(version);
}

int RCXDataModel::PrinterRule(std::string_view version) const {
  const std::string fileVersion = Value("D", "3").value_or("");
  std::string format;
  if (int_VersionCheckKind == kRcxPrinterFormat || int_VersionCheckKind == kRcxPrinterFormat3) {
    format = Value("D", "7").value_or("");
  } else if (int_VersionCheckKind == kRcxPrinterFy10) {
    const bool fy10 = RcxPatternMatches("*0000.FY10", fileVersion);
    if (version.size() == 17) {
      format = fy10 ? "$(0,6)" : "$(0,5),$(10,1)+$(11,1)+$(8,2)";
    } else if (version.size() == 11 && !fy10) {
      format = "$(4,1)+$(5,1)+$(2,2)";
    }
  }
  if (fileVersion.empty() || format.empty()) return 0;
  format = WithoutBlanks(format);
  const std::vector<std::string> offered = RcxVersionList(fileVersion, format);
  const std::vector<std::string> present = RcxVersionList(version, format);
  if (offered.empty() || present.empty() || offered.size() != present.size()) return 0;
  int result = 0;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    result = CompareAsText(offered[i], present[i]);
    if (result == 1) return 1;
  }
  return result;
}

int RCXDataModel::ScannerRule(std::string_view version) const {
  // Groups of eight: a four-character component name and its four-character value. A short last group is left out.
  std::map<std::string, std::string> components;
  for (std::size_t at = 0; at + 8 <= version.size(); at += 8) {
    components[WithoutBlanks(version.substr(at, 4))] = WithoutBlanks(version.substr(at + 4, 4));
  }
  int result = 0;
  for (const auto& [name, keys] : dictionary_RCXDataInformation) {
    if (!name.starts_with("Z_")) continue;
    const auto component = keys.find("1");
    const auto offered = keys.find("3");
    const auto format = keys.find("10");
    if (component == keys.end() || offered == keys.end() || format == keys.end() || component->second.empty() ||
        offered->second.empty() || format->second.empty()) {
      continue;
    }
    const std::vector<std::string> list = RcxVersionList(offered->second, WithoutBlanks(format->second));
    if (list.size() != 1) continue;
    const auto present = components.find(component->second);
    if (present == components.end()) continue;
    result = CompareAsText(list[0], present->second);
    if (result == 1) return 1;
  }
  return result;
}

int RCXDataModel::CompareVersionWithRCXDataModel(const RCXDataModel& other) const {
  const std::optional<std::string> version = other.Value("D", "3");
  if (!version) return 1;
  return CompareVersion(*version);
}

std::vector<std::string> RcxVersionList(std::string_view version, std::string_view format) {
  std::vector<std::string> list;
  for (const std::string& part : Split(format, ",$")) {
    std::optional<std::string> text = Part(version, part);
    if (!text) return {};
    list.push_back(std::move(*text));
  }
  return list;
}

}  // namespace update
