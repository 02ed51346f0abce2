#include "plugins/care/research/api/research_page.h"

#include "platform/core/api/folders.h"
#include "plugins/care/research/api/file_utility.h"

namespace care {

std::string APLIHtmlUtility::PagePath() { return platform::SystemPath(kInvitationPagePath); }

std::string APLIHtmlUtility::PageText(const std::vector<std::string>& lines) {
  std::string page =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
      "<html><head><meta content=\"text/html; charset=UTF8\" http-equiv=\"content-type\">"
      "<title>Olvex Invitation</title></head>\n"
      "<body>\n";
  for (const std::string& line : lines) page += line + "<BR>\n";
  page += "<br></body></html>\n";
  return page;
}

std::optional<std::string> APLIHtmlUtility::CreateHTML(const std::vector<std::string>& lines) {
  DeleteHTML();
  const std::string page = PageText(lines);
  if (page.empty()) return std::nullopt;
  const std::string path = PagePath();
  // Programs of other users may read the page, none may change it before it is shown. It is made afresh beside its
  // place and renamed there with its mode already set, so a link planted in the shared folder is never written
  // through.
  if (!SaveFileAtomically(path, page, 0644)) return std::nullopt;
  return path;
}

bool APLIHtmlUtility::DeleteHTML() { return RemoveFile(PagePath()); }

}  // namespace care
