// The tone curve dialog and its editor, worked by a scripted person and through the editor's own steps.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <array>

#include "imaging/tone/core/tone_curve_file.h"
#include "imaging/tone/dialogs/tone_correction_dialog.h"
#include "imaging/tone/tests/dialog_fixture.h"
#include "imaging/tone/widgets/combo_box.h"
#include "platform/core/api/files.h"
#include "platform/core/api/resource_map.h"
#include "platform/ui/api/cursor.h"
#include "tests/support/api/files.h"

namespace tone::test {
namespace {

// The host starts each test with a block that has the name and points of the preset "Darker", so
// opening the dialog selects that preset and a test can watch what an edit does to it.
class ToneDialog : public DialogTest {
 protected:
  ToneDialog() {
    InstallUIPlugInFlippers();
    // The counter is shared by the tests of one run, so each gets its own user curve file and
    // finds no curves saved by the one before. The host hands this path to the plug-in as
    // kParamUserFile.
    file = ::test::Home() / ("tone-" + std::to_string(++serial));
    host.Answer(kParamUserFile, *platform::FSSpecFromPosixPath(file.string()));
    tab_UIToneCurve block{};
    std::strcpy(block.szName, "Darker");
    block.Master = {5, {{0, 0}, {64, 38}, {128, 82}, {192, 152}, {255, 255}}};
    block.Red = block.Green = block.Blue = {2, {{0, 0}, {255, 255}}};
    host.Answer(kParamToneCurve, block);
  }
  // The flipper registration outlives the fixture object, so the one for tone curves is taken out
  // again here.
  ~ToneDialog() override { platform::InstallFlipper(kToneCurveType, nullptr); }

  CToneCorrectionDialog& Dialog() { return static_cast<CToneCorrectionDialog&>(DialogOf(kToneCorrectionDialog)); }
  CToneCurve& Curves() { return g_lpPlugInData->ToneCurve(); }
  void Open() { OpenDialog(kToneCorrectionDialog); }
  std::vector<tab_UIToneCurve> Sent() { return SentBlocks<tab_UIToneCurve>(kParamToneCurve); }
  // Reads the names from the file on disk and not from the curves in memory, so it shows what was
  // really saved. A file that cannot be read counts as no names.
  std::vector<std::string> SavedNames() {
    std::vector<std::string> names;
    const auto bytes = platform::ReadFile(file.string(), ::test::kFileMostBytes);
    if (!bytes) return names;
    const platform::Result<platform::ResourceMap> map = platform::ResourceMap::Parse(*bytes);
    for (const platform::Resource& r : map->resources) {
      // Each resource's data begins with the curve's name, which is read up to its zero byte.
      names.emplace_back(reinterpret_cast<const char*>(r.data.data()));
    }
    return names;
  }
  // The editor's pixel of a level.
  static Point EditorPoint(const Rect& editor, std::int32_t x, std::int32_t y) {
    tagPOINT pixel{};
    CToneCurve::ConvertToCtrlCoordinates(&pixel, x, y);
    // Control coordinates count from the pane's top left corner, so the pane's origin is added to
    // reach the window. A Point takes the vertical value first.
    return {static_cast<std::int16_t>(editor.top + pixel.y), static_cast<std::int16_t>(editor.left + pixel.x)};
  }

  static inline int serial = 0;
  std::filesystem::path file;
};

TEST_F(ToneDialog, FindsTheHostsPresetAndForksAnEditIntoTheUserDefinedCurve) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_STREQ(Curves().GetCurrentToneCurveName(), "Darker");
  EXPECT_EQ(Dialog().Editor().Image().GetImageWidth(), 173) << "the editor's pane, bound 172 wide";
  EXPECT_EQ(Dialog().Editor().Image().GetImageHeight(), 172);
  EXPECT_FALSE(Dialog().Item(19)->IsActive()) << "an unchanged preset shows no point";
  EXPECT_FALSE(Dialog().Item(9)->IsActive()) << "a preset's name cannot be saved";
  EXPECT_FALSE(Dialog().Item(10)->IsActive());
  const Rect editor = Dialog().Item(16)->Bounds();
  user.ClickAt(EditorPoint(editor, 100, 120))  // a new point between 64 and 128
      .Then([&](platform::Dialog&) {
        EXPECT_STREQ(Curves().GetCurrentToneCurveName(), "User Defined");
        EXPECT_EQ(Curves().GetUserToneCurveCount(), 1);
        // The host's curve has points at 0, 64, 128, 192 and 255. Level 100 is far enough from
        // both neighbours to add a point, which makes six.
        EXPECT_EQ(Curves().GetCurrentFixedPointNum(), 6);
        // Entry 2 is the preset the edit started from. It keeps its five points because the edit
        // went into a separate user entry.
        EXPECT_STREQ(Curves().GetPresetToneCurveInfo(2)->szName, "Darker");
        EXPECT_EQ(Curves().GetPresetToneCurveInfo(2)->Master.nCount, 5) << "the preset stays as it was";
        ASSERT_FALSE(Sent().empty());
        EXPECT_STREQ(Sent().back().szName, "User Defined");
        EXPECT_EQ(Sent().back().Master.nCount, 6);
        EXPECT_TRUE(Dialog().Item(19)->IsActive());
      })
      .Click(28)
      .Then([](platform::Dialog& d) {
        // The range reaches past the longest name the field can hold, so the typed text replaces
        // the whole name.
        d.Item(28)->SetSelection({0, 40});
      })
      .Type("Mine")
      .Then([&](platform::Dialog&) { EXPECT_TRUE(Dialog().Item(9)->IsActive()) << "a new name can be saved"; })
      .Click(9);
  Route();
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"Mine"}));
  EXPECT_STREQ(Curves().GetCurrentToneCurveName(), "Mine");
  Screenshot(kToneCorrectionDialog, "tone_curve");
}

