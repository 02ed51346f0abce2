// Where the window saves a scan: in the folder, with the prefix and from the number that ScanStation was launched
// with, or else as "Scan001.png" and onwards on the desktop. A file that exists is never replaced: the next free
// number is taken instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "companions/picture/api/picture.h"
#include "scan/source/api/scan_ui.h"

namespace scanui {

struct Destination {
  std::optional<std::string> folder;  // Chosen at the first save.
  std::string prefix = "Scan";
  std::int32_t next = 1;
  std::string extension = ".png";
};

struct Saved {
  std::string path;
  std::string error;  // For the user; empty on success.
};

// Reads the launch parameters that ScanStation stored, when the name block says that it did.
Destination ChooseDestination(const NameBlock& names);

Saved SaveScan(const picture::Picture& image, double dpi, const NameBlock& names, Destination& destination);

}  // namespace scanui
