// The page that the research invitation shows when the server sends its banner as lines of text. It lies in the
// shared temporary folder, where the research plug-in and the installer services find it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace care {

inline constexpr std::string_view kInvitationPagePath = "/tmp/com.olvex.appletinvitation.html";

class APLIHtmlUtility {
 public:
  // Writes the page for these lines in place of any older one, readable and writable by all; its path, or nothing
  // when it could not be written.
  static std::optional<std::string> CreateHTML(const std::vector<std::string>& lines);
  // True when no page is left.
  static bool DeleteHTML();
  // The page's text: each line as it came, markup included, then a break.
  static std::string PageText(const std::vector<std::string>& lines);
  // Where the page lies on this machine.
  static std::string PagePath();
};

}  // namespace care
