// The small page that the research invitation shows when the research server sends a text instead of the address
// of a banner page. It lies where the research application and the installer services find it too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

inline constexpr std::string_view kAppletInvitationPage = "/tmp/com.olvex.appletinvitation.html";

class AppletHtmlUtility {
 public:
  // Writes the lines, each ended by a break, as the page, in place of any older one; the page's path, or nothing
  // when nothing could be written.
  static std::optional<std::string> CreateHTML(const std::vector<std::string>& lines);
  // True when the page is gone, or was never there.
  static bool DeleteHTML();
  // The page's text for these lines.
  static std::string PageText(const std::vector<std::string>& lines);
};

}  // namespace update
