// The dialog library and ScanStation's own dialogs on real widgets, driven by clicks and keys.
#include <gtest/gtest.h>

#include "apps/scanstation/dialogs/controls.h"
#include "apps/scanstation/dialogs/modal_dialog.h"
#include "apps/scanstation/dialogs/user_text.h"
#include "apps/scanstation/dialogs/windows.h"
#include "apps/scanstation/select_source_dialog.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/pascal_string.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/testing/scripted_user.h"
#include "tests/support/api/folders.h"

namespace {

using namespace platform;

// Resource numbers of the sample dialogs. They are looked up in the current resource file, so they
// are found only after SetUp has made the sample bundle's map current.
constexpr std::int16_t kFields = 300, kQuestion = 301;
// Item numbers count on from 3: kSecondEdit is 4, kOne to kThree are 5 to 7 and kNarrowLabel is 8.
// They must match the order of items in the dialog resource, and the three radio buttons must stay
// adjacent because PushRadioButton gets them as a first and a last number.
enum : std::int16_t { kFirstEdit = 3, kSecondEdit, kOne, kTwo, kThree, kNarrowLabel };
// More answers than any script here gives a dialog: a dialog that answers still more is out of step with its case.
constexpr int kMostTurns = 200;

class Dialogs : public testing::Test {
 protected:
  // Runs once for the suite. ScanStation's own map goes into the global g_MyRefNum, while the
  // samples' map is kept apart in samples_, so a case can load dialogs from either.
  static void SetUpTestSuite() {
    const BundlePtr station = OpenBundle(test::StageFolder() / "Applications/ScanStation.app");
    const BundlePtr samples = OpenBundle(test::TestBundle("StationDialogs.bundle"));
    ASSERT_TRUE(station && samples) << "ScanStation or the sample dialogs could not be opened";
    g_MyRefNum = station->OpenResourceMap();
    samples_ = samples->OpenResourceMap();
  }
  // Current resource file is shared state, so it is set again before each case. A derived fixture
  // that overrides SetUp has to call this one, as SourceChoice does.
  void SetUp() override { UseResFile(samples_); }

  static inline ResFileRef samples_ = kNoResFile;
  test::OwnHome home_;  // the choice of a scanner is remembered in the preferences
  test::ScriptedUser user_;
};

TEST_F(Dialogs, AreCentredAFifthOfTheWayDown) {
  // The free height is 768 - 22 = 746. A dialog 300 high leaves 446, a fifth of which is 89 in
  // whole numbers, so the top is 22 + 89 = 111. The left edge is (1024 - 400) / 2 = 312.
  EXPECT_EQ(CenteredDialogPosition({0, 0, 768, 1024}, 22, 400, 300), (Point{111, 312}));
  // Taller than the free height: the top lies above the menu bar by a fifth of the excess.
  EXPECT_EQ(CenteredDialogPosition({0, 0, 768, 1024}, 22, 400, 900), (Point{22 - 154 / 5, 312}));
  // GetCenteredDialog hands back a plain pointer that the caller owns; the unique_ptr deletes the
  // dialog at the end of the case. An unknown resource number gives null, as the last check shows.
  const std::unique_ptr<Dialog> dialog(GetCenteredDialog(kFields, 0, 0, nullptr));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetCenteredDialog(999, 0, 0, nullptr), nullptr);
}