// The name pop-up lies under the name field, and only its arrow shows beside it: whatever curve it holds, no
// part of the curve's name may be seen there.
// The name field and its pop-up are one combo box: its list holds every curve's name, choosing puts a name into the
// field, and the field holds at most 32 bytes.
TEST_F(ToneDialog, TheNameFieldIsAComboBoxOfTheCurvesNames) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto* combo = dynamic_cast<CComboBox*>(CControl::GetCControlFromControlRef(Dialog().Item(28)));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetCount(), Curves().GetAllToneCurveCount());
  ASSERT_GE(combo->GetCount(), 2);
  std::string second, shown;
  ASSERT_EQ(combo->GetText(1, &second), 1);
  EXPECT_FALSE(second.empty());
  EXPECT_EQ(combo->SetCurSel(1), 1);
  EXPECT_EQ(combo->GetCurSel(), 1);
  // The pop-up counts its items from 1 and the combo box from 0, so choice 1 is value 2.
  EXPECT_EQ(Dialog().Item(8)->Value(), 2);
  ASSERT_EQ(combo->GetWindowText(&shown), 1);
  EXPECT_EQ(shown, second);
  // The call reports 1 even for an index far beyond the list, so the unchanged count is what shows
  // that nothing was removed.
  EXPECT_EQ(combo->DeleteString(999), 1);
  EXPECT_EQ(combo->GetCount(), Curves().GetAllToneCurveCount());
  // The check mark stands beside the item put into the field alone, and goes with its item.
  const auto marks = [&] {
    std::vector<int> checked;
    for (std::int16_t item = 1; item <= combo->GetCount(); ++item) {
      // Menu items count from 1; subtracting 1 gives combo box indexes that compare directly with
      // SetText and SetCurSel.
      if (Dialog().Item(8)->ItemMark(item).value_or(false)) checked.push_back(item - 1);
    }
    return checked;
  };
  EXPECT_EQ(marks(), std::vector<int>{1});
  EXPECT_EQ(combo->SetText(0u), 1);
  EXPECT_EQ(marks(), std::vector<int>{0});
  combo->AddString("Last");
  EXPECT_EQ(marks(), std::vector<int>{0}) << "a new list keeps its mark";
  combo->SetText(static_cast<std::uint32_t>(combo->GetCount() - 1));
  combo->DeleteString(0);
  // Removing the first name moves the rest up by one. With n names before, the marked one goes
  // from index n - 1 to n - 2, which is again the last.
  EXPECT_EQ(marks(), std::vector<int>{combo->GetCount() - 1});
  combo->DeleteString(static_cast<std::uint32_t>(combo->GetCount() - 1));
  EXPECT_TRUE(marks().empty());
  EXPECT_EQ(combo->FindString(0, second.c_str()), 0) << "the list is not searched";
  EXPECT_EQ(combo->SelectString(0, second.c_str()), 0);
  // "Last" was removed from the list above, yet the field still shows it: deleting an item leaves
  // the field's text as it is.
  ASSERT_EQ(combo->GetWindowText(&shown), 1);
  EXPECT_EQ(shown, "Last") << "and nothing was chosen";

  // With 31 bytes in place and the caret at the end, 'b' fills the 32nd byte, 'c' would be the
  // 33rd, and Return is not text for a name.
  const std::string full(31, 'a');
  user.Click(28).Then([&](platform::Dialog& d) {
    d.Item(28)->SetText(full);
    d.Item(28)->SetSelection({31, 31});
  });
  user.Press('b').Press('c').Press('\r');
  Route();
  EXPECT_EQ(TextOf(kToneCorrectionDialog, 28), full + "b") << "the 33rd byte and Return were kept out";

  // A second opening binds the box and its list afresh.
  EXPECT_EQ(PlugIn().CloseDialog(kToneCorrectionDialog), kOk);
  ASSERT_NO_FATAL_FAILURE(Open());
  // Looked up again because the earlier pointer belonged to the dialog that was closed.
  combo = dynamic_cast<CComboBox*>(CControl::GetCControlFromControlRef(Dialog().Item(28)));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCount(), Curves().GetAllToneCurveCount());
}

