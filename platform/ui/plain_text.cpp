#include "platform/ui/api/plain_text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

#include "platform/ui/windows.h"

namespace platform {
namespace {

bool IsDirectionControl(QChar character) {
  const char16_t code = character.unicode();
  return (code >= 0x202A && code <= 0x202E) ||  // embeddings, overrides and their end
         (code >= 0x2066 && code <= 0x2069) ||  // isolates and their end
         code == 0x200E || code == 0x200F ||    // the left-to-right and right-to-left marks
         code == 0x061C;                        // the Arabic letter mark
}

// The revision of a text view's document that was last freed of direction controls.
constexpr char kPlainRevision[] = "olvexPlainRevision";

// A text view that only shows (a software's description, a page) loses the controls where they stand, its formats
// kept. One that a person types into is theirs.
void MakeViewPlain(QTextEdit& view) {
  QTextDocument* document = view.document();
  if (!view.isReadOnly() || !document || view.property(kPlainRevision).toInt() == document->revision() + 1) return;
  if (HoldsDirectionControls(document->toPlainText())) {
    static const QRegularExpression kControls(
        QStringLiteral("[\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\x{200E}\\x{200F}\\x{061C}]+"));
    for (QTextCursor found = document->find(kControls); !found.isNull(); found = document->find(kControls, found)) {
      found.removeSelectedText();
    }
  }
  // Revisions count from 0; the property's absence reads as 0 too.
  view.setProperty(kPlainRevision, document->revision() + 1);
}

// Lives as long as the application it filters.
class PlainLabels final : public QObject {
 public:
  using QObject::QObject;

  // Polish comes once, before a label is first drawn. A label put back into the automatic format afterwards, by its
  // caller or by Qt itself (a message box whose format is set anew), is caught before it draws again; so is a text
  // that was given to it meanwhile.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Polish && event->type() != QEvent::Paint) return false;
    if (auto* label = qobject_cast<QLabel*>(watched)) {
      if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
      if (HoldsDirectionControls(label->text())) label->setText(WithoutDirectionControls(label->text()));
    } else if (auto* view = qobject_cast<QTextEdit*>(watched)) {
      MakeViewPlain(*view);
    } else if (auto* viewport = qobject_cast<QWidget*>(watched)) {
      // A text view draws on its viewport, and a text set after its polish is met there.
      if (auto* owner = qobject_cast<QTextEdit*>(viewport->parent()); owner && owner->viewport() == viewport) {
        MakeViewPlain(*owner);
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

bool HoldsDirectionControls(const QString& text) { return std::any_of(text.begin(), text.end(), IsDirectionControl); }

QString WithoutDirectionControls(const QString& text) {
  if (!HoldsDirectionControls(text)) return text;
  QString plain = text;
  plain.removeIf(IsDirectionControl);
  return plain;
}

void SetPlainWindowTitle(QWidget& window, std::string_view title) {
  // Two placeholders in a row are Qt's way of writing one as it stands.
  window.setWindowTitle(WithoutDirectionControls(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())))
                            .replace(QLatin1String("[*]"), QLatin1String("[*][*]")));
}

// A word longer than this gets places to break: far fewer letters than a narrow window has room for.
constexpr qsizetype kLongestUnbrokenRun = 32;
// Within such a word, a break goes after a mark such as "/", "." or "=" once the piece since the last break holds this
// many, so that the words inside a path or an address stay whole where they can.
constexpr qsizetype kShortestPiece = 8;

QString WithBreaksInLongWords(const QString& text) {
  static constexpr QChar kZeroWidthSpace(0x200B);
  const auto breaks = [](QChar character) { return character.isSpace() || character == kZeroWidthSpace; };
  QString broken;
  broken.reserve(text.size() + text.size() / kShortestPiece);
  for (qsizetype at = 0; at < text.size();) {
    qsizetype end = at;
    while (end < text.size() && !breaks(text[end])) ++end;
    if (end - at <= kLongestUnbrokenRun) {
      broken += QStringView(text).mid(at, end - at);
    } else {
      qsizetype piece = 0;
      for (qsizetype each = at; each < end; ++each) {
        const QChar character = text[each];
        // Never between the halves of a character beyond the first plane, nor before a mark that belongs to a letter.
        if (piece >= kLongestUnbrokenRun && !character.isLowSurrogate() && !character.isMark()) {
          broken += kZeroWidthSpace;
          piece = 0;
        }
        broken += character;
        ++piece;
        if (piece >= kShortestPiece && (character.isPunct() || character.isSymbol()) && each + 1 < end) {
          broken += kZeroWidthSpace;
          piece = 0;
        }
      }
    }
    at = end;
    while (at < text.size() && breaks(text[at])) broken += text[at++];
  }
  return broken;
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
