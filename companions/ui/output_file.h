// Where the window saves a scan: in the folder, with the prefix and from the number that ScanStation was launched
// with, or else as "Scan001.png" and onwards on the desktop. A file that exists is never replaced: the next free
// number is taken instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "companions/picture/api/picture.h"
#include "scan/source/api/scan_ui.h"

namespace scanui {

// What a scan is written as: the format that ScanStation's launch named, where the suite writes it.
enum class FileFormat { kPng, kBmp, kJpeg, kTiff, kMultiTiff, kPdf };

// The launch's format, when the name block says that ScanStation was launched with one. PICT, which nothing here
// writes, gives PNG; the two colour-accord formats give plain JPEG and TIFF.
FileFormat LaunchFormat(const NameBlock& names);
const char* ExtensionOf(FileFormat format);

struct Destination {
  std::optional<std::string> folder;  // Chosen at the first save.
  std::string prefix = "Scan";
  std::int32_t next = 1;
  FileFormat format = FileFormat::kPng;
  std::string extension = ".png";
};

// Writes a format that the picture library does not: JPEG and BMP. Throws picture::Error.
using OtherWriter = std::function<void(const picture::Picture& image, const std::filesystem::path& file,
                                       FileFormat format, double dpi)>;

struct Saved {
  std::string path;
  std::string error;  // For the user; empty on success.
};

// Reads the launch parameters that ScanStation stored, when the name block says that it did.
Destination ChooseDestination(const NameBlock& names);

// One file of one scan, in any format but PDF, whose pages PageMerger writes.
Saved SaveScan(const picture::Picture& image, double dpi, const NameBlock& names, Destination& destination,
               const OtherWriter& writeOther);

}  // namespace scanui
