/*
 * Turns a situation code into a kind of box and a text, then shows that text in a single dialog
 * whose icons and buttons are set to suit the kind. The code picks a row of a table, the row names
 * a string, and the string goes on to DoMsgBox, which callers may also use directly. Texts and
 * titles are read from the localized resource file and the dialog from the library's own, each
 * under a guard that lasts only for the read.
 */
#include "imaging/pages/message_box.h"

#include <cstdio>
#include <string>

#include "imaging/pages/failure.h"
#include "imaging/pages/library.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"

namespace pages {
namespace {

constexpr std::int16_t kMessageList = 129;
constexpr std::int16_t kButtonList = 128;
constexpr std::int16_t kMessageDialog = 20000;

// Panes of the message dialog, by their reference.
constexpr std::int32_t kTextPane = 2002;
constexpr std::int32_t kFirstButtonPane = 2003;
constexpr std::int32_t kSecondButtonPane = 2004;
constexpr std::int32_t kStopIconPane = 20010;
constexpr std::int32_t kNoteIconPane = 20011;

struct Box {
  int item;  // Of list 129; 0 for none.
  EMsgBoxKind kind;
};

// Indexed by EMessageCode, so the rows must keep the order of that enum. Code 11 takes string 10,
// not 11, because row 4 has no text and uses up no string.
constexpr Box kBoxes[] = {
    {1, kQuestion},  {2, kQuestion},  {3, kAlertStop}, {4, kAlertStop}, {0, kAlertStop}, {5, kAlertNote},
    {6, kAlertNote}, {7, kAlertStop}, {8, kAlertStop}, {9, kAlertStop}, {0, kAlertStop}, {10, kQuestionAlternative},
    {11, kQuestion},
};

// Items count from 1, which leaves 0 free to mean that no item has the reference.
std::int16_t ItemWithReference(platform::Dialog& dialog, std::int32_t reference) {
  for (std::int16_t item = 1; item <= dialog.ItemCount(); ++item) {
    if (const platform::ControlRef control = dialog.Item(item); control && control->reference == reference) {
      return item;
    }
  }
  return 0;
}

std::string ButtonTitle(int item) {
  const platform::ResFileGuard guard(TheLibrary().localizedResFile);
  return platform::GetIndString(kButtonList, item).value;
}

}  // namespace

std::int16_t CMessageBox::ShowMsgBoxByErrorCode(EMessageCode code) {
  if (code < 0 || code >= static_cast<int>(std::size(kBoxes)) || kBoxes[code].item == 0) return 0;
  std::string text;
  {
    const platform::ResFileGuard guard(TheLibrary().localizedResFile);
    text = platform::GetIndString(kMessageList, kBoxes[code].item).value;
  }
  if (text.empty()) Throw(kNilPointer);
  return DoMsgBox(kBoxes[code].kind, text);
}

std::int16_t CMessageBox::DoMsgBox(EMsgBoxKind kind, std::string_view text) {
  platform::Beep();
  // Comes before the dialog is loaded, so an unattended run never waits for an answer.
  if (platform::IsUnattended()) {
    std::fprintf(stderr, "PageMerger: %.*s\n", static_cast<int>(text.size()), text.data());
    return 1;
  }
  std::unique_ptr<platform::Dialog> dialog;
  {
    const platform::ResFileGuard guard(TheLibrary().libResFile);
    dialog = platform::Dialog::Load(kMessageDialog);
  }
  if (!dialog) return 1;
  const std::int16_t textItem = ItemWithReference(*dialog, kTextPane);
  const std::int16_t first = ItemWithReference(*dialog, kFirstButtonPane);
  const std::int16_t second = ItemWithReference(*dialog, kSecondButtonPane);
  const std::int16_t stop = ItemWithReference(*dialog, kStopIconPane);
  const std::int16_t note = ItemWithReference(*dialog, kNoteIconPane);
  if (!textItem || !first || !second || !stop || !note) Throw(kNilPointer);
  dialog->Item(textItem)->SetText(text);
  const bool question = kind == kQuestion || kind == kQuestionAlternative;
  // The second title is set even for an alert, where the button is then hidden.
  dialog->Item(first)->SetTitle(ButtonTitle(kind == kQuestionAlternative ? 16 : 3));
  dialog->Item(second)->SetTitle(ButtonTitle(kind == kQuestionAlternative ? 17 : 4));
  dialog->SetItemVisible(second, question);
  dialog->SetItemVisible(stop, kind == kAlertStop);
  dialog->SetItemVisible(note, kind != kAlertStop);
  CUtilityFunction::CenteringWindow(dialog.get(), false);
  dialog->Show();
  dialog->Draw();
  const std::int16_t hit = dialog->RunModal();
  // Any item but the second button counts as the first.
  return hit == second ? 2 : 1;
}

}  // namespace pages
