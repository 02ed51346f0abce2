// RegisterPlugin's one export.
#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "platform/events/api/programs.h"
#include "plugins/care/register/registration_plugin.h"
#include "plugins/care/shared/api/plugin_surroundings.h"

namespace {

constexpr char kRedirectBaseKey[] = "OlgRedirectURL";

// Without a bundle the redirect base stays empty. The logger is made here, once for each instance.
registerplugin::Surroundings OwnSurroundings() {
  const platform::BundlePtr bundle = platform::ThisBundle();
  registerplugin::Surroundings surroundings;
  surroundings.redirectBase = bundle ? bundle->InfoString(kRedirectBaseKey) : std::string();
  surroundings.openUrl = [](const std::string& url) { platform::OpenUrl(url); };
  surroundings.log = care::PluginLog();
  return surroundings;
}

}  // namespace

OLVEX_EXPORT carehost::RlkProtocol* RlkProtocolMakeInstance(carehost::RlkHostProtocol* host) {
  return platform::ExportGuard(static_cast<carehost::RlkProtocol*>(nullptr), [host]() -> carehost::RlkProtocol* {
    // MakeInstance returns a unique_ptr and release gives up its ownership, so whoever receives
    // the raw pointer has to destroy the plug-in. The null pointer above is cast because the
    // guard's fallback and the lambda have to agree on one type.
    return registerplugin::OlgPluginController::MakeInstance(host, OwnSurroundings()).release();
  });
}