// Picks six curves in turn and keeps, for each, a picture of the part of the pop-up that sticks
// out to the right of the name field. If the pictures are all equal, no part of a changing name
// shows there.
TEST_F(ToneDialog, TheNamePopUpShowsOnlyItsArrowBesideTheName) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const Rect name = Dialog().Item(28)->Bounds(), popUp = Dialog().Item(8)->Bounds();
  ASSERT_GT(popUp.right, name.right);
  // The middle of the arrow's height, 8 pixels in from the pop-up's right edge, which lies beyond
  // the name field.
  const Point arrow{static_cast<std::int16_t>((popUp.top + popUp.bottom) / 2),
                    static_cast<std::int16_t>(popUp.right - 8)};
  std::vector<QImage> strips;
  std::vector<std::string> names;
  for (int choice = 1; choice <= 6; ++choice) {
    // A person clicks the arrow, the part of the pop-up that shows, and picks the curve from the list.
    user.ClickAt(arrow)
        .Then([choice](platform::Dialog&) {
          // The list is a separate pop-up window, so it is found through the application and not
          // among the dialog's items.
          QWidget* list = QApplication::activePopupWidget();
          ASSERT_NE(list, nullptr) << "the click on the arrow opens the list";
          auto* rows = list->findChild<QAbstractItemView*>();
          if (!rows || choice > rows->model()->rowCount()) {
            ADD_FAILURE() << "the list of names has no row " << choice;
            // Escape closes the list before the step gives up, so that an open pop-up does not
            // catch the input of the steps that follow. An ASSERT in its place would return with
            // the list still open.
            QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
            return;
          }
          rows->setCurrentIndex(rows->model()->index(choice - 1, 0));
          QTest::keyClick(list->windowHandle(), Qt::Key_Return);
        })
        .Then([](platform::Dialog&) {})  // the dialog takes the choice on the turn between
        .Then([&, choice](platform::Dialog& d) {
          // The choice is captured by value because the step runs after its turn of the loop has
          // ended, while the vectors outlive Route and can be captured by reference.
          names.push_back(d.Item(28)->Text().value_or(""));
          const std::string file = (::test::Home() / ("popup-" + std::to_string(choice) + ".png")).string();
          ASSERT_TRUE(::test::SaveScreenshot(d, file));
          const QImage shot(QString::fromStdString(file));
          ASSERT_FALSE(shot.isNull());
          // The arguments are left, top, width and height: from the name field's right edge to the
          // pop-up's right edge, over the pop-up's full height.
          strips.push_back(shot.copy(name.right, popUp.top, popUp.right - name.right, popUp.bottom - popUp.top));
        });
  }
  Route();
  ASSERT_EQ(strips.size(), 6u);
  EXPECT_EQ(names, (std::vector<std::string>{"Linear", "Brighter", "Darker", "Soft contrast", "Strong contrast",
                                             "Lifted shadows"}));
  // Comparing each strip with the first is enough, since equality with one picture makes them all
  // equal to each other.
  for (std::size_t i = 1; i < strips.size(); ++i) {
    EXPECT_EQ(strips[i], strips[0]) << names[i] << " shows beside the name field";
  }
  Screenshot(kToneCorrectionDialog, "tone_curve_popup");
}

