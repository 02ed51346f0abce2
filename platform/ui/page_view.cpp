#include "platform/ui/api/page_view.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

#include "platform/events/api/programs.h"

namespace platform {
namespace {

class PageView : public QTextBrowser {
 public:
  explicit PageView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenUrl(url.toString().toStdString()); });
  }
  // Images, style sheets and frames that the page names are never fetched.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

QTextBrowser* NewPageView(QWidget* parent) { return new PageView(parent); }

}  // namespace platform
