// The redirect service's portal answer split into archive and banner, and the file name that a server suggests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "install/servicekit/installer_download.h"
#include "install/servicekit/view_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const servicekit::PortalAddresses addresses = servicekit::SplitAccessURL(text);
  // What is offered is always a web address without the stop marker.
  if (!addresses.archive.empty() &&
      (addresses.archive.find("MXPDownloaderStop") != std::string::npos || addresses.archive.find("http") != 0)) {
    __builtin_trap();
  }
  if (addresses.withdrawn && !addresses.archive.empty()) __builtin_trap();
  const std::size_t half = size / 2;
  const auto name = servicekit::SuggestedFileName(text.substr(0, half), text.substr(half));
  if (name && (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
               name->find('\0') != std::string::npos)) {
    __builtin_trap();
  }
  return 0;
}
