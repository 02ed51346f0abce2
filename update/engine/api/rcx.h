// Firmware description files: the text that names the devices a firmware release fits and the version it brings,
// and the rules that decide whether that release is newer than what a device reports.
//
// The text part runs up to the first form feed; it is 7-bit ASCII with CR LF line ends. Lines beginning with "#"
// and empty lines are skipped; the first two others must be "RCX" and "MARUT OLVEX OlvexNet Form". A line holding
// "[" and then "]" opens a section; a line KEY = "VALUE" belongs to the section opened last.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update {

using platform::PropertyList;

// Section name -> key -> value; section names and keys in upper case.
using RcxSections = std::map<std::string, std::map<std::string, std::string>>;

class RCXParser {
 public:
  // Nothing when the data or its text part is empty or not ASCII, the header lines are wrong, or it has no section.
  static std::optional<RcxSections> ParseData(std::span<const std::uint8_t> data);
};

// How a file's version is compared with a device's.
enum RcxVersionCheckKind {
  kRcxPrinterFy10 = 0,  // printers, formats fixed by the length of the device's version
  kRcxPrinterFormat = 1,
  kRcxScanner = 2,  // per component, in the "Z_" sections
  kRcxPrinterFormat3 = 3,
  kRcxNoCheck = 4,
};

// The largest RCX file that is read: a description with its binary part, many times over.
inline constexpr std::uintmax_t kMaxRcxFileBytes = std::uintmax_t{16} << 20;

class RCXDataModel {
 public:
  // Nothing when the file does not parse, its header version is not 2 or 3, or its file type is unknown.
  static std::optional<RCXDataModel> InitWithRCXData(std::span<const std::uint8_t> data);
  // The same for a file that an archive held; nothing, too, when it is no plain file or larger than
  // kMaxRcxFileBytes.
  static std::optional<RCXDataModel> InitWithRCXFile(const std::string& path);
  // From the dictionary form, without checks; a missing kind reads as 0.
  static RCXDataModel InitWithDictionary(const PropertyList& dictionary);

  PropertyList DictionaryRepresentation() const;
  const RcxSections& Information() const { return dictionary_RCXDataInformation; }
  int VersionCheckKind() const { return int_VersionCheckKind; }
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // 1 when this file's firmware applies to the device and is newer than its version; 0 or -1 otherwise.
  int CompareVersion(std::string_view deviceVersion) const;
  // 1 when the other file names no version; otherwise CompareVersion of its version.
  int CompareVersionWithRCXDataModel(const RCXDataModel& other) const;

 private:
  int PrinterRule(std::string_view deviceVersion) const;
  int ScannerRule(std::string_view deviceVersion) const;

  RcxSections dictionary_RCXDataInformation;
  int int_VersionCheckKind = kRcxPrinterFy10;
};

// The elements that a format such as "$(0,5),$(10,1)+$(11,1)+$(8,2)" takes from a version; empty when any part of
// the format cannot be read (a negative start or length among them).
std::vector<std::string> RcxVersionList(std::string_view version, std::string_view format);

// A file pattern ("*", "?") searched anywhere in the text. `compiled` tells whether it made a valid expression; one
// that did not counts as matching.
bool RcxPatternMatches(std::string_view pattern, std::string_view text, bool* compiled = nullptr);

}  // namespace update