// The list draws the check mark beside the item that the field was given, not beside the pop-up's value.
TEST_F(ToneDialog, TheNameListShowsItsCheckMarkBesideTheNameInTheField) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto* combo = dynamic_cast<CComboBox*>(CControl::GetCControlFromControlRef(Dialog().Item(28)));
  ASSERT_NE(combo, nullptr);
  ASSERT_GE(combo->GetCount(), 4);
  // Sets the two states apart: SetCurSel(1) leaves the pop-up at value 2, then SetText moves the
  // field and the mark to index 3 without changing that value.
  combo->SetCurSel(1);
  combo->SetText(3u);
  const Rect popUp = Dialog().Item(8)->Bounds();
  const Point arrow{static_cast<std::int16_t>((popUp.top + popUp.bottom) / 2),
                    static_cast<std::int16_t>(popUp.right - 8)};
  std::vector<int> inked;
  user.ClickAt(arrow).Then([&](platform::Dialog&) {
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    auto* rows = list->findChild<QAbstractItemView*>();
    if (!rows) {
      ADD_FAILURE() << "the pop-up of names holds no list";
      QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
      return;
    }
    const QImage shown = rows->viewport()->grab().toImage();
    const std::filesystem::path file = ::test::Home() / "name-list.png";
    ASSERT_TRUE(shown.save(QString::fromStdString(file.string())));
    // With this variable set, the picture is also copied to the folder it names, for a person to
    // look at. The test's result does not depend on it.
    if (const char* keep = std::getenv("TONE_SCREENSHOTS")) {
      std::filesystem::copy_file(file, std::filesystem::path(keep) / file.filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    // Dark pixels at the start of each row, where a menu puts its check mark.
    for (int row = 0; row < 4; ++row) {
      const QRect cell = rows->visualRect(rows->model()->index(row, 0));
      int dark = 0;
      // QRect's bottom is the last row inside the cell, so the loop includes it.
      for (int y = cell.top(); y <= cell.bottom(); ++y) {
        // Looks at the first 24 columns of the row, and stops at the picture's edge if the list is
        // narrower.
        for (int x = cell.left(); x < cell.left() + 24 && x < shown.width(); ++x) {
          // A pixel counts as ink when its grey value is below 90, so a light background and soft
          // edges add nothing.
          dark += qGray(shown.pixel(x, y)) < 90 ? 1 : 0;
        }
      }
      inked.push_back(dark);
    }
    QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
  });
  Route();
  ASSERT_EQ(inked.size(), 4u);
  EXPECT_GT(inked[3], 0) << "the marked row";
  EXPECT_EQ(inked[0], 0);
  EXPECT_EQ(inked[2], 0);
  EXPECT_EQ(Dialog().Item(8)->Value(), 2) << "the pop-up's value is another";
}

TEST_F(ToneDialog, WhileOKIsInactiveTheWindowHasNoCloseBox) {
  // Counts over the host's log up to the moment of the call, so the same lambda gives 0 in the
  // middle of the script and 1 at its end.
  const auto OKEvents = [&] { return std::ranges::count(Events(), kEventOkToneCurve); };
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(Dialog().Item(1)->IsActive());
  EXPECT_TRUE(Dialog().Dialog()->HasCloseBox());
  user.Click(28)
      .Then([](platform::Dialog& d) {
        d.Item(28)->SetSelection({0, 40});
      })
      .Type(" lead")  // a name that may not be saved, nor is the working copy's
      .Then([&](platform::Dialog&) {
        EXPECT_FALSE(Dialog().Item(1)->IsActive());
        EXPECT_FALSE(Dialog().Dialog()->HasCloseBox());
      })
      .CloseWindow()
      .Press('w', platform::kCommandKey)
      .Then([&](platform::Dialog& d) {
        EXPECT_EQ(OKEvents(), 0) << "neither the close button nor command-W reports OK";
        // Replacing the whole name with one that may be saved makes OK active again, and the close
        // box returns with it.
        d.Item(28)->SetSelection({0, 40});
      })
      .Type("Fine")
      .Then([&](platform::Dialog&) { EXPECT_TRUE(Dialog().Dialog()->HasCloseBox()); })
      .CloseWindow();
  Route();
  EXPECT_EQ(OKEvents(), 1) << "with the box back, the close button reports OK";
}

TEST_F(ToneDialog, TheRestingMouseSetsTheCursorAndShowsAPresetsLevels) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const Rect editor = Dialog().Item(16)->Bounds();
  const auto cursor = [] { return platform::CurrentCursor(); };
  const platform::CursorShape point{platform::CursorKind::kResource, 2000}, cross{platform::CursorKind::kCross};
  tagPOINT under{};
  const Point empty = EditorPoint(editor, 100, 120);
  // The level is worked out from the pixel and not taken as 100 and 120, because going to whole
  // pixels and back can land on a neighbouring level. The editor shows what it computes from the
  // pixel.
  CToneCurve::ConvertToOriginCoordinates(&under, empty.h - editor.left, empty.v - editor.top);
  // The editor looks at the mouse on an idle turn, which comes between two steps of the person.
  const auto rest = [](platform::Dialog&) {};
  user.Hover(EditorPoint(editor, 64, 38))
      .Then(rest)
      .Then([&](platform::Dialog&) { EXPECT_EQ(cursor(), point) << "over a point"; })
      .Hover(empty)
      .Then(rest)
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(cursor(), cross) << "where a click adds a point";
        EXPECT_EQ(TextOf(kToneCorrectionDialog, 19), std::to_string(under.x)) << "an unchanged preset's levels";
        EXPECT_EQ(TextOf(kToneCorrectionDialog, 20), std::to_string(under.y));
        EXPECT_FALSE(Dialog().Item(19)->IsActive());
      })
      .Hover({static_cast<std::int16_t>(editor.top + 20), static_cast<std::int16_t>(editor.right + 30)})
      .Then(rest)
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(cursor().kind, platform::CursorKind::kArrow) << "outside the editor";
        EXPECT_EQ(TextOf(kToneCorrectionDialog, 19), "");
      })
      .CollapseWindow()
      .Hover(empty)
      .Then(rest)
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(TextOf(kToneCorrectionDialog, 19), "") << "a collapsed window does not follow the mouse";
      })
      .CollapseWindow(false)
      .Hover(empty)
      .Then(rest)
      .Then([&](platform::Dialog&) { EXPECT_EQ(TextOf(kToneCorrectionDialog, 19), std::to_string(under.x)); })
      .ClickAt(empty)
      .Then([&](platform::Dialog&) { EXPECT_EQ(cursor(), point) << "a click takes the point cursor"; });
  Route();
}