TEST_F(Dialogs, FieldsKeepTheirLengthAndKind) {
  const std::unique_ptr<Dialog> dialog(GetCenteredDialog(kFields, 0, 0, nullptr));
  ASSERT_NE(dialog, nullptr) << "the dialog of fields did not load";
  DialogUserTextRecord* record = nullptr;
  UserTextItemRecord *text = nullptr, *number = nullptr;
  ASSERT_EQ(InitDialogUserText(dialog.get(), nullptr, &record), kNoErr);
  ASSERT_EQ(
      InitUserTextItem(dialog.get(), kFirstEdit, 1, record, Str255("").data(), 5, kFreeTextKind, nullptr, &text, true),
      kNoErr);
  ASSERT_EQ(InitUserTextItem(dialog.get(), kSecondEdit, 1, record, Str255("").data(), 4, kMinusNotFirst | kMinusAllowed,
                             nullptr, &number, true),
            kNoErr);
  // The field set up last becomes the current one, and the two fields form a ring: each one's next
  // is the other.
  EXPECT_EQ(record->current, number);
  EXPECT_EQ(text->next, number);
  EXPECT_EQ(number->next, text);

  const int beeps = BeepCount();
  // The script is queued first and played once RunModal runs. With room for 5, "abcde" goes in and
  // f and g are refused; the backspace leaves "abcd", x fills the field again and y is refused.
  // These three refusals are the least number of beeps expected below.
  user_.Click(kFirstEdit).Type("abcdefg").Press(kBackspaceChar).Type("xy");
  // The first minus is refused because it would stand at the start. Then 1, minus, 2 and the point
  // fill the 4 places, so 3 and 4 no longer fit.
  user_.Click(kSecondEdit).Type("-1-2.34");
  user_.Click(kOkItem);
  std::int16_t item = 0;
  // RunModal may answer with other items before OK, such as a clicked field, so the loop goes on
  // until OK. The turn limit turns a script that never reaches OK into a failure instead of a
  // hang.
  for (int turns = 0; item != kOkItem && turns < kMostTurns; ++turns) item = dialog->RunModal();
  ASSERT_EQ(item, kOkItem) << "the dialog never answered with OK";

  unsigned char out[256]{};
  GetUserText(text, out);
  EXPECT_EQ(PascalView(out), "abcdx") << "a full field takes a letter only after a backspace";
  GetUserText(number, out);
  EXPECT_EQ(PascalView(out), "1-2.") << "no sign at the start, a sign elsewhere, a point, and no more than 4";
  EXPECT_GE(BeepCount() - beeps, 3);
  FinishDialogUserText(record);
}

TEST_F(Dialogs, TheNumericFilterFollowsTheKindBits) {
  const std::unique_ptr<Dialog> dialog(GetCenteredDialog(kFields, 0, 0, nullptr));
  ASSERT_NE(dialog, nullptr) << "the dialog of fields did not load";
  ControlRef field = dialog->Item(kFirstEdit);
  struct Case {
    std::uint32_t kind;
    std::int16_t at;
    std::uint8_t key;
    bool passes;
  };
  field->SetText("12");
  // The field holds "12" and has room for 10, so length plays no part and only kind, caret
  // position and key decide. Kind 0x02 takes a minus even at position 0, while 0x12 takes it only
  // further on. Kind 0x03 refuses the minus at position 1 but takes a point there, as 0x08 does.
  // Letters fail and Backspace passes.
  for (const Case& c : {Case{0x02, 0, '-', true}, Case{0x02, 2, '.', false}, Case{0x12, 0, '-', false},
                        Case{0x12, 1, '-', true}, Case{0x03, 1, '-', false}, Case{0x03, 1, '.', true},
                        Case{0x08, 1, '.', true}, Case{0x02, 1, 'a', false}, Case{0x02, 1, kBackspaceChar, true}}) {
    // The control's reference packs two values: the greatest length in the upper 16 bits and the
    // kind bits in the lower 16. Kind 0x12 with room for 10 becomes 0x000A0012.
    field->reference = static_cast<std::int32_t>((10u << 16) | c.kind);
    field->SetSelection({c.at, c.at});
    EXPECT_EQ(NumericKeyFilter(field, 0, c.key, 0), c.passes) << c.kind << " " << c.at << " " << int(c.key);
  }
  // A digit that replaces the selection passes even when the field is full.
  field->reference = static_cast<std::int32_t>((2u << 16) | 0x02);
  // With both characters selected, the 5 replaces them and the length becomes 1. With the caret at
  // the end it would become 3, over the limit of 2.
  field->SetSelection({0, 2});
  EXPECT_TRUE(NumericKeyFilter(field, 0, '5', 0));
  field->SetSelection({2, 2});
  EXPECT_FALSE(NumericKeyFilter(field, 0, '5', 0));
}

