// ScanStation's entry. Every failure ends the program quietly, with status 0.
#include <memory>
#include <new>

#include "apps/scanstation/stand_alone.h"

int main() {
  if (IM_Initialization() != platform::kNoErr) {
    IM_Termination();
    return 0;
  }
  if (SetStandAloneMenus() == platform::kNoErr) {
    const std::unique_ptr<CStandAlone> application(new (std::nothrow) CStandAlone);
    g_pStandAlone = application.get();
    if (application && application->Initialize()) application->Run();
    g_pStandAlone = nullptr;
  }
  IM_Termination();
  return 0;
}
