#include "platform/ui/api/plain_text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

#include "platform/ui/windows.h"

namespace platform {
namespace {

// Lives as long as the application it filters.
class PlainLabels final : public QObject {
 public:
  using QObject::QObject;

  // Polish comes once, before a label is first drawn. A label put back into the automatic format afterwards, by its
  // caller or by Qt itself (a message box whose format is set anew), is caught before it draws again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish || event->type() == QEvent::Paint) {
      if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText) {
        label->setTextFormat(Qt::PlainText);
      }
    }
    return false;
  }
};

// The application's filter sees the polish and the drawing of every widget.
void InstallPlainLabels() {
  FilterApplicationEvents(*QCoreApplication::instance(),
                          [](QObject* parent) -> QObject* { return new PlainLabels(parent); });
}

}  // namespace

void SetPlainWindowTitle(QWidget& window, std::string_view title) {
  // Two placeholders in a row are Qt's way of writing one as it stands.
  window.setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()))
                            .replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

bool ShowsMarkup(const QWidget& widget) {
  const auto* label = qobject_cast<const QLabel*>(&widget);
  if (!label) return false;
  return label->textFormat() == Qt::RichText ||
         (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

}  // namespace platform

namespace {
void InstallPlainLabelsAtStart() { platform::InstallPlainLabels(); }
}  // namespace

// Runs as each QCoreApplication is made, or at once where one is there when this library is loaded.
Q_COREAPP_STARTUP_FUNCTION(InstallPlainLabelsAtStart)
