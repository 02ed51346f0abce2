// A software's information property list and a section of the driver information file, as the server sends them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)update::ReadSoftwareInformation(bytes);
  if (const auto dictionary = update::ParseDictionary(bytes)) (void)update::ConvertDriverSection(&*dictionary);
  return 0;
}
