// An engine on the test definitions, and a listener that writes down what it is told.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "net/base/api/memory_stream.h"
#include "netsetup/base/api/script_compiler.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/tests/test_modules.h"

namespace engine_test {

// Runs `body` and gives the class name of the EOVException it throws (destroyed here), or empty.
template <class Body>
std::string FailureOf(Body body) {
  try {
    body();
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    return std::string(error->GetClassName().View());
  }
  return {};
}

// The code of the EOVScriptException that `body` throws, or 0.
template <class Body>
std::int32_t ScriptErrorOf(Body body) {
  try {
    body();
  } catch (EOVScriptException* thrown) {
    const net::ExceptionPtr error(thrown);
    return thrown->GetScriptErrorCode();
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    ADD_FAILURE() << static_cast<const char*>(error->ToTraceString());
  }
  return 0;
}

inline COVCMApiConfig PackageConfig() {
  COVCMApiConfig config;
  config.SetDefineFilePath(OVCM_TEST_PACKAGE);
  return config;
}

inline void AddScripts(COVCMApi& api, const std::string& source) {
  COVMemoryStream text;
  text.Open(OPEN_MODE_WRITE);
  text.Write(reinterpret_cast<const std::uint8_t*>(source.data()), static_cast<std::int32_t>(source.size()));
  text.Close();
  COVScriptCompiler().Compile("extra.ovs", text, *api.getModuleController()->GetLoader().GetScriptCollection());
}

// Writes each callback down as "kind:instance-name" (and the progress value), in order.
class Recorder : public IOVFunctionListener, public IOVProgressListener {
 public:
  void OnProbe(COVCMApi*, COVModuleInstance* i, COVTarget*, COVCallbackInfo* r) override { Note("probe", i, r); }
  void OnDone(COVCMApi*, COVModuleInstance* i, COVTarget*, COVCallbackInfo* r) override { Note("done", i, r); }
  void OnStop(COVCMApi*, COVModuleInstance* i, COVTarget*, COVCallbackInfo* r) override { Note("stop", i, r); }
  void OnTimeout(COVCMApi*, COVModuleInstance* i, COVTarget*, COVCallbackInfo* r) override { Note("timeout", i, r); }
  void OnException(COVCMApi*, COVModuleInstance* i, COVTarget*, COVCallbackInfo* r) override {
    Note("exception", i, r);
  }
  void OnProgress(COVCMApi*, COVModuleInstance* i, COVTarget*, COVCallbackInfo* r) override {
    Note("progress" + std::to_string(r->GetProgressValue()), i, r);
  }

  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Note(const std::string& kind, COVModuleInstance* instance, COVCallbackInfo* record) {
    std::lock_guard lock(mutex_);
    seen_.push_back(kind + ":" + std::string(record->GetInstanceName().View()));
    (void)instance;
  }

  std::mutex mutex_;
  std::vector<std::string> seen_;
};

}  // namespace engine_test
