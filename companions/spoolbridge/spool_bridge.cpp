// A print queue's device address is the bytes of its device URI, as the print system keeps it.
#include <cups/cups.h>

#include <cstring>
#include <span>

#include "platform/core/api/export.h"
#include "platform/core/api/handle.h"

OLVEX_EXPORT platform::Handle SpoolBridgeCreateCIOAddressFromQName(const char* queue) {
  return platform::ExportGuard(static_cast<platform::Handle>(nullptr), [&]() -> platform::Handle {
    if (!queue || !*queue) return nullptr;
    cups_dest_t* destinations = nullptr;
    const int count = cupsGetDests(&destinations);
    platform::Handle address = nullptr;
    if (cups_dest_t* dest = cupsGetDest(queue, nullptr, count, destinations)) {
      if (const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options); uri && *uri) {
        address = platform::NewHandleFrom({reinterpret_cast<const std::uint8_t*>(uri), std::strlen(uri)});
      }
    }
    cupsFreeDests(count, destinations);
    return address;
  });
}
