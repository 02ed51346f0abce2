// UpdateAgent: started at each login of the graphical session; checks at most every 30 days and opens UpdateCenter
// when there is something to show.
#include <memory>

#include "apps/updateagent/agent_controller.h"
#include "apps/updatecenter/information_service.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/run_loop.h"
#include "update/devices/api/devices.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/notifications.h"

int main(int argc, char** argv) {
  update::SetProcessArguments(argc, argv);
  if (!update::MayRun()) return 0;

  const std::shared_ptr<platform::RunLoop> loop = platform::RunLoop::Current();
  update::SetMainLoop(loop);
  const platform::BundlePtr own = platform::MainBundle();
  const std::string agentPath = own ? own->Path() : "";
  // The engine works on the updater's bundle: its frameworks, its version for the self-update test.
  if (const std::string updater = updateagent::UpdaterBundlePath(agentPath); !updater.empty()) {
    if (platform::BundlePtr bundle = platform::OpenBundle(updater)) update::SetApplicationBundle(std::move(bundle));
  }

  bool done = false;
  std::unique_ptr<update::InformationFacts> information;
  updateagent::AgentHooks hooks{
      .terminate = [&] { done = true; },
      .launch =
          [](const std::string& updater) {
            platform::LaunchApplication(platform::FileRef(updater), nullptr, {.hide = true, .dontSwitch = true});
          },
      .prepareCheck =
          [&] {
            information = updatecenter::LoadInformationService();
            update::SetInformationFacts(information.get());
            update::devices::InstallDeviceFacts();
          },
  };
  {
    updateagent::AgentController controller(agentPath, std::move(hooks));
    loop->Post([&] { controller.ApplicationDidFinishLaunching(); });
    loop->RunUntil([&] { return done; }, platform::kForever);
  }
  update::SetInformationFacts(nullptr);
  return 0;
}
