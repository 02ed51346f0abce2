#include "update/engine/api/applet_html.h"

#include <unistd.h>

#include <cerrno>

#include "update/engine/api/paths.h"

namespace update {

std::string AppletHtmlUtility::PageText(const std::vector<std::string>& lines) {
  std::string page =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
      "<html><head><meta content=\"text/html; charset=UTF8\" http-equiv=\"content-type\"><title>Olvex "
      "Invitation</title></head>\n<body>\n";
  for (const std::string& line : lines) page += line + "<BR>\n";
  page += "<br></body></html>\n";
  return page;
}

std::optional<std::string> AppletHtmlUtility::CreateHTML(const std::vector<std::string>& lines) {
  DeleteHTML();
  const std::string path = MachinePath(kAppletInvitationPage);
  // The research application and the installer services read the page too, as other users: it is left readable
  // and writable by all, as they expect. Writing it never follows a link that someone put in its place.
  if (!SaveFileAtomically(path, PageText(lines), 0666)) return std::nullopt;
  return path;
}

bool AppletHtmlUtility::DeleteHTML() {
  const std::string path = MachinePath(kAppletInvitationPage);
  // Unlinking never follows a link that someone put in the page's place.
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace update
