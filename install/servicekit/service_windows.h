// The service views' windows: plain Qt widgets laid out in code, white with a black frame, inside the navigator's
// container. The header holds no Qt.
#pragma once

#include <memory>

#include "install/servicekit/framework_controller.h"
#include "install/servicekit/registration_view.h"

namespace servicekit {

std::unique_ptr<GdsWaitController> MakeWaitWindow(FrameworkController& controller);
std::unique_ptr<GdsInstallBaseController> MakeRegistrationView(FrameworkController& controller);
std::unique_ptr<GdsInstallBaseController> MakePortalView(FrameworkController& controller);
std::unique_ptr<GdsInstallBaseController> MakeUpdaterView(FrameworkController& controller);
std::unique_ptr<GdsInstallBaseController> MakeReminderView(FrameworkController& controller);
std::unique_ptr<GdsInstallBaseController> MakeResearchView(FrameworkController& controller);

// The navigator's modifier keys now, as the framework counts them.
std::uint32_t CurrentModifierFlags();

// Feeds the navigator window's modifier and key events to the controller while it lives.
class ResponderLink {
 public:
  ResponderLink(void* view, GdsFrameworkController& controller);
  ~ResponderLink();
  ResponderLink(const ResponderLink&) = delete;
  ResponderLink& operator=(const ResponderLink&) = delete;

 private:
  struct Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace servicekit
