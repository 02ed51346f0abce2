// SetupServiceKit as the setup navigator sees it. The navigator loads SetupServiceKit.framework, makes the controller
// through `GdsFrameworkController_Create` with its parameters and container, asks its status, and runs the chain of
// service views in its window; the views and the navigator talk through the notifications below.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace servicekit {

using platform::PropertyList;

// A parameter dictionary of the navigator: plain values, and the two widgets that are no property-list values. Both
// are the navigator's own QWidget, passed as they are: "view" the container that the service views fill, "window"
// the window that progress sheets hang from.
struct GdsParameters {
  PropertyList values;
  void* view = nullptr;
  void* window = nullptr;
};

// The framework's status, under "status" as {"domain": "NSOSStatusErrorDomain", "code": N}.
inline constexpr long kStatusNoError = 0;
inline constexpr long kStatusParameterError = -50;
inline constexpr long kStatusManagerError = -18;
inline constexpr long kStatusPreviewMode = 1000;
inline constexpr std::string_view kStatusDomain = "NSOSStatusErrorDomain";

// The kinds of service view.
inline constexpr std::string_view kKindApplet = "Applet";        // the customer-research invitation
inline constexpr std::string_view kKindMXP = "MXP_MEC";          // the portal application offer
inline constexpr std::string_view kKindOReg = "o-Reg";           // the online registration page
inline constexpr std::string_view kKindFetchwise = "Fetchwise";  // the updater offer, in the wide layout only

// Views to navigator, in the wide layout: object the view, userInfo "ButtonControl", an array of
// {"buttonType": "Next"|"Finish"|"Back", "hiddenType": "Display"|"Hidden", "enableType": "Enable"|"Disable"}.
inline constexpr std::string_view kChangeButtonControlNotification = "SetupServiceKitChangeButtonControlNotification";
// Navigator to framework: userInfo "ControlButtonType": "Next", "Finish" or "Back".
inline constexpr std::string_view kButtonTypeNotification = "SetupServiceKitButtonTypeNotification";
// Framework to navigator: the chain has ended; object the framework controller.
inline constexpr std::string_view kDidFinishButtonSelectionNotification =
    "SetupServiceKitDidFinishButtonSelectionNotification";
// Framework to navigator: install this package ("path" the installer program, "arg" its arguments); the navigator
// answers with the finish notification when it is done. A navigator that knows how the install ended says so under
// kLaunchResultKey, the administrator helper's result (0 installed); a notice without it counts as installed.
inline constexpr std::string_view kLaunchStartNotification = "SetupServiceKitLaunchStartNotification";
inline constexpr std::string_view kLaunchFinishNotification = "SetupServiceKitLaunchFinishNotification";
inline constexpr std::string_view kLaunchResultKey = "result";

// Modifier flags as the navigator reports them.
inline constexpr std::uint32_t kCapsLockKeyMask = 0x10000;
inline constexpr std::uint32_t kShiftKeyMask = 0x20000;
inline constexpr std::uint32_t kControlKeyMask = 0x40000;
inline constexpr std::uint32_t kOptionKeyMask = 0x80000;
inline constexpr std::uint32_t kCommandKeyMask = 0x100000;

class GdsFrameworkController {
 public:
  virtual ~GdsFrameworkController() = default;
  // "mode": the wanted items among "status", "supportKind", "operationKind", "networkConnect"; an empty dictionary
  // asks for all. Absent for a dictionary without items.
  virtual std::optional<PropertyList> statusInfo(const PropertyList& request) = 0;
  // True when the first view shows.
  virtual bool runInstall(const GdsParameters& parameters) = 0;
  // The responder chain's modifier and key events while the navigator's window has them.
  virtual void flagsChanged(std::uint32_t modifierFlags) = 0;
  virtual void keyDown() = 0;
};

}  // namespace servicekit

extern "C++" {
// Never null; faults show in the status.
using GdsFrameworkControllerCreate = servicekit::GdsFrameworkController*(const servicekit::GdsParameters* parameters);
using GdsFrameworkControllerDestroy = void(servicekit::GdsFrameworkController* controller);
}