TEST_F(Dialogs, UndoAndRedoGoThroughTheClipboard) {
  const std::unique_ptr<Dialog> dialog(GetCenteredDialog(kFields, 0, 0, nullptr));
  ASSERT_NE(dialog, nullptr) << "the dialog of fields did not load";
  DialogUserTextRecord* record = nullptr;
  UserTextItemRecord* field = nullptr;
  ASSERT_EQ(InitDialogUserText(dialog.get(), nullptr, &record), kNoErr);
  ASSERT_EQ(InitUserTextItem(dialog.get(), kFirstEdit, 1, record, Str255("hello").data(), 20, kFreeTextKind, nullptr,
                             &field, true),
            kNoErr);
  EXPECT_FALSE(PerformUndo(record)) << "nothing has been recorded";

  // The caller provides the handles; without clipboard text nothing can be kept.
  field->undo.scrapText = NewHandle(16);
  field->redo.scrapText = NewHandle(16);
  field->redo.text = NewHandleFrom(std::span(reinterpret_cast<const std::uint8_t*>("XY"), 2));
  ASSERT_TRUE(SetClipboardText(""));
  // State 2 is set by hand so that the fall to 1 can be seen: a store that finds no clipboard text
  // returns false, sets the state to 1 and leaves a size of 0.
  field->undoState = 2;
  EXPECT_FALSE(StoreTEScrap(field));
  EXPECT_EQ(field->undoState, 1);
  EXPECT_EQ(field->undo.scrapSize, 0);

  ASSERT_TRUE(SetClipboardText("abc"));
  ASSERT_TRUE(StoreTEScrap(field));
  EXPECT_EQ(field->undo.scrapSize, 3);
  ASSERT_TRUE(SetClipboardText("redo"));
  ASSERT_TRUE(StoreTERedoScrap(field));
  // The clipboard now holds neither stored text, so what is found there after each PerformUndo
  // must come from the handles.
  ASSERT_TRUE(SetClipboardText("later"));

  // An undo puts the undo text back on the clipboard and marks the step as an undo.
  field->undoState = 2;
  EXPECT_TRUE(PerformUndo(record));
  EXPECT_EQ(field->undoState, 3);
  EXPECT_EQ(ClipboardText(), "abc");
  EXPECT_TRUE(field->changed);
  EXPECT_TRUE(record->changed);

  // The redo after it puts the redo text there and writes the redo text over the redo selection.
  field->redo.selStart = 1;
  field->redo.selEnd = 3;
  field->redo.textLength = 2;
  EXPECT_TRUE(PerformUndo(record));
  EXPECT_EQ(field->undoState, 2);
  EXPECT_EQ(ClipboardText(), "redo");
  unsigned char out[256]{};
  GetUserText(field, out);
  EXPECT_EQ(PascalView(out), "hXYlo");
  const auto selection = dialog->Item(kFirstEdit)->Selection();
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->start, 1);
  EXPECT_EQ(selection->end, 3) << "the inserted text is selected";

  // The handles were allocated by this case, so it disposes of them itself. They are read through
  // field, which belongs to the record, so this comes before FinishDialogUserText.
  for (Handle handle : {field->undo.scrapText, field->redo.scrapText, field->redo.text}) DisposeHandle(handle);
  FinishDialogUserText(record);
}

TEST_F(Dialogs, OffsetsFallOnTheirLines) {
  TextEditRecord text{.lineStarts = {0, 5, 9, 12}};  // Three lines, the text ending at 12.
  for (const auto& [offset, line] : {std::pair{0, 0}, {4, 0}, {5, 1}, {8, 1}, {11, 2}, {12, 3}, {40, 3}}) {
    EXPECT_EQ(TEGetOffsetLineNumber(static_cast<std::int16_t>(offset), &text), line) << offset;
  }
  EXPECT_EQ(TEGetOffsetLineNumber(3, nullptr), 0);
}

