/*
 * Puts a label, an edit field and a date and time field behind the control interface. The label's
 * text is its title, copied to the widget, while the edit field reads its text back from the
 * widget. Selections are counted in UTF-8 bytes outside and in Qt's UTF-16 units inside.
 */
#pragma once

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/controls/widget_control.h"
#include "platform/ui/qt_types.h"

namespace platform {

// Its text and its title are one.
class StaticTextControl final : public ControlOf<QLabel> {
 public:
  StaticTextControl(ControlKind kind, QWidget& window) : ControlOf(kind, window) {
    // Messages quote file and device names, which must not be read as markup.
    View().setTextFormat(Qt::PlainText);
    View().setWordWrap(true);
    Align(Qt::AlignLeft);
  }

  std::optional<std::string> Text() const override { return Title(); }

  OSErr SetText(std::string_view text) override {
    SetTitle(text);
    return kNoErr;
  }

  std::optional<std::int16_t> TextHeight() const override { return Coordinate(View().heightForWidth(View().width())); }

 private:
  // CR LF goes first, or its CR would become a second line break.
  void ShowTitle() override { View().setText(ToQt(Title()).replace("\r\n", "\n").replace('\r', '\n')); }
  void Align(Qt::Alignment alignment) override { View().setAlignment(alignment | Qt::AlignTop); }
};

class EditTextControl final : public FilteredControlOf<QLineEdit> {
 public:
  EditTextControl(ControlKind kind, QWidget& window) : FilteredControlOf(kind, window) {
    if (IsSecret()) View().setEchoMode(QLineEdit::Password);
    // Dropped text would reach the field without passing the key filter.
    View().setAcceptDrops(false);
  }

  std::optional<std::string> Text() const override {
    // One star stands for each byte, not each character, so offsets from Selection fit the masked
    // text too: "é" gives two stars.
    return IsSecret() ? std::string(Contents().size(), '*') : Contents();
  }

  std::optional<std::string> Password() const override { return IsSecret() ? std::optional(Contents()) : std::nullopt; }

  OSErr SetText(std::string_view text) override {
    View().setText(ToQt(text));
    return kNoErr;
  }

  std::optional<TextSelection> Selection() const override {
    // With the cursor after "né", Qt's position 2 becomes offset 3, as é takes two bytes.
    const auto offset = [&](int position) { return Coordinate(View().text().left(position).toUtf8().size()); };
    if (View().hasSelectedText()) return TextSelection{offset(View().selectionStart()), offset(View().selectionEnd())};
    return TextSelection{offset(View().cursorPosition()), offset(View().cursorPosition())};
  }

  OSErr SetSelection(TextSelection selection) override {
    if (selection.start < 0 || selection.end < selection.start) return kBadParameter;
    // An offset past the end is cut to the length by substr, so it means the end.
    const auto position = [&](int offset) { return static_cast<int>(ToQt(Contents().substr(0, offset)).size()); };
    // Placing the cursor drops the old selection; moving it on with marking makes the new one,
    // empty for equal offsets.
    View().setCursorPosition(position(selection.start));
    View().cursorForward(true, position(selection.end) - position(selection.start));
    return kNoErr;
  }

 private:
  bool IsSecret() const { return Kind() == ControlKind::kPasswordText; }
  std::string Contents() const { return View().text().toStdString(); }
  // A new title replaces what was typed, but typing and SetText leave the title as it was.
  void ShowTitle() override { SetText(Title()); }
  void Align(Qt::Alignment alignment) override { View().setAlignment(alignment | Qt::AlignVCenter); }
};

class ClockControl final : public ControlOf<QDateTimeEdit> {
 public:
  using ControlOf::ControlOf;

  std::optional<LongDateRec> Date() const override {
    const QDate date = View().date();
    const QTime time = View().time();
    return LongDateRec{Coordinate(date.year()), Coordinate(date.month()),  Coordinate(date.day()),
                       Coordinate(time.hour()), Coordinate(time.minute()), Coordinate(time.second())};
  }

  OSErr SetDate(const LongDateRec& when) override {
    const QDate date(when.year, when.month, when.day);
    const QTime time(when.hour, when.minute, when.second);
    // 30 February is refused here, before the widget changes.
    if (!date.isValid() || !time.isValid()) return kBadParameter;
    View().setDateTime(QDateTime(date, time));
    return kNoErr;
  }
};

}  // namespace platform
