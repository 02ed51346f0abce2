// Firmware description files as the server or an installed updater may hand them over, and the comparisons that
// read them: a version taken from the input's own tail is compared by every rule.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "update/engine/api/rcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto model = update::RCXDataModel::InitWithRCXData(bytes);
  const std::size_t tail = size < 24 ? size : 24;
  const std::string version(reinterpret_cast<const char*>(data) + size - tail, tail);
  if (model) {
    (void)model->CompareVersion(version);
    (void)model->CompareVersionWithRCXDataModel(*model);
    (void)update::RCXDataModel::InitWithDictionary(model->DictionaryRepresentation()).CompareVersion(version);
    if (auto format = model->Value("D", "7")) (void)update::RcxVersionList(version, *format);
  }
  (void)update::RcxVersionList(version, std::string(reinterpret_cast<const char*>(data), size - tail));
  return 0;
}
