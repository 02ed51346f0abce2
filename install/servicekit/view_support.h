// What the service views share: the framework's texts and settings, the button list that a view sends the navigator
// in the wide layout, where installed items lie, the plug-in host's debug file, and the portal offer's answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace servicekit {

// The framework bundle's text for the key; the key itself without one.
std::string LocalizedStringForKey(std::string_view key);
// A setting of the framework's Info.plist; `fallback` outside the framework.
std::string FrameworkSetting(std::string_view key, std::string_view fallback);

struct ButtonState {
  std::string_view buttonType;  // "Next", "Finish" or "Back"
  bool display;
  bool enable;
};

// "SetupServiceKitChangeButtonControlNotification" from `view` with the list.
void PostButtonControl(const void* view, const std::vector<ButtonState>& buttons);

// Next may be clicked now: the navigator's, beside `back`, in the wide layout; the view's own in the narrow one.
template <typename Face>
void EnableNextButton(const void* view, bool wide, Face* face, ButtonState back = {"Back", false, false}) {
  if (wide) {
    PostButtonControl(view, {{"Next", true, true}, back});
  } else if (face) {
    face->EnableNext(true);
  }
}

// Where an installed item of a machine-wide path ("/Applications/...") lies: below the root that packages are
// installed into when that is not "/", else where the installation keeps such paths.
std::string InstalledItemPath(std::string_view path);

// A string of the plug-in host's debug file, which test set-ups write: read only from a regular file, not through a
// link, of root or of this user, that nobody else may write.
std::optional<std::string> DebugFileString(std::string_view key);

// The portal offer's answer: the archive's address, "?msg=", the banner's. Fewer than two parts give nothing. An
// archive part that is no http(s) address or that holds "MXPDownloaderStop" withdraws the offer; a banner part that
// fails the same test is dropped alone.
struct PortalAddresses {
  std::string archive;
  std::string banner;
  bool withdrawn = false;
};
PortalAddresses SplitAccessURL(const std::string& access);

}  // namespace servicekit
