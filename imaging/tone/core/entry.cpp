// The bundle's three exports, and what it does when it is loaded and unloaded.
#include <cstdint>
#include <memory>
#include <utility>

#include "imaging/tone/api/tone_studio.h"
#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/core/tone_curve_file.h"
#include "imaging/tone/dialogs/dialog_set.h"
#include "imaging/tone/widgets/subclass_manager.h"
#include "platform/core/api/export.h"

namespace tone {
namespace {

// Runs at load, ahead of any controller, which copies g_hResFile when it is built.
void IM_Initialize() {
  g_hResFile = platform::BundleResFile();
  if (g_hResFile != platform::kNoResFile) InstallUIPlugInFlippers();
}

// Unlike FinalizePlugIn, this deletes without first asking the dialogs to close. Each global is
// nulled before its object is destroyed, so code reached from a destructor finds null.
void IM_Terminate() {
  // A host that unloads the bundle without finalising it leaves the singletons behind; they go with the code.
  delete std::exchange(g_lpPlugInControler, nullptr);
  delete std::exchange(g_lpPlugInData, nullptr);
  delete std::exchange(g_lpSubclassManager, nullptr);
  // The resource map closes with the bundle.
  g_hResFile = platform::kNoResFile;
}

}  // namespace
}  // namespace tone

OLVEX_BUNDLE_LIFETIME(tone::IM_Initialize, tone::IM_Terminate);

using namespace tone;

OLVEX_EXPORT std::uint32_t GetPlugInVersion() {
  return platform::ExportGuard(kPlugInVersion, [] { return kPlugInVersion; });
}

// A repeated call keeps the existing objects and replaces only the host and its version. The
// interface handed out belongs to the controller, so the host may use it only until
// FinalizePlugIn.
OLVEX_EXPORT std::int32_t InitializePlugIn(CHostInterface* host, CPlugInInterface** out, std::uint32_t,
                                           std::uint32_t hostVersion) {
  return platform::ExportGuard(kFailed, [&] {
    if (!g_lpPlugInControler) g_lpPlugInControler = new CPlugInControler(MakeDialogs);
    if (!g_lpPlugInData) g_lpPlugInData = new CPlugInData();
    if (!g_lpSubclassManager) g_lpSubclassManager = new CSubclassManager();
    if (!g_lpPlugInControler->InitializePlugIn()) return kFailed;
    g_lpPlugInControler->SetHostInterface(host);
    g_lpPlugInControler->SetHostVersion(hostVersion);
    if (out) *out = g_lpPlugInControler->GetPlugInInterface();
    return kOk;
  });
}

OLVEX_EXPORT std::int32_t FinalizePlugIn() {
  return platform::ExportGuard(kFailed, [] {
    std::int32_t result = kFailed;
    if (g_lpPlugInControler) {
      // Dialogs are closed while the controller, the data and the subclass manager all still
      // exist, so this has to come before the deletions.
      g_lpPlugInControler->FinalizePlugIn();
      result = kOk;
      delete std::exchange(g_lpPlugInControler, nullptr);
    }
    // Done even without a controller, though the result is then kFailed.
    delete std::exchange(g_lpPlugInData, nullptr);
    delete std::exchange(g_lpSubclassManager, nullptr);
    return result;
  });
}
