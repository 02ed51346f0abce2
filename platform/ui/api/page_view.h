// A view for a page that came from outside the program: a banner or an invitation from a server, or a page written
// from a server's text. It shows the page and nothing more: no scripts run, nothing is fetched from inside the page,
// and a link opens in the person's browser, or a mail address in their mail program; a link of any other kind (a file
// of this machine, another program's scheme) opens nothing.
#pragma once

class QTextBrowser;
class QWidget;

namespace platform {

// Owned by `parent`, as Qt widgets are. For the windows of programs written directly in Qt.
QTextBrowser* NewPageView(QWidget* parent);

}  // namespace platform