// Covers both outcomes of a drag: the new point is pulled from 100 to 200, past its neighbour at
// 128, and is removed; the point at 192 is pulled to 180, still between 128 and 255, and moves.
TEST_F(ToneDialog, APointDraggedPastItsNeighbourIsTakenAway) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const Rect editor = Dialog().Item(16)->Bounds();
  user.ClickAt(EditorPoint(editor, 100, 120))  // a sixth point, between 64 and 128
      .Drag(EditorPoint(editor, 100, 120), EditorPoint(editor, 200, 120))
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(Curves().GetCurrentFixedPointNum(), 5) << "past 128 it went";
        EXPECT_EQ(Curves().GetCurrentFixedPointIndex(), 0) << "released outside its range: point 0";
        ASSERT_FALSE(Sent().empty());
        EXPECT_EQ(Sent().back().Master.nCount, 5);
      })
      .Drag(EditorPoint(editor, 192, 152), EditorPoint(editor, 180, 200))  // a point moved within its range
      .Then([&](platform::Dialog&) {
        tagPOINT level{};
        tagPOINT pixel{};
        CToneCurve::ConvertToCtrlCoordinates(&pixel, 180, 200);
        CToneCurve::ConvertToOriginCoordinates(&level, pixel.x, pixel.y);
        // With the sixth point gone, the points are again 0, 64, 128, 192 and 255, so the dragged
        // one is number 3. Its expected level goes through pixels as the mouse position did.
        EXPECT_EQ(Curves().GetCurrentGlimra3Tone()->Point[3], level);
      });
  Route();
}

TEST_F(ToneDialog, AsksBeforeOverwritingAndDeleting) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The beep counter keeps running, so the value is noted while the alert is up and the stray key
  // must raise it by exactly one.
  int beeps = 0;
  const Rect editor = Dialog().Item(16)->Bounds();
  user.ClickAt(EditorPoint(editor, 100, 120))
      .Click(28)
      .Then([](platform::Dialog& d) {
        d.Item(28)->SetSelection({0, 40});
      })
      .Type("Mine")
      .Click(9)                              // saved
      .ClickAt(EditorPoint(editor, 30, 60))  // changed again
      .Click(9)                              // the overwrite alert: a stray key only beeps; then declined
      .Then([&](platform::Dialog&) { beeps = platform::BeepCount(); })
      .Press('x')
      .Then([&](platform::Dialog& front) {
        EXPECT_EQ(platform::BeepCount(), beeps + 1);
        EXPECT_NE(&front, Dialog().Dialog()) << "the alert is still up";
      })
      .Press(platform::kEscapeChar)
      .Then([&](platform::Dialog&) {
        // CompareCurrentSetting takes the index through a pointer, so it needs a variable. A false
        // result means that the edited curve differs from the stored one, as it should after
        // declining.
        int mine = Curves().FindToneCurve("Mine");
        EXPECT_FALSE(Curves().CompareCurrentSetting(&mine)) << "the stored curve is kept";
      })
      .Click(9)  // and accepted
      .Press(platform::kReturnChar)
      .Then([&](platform::Dialog&) {
        int mine = Curves().FindToneCurve("Mine");
        EXPECT_TRUE(Curves().CompareCurrentSetting(&mine));
      })
      .Click(10)  // delete, declined then accepted
      .Press(platform::kEscapeChar)
      .Then([&](platform::Dialog&) { EXPECT_EQ(SavedNames(), (std::vector<std::string>{"Mine"})); })
      .Click(10)
      .Press(platform::kEnterChar);
  Route();
  // Checked in both places: the deleted curve is gone from the file on disk and from the list in
  // memory.
  EXPECT_TRUE(SavedNames().empty());
  EXPECT_EQ(Curves().FindToneCurve("Mine"), -1);
}

