// Loaded into a whole program with LD_PRELOAD by a window test: each time a label or a text view is drawn, it checks
// what that widget shows of the hostile name, and writes to the file that MARKUP_PROBE_LOG names one line for each
// widget seen ("SHOWN ...") and one for each that drew the name as markup ("MARKUP ..."). "PROBE" first says that it
// runs at all. tests/support/display.sh has the steps. A widget drawn with an accessible description gets a line
// "DESCRIBED name: description" too, once for each description, so that a test can read what a widget paints as
// words. A label that wraps its text and is drawn lower than that text needs gets a line "CLIPPED ...".
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTextEdit>

#include "platform/ui/testing/markup_probe.h"

namespace {

class Probe final : public QObject {
 public:
  Probe(QObject* parent, const QString& path) : QObject(parent), log_(path) {
    log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    Write("PROBE " + QCoreApplication::applicationName().toStdString());
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (const QString said = widget->accessibleDescription(); !said.isEmpty())
      Write("DESCRIBED " + widget->accessibleName().toStdString() + ": " + said.toStdString());
    // A text view draws into its viewport.
    if (auto* view = qobject_cast<QTextEdit*>(widget->parentWidget()); view && view->viewport() == widget)
      widget = view;
    const std::optional<bool> markup = test::DrawsHostileMarkup(*widget);
    if (markup) Write((*markup ? "MARKUP " : "SHOWN ") + test::DescribeWidget(*widget));
    // A label that wraps its text, drawn lower than its text needs, cuts lines off.
    if (auto* label = qobject_cast<QLabel*>(widget);
        label && label->wordWrap() && label->heightForWidth(label->width()) > label->height()) {
      Write("CLIPPED " + test::DescribeWidget(*label));
    }
    return false;
  }

 private:
  void Write(const std::string& line) {
    const QByteArray bytes = QByteArray::fromStdString(line).replace('\n', ' ') + '\n';
    if (seen_.contains(bytes)) return;
    seen_.insert(bytes);
    log_.write(bytes);
  }

  QFile log_;
  QSet<QByteArray> seen_;
};

void StartProbe() {
  const QString path = qEnvironmentVariable("MARKUP_PROBE_LOG");
  if (path.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QCoreApplication::instance()->installEventFilter(new Probe(QCoreApplication::instance(), path));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
