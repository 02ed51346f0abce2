/*
 * Hands whoever connects the interface object that was last set, so that a mock can play it.
 */
#include "scan/source/tests/scripted_ui.h"

#include "platform/core/api/export.h"

static IScanUI* g_ui;

OLVEX_EXPORT void SetScanUI(IScanUI* ui) {
  platform::ExportGuard([&] { g_ui = ui; });
}

OLVEX_EXPORT bool UIConnectUI(IScanUI** ui) {
  return platform::ExportGuard(false, [&]() -> bool {
    *ui = g_ui;
    return g_ui != nullptr;
  });
}