// Shows that a save goes to the name in the field and not to the curve the edit began from: an
// edit of "Other" saved as "Mine" changes "Mine" and leaves "Other" alone.
TEST_F(ToneDialog, SavesACurveUnderAnotherNameAndAnEditOverAnotherOwnCurve) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const Rect editor = Dialog().Item(16)->Bounds();
  const auto wholeName = [](platform::Dialog& d) { d.Item(28)->SetSelection({0, 40}); };
  // A snapshot of the points of "Mine" at its first save. The comparison after the overwrite needs
  // it, because the working curve changes in between.
  std::array<tagPOINT, 16> mine{};
  user.ClickAt(EditorPoint(editor, 100, 120))
      .Click(28)
      .Then(wholeName)
      .Type("Mine")
      .Click(9)
      .Then([&](platform::Dialog&) { std::memcpy(mine.data(), Curves().GetCurrentGlimra3Tone()->Point, sizeof mine); })
      .Click(28)
      .Then(wholeName)
      .Type("Other")  // the same curve under a second name: both stay
      .Click(9)
      .Then([&](platform::Dialog&) {
        EXPECT_EQ(SavedNames(), (std::vector<std::string>{"Mine", "Other"}));
        EXPECT_STREQ(Curves().GetCurrentToneCurveName(), "Other");
      })
      .ClickAt(EditorPoint(editor, 30, 60))  // Other changed, then stored as Mine, which is asked first
      .Click(28)
      .Then(wholeName)
      .Type("Mine")
      .Click(9)
      .Press(platform::kReturnChar);
  Route();
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"Mine", "Other"}));
  // The indexes are looked up by name after the script has run, since saving can change the list.
  int other = Curves().FindToneCurve("Other"), stored = Curves().FindToneCurve("Mine");
  ASSERT_GE(stored, 0);
  EXPECT_STREQ(Curves().GetCurrentToneCurveName(), "Mine");
  EXPECT_TRUE(Curves().CompareCurrentSetting(&stored)) << "Mine took the edit";
  EXPECT_NE(std::memcmp(Curves().GetToneCurveInfo(stored)->Master.Point, mine.data(), sizeof mine), 0);
  EXPECT_FALSE(Curves().CompareCurrentSetting(&other)) << "Other kept what it was saved with";
}

// The host's curve matches no preset, so it appears as "Host curve". Pressing OK without any edit
// still writes it to the user file, under the name "User Defined".
TEST_F(ToneDialog, StoresTheHostsUnmatchedCurveOnOk) {
  tab_UIToneCurve block{};
  std::strcpy(block.szName, "Scanner's own");
  block.Master = {3, {{0, 10}, {128, 140}, {255, 250}}};
  block.Red = block.Green = block.Blue = {2, {{0, 0}, {255, 255}}};
  host.Answer(kParamToneCurve, block);
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_STREQ(Curves().GetCurrentToneCurveName(), "Host curve");
  user.Click(1);
  Route();
  EXPECT_EQ(SavedNames(), (std::vector<std::string>{"User Defined"}));
  std::vector<std::uint32_t> events;
  for (const auto& call : host.CallsOf("NotifyEventToHost")) events.push_back(call.id);
  // Comparing the whole list also shows that opening such a curve sent no event before the OK.
  EXPECT_EQ(events, (std::vector<std::uint32_t>{kEventOkToneCurve}));
}

// A host curve that matches none of ours comes in as a temporary entry: the host's own when it is not marked, the
// marked one when the host marks it with a value. Marked without a value, the dialog resets instead; a host that still
// answers so after the reset is taken as it is, not reset again and again.
// The curve and channel captions fit their texts; the curve's line runs on to the window's margin, the channel's to
// just before the curve's picture.
TEST_F(ToneDialog, TheCaptionsFitTheirTextsAndTheirLinesRunOn) {
  ASSERT_NO_FATAL_FAILURE(Open());
  platform::Dialog& d = *Dialog().Dialog();
  const int ascent = d.GetPort().GetFontInfo().ascent;
  const Rect window = d.Bounds();
  struct Case {
    std::int16_t caption, line;
    std::int16_t right;
  };
  // The first line keeps the same margin on the right as its caption has on the left: in a window
  // 400 wide with the caption at 12 it would end at 388. The second ends 8 pixels before item 26.
  for (const Case& c : {Case{7, 31, static_cast<std::int16_t>(window.right - window.left - d.Item(7)->Bounds().left)},
                        Case{15, 32, static_cast<std::int16_t>(d.Item(26)->Bounds().left - 8)}}) {
    SCOPED_TRACE(c.caption);
    const Rect caption = d.Item(c.caption)->Bounds(), line = d.Item(c.line)->Bounds();
    EXPECT_EQ(caption.right - caption.left, d.Item(c.caption)->BestRect()->right - d.Item(c.caption)->BestRect()->left);
    EXPECT_EQ(line.left, caption.right + 2);
    EXPECT_EQ(line.right, c.right);
    // One pixel high, at the font's ascent below the caption's top, so the line runs on from the
    // baseline of the text.
    EXPECT_EQ(line.top, caption.top + ascent);
    EXPECT_EQ(line.bottom, line.top + 1);
  }
}

