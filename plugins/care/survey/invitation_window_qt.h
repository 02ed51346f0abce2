// The survey plug-in's invitation window: the research invitation window that the installer services share.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plugins/care/survey/invitation_window.h"

namespace survey {

// Texts come from `localize`, key to text; a key without one shows as itself.
std::unique_ptr<InvitationWindow> MakeInvitationWindow(std::function<std::string(std::string_view)> localize);

}  // namespace survey