TEST_F(Dialogs, ControlHelpersSetTextsValuesAndTheDefaultButton) {
  const std::unique_ptr<Dialog> dialog(GetCenteredDialog(kFields, 0, 0, nullptr));
  ASSERT_NE(dialog, nullptr) << "the dialog of fields did not load";
  const PortScope port(dialog->GetPort());
  ControlRef label = dialog->Item(kNarrowLabel);
  const Rect before = label->Bounds();
  const Str255 longer("A label much wider than thirty pixels");
  ASSERT_EQ(SetStaticTextText(label, longer.data(), true, 0, nullptr), kNoErr);
  // The width is measured in the dialog's own port, since it depends on the font set there. The
  // label keeps its left edge and its right edge moves to the text's width plus 4.
  const int width = dialog->GetPort().StringWidth(longer.View());
  EXPECT_EQ(label->Bounds().left, before.left);
  EXPECT_EQ(label->Bounds().right, before.left + width + 4);
  unsigned char out[256]{};
  EXPECT_EQ(GetStaticTextText(label, out), kNoErr);
  EXPECT_EQ(PascalView(out), longer.View());

  PushRadioButton(dialog.get(), kTwo, kOne, kThree);
  // The three values are packed as decimal digits, so 10 means that kTwo alone is on; a second
  // button left on would show as 11 or 110.
  EXPECT_EQ(dialog->Item(kOne)->Value() + dialog->Item(kTwo)->Value() * 10 + dialog->Item(kThree)->Value() * 100, 10);
  // Item 99 lies outside the group, so no button matches and kTwo, which was on, is switched off.
  PushRadioButton(dialog.get(), 99, kOne, kThree);
  EXPECT_EQ(dialog->Item(kTwo)->Value(), 0);

  InstallDefaultButton(dialog.get(), kCancelItem);
  EXPECT_EQ(dialog->DefaultItem(), kCancelItem);
  EXPECT_EQ(GetEditTextText(nullptr, out), kBadParameter);
  std::int16_t start = 0;
  // The control is valid here, but a missing end pointer alone is enough for kBadParameter.
  EXPECT_EQ(GetEditTextSelection(dialog->Item(kFirstEdit), &start, nullptr), kBadParameter);
}

TEST_F(Dialogs, TheAlertAnswersReturnEscapeAndCommandPeriod) {
  // Keys are queued before each alert because MyAlert does not return until it has an answer.
  user_.Press(kReturnChar);
  EXPECT_EQ(MyAlert(kQuestion, 0, 0), kOkItem);
  user_.Press('.', kCommandKey);
  EXPECT_EQ(MyAlert(kQuestion, 0, 0), kCancelItem);
  const int beeps = BeepCount();
  user_.Press(kTabChar).Press(kEscapeChar);
  EXPECT_EQ(MyAlert(kQuestion, 0, 0), kCancelItem);
  EXPECT_EQ(BeepCount() - beeps, 2) << "one beep as the alert appears, one for the Tab key";
  // An alert that does not exist gives 0, which differs from both the OK and the Cancel item, so a
  // caller can tell it from an answer.
  EXPECT_EQ(MyAlert(999, 0, 0), 0);
}

TEST_F(Dialogs, TheSplashEndsAtAClick) {
  const ModalDialogInfo info{128, 0, 0};
  CSplashDialog splash(&info);
  // With allowTimeOut false the splash does not end by itself, so Run returns because of the
  // click. IsDone then confirms that the script was used up.
  SplashParmInfo parameters{.allowTimeOut = false, .pictureID = 128, .logoID = 129, .showLogo = 0};
  parameters.label.Assign("Olvex ScanStation");
  parameters.version.Assign("1.0.0");
  ASSERT_EQ(splash.Open(&parameters), kNoErr);
  user_.ClickAt({100, 100});
  EXPECT_EQ(splash.Run(nullptr), kNoErr);
  EXPECT_TRUE(user_.IsDone());
  EXPECT_EQ(splash.Close(), kNoErr);
}

