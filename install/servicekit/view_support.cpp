#include "install/servicekit/view_support.h"

#include "install/servicekit/api/setup_service_kit.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/notification_center.h"

namespace servicekit {

std::string LocalizedStringForKey(std::string_view key) {
  // The framework that this code was loaded with; none in a test program.
  static const platform::BundlePtr bundle = platform::BundleAt(reinterpret_cast<const void*>(&LocalizedStringForKey));
  if (!bundle || bundle->IsFramework() == false) return std::string(key);
  return bundle->LocalizedString(key);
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

}  // namespace servicekit
