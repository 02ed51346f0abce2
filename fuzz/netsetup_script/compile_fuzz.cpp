// Compiles the input as script source; what compiles runs, each function with none to three arguments.
#include <cstdint>
#include <string_view>

#include "fuzz/netsetup_script/script_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  script_limits::SetInstructionLimit(20000);
  COVScriptCollection scripts;
  fuzz::CompileText({reinterpret_cast<const char*>(data), size}, scripts);
  for (COVScriptIterator it = scripts.Iterator(); !it.IsDone(); it.Next()) {
    for (int arguments = 0; arguments < 4; ++arguments) fuzz::RunScript(*it.Current(), scripts, arguments);
  }
  return 0;
}
