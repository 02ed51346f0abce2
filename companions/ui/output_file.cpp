/*
 * Picks the folder, prefix, number and format of a saved scan and writes the image there. The
 * caller's Destination is the state that lasts between saves: SaveScan fills it through
 * ChooseDestination while its folder is unset, and afterwards only moves its number on. The format
 * comes from the name block and the rest from the scan assistant's resource file; what is missing
 * or unusable there falls back to a default.
 */
#include "companions/ui/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/resources.h"
#include "scan/shared/api/scan_assistant_record.h"

namespace scanui {
namespace {

namespace fs = std::filesystem;

// The search for a free number ends here, so a folder full of taken names cannot keep it running
// without end.
constexpr std::int32_t kLastNumber = 999'999;
// The scan assistant's settings: a few records.
constexpr std::uint64_t kAssistantFileMostBytes = 1 << 20;

std::optional<std::string> AssistantFile() {
  const std::string preferences = platform::FolderPath(platform::Folder::kPreferences);
  if (preferences.empty()) return std::nullopt;
  return preferences + "/OLVEX/Olvex Scan/" + kScanAssistantFileName;
}

// Gives nothing when the file or the resource cannot be read, and ChooseDestination then keeps its
// defaults. The file is closed before the result is looked at, so a missing resource does not
// leave it open.
std::optional<ScanAssistantRecord> ReadAssistantRecord() {
  const auto file = AssistantFile();
  if (!file) return std::nullopt;
  const auto opened = platform::OpenResFile(*file, kAssistantFileMostBytes);
  if (!opened) return std::nullopt;
  const auto record = platform::ReadResource(*opened, kScanAssistantType, kScanAssistantId);
  platform::CloseResFile(*opened);
  return record ? ScanAssistantRecord::Parse(*record, ScanAssistantOrder()) : std::nullopt;
}

std::string DefaultFolder() {
  const std::string desktop = platform::FolderPath(platform::Folder::kDesktop);
  return desktop.empty() ? platform::FolderPath(platform::Folder::kTemporaryItems) : desktop;
}

// Three digits are the least, not the most: with the default prefix and extension, 7 gives
// Scan007.png and 1000 gives Scan1000.png.
std::string NumberedName(const Destination& destination) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(destination.next));
  return destination.prefix + number + destination.extension;
}

// The names of the formats that ScanStation's launch can give, as it stores them.
constexpr std::pair<std::string_view, FileFormat> kLaunchFormats[] = {
    {"BITMAP (*.bmp)", FileFormat::kBmp},
    {"JPEG (*.jpg)", FileFormat::kJpeg},
    {"Multi-TIFF (*.tif)", FileFormat::kMultiTiff},
    {"PDF (*.pdf)", FileFormat::kPdf},
    {"PICT(*.pct)", FileFormat::kPng},
    {"Print Color Accord II (JPEG) (*.jpg)", FileFormat::kJpeg},
    {"Print Color Accord II (TIFF) (*.tif)", FileFormat::kTiff},
    {"TIFF (*.tif)", FileFormat::kTiff},
};

}  // namespace

FileFormat LaunchFormat(const NameBlock& names) {
  if (!names.launchedWithParameters) return FileFormat::kPng;
  // The first byte is the length of a Pascal string. It is capped at the field's size less that
  // byte, so too great a length cannot lead the view past the field.
  const std::string_view name(reinterpret_cast<const char*>(names.fileFormatName + 1),
                              std::min<std::size_t>(names.fileFormatName[0], sizeof names.fileFormatName - 1));
  for (const auto& [known, format] : kLaunchFormats) {
    // The whole name must match, down to the blank that the PICT entry lacks before its bracket.
    if (name == known) return format;
  }
  return FileFormat::kPng;
}

const char* ExtensionOf(FileFormat format) {
  switch (format) {
    case FileFormat::kBmp: return ".bmp";
    case FileFormat::kJpeg: return ".jpg";
    case FileFormat::kTiff:
    case FileFormat::kMultiTiff: return ".tif";
    case FileFormat::kPdf: return ".pdf";
    case FileFormat::kPng: break;
  }
  return ".png";
}

Destination ChooseDestination(const NameBlock& names) {
  Destination destination;
  destination.format = LaunchFormat(names);
  destination.extension = ExtensionOf(destination.format);
  if (!names.launchedWithParameters) return destination;

  const auto record = ReadAssistantRecord();
  // Without a record the folder stays unset, and SaveScan puts the default one in.
  if (!record) return destination;
  FSSpec folder{.vRefNum = record->destination.vRefNum, .parID = record->destination.parID, .name = {}};
  if (const auto name = ScanAssistantRecord::NameOf(record->destination.name)) folder.name.Assign(*name);
  if (folder.parID != 0) {
    if (const auto path = platform::PosixPath(folder)) destination.folder = *path;
  }
  // ScanStation refused separators in the prefix; one that came another way is not used either.
  if (const auto prefix = ScanAssistantRecord::NameOf(record->prefix);
      prefix && !prefix->empty() && prefix->find_first_of(std::string_view("/:\0", 3)) == std::string::npos) {
    destination.prefix = *prefix;
  }
  // A number outside 1 to 999, such as 0 or 1000, leaves the count at 1.
  if (const std::int32_t number = record->startNumber; number >= 1 && number <= 999) destination.next = number;
  return destination;
}

Saved SaveScan(const picture::Picture& image, double dpi, const NameBlock& names, Destination& destination,
               const OtherWriter& writeOther) {
  if (!destination.folder) {
    // Done while no folder is set only: reading the launch's settings again would put the number
    // back to its start.
    destination = ChooseDestination(names);
    if (!destination.folder) destination.folder = DefaultFolder();
  }
  const fs::path folder = *destination.folder;
  std::error_code ignored;
  if (!fs::is_directory(folder, ignored)) return {{}, "The folder " + folder.string() + " does not exist."};

  // Written whole under a private name first, then linked in under its own name, which fails if that is taken.
  const fs::path draft = folder / ("." + destination.prefix + ".part" + destination.extension);
  try {
    if (destination.format == FileFormat::kJpeg || destination.format == FileFormat::kBmp) {
      if (!writeOther) throw picture::Error("nothing here writes that format.");
      writeOther(image, draft, destination.format, dpi);
    } else if (destination.format == FileFormat::kPdf) {
      throw picture::Error("a PDF file is made of pages.");
    } else {
      picture::Save(image, draft, dpi);
    }
  } catch (const picture::Error& error) {
    ::unlink(draft.c_str());
    return {{}, std::string("The scan could not be saved: ") + error.what()};
  }
  for (; destination.next <= kLastNumber; ++destination.next) {
    const fs::path file = folder / NumberedName(destination);
    // With Scan001 and Scan002 taken, the scan becomes Scan003 and next is left at 4. Only a taken
    // name moves the search on; another error ends it.
    if (::link(draft.c_str(), file.c_str()) == 0) {
      ::unlink(draft.c_str());
      ++destination.next;
      return {file.string(), {}};
    }
    if (errno != EEXIST) break;
  }
  // Read before unlink, which may set errno itself and hide why the link failed.
  const int reason = errno;
  ::unlink(draft.c_str());
  return {{}, "The scan could not be saved in " + folder.string() + ": " + std::strerror(reason)};
}

}  // namespace scanui
