// Compiling and running scripts in the fuzz targets: runs are short, and only script errors may come out.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/base/api/memory_stream.h"
#include "netsetup/base/api/script.h"
#include "netsetup/base/api/script_compiler.h"

namespace fuzz {

inline bool CompileText(std::string_view text, COVScriptCollection& scripts) {
  COVMemoryStream source;
  source.Open(OPEN_MODE_WRITE);
  source.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  source.Close();
  try {
    COVScriptCompiler().Compile("fuzz.ovs", source, scripts);
    return true;
  } catch (EOVScriptCompileException* error) {
    error->Destroy();
    return false;
  }
}

// Runs a script with arguments of no value; anything but a script error ends the process.
inline void RunScript(COVScript& script, COVScriptCollection& scripts, int arguments) {
  COVScriptParams params;
  for (int i = 0; i < arguments; ++i) params.Add();
  try {
    script.ExecScript(params, scripts, nullptr, nullptr);
  } catch (EOVScriptException* error) {
    error->Destroy();
  } catch (...) {
    std::abort();
  }
}

}  // namespace fuzz
