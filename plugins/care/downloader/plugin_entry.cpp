// DownloaderPlugin's one export.
#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "plugins/care/downloader/banner_window_qt.h"
#include "plugins/care/downloader/downloader_plugin.h"
#include "plugins/care/shared/api/plugin_surroundings.h"

namespace {

constexpr char kInstallerIdentifierKey[] = "RlxInstallerIdentifier";

downloader::Surroundings OwnSurroundings() {
  const platform::BundlePtr bundle = platform::ThisBundle();
  downloader::Surroundings surroundings;
  surroundings.arguments = care::ProcessArguments();
  surroundings.trustedKeys = platform::signature::InstalledKeys();
  if (bundle && !bundle->InfoString(kInstallerIdentifierKey).empty()) {
    surroundings.installerIdentifier = bundle->InfoString(kInstallerIdentifierKey);
  }
  surroundings.makeWindow = [bundle] { return downloader::MakeBannerWindow(care::BundleTexts(bundle)); };
  surroundings.log = care::PluginLog();
  return surroundings;
}

}  // namespace

OLVEX_EXPORT carehost::RlkProtocol* RlkProtocolMakeInstance(carehost::RlkHostProtocol* host) {
  return platform::ExportGuard(static_cast<carehost::RlkProtocol*>(nullptr), [host]() -> carehost::RlkProtocol* {
    return downloader::RlxPluginController::MakeInstance(host, OwnSurroundings()).release();
  });
}