TEST_F(ToneDialog, TakesTheHostsUnmatchedCurveByItsMark) {
  tab_UIToneCurve block{};
  std::strcpy(block.szName, "Scanner's own");
  block.Master = {3, {{0, 10}, {128, 140}, {255, 250}}};
  block.Red = block.Green = block.Blue = {2, {{0, 0}, {255, 255}}};
  const auto events = [&] {
    std::vector<std::uint32_t> sent;
    for (const auto& call : host.CallsOf("NotifyEventToHost")) sent.push_back(call.id);
    return sent;
  };
  struct Case {
    std::uint8_t flag;
    std::int32_t value;
    const char* working;
    bool reset;
  };
  // The flag alone does not decide: set with the value 7 it gives a marked entry, set with the
  // value 0 it makes the dialog reset. The null name stands for the case in which no entry is
  // added.
  for (const Case& c :
       {Case{0, 0, "Host curve", false}, Case{1, 7, "Marked host curve", false}, Case{1, 0, nullptr, true}}) {
    SCOPED_TRACE(testing::Message() << "mark " << int{c.flag} << ", value " << c.value);
    block.bMarkFlag = c.flag;
    block.lMarkValue = c.value;
    host.Answer(kParamToneCurve, block);
    // One host serves all three cases, so the log is emptied each time and the events belong to
    // this opening alone.
    host.calls.clear();
    ASSERT_NO_FATAL_FAILURE(Open());
    const int last = Curves().GetAllToneCurveCount() - 1;
    EXPECT_EQ(Curves().GetCurrentIndex(), last) << "the last entry is the working copy";
    if (c.working) {
      EXPECT_STREQ(Curves().GetCurrentToneCurveName(), c.working);
      EXPECT_EQ(Curves().GetUserToneCurveCount(), 1);
      EXPECT_EQ(Curves().GetCurrentToneCurve()->Master.nCount, 3);
    } else {
      EXPECT_EQ(Curves().GetUserToneCurveCount(), 0) << "nothing is added";
    }
    // The host gives the same block again after the reset, so exactly one reset event shows that
    // the dialog does not repeat it.
    EXPECT_EQ(events(), c.reset ? std::vector<std::uint32_t>{kEventResetToneCurve} : std::vector<std::uint32_t>{});
    // Closed so that the next case's opening reads the block anew.
    PlugIn().CloseDialog(kToneCorrectionDialog);
  }
}

TEST_F(ToneDialog, KeepsToThirtyOwnCurves) {
  // The own curves are added after the presets and saved to the user file before the dialog opens,
  // so the dialog starts with the limit already reached.
  Curves().LoadPresetToneCurve();
  for (int i = 0; i < CToneCorrectionDialog::kCurveLimit; ++i) {
    auto info = std::make_unique<ToneCurveInfo>();
    std::snprintf(info->szName, sizeof info->szName, "Own %d", i);
    info->Master = info->Red = info->Green = info->Blue = {2, {{0, 0}, {255, 255}}};
    // The list takes ownership of the entry; info is empty after the move.
    Curves().AddToneCurveInfo(std::move(info));
  }
  ASSERT_EQ(Curves().SaveUserToneCurve(), 1);
  ASSERT_NO_FATAL_FAILURE(Open());
  const Rect editor = Dialog().Item(16)->Bounds();
  user.ClickAt(EditorPoint(editor, 100, 120))
      .Click(28)
      .Then([](platform::Dialog& d) {
        d.Item(28)->SetSelection({0, 40});
      })
      .Type("One too many")
      .Then([&](platform::Dialog&) { EXPECT_FALSE(Dialog().Item(9)->IsActive()); })
      .Click(28)
      .Then([](platform::Dialog& d) {
        d.Item(28)->SetSelection({0, 40});
      })
      .Type("Own 3")
      .Then([&](platform::Dialog&) {
        EXPECT_TRUE(Dialog().Item(9)->IsActive()) << "an existing own curve that changed";
      });
  Route();
  // The script never presses the save button, so the file still holds exactly what was saved
  // before opening.
  EXPECT_EQ(SavedNames().size(), 30u);
}

