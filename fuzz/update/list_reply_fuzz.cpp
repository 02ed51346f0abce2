// The server's list reply in every reader that takes it: model lists, software lists and driver lists, broken text
// included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/engine/api/list_reply.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // What the requests take: text that is UTF-8, or that has blocks that are. What a reader is handed is UTF-8 all.
  if (!update::IsUsableListText(text)) return 0;
  for (const update::ListBlock& block : update::ParseListReply(text)) {
    if (!update::IsValidUtf8(block.name)) __builtin_trap();
    for (const auto& [key, value] : block.lines) {
      if (!update::IsValidUtf8(key) || !update::IsValidUtf8(value)) __builtin_trap();
    }
  }
  (void)update::ParseModelList(text, update::ConvertModelName);
  (void)update::ParseSoftwareList(text);
  update::DriverListRules rules;
  rules.confirm = update::ManualConfirmation;
  rules.convertValue = [](const std::string& value, const std::string&) {
    return update::ScannerProductId(value, std::string("JP"));
  };
  (void)update::ParseDriverList(text, rules);
  return 0;
}
