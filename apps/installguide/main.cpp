// InstallGuideHelper: started by the installer front end with "-LRN:NAME" (the connection to register) and
// "-LPP:PID" (the front end's process), it launches programs for the front end until the front end ends.
#include <vector>

#include "apps/installguide/application_delegate.h"
#include "platform/events/api/run_loop.h"

int main(int argc, char** argv) {
  installguide::NLApplicationDelegate delegate(std::vector<std::string>(argv, argv + argc));
  delegate.applicationWillFinishLaunching();
  platform::RunLoop::Main()->RunUntil([&] { return delegate.ShouldTerminate(); }, platform::kForever);
  return 0;
}
