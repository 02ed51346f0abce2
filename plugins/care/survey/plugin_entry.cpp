// SurveyPlugin's one export.
#include <syslog.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "plugins/care/shared/api/debug_file.h"
#include "plugins/care/survey/invitation_window_qt.h"
#include "plugins/care/survey/survey_plugin.h"

namespace {

constexpr char kInstallerIdentifierKey[] = "APLInstallerIdentifier";

// This process's arguments, as the kernel keeps them.
std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    arguments.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return arguments;
}

survey::Surroundings OwnSurroundings() {
  const platform::BundlePtr bundle = platform::ThisBundle();
  survey::Surroundings surroundings;
  surroundings.arguments = ProcessArguments();
  surroundings.trustedKeys = platform::signature::InstalledKeys();
  if (bundle && !bundle->InfoString(kInstallerIdentifierKey).empty()) {
    surroundings.installerIdentifier = bundle->InfoString(kInstallerIdentifierKey);
  }
  surroundings.makeWindow = [bundle] {
    return survey::MakeInvitationWindow(
        [bundle](std::string_view key) { return bundle ? bundle->LocalizedString(key) : std::string(key); });
  };
  const bool logging = care::DebugFileFlag(care::kDebugKeyLogMode);
  surroundings.log = [logging](const std::string& line) {
    if (!logging) return;
    syslog(LOG_INFO, "%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  return surroundings;
}

}  // namespace

OLVEX_EXPORT carehost::RlkProtocol* RlkProtocolMakeInstance(carehost::RlkHostProtocol* host) {
  return platform::ExportGuard(static_cast<carehost::RlkProtocol*>(nullptr), [host]() -> carehost::RlkProtocol* {
    return survey::APLIPluginController::MakeInstance(host, OwnSurroundings()).release();
  });
}