TEST_F(Dialogs, TheSplashMayEndByItself) {
  // A faster clock shortens the real wait for the time-out. The speed belongs to the process and
  // not to the splash, so it is put back to 1 at the end, or later cases would run on the fast
  // clock.
  platform::SetClockSpeed(20);
  const ModalDialogInfo info{128, 0, 0};
  CSplashDialog splash(&info);
  SplashParmInfo parameters{.allowTimeOut = true, .pictureID = 128, .logoID = 129, .showLogo = 1};
  const std::uint32_t start = TickCount();
  ASSERT_EQ(splash.Open(&parameters), kNoErr);
  EXPECT_EQ(splash.Run(nullptr), kNoErr);
  EXPECT_GT(TickCount() - start, CSplashDialog::kTimeOutTicks);
  platform::SetClockSpeed(1);
}

class SourceChoice : public Dialogs {
 protected:
  // The base SetUp comes first so that the resource file is current. The list is opened before it
  // is filled, and the cases below rely on at least two rows.
  void SetUp() override {
    Dialogs::SetUp();
    ASSERT_TRUE(sources_.Open());
    ASSERT_TRUE(sources_.CreateDataSourceList(true, true));
    // Whatever else is installed, the two simulated scanners of these tests are.
    ASSERT_GE(sources_.GetDataSourceNum(), 2);
    ASSERT_GE(sources_.GetDataSourceIndex(reinterpret_cast<const char*>(Str63("Sim Office").data())), 0);
  }

  // Names travel as Pascal strings in char buffers, with a length byte first, which is why they
  // are read through PascalView and not as C strings.
  std::string Row(int row) {
    char name[kSourceNameSize]{};
    sources_.GetProductName(row, name);
    return std::string(PascalView(reinterpret_cast<unsigned char*>(name)));
  }

  // The product name chosen, or empty after Cancel.
  std::string Choose() {
    // Each call makes a new dialog on the same list, so a choice can pass from one call to the
    // next only through the stored preference. A dialog that fails also gives an empty string, but
    // it has recorded a test failure by then.
    CSelectSourceDialog dialog(129, &sources_);
    if (dialog.Open() != kNoErr) {
      ADD_FAILURE() << "the source dialog did not open";
      return "";
    }
    std::int16_t item = 0;
    for (int turns = 0; item != kOkItem && item != kCancelItem; ++turns) {
      if (turns == kMostTurns || dialog.Run(&item) != kNoErr) {
        ADD_FAILURE() << "the source dialog ended with neither OK nor Cancel";
        return "";
      }
    }
    unsigned char name[kSourceNameSize]{}, file[kSourceNameSize]{};
    dialog.GetProductName(name);
    dialog.GetDSFileName(file);
    if (item == kOkItem) {
      EXPECT_EQ(PascalView(name), PascalView(file));
    }
    return item == kOkItem ? std::string(PascalView(name)) : "";
  }

  CSAScannerIF sources_{true};
};

TEST_F(SourceChoice, ADoubleClickChoosesAndTheChoiceIsRemembered) {
  user_.Press(kReturnChar);
  EXPECT_EQ(Choose(), Row(0)) << "nothing stored yet: the first row";
  // The four calls build on each other and their order matters: the double click stores row 1, and
  // Enter in the next dialog accepts that row without any click. Escape at the end gives no name
  // although a row is preselected.
  user_.DoubleClickAt({64, 60});
  EXPECT_EQ(Choose(), Row(1));
  user_.Press(kEnterChar);
  EXPECT_EQ(Choose(), Row(1)) << "preselected from the preference";
  user_.Press(kEscapeChar);
  EXPECT_EQ(Choose(), "");
}

TEST_F(SourceChoice, AClickBelowTheRowsTakesTheLastOne) {
  // The point lies under the last row, yet it selects that row instead of clearing the selection.
  // The Tab key that follows must not change the choice before OK is clicked.
  user_.ClickAt({180, 64}).Press(kTabChar).Click(kOkItem);
  EXPECT_EQ(Choose(), Row(sources_.GetDataSourceNum() - 1));
}

}  // namespace
