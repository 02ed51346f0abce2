#include "platform/ui/api/page_view.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/events/api/programs.h"

namespace platform {
namespace {

constexpr std::string_view kOpenedSchemes[] = {"http", "https", "mailto"};

class PageView : public QTextBrowser {
 public:
  explicit PageView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
      // Only a web or mail address goes on. The desktop opens any other that it is handed with whatever program it
      // keeps for it, and a page from outside would then choose which of this machine's files is opened.
      if (std::ranges::find(kOpenedSchemes, url.scheme().toLower().toStdString()) != std::end(kOpenedSchemes)) {
        OpenUrl(url.toString().toStdString());
      }
    });
  }
  // Images, style sheets and frames that the page names are never fetched.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

QTextBrowser* NewPageView(QWidget* parent) { return new PageView(parent); }

}  // namespace platform
