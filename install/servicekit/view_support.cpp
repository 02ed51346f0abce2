#include "install/servicekit/view_support.h"

#include "install/servicekit/api/setup_service_kit.h"
#include "platform/admin/api/admin.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/notification_center.h"
#include "update/engine/api/paths.h"

namespace servicekit {

std::string LocalizedStringForKey(std::string_view key) {
  // The framework that this code was loaded with; none in a test program.
  static const platform::BundlePtr bundle = platform::BundleAt(reinterpret_cast<const void*>(&LocalizedStringForKey));
  if (!bundle || bundle->IsFramework() == false) return std::string(key);
  return bundle->LocalizedString(key);
}

std::string FrameworkSetting(std::string_view key, std::string_view fallback) {
  static const platform::BundlePtr bundle = platform::BundleAt(reinterpret_cast<const void*>(&FrameworkSetting));
  const std::string value = bundle && bundle->IsFramework() ? bundle->InfoString(key) : std::string();
  return value.empty() ? std::string(fallback) : value;
}

void PostButtonControl(const void* view, const std::vector<ButtonState>& buttons) {
  PropertyList::Array list;
  for (const ButtonState& button : buttons) {
    PropertyList entry;
    entry.Set("buttonType", PropertyList(std::string(button.buttonType)));
    entry.Set("hiddenType", PropertyList(std::string(button.display ? "Display" : "Hidden")));
    entry.Set("enableType", PropertyList(std::string(button.enable ? "Enable" : "Disable")));
    list.push_back(std::move(entry));
  }
  PropertyList info;
  info.Set("ButtonControl", PropertyList(std::move(list)));
  platform::NotificationCenter::Default().Post(kChangeButtonControlNotification, view, info);
}

namespace {

// The debug settings: a few keys.
constexpr std::uint64_t kDebugFileMostBytes = 64 << 10;

constexpr std::string_view kDebugFile = "/Users/Shared/com.olvex.tumelo.debug.plist";
constexpr std::string_view kSeparator = "?msg=";
constexpr std::string_view kStopMarker = "MXPDownloaderStop";

bool IsOffered(const std::string& url) {
  return (url.starts_with("http://") || url.starts_with("https://")) && url.find(kStopMarker) == std::string::npos;
}

}  // namespace

// Where the administrator helper laid it, by its own mapping.
std::string InstalledItemPath(std::string_view path) { return platform::admin::InstalledPath(path); }

std::optional<std::string> DebugFileString(std::string_view key) {
  const std::string path = update::MachinePath(kDebugFile);
  const auto debug = PropertyList::ReadTrusted(path, kDebugFileMostBytes);
  if (!debug) return std::nullopt;
  const std::string* value = debug->Find<std::string>(key);
  if (!value || value->empty()) return std::nullopt;
  return *value;
}

PortalAddresses SplitAccessURL(const std::string& access) {
  PortalAddresses result;
  const std::size_t first = access.find(kSeparator);
  if (first == std::string::npos) return result;
  const std::size_t second = access.find(kSeparator, first + kSeparator.size());
  std::string archive = access.substr(0, first);
  std::string banner = access.substr(
      first + kSeparator.size(), second == std::string::npos ? std::string::npos : second - first - kSeparator.size());
  if (!IsOffered(archive)) {
    result.withdrawn = true;
    return result;
  }
  result.archive = std::move(archive);
  if (IsOffered(banner)) result.banner = std::move(banner);
  return result;
}

}  // namespace servicekit