// The editor's drag, step by step, as the platform would deliver it with the button held.
TEST_F(ToneDialog, ADragPastANeighbourTakesThePointAwayUntilItComesBack) {
  ASSERT_NO_FATAL_FAILURE(Open());
  CToneCurvePaintCtrl& editor = Dialog().Editor();
  tagPOINT at{};
  CToneCurve::ConvertToCtrlCoordinates(&at, 128, 82);
  // Another dialog in front: the press only sets the cursor.
  ASSERT_NO_FATAL_FAILURE(OpenDialog(kLevelAdjustmentDialog));
  editor.BeginDrag(at.x, at.y);
  EXPECT_FALSE(editor.IsTracking());
  EXPECT_STREQ(Curves().GetCurrentToneCurveName(), "Darker");
  PlugIn().CloseDialog(kLevelAdjustmentDialog);
  // The dialog has to be in front again, or the next press would be ignored like the first.
  Dialog().Dialog()->Select();
  editor.BeginDrag(at.x, at.y);  // on the middle point: it is taken, and becomes the user's own curve
  ASSERT_TRUE(editor.IsTracking());
  EXPECT_STREQ(Curves().GetCurrentToneCurveName(), "User Defined");
  EXPECT_EQ(Curves().GetCurrentFixedPointIndex(), 2);
  tagPOINT past{};
  // The dragged point started at 128 between neighbours at 64 and 192. Level 200 is past the right
  // one, so the point leaves the curve and no point is current, which index -1 stands for.
  CToneCurve::ConvertToCtrlCoordinates(&past, 200, 82);
  editor.OnMouseMove(past.x, past.y);
  EXPECT_EQ(Curves().GetCurrentFixedPointNum(), 4) << "past its right neighbour at 192";
  EXPECT_EQ(Curves().GetCurrentFixedPointIndex(), -1);
  // Level 150 lies between 64 and 192 again, so the same drag puts the point back without a new
  // press.
  CToneCurve::ConvertToCtrlCoordinates(&past, 150, 90);
  editor.OnMouseMove(past.x, past.y);
  EXPECT_EQ(Curves().GetCurrentFixedPointNum(), 5) << "back within its range";
  tagPOINT level{};
  CToneCurve::ConvertToOriginCoordinates(&level, past.x, past.y);
  EXPECT_EQ(*Curves().GetCurrentFixedPoint(), level);
  EXPECT_EQ(Curves().GetCurrentFixedPointIndex(), 2) << "at its old place";
  editor.OnMouseUp(past.x, past.y);
  EXPECT_FALSE(editor.IsTracking());

  // With two points, an end point stops at its limit and follows the mouse up and down.
  Curves().SetCurrentColorType(1);
  CToneCurve::ConvertToCtrlCoordinates(&at, 255, 255);
  editor.BeginDrag(at.x, at.y);
  ASSERT_EQ(Curves().GetCurrentFixedPointIndex(), 1);
  // The mouse goes far past the left edge. The end point is not removed as an inner one would be,
  // but stops at level 2, short of the first point at 0.
  editor.OnMouseMove(-20, 100);
  EXPECT_EQ(Curves().GetCurrentFixedPointNum(), 2);
  EXPECT_EQ(Curves().GetCurrentFixedPoint()->x, 2);
  editor.OnMouseUp(0, 0);

  // A click 5 pixels right of a point takes it; 12 pixels right adds one.
  Curves().SetCurrentColorType(0);
  tagPOINT third{};
  // Just the horizontal position matters to the lookup below, so any level will do for the
  // vertical one.
  CToneCurve::ConvertToCtrlCoordinates(&third, Curves().GetCurrentGlimra3Tone()->Point[1].x, 0);
  EXPECT_EQ(editor.GetFixedPointIndexFromXAxis(third.x + 5), 1);
  EXPECT_EQ(editor.GetFixedPointIndexFromXAxis(third.x + 12), -1);

  // With sixteen points a click beside them adds none: it takes the horizontally nearest and moves it there.
  Glimra3_TONE& master = *Curves().GetCurrentGlimra3Tone();
  master.nCount = 16;
  // Points 0 to 14 take the levels 0, 2, up to 28, and the last one 255, which leaves a wide gap
  // for the click at 100.
  for (int i = 0; i < 15; ++i) master.Point[i] = {2 * i, 2 * i};
  master.Point[15] = {255, 255};
  CToneCurve::ConvertToCtrlCoordinates(&at, 100, 120);
  // Makes sure that no point lies within reach of the click, so what follows comes from the full
  // list and not from an ordinary hit.
  ASSERT_EQ(editor.GetFixedPointIndexFromXAxis(at.x), -1);
  editor.BeginDrag(at.x, at.y);
  EXPECT_EQ(Curves().GetCurrentFixedPointNum(), 16);
  // Level 100 is 72 away from 28 but 155 away from 255, so point 14 is taken.
  EXPECT_EQ(Curves().GetCurrentFixedPointIndex(), 14) << "level 28 lies nearer than 255";
  tagPOINT moved{};
  CToneCurve::ConvertToOriginCoordinates(&moved, at.x, at.y);
  EXPECT_EQ(master.Point[14].x, moved.x);
  editor.OnMouseUp(at.x, at.y);
}

}  // namespace
}  // namespace tone::test
