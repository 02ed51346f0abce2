// Text shown in a window is plain text. A device name, a file name or a server's string is shown as it stands, never
// read as markup: Qt's automatic format takes any text that begins with a tag for rich text, and a name such as
// "<h1>SECURITY ALERT</h1>" or "<img src=...>" would then draw a heading or a picture of a local file.
//
// So, in every program that has platform_ui, each label that is polished while still in Qt's automatic format becomes
// a plain one. That covers every QLabel, the texts of message boxes and the tool tips alike, with nothing to remember
// at each label. A label that really shows markup of our own says so with setTextFormat(Qt::RichText) and escapes
// what it embeds with QString::toHtmlEscaped.
//
// A text view (QTextEdit, QTextBrowser) is filled with setPlainText, unless it is a page view (page_view.h) whose
// job is to show a page.
//
// Nor may a name turn the direction in which text is drawn: the embeddings, overrides, isolates and direction marks
// of Unicode are left out of what labels, table and list cells, buttons, headers, pop-ups and their lists, menus, the
// text views that only show and the titles set here draw, so that "Driver \u202egpj.evil" does not look like "Driver
// live.jpg". A view that a person types into keeps what they type.
#pragma once

#include <string_view>

class QString;
class QWidget;

namespace platform {

// A window's title that came from outside, as it stands. Qt reads "[*]" in a title as the place of the mark that says
// that the window's document was changed, and leaves it out while it is not.
void SetPlainWindowTitle(QWidget& window, std::string_view title);

// The text with a place to break the line in each word too long for one: a label that wraps it then breaks such a
// word where it must, and does not grow as wide as the word. A name from a server or a file may hold a word of
// thousands of letters. A label laid out in a window that would grow past its screen that way is given this on its
// own before its window is laid out; a program that sizes its window from the label's text at once gives it first.
QString WithBreaksInLongWords(const QString& text);

// Whether the widget draws its text as markup: a label in rich text, or in the automatic format with a text that
// looks like markup. For tests that walk a window's labels.
bool ShowsMarkup(const QWidget& widget);

}  // namespace platform
