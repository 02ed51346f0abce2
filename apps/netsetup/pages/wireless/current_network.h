// What the wireless pages know of the network this computer is on: its description (name, mode, security and,
// when known, the password) and whether the password must first come from the store of network keys. The program
// asks the shared Wi-Fi helper; a test gives its own answers.
#pragma once

#include <functional>
#include <optional>

#include "platform/core/api/property_list.h"

namespace netsetup {

struct CurrentNetwork {
  // With `keychain` a password that is not yet known is looked up, which may ask the user.
  std::function<std::optional<platform::PropertyList>(bool keychain)> description;
  std::function<bool()> needsKeychain;
  // Whether controlling Wi-Fi needs an administrator's password.
  std::function<bool()> requiresAdmin;

  // The shared Wi-Fi helper's answers.
  static CurrentNetwork FromAirPortHelper();
};

}  // namespace netsetup
