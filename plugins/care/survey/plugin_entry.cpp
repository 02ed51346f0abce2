// SurveyPlugin's one export.
#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "plugins/care/shared/api/plugin_surroundings.h"
#include "plugins/care/survey/invitation_window_qt.h"
#include "plugins/care/survey/survey_plugin.h"

namespace {

constexpr char kInstallerIdentifierKey[] = "APLInstallerIdentifier";

survey::Surroundings OwnSurroundings() {
  const platform::BundlePtr bundle = platform::ThisBundle();
  survey::Surroundings surroundings;
  surroundings.arguments = care::ProcessArguments();
  surroundings.trustedKeys = platform::signature::InstalledKeys();
  if (bundle && !bundle->InfoString(kInstallerIdentifierKey).empty()) {
    surroundings.installerIdentifier = bundle->InfoString(kInstallerIdentifierKey);
  }
  surroundings.makeWindow = [bundle] { return survey::MakeInvitationWindow(care::BundleTexts(bundle)); };
  surroundings.log = care::PluginLog();
  return surroundings;
}

}  // namespace

OLVEX_EXPORT carehost::RlkProtocol* RlkProtocolMakeInstance(carehost::RlkHostProtocol* host) {
  return platform::ExportGuard(static_cast<carehost::RlkProtocol*>(nullptr), [host]() -> carehost::RlkProtocol* {
    return survey::APLIPluginController::MakeInstance(host, OwnSurroundings()).release();
  });
}
