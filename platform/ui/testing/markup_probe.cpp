#include "platform/ui/testing/markup_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

namespace test {
namespace {

QString ShownText(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
  if (const auto* view = qobject_cast<const QTextEdit*>(&widget)) return view->toPlainText();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
  return {};
}

}  // namespace

std::optional<bool> DrawsHostileMarkup(const QWidget& widget) {
  const QString text = ShownText(widget);
  if (!text.contains(QString::fromUtf8(kHostileWords))) return std::nullopt;
  // Qt's own rule for a label, asked here apart from the program's code; markup of the label's own that quotes the
  // name escaped is no finding.
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    const bool rich =
        label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return rich && text.contains(QStringLiteral("<h1"));
  }
  // A text view that read the name as markup keeps the heading's words and loses its tags. Buttons draw their text
  // as it stands.
  if (qobject_cast<const QTextEdit*>(&widget)) return !text.contains(QStringLiteral("<h1"));
  return false;
}

std::string DescribeWidget(const QWidget& widget) {
  const QWidget* window = widget.window();
  return std::string(widget.metaObject()->className()) + " '" + widget.objectName().toStdString() + "' in '" +
         (window ? window->windowTitle().toStdString() : std::string()) + "': " + ShownText(widget).toStdString();
}

MarkupSighting WalkForMarkup() {
  MarkupSighting sighting;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return sighting;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->isVisible()) continue;
    const std::optional<bool> markup = DrawsHostileMarkup(*widget);
    if (!markup) continue;
    ++sighting.shown;
    if (*markup) sighting.findings.push_back(DescribeWidget(*widget));
  }
  return sighting;
}

}  // namespace test
