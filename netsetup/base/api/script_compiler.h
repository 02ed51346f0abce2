// Compiles script source text into byte code, one script per function, in one pass.
#pragma once

#include <memory>

#include "net/base/api/stream.h"
#include "netsetup/base/api/script.h"

class COVScriptCompiler {
 public:
  COVScriptCompiler();
  COVScriptCompiler(const COVScriptCompiler&) = delete;
  COVScriptCompiler& operator=(const COVScriptCompiler&) = delete;
  virtual ~COVScriptCompiler();

  // Every function of the source goes into the collection under its name, replacing a script of that name. Throws
  // EOVScriptCompileException at the first error; the functions before it stay. A closed stream is opened here.
  virtual void Compile(const char* name, IOVStream& source, COVScriptCollection& scripts);

  // Blocks and `if` or `for` statements nest at most this deep.
  static constexpr int kMaxNesting = 64;

 private:
  class Pass;
  std::unique_ptr<Pass> pass_;
};
