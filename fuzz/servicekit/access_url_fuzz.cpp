// The redirect service's portal answer split into archive and banner, and the file name that a server suggests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "install/servicekit/view_support.h"
#include "plugins/care/install/api/installer_download.h"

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
  // Whatever the server suggests, the download gets a plain name of one path component.
  const std::string name = care::SuggestedFileName(text.substr(0, half), text.substr(half));
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
