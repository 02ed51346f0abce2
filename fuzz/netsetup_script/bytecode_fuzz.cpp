// Byte code that no compiler made: the input itself when it begins with the magic, else the byte code of the input as
// source, with bytes of the input laid over it at places that the input chooses. Every run ends in a script error or
// a result, never outside the code.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/netsetup_script/script_fuzz.h"

namespace {

void RunBytes(const std::vector<std::uint8_t>& bytes, COVScriptCollection& scripts) {
  COVScript script;
  try {
    auto* code = new std::uint8_t[bytes.size()];
    if (!bytes.empty()) std::memcpy(code, bytes.data(), bytes.size());
    script.SetBinaryCode(code, static_cast<std::uint32_t>(bytes.size()), false);
  } catch (EOVScriptException* error) {
    error->Destroy();
    return;
  }
  for (int arguments = 0; arguments < 3; ++arguments) fuzz::RunScript(script, scripts, arguments);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  script_limits::SetInstructionLimit(20000);
  COVScriptCollection scripts;
  const std::vector<std::uint8_t> input(data, data + size);
  if (size >= 8 && std::memcmp(data, "OVSCRIPT", 8) == 0) {
    RunBytes(input, scripts);
    return 0;
  }
  if (!fuzz::CompileText({reinterpret_cast<const char*>(data), size}, scripts)) return 0;
  std::uint32_t seed = 2166136261u;
  for (const std::uint8_t byte : input) seed = (seed ^ byte) * 16777619u;
  for (COVScriptIterator it = scripts.Iterator(); !it.IsDone(); it.Next()) {
    const COVScript* compiled = it.Current();
    std::vector<std::uint8_t> bytes(compiled->GetBinaryCode(), compiled->GetBinaryCode() + compiled->GetBinarySize());
    for (std::size_t i = 0; i < 6 && !bytes.empty(); ++i) {
      seed = seed * 1103515245u + 12345u;
      // Past the header, so that most of the damage reaches the interpreter.
      const std::size_t at = 58 + seed % (bytes.size() > 58 ? bytes.size() - 58 : 1);
      if (at < bytes.size()) bytes[at] = static_cast<std::uint8_t>(seed >> 16);
    }
    RunBytes(bytes, scripts);
  }
  return 0;
}
