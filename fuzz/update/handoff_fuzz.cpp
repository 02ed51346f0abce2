// The agent's hand-off file loaded into the tables, and their dictionary form written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/engine/api/driver_info.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto dictionary = update::ParseDictionary(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!dictionary) return 0;
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  // The tables are shared and outlive one input, so both are reset before loading; otherwise a
  // result could depend on the inputs that ran before.
  table.ResetForTests();
  update::DriverInfoManager::Shared().ResetForTests();
  table.LoadFromDictionary(dictionary->Find("FchSoftwareInfoManager"));
  update::DriverInfoManager::Shared().LoadFromDictionary(dictionary->Find("FchDriverInfoManager"));
  // `value_or` returns a list of its own, so the loop may change the table while it walks the
  // names; without a list it makes no pass.
  for (const std::string& name : table.UniqueSoftwareNameList().value_or(std::vector<std::string>{})) {
    (void)table.DisplayName(name);
    (void)table.IsEnabledInstallOptionFlag(name);
    // Writes the opposite of the flag just read, so that the sorting and the dictionary below work
    // on changed entries.
    table.SetInstallOptionFlag(!table.IsInstallOptionFlag(name), name);
  }
  table.SortSoftwareNameList(2, true);
  (void)table.DictionaryRepresentation();
  return 0;
}
