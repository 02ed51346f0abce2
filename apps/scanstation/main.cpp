// ScanStation's entry. Every failure ends the program quietly, with status 0, except the one it can name before
// starting: a window that nobody could see.
#include <cstdlib>
#include <memory>
#include <new>

#include "apps/scanstation/stand_alone.h"
#include "platform/ui/api/desktop.h"

int main() {
  if (!platform::RequireDisplay()) return EXIT_FAILURE;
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
