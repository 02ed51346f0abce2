#include "plugins/care/shared/api/plugin_surroundings.h"

#include <syslog.h>

#include <cstdio>

#include "platform/core/api/files.h"
#include "plugins/care/shared/api/debug_file.h"

namespace care {
namespace {

// The kernel gives at most a few megabytes of arguments.
constexpr std::uint64_t kArgumentsMostBytes = 8 << 20;

}  // namespace

std::vector<std::string> ProcessArguments() {
  const platform::Result<platform::Bytes> read =
      platform::ReadFile(platform::FileRef("/proc/self/cmdline"), kArgumentsMostBytes);
  const std::string all(read->begin(), read->end());
  std::vector<std::string> arguments;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    arguments.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return arguments;
}

std::function<void(const std::string& line)> PluginLog() {
  const bool logging = DebugFileFlag(kDebugKeyLogMode);
  return [logging](const std::string& line) {
    if (!logging) return;
    syslog(LOG_INFO, "%s", line.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
  };
}

std::function<std::string(std::string_view key)> BundleTexts(platform::BundlePtr bundle) {
  return [bundle = std::move(bundle)](std::string_view key) {
    return bundle ? bundle->LocalizedString(key) : std::string(key);
  };
}

}  // namespace care
