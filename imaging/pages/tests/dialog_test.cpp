// The arrangement dialog, offscreen, with a scripted person at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "imaging/pages/tests/dialog_items.h"
#include "imaging/pages/tests/host.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"
#include "platform/ui/api/event_record.h"
#include "platform/ui/testing/scripted_user.h"
#include "tests/support/api/alone.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace pages::test {
namespace {

// The alert signs by their icon numbers: stop, note, caution.
constexpr std::int32_t kCautionSign = 2;

// The middle of a page's thumbnail, by its position in the list.
Point Cell(int position) {
  const int column = (position - 1) % 5, row = (position - 1) / 5;
  return {static_cast<std::int16_t>(40 + row * 164 + 70), static_cast<std::int16_t>(20 + column * 120 + 60)};
}

// The gap on the left of a position, in its row.
Point GapBefore(int position) {
  const Point cell = Cell(position);
  return {cell.v, static_cast<std::int16_t>(cell.h - 58)};
}

// Screenshots go to OLVEX_PAGES_SHOTS when it is set, for a person to look at.
fs::path Shot(const std::string& name) {
  const char* folder = std::getenv("OLVEX_PAGES_SHOTS");
  return (folder ? fs::path(folder) : ::test::Home()) / (name + ".png");
}

// Seven sheets' worth of pages, each its own shade, so that each page's stream tells which page it is.
std::vector<Page> SevenPages() {
  std::vector<Page> pages;
  for (int i = 1; i <= 7; ++i) {
    Page page = MakePage(64 + i, 90, 24, 0, static_cast<std::uint32_t>(i));
    pages.push_back(page);
  }
  return pages;
}

void Pause(platform::Dialog&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

// The caller's filter, which the dialog hands its update events.
int updates = 0;
std::int16_t CountUpdates(platform::EventRecord* event, bool* handled) {
  if (event->what == platform::kUpdateEvent && handled && !*handled) ++updates;
  return 0;
}

// Makes the window toolkit's only screen one of that size. The toolkit takes its screen only when it starts, which
// other cases of the process may have done, so a case that calls this runs alone.
bool UseOnlyScreen(const char* name, int width, int height) {
  const fs::path screens = ::test::Home() / "screens.json";
  std::ofstream(screens) << R"({"screens": [{"name": ")" << name << R"(", "x": 0, "y": 0, "width": )" << width
                         << R"(, "height": )" << height << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  return setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1) == 0;
}

// Opens the dialog over pages that are to be saved as a PDF, looks at it once it has drawn, and cancels it.
void LookAndCancel(const std::vector<Page>& pages, const std::function<void(platform::Dialog&)>& look) {
  Host host;
  host.AddPages(pages);
  host.format = kFormatPDF;
  host.withDialog = true;
  host.SetName("Scan", 1, "pdf");
  ::test::ScriptedUser user;
  user.Then(Pause).Then(look);
  user.Click(kCancel).Click(kFirstAnswer);
  EXPECT_EQ(host.Call(), kCancelled);
  EXPECT_TRUE(user.IsDone());
}

TEST(ArrangeDialog, SavesThePagesInTheOrderAndTurnsShown) {
  Host host;
  const std::vector<Page> pages = SevenPages();
  host.AddPages(pages);
  host.format = kFormatPDF;
  host.withDialog = true;
  host.allowDuplex = true;
  host.filter = &CountUpdates;
  host.SetName("Scan", 1, "pdf");

  ::test::ScriptedUser user;
  user.Then(Pause).Then([](platform::Dialog& d) {
    ::test::SaveScreenshot(d, Shot("dialog-opened"));
    // In the middle of the screen, its top never above 44. A screen too narrow for the frame keeps the frame on it.
    const Rect screen = platform::MainScreenRect(), at = d.Bounds();
    EXPECT_NEAR(at.left, (screen.right - screen.left - 800) / 2 + screen.left, at.left - d.FrameBounds().left);
    EXPECT_EQ(at.top, std::max(44, (screen.bottom - screen.top - 600) / 2 + screen.top));
  });
  user.Click(kDuplex);                      // 1 7 2 6 3 5 4
  user.ClickAt(Cell(1)).Click(kTurnRight);  // page 1 turned right
  user.ClickAt(Cell(2));
  user.Then([](platform::Dialog&) {}).ClickAt(Cell(3));  // plain click on 3, then Shift-click below
  user.Drag(Cell(5), GapBefore(1));                      // page 3 first: 3 1 7 2 6 5 4
  user.Then([](platform::Dialog& d) { ::test::SaveScreenshot(d, Shot("dialog-dragged")); });
  user.ClickAt(Cell(3)).Press(platform::kRightArrowChar, platform::kShiftKey).Click(kTurnLeft);  // 7 and 2 left
  user.ClickAt(Cell(7)).Press(platform::kDeleteChar);
  user.Then([](platform::Dialog& d) { ::test::SaveScreenshot(d, Shot("question")); }).Click(kFirstAnswer);
  user.Then([](platform::Dialog& d) { ::test::SaveScreenshot(d, Shot("dialog-before-ok")); }).Click(kOk);

  ASSERT_EQ(host.Call(), 0);
  EXPECT_TRUE(user.IsDone());
  bool checked = false;
  const std::vector<PdfPage> written = ReadPdf(host.out / "Scan001.pdf", checked);
  EXPECT_TRUE(checked);
  const int order[] = {3, 1, 7, 2, 6, 5};
  const int turns[] = {0, 90, 270, 270, 0, 0};
  ASSERT_EQ(written.size(), std::size(order));
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[i].width, static_cast<std::uint32_t>(pages[order[i] - 1].width));
    EXPECT_EQ(written[i].rotate, turns[i]);
  }
  EXPECT_EQ(+host.settings.pagesWritten, 6);
  EXPECT_TRUE(host.WorkLeftovers().empty());
  EXPECT_GT(updates, 0);
}

// A page dropped on the gap before or after itself stays; the right edge of a row is the gap after its last page, and
// anywhere past the last page the gap at the end.
TEST(ArrangeDialog, DropsAPageIntoTheGapNearestThePointer) {
  Host host;
  const std::vector<Page> pages = SevenPages();
  host.AddPages(pages);
  host.format = kFormatTIFF;
  host.withDialog = true;
  host.SetName("Scan", 1, "tif");
  ::test::ScriptedUser user;
  user.Then(Pause);
  user.Drag(Cell(3), GapBefore(3)).Drag(Cell(3), GapBefore(4));  // 1 2 3 4 5 6 7
  user.Drag(Cell(2), {Cell(1).v, 614});                          // 1 3 4 5 2 6 7
  user.Drag(Cell(1), Cell(10));                                  // 3 4 5 2 6 7 1
  user.Then([](platform::Dialog& d) { EXPECT_FALSE(d.Item(kDelete)->IsActive()) << "nothing selected after a drop"; });
  user.Click(kOk);
  ASSERT_EQ(host.Call(), 0);
  EXPECT_TRUE(user.IsDone());
  const std::vector<TiffPage> written = ReadTiff(host.out / "Scan001.tif");
  const int order[] = {3, 4, 5, 2, 6, 7, 1};
  ASSERT_EQ(written.size(), std::size(order));
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i].width, static_cast<std::uint32_t>(pages[order[i] - 1].width)) << i;
  }
}

// The duplex button shows the arrangement in force by its value and icon, after a plain switch as after a question
// that keeps pages moved by hand where they are.
TEST(ArrangeDialog, TheDuplexButtonShowsTheArrangementThatIsSaved) {
  struct Case {
    const char* name;
    std::function<void(::test::ScriptedUser&)> steps;
    std::int32_t value;
    std::int16_t icon;
    std::vector<int> order;
  };
  const Case cases[] = {
      {"on", [](::test::ScriptedUser& u) { u.Click(kDuplex); }, 1, 1301, {1, 7, 2, 6, 3, 5, 4}},
      {"on and off", [](::test::ScriptedUser& u) { u.Click(kDuplex).Click(kDuplex); }, 0, 1302, {1, 2, 3, 4, 5, 6, 7}},
      {"moved by hand, kept",
       [](::test::ScriptedUser& u) {
         u.Click(kDuplex).Drag(Cell(2), GapBefore(1)).Click(kDuplex).Click(kSecondAnswer);
       },
       1,
       1301,
       {7, 1, 2, 6, 3, 5, 4}},
      {"moved by hand, undone",
       [](::test::ScriptedUser& u) { u.Click(kDuplex).Drag(Cell(2), GapBefore(1)).Click(kDuplex).Click(kFirstAnswer); },
       0,
       1302,
       {1, 2, 3, 4, 5, 6, 7}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;  // The cases share the folder that the files go to.
    Host host;
    const std::vector<Page> pages = SevenPages();
    host.AddPages(pages);
    host.format = kFormatTIFF;
    host.withDialog = true;
    host.allowDuplex = true;
    host.SetName("Scan", number, "tif");
    ::test::ScriptedUser user;
    user.Then([](platform::Dialog& d) {
      ASSERT_EQ(d.Item(kDuplex)->Kind(), platform::ControlKind::kBevelButton);
      EXPECT_EQ(d.Item(kDuplex)->IconId(), 1302);
    });
    c.steps(user);
    user.Then([&](platform::Dialog& d) {
      EXPECT_EQ(d.Item(kDuplex)->Value(), c.value);
      EXPECT_EQ(d.Item(kDuplex)->IconId(), c.icon);
    });
    user.Click(kOk);
    ASSERT_EQ(host.Call(), 0);
    EXPECT_TRUE(user.IsDone());
    const std::vector<TiffPage> written = ReadTiff(host.out / ("Scan00" + std::to_string(number) + ".tif"));
    ASSERT_EQ(written.size(), c.order.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i].width, static_cast<std::uint32_t>(pages[c.order[i] - 1].width)) << i;
    }
  }
}

// On a screen lower than 644 pixels the dialog keeps its top 44 pixels down, and the thumbnails' frames shrink from
// 120 to 105 in their cells, so that a wide page's outline stands 7 pixels inside its cell.
TEST(ArrangeDialog, OnALowScreenItsTopStaysInReachAndItsThumbnailsShrink) {
  if (!::test::RunsAlone()) return;
  ASSERT_TRUE(UseOnlyScreen("low", 1024, 600));
  LookAndCancel({MakePage(41, 30, 8, 0, 1), MakePage(42, 30, 8, 0, 2)}, [](platform::Dialog& d) {
    const Rect screen = platform::MainScreenRect();
    EXPECT_EQ(screen.bottom - screen.top, 600);
    EXPECT_EQ(d.Bounds().top, 44);
    EXPECT_EQ(d.Bounds().left, (1024 - 800) / 2);
    EXPECT_EQ(d.GetPort().Pixel({110, 20}), platform::kWhite);
    EXPECT_EQ(d.GetPort().Pixel({110, 27}), platform::kBlack);
    ::test::SaveScreenshot(d, Shot("dialog-low-screen"));
    // Below that top the dialog is only as high as the screen leaves it: the page list gives up what is missing, and
    // the buttons stand whole below it, with nothing to scroll to.
    const Rect room = d.ScreenRoom(), at = d.Bounds();
    EXPECT_LE(at.bottom, room.bottom);
    EXPECT_EQ(d.GetPort().LocalToGlobal({0, 0}), (Point{at.top, at.left})) << "the dialog's face scrolls";
    for (const std::int16_t button : {kHelp, kCancel, kOk}) {
      EXPECT_LE(d.Item(button)->Bounds().bottom + 20, at.bottom - at.top);
      EXPECT_GE(d.Item(button)->Bounds().top, d.Item(kTable)->Bounds().bottom);
    }
    EXPECT_GE(d.Item(kTable)->Bounds().bottom - d.Item(kTable)->Bounds().top, 3 * 135);
  });
}

// On a screen narrower than the layout the page list gives up the width that is missing: the dialog stands whole on
// the screen, its buttons beside and below the list, with nothing to scroll sideways, and the thumbnails shrink to
// their cells, five to a row still.
TEST(ArrangeDialog, OnANarrowScreenItFitsItsWidthAndItsThumbnailsShrink) {
  if (!::test::RunsAlone()) return;
  ASSERT_TRUE(UseOnlyScreen("narrow", 640, 600));
  LookAndCancel(SevenPages(), [](platform::Dialog& d) {
    ::test::SaveScreenshot(d, Shot("dialog-narrow-screen"));
    const Rect room = d.ScreenRoom(), at = d.Bounds(), face = d.GetPort().Bounds();
    EXPECT_GE(at.left, room.left);
    EXPECT_LE(at.right, room.right);
    EXPECT_EQ(face.right - face.left, at.right - at.left) << "the dialog's face scrolls sideways";
    const Rect table = d.Item(kTable)->Bounds();
    EXPECT_GE(table.right - table.left, 5 * 80);
    for (const std::int16_t item : {kOdd, kEven, kAll, kTurnLeft, kTurnRight, kDelete, kDuplex, kCancel, kOk}) {
      const Rect bounds = d.Item(item)->Bounds();
      EXPECT_LE(bounds.right + 10, at.right - at.left) << item;
      if (item != kCancel && item != kOk) {
        EXPECT_GT(bounds.left, table.right) << item;
      }
    }
    EXPECT_GE(d.Item(kCancel)->Bounds().top, table.bottom);
    EXPECT_LT((table.right - table.left) / 5, 105) << "the cells are narrower than a small thumbnail";
  });
}

// On a screen both narrow and too low even for the least rows the face scrolls up and down inside the window: it
// leaves room beside it for that bar, so that it does not scroll sideways as well.
TEST(ArrangeDialog, OnANarrowLowScreenItScrollsOnlyUpAndDown) {
  if (!::test::RunsAlone()) return;
  ASSERT_TRUE(UseOnlyScreen("small", 640, 480));
  LookAndCancel(SevenPages(), [](platform::Dialog& d) {
    ::test::SaveScreenshot(d, Shot("dialog-small-screen"));
    const Rect room = d.ScreenRoom(), at = d.Bounds(), face = d.GetPort().Bounds();
    EXPECT_GE(at.left, room.left);
    EXPECT_LE(at.right, room.right);
    ASSERT_GT(face.bottom - face.top, at.bottom - at.top) << "the face fits this screen: the case shows nothing";
    EXPECT_LT(face.right - face.left, at.right - at.left) << "no room beside the face for its bar: it scrolls sideways";
    EXPECT_GE(d.Item(kTable)->Bounds().right - d.Item(kTable)->Bounds().left, 5 * 80);
  });
}

// A page whose reduced copy is empty has its place when the dialog opens, and leaves the grid and the count once its
// thumbnail is to be made. It is not saved.
TEST(ArrangeDialog, APageOfNoWidthLeavesWhileTheThumbnailsLoad) {
  Host host;
  host.AddPages({MakePage(41, 30, 8, 0, 1), MakePage(0, 30, 8, 0, 2), MakePage(43, 30, 8, 0, 3)});
  host.format = kFormatPDF;
  host.withDialog = true;
  host.SetName("Scan", 1, "pdf");
  constexpr std::int16_t kCountLabel = 1;
  std::vector<std::string> labels;
  ::test::ScriptedUser user;
  user.Then([&](platform::Dialog& d) { labels.push_back(d.Item(kCountLabel)->Text().value_or("")); });
  // The thumbnails load while the person waits, which a loaded machine may make seconds.
  for (int i = 0; i < 100; ++i) {
    user.Then([&](platform::Dialog& d) {
      if (d.Item(kCountLabel)->Text() == labels.front()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
  }
  user.Then([&](platform::Dialog& d) { labels.push_back(d.Item(kCountLabel)->Text().value_or("")); });
  user.Click(kOk);
  ASSERT_EQ(host.Call(), 0);
  EXPECT_EQ(labels, (std::vector<std::string>{"Pages: 3", "Pages 2"}));
  bool checked = false;
  const std::vector<PdfPage> written = ReadPdf(host.out / "Scan001.pdf", checked);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].width, 41u);
  EXPECT_EQ(written[1].width, 43u);
}

TEST(ArrangeDialog, ScrollsByItsBarAndKeys) {
  Host host;
  std::vector<Page> pages;
  for (int i = 1; i <= 20; ++i) pages.push_back(MakePage(40 + i, 30, 8, 0, static_cast<std::uint32_t>(i)));
  host.AddPages(pages);
  host.format = kFormatPDF;
  host.withDialog = true;
  host.SetName("Scan", 1, "pdf");
  constexpr std::int16_t kScrollBar = 3;
  ::test::ScriptedUser user;
  user.ClickAt({520, 629});  // low on the bar: a page down, to the last row
  user.Then([](platform::Dialog& d) { ::test::SaveScreenshot(d, Shot("dialog-scrolled")); });
  user.ClickAt(Cell(1)).Press(platform::kDeleteChar).Click(kFirstAnswer);  // page 6, first in view
  user.Press(platform::kPageUpChar).ClickAt(Cell(1)).Press(platform::kDeleteChar).Click(kFirstAnswer);  // page 1
  user.Then([&](platform::Dialog& d) { EXPECT_EQ(d.Item(kScrollBar)->Value(), 0); });
  // A turn brings the selection into view first: page 2, now first, scrolled out of sight by the bar.
  user.ClickAt(Cell(1)).ClickAt({520, 629});
  user.Then([&](platform::Dialog& d) { EXPECT_GT(d.Item(kScrollBar)->Value(), 0); }).Click(kTurnRight);
  user.Then([&](platform::Dialog& d) { EXPECT_EQ(d.Item(kScrollBar)->Value(), 0); }).Click(kOk);
  ASSERT_EQ(host.Call(), 0);
  bool checked = false;
  const std::vector<PdfPage> written = ReadPdf(host.out / "Scan001.pdf", checked);
  ASSERT_EQ(written.size(), 18u);
  std::vector<std::uint32_t> widths;
  for (const PdfPage& page : written) widths.push_back(page.width);
  EXPECT_EQ(std::ranges::count(widths, 46u), 0) << "page 6 stayed";
  EXPECT_EQ(std::ranges::count(widths, 41u), 0) << "page 1 stayed";
  EXPECT_EQ(written.front().width, 42u);
  EXPECT_EQ(written.front().rotate, 90);
}

// A page whose picture cannot be made leaves the list while the thumbnails load; the pages that the person selected
// meanwhile stay, and are saved.
// The caller's filter sees the dialog's first update before any thumbnail is made: there the last page's reduced copy
// loses its rows.
fs::path spoiled;
std::int16_t SpoilOnFirstUpdate(platform::EventRecord* event, bool*) {
  if ((!event || event->what == platform::kUpdateEvent) && !spoiled.empty()) {
    fs::resize_file(spoiled, 1);
    spoiled.clear();
  }
  return 0;
}

TEST(ArrangeDialog, APageWithoutPictureLeavesTheListAndTheSelectionStays) {
  Host host;
  std::vector<Page> pages;
  constexpr int kCount = 40;
  for (int i = 1; i <= kCount; ++i) pages.push_back(MakePage(300 + i, 340, 24, 0, static_cast<std::uint32_t>(i)));
  host.AddPages(pages);
  host.format = kFormatPDF;
  host.withDialog = true;
  host.filter = &SpoilOnFirstUpdate;
  spoiled = host.work / (std::string(kReducedPagePrefix) + std::to_string(kCount));
  host.SetName("Scan", 1, "pdf");
  constexpr std::int16_t kCountLabel = 1;
  ::test::ScriptedUser user;
  // Where the window comes up slowly (under a sanitizer) the thumbnails may all be made before the first update or
  // the first step: then nothing is dropped, and there is nothing to prove.
  bool dropped = true;
  user.Then([&](platform::Dialog& d) {
    if (!spoiled.empty()) SpoilOnFirstUpdate(nullptr, nullptr);
    dropped = d.Item(kCountLabel)->Text() == "Pages: 40";
  });
  user.ClickAt(Cell(1)).Press(platform::kRightArrowChar, platform::kShiftKey);  // pages 1 and 2
  for (int i = 0; i < 10; ++i) user.Then(Pause);
  user.Then([&](platform::Dialog& d) {
    dropped = dropped && d.Item(kCountLabel)->Text() != "Pages: 40";
    if (dropped) {
      EXPECT_EQ(d.Item(kCountLabel)->Text(), "Pages 39");
      EXPECT_TRUE(d.Item(kDelete)->IsActive()) << "two of 39 pages are still selected";
    }
  });
  user.Click(kOk);
  ASSERT_EQ(host.Call(), 0);
  if (!dropped) GTEST_SKIP() << "every thumbnail was made before the person could select a page";
  bool checked = false;
  const std::vector<PdfPage> written = ReadPdf(host.out / "Scan001.pdf", checked);
  ASSERT_EQ(written.size(), std::size_t{kCount - 1});
  for (int i = 1; i < kCount; ++i) EXPECT_EQ(written[i - 1].width, static_cast<std::uint32_t>(300 + i)) << i;
  EXPECT_TRUE(host.WorkLeftovers().empty());
}

TEST(ArrangeDialog, ACancelThatIsConfirmedSavesNothing) {
  Host host;
  host.AddPages(SevenPages());
  host.format = kFormatTIFF;
  host.withDialog = true;
  ::test::ScriptedUser user;
  user.Click(kCancel).Click(kSecondAnswer);  // declined: the dialog stays
  user.Click(kOdd).Click(kCancel).Click(kFirstAnswer);
  EXPECT_EQ(host.Call(), kCancelled);
  EXPECT_TRUE(user.IsDone());
  EXPECT_TRUE(Host::Names(host.out).empty());
  EXPECT_TRUE(host.WorkLeftovers().empty());
}

// Return and Enter press OK, the dialog's default button, wherever the focus is.
TEST(ArrangeDialog, ReturnAndEnterPressOk) {
  for (const std::uint8_t key : {platform::kReturnChar, platform::kEnterChar}) {
    SCOPED_TRACE(key);
    Host host;
    host.AddPages(SevenPages());
    host.format = kFormatPDF;
    host.withDialog = true;
    host.SetName("Scan", 1, "pdf");
    ::test::ScriptedUser user;
    user.Press(platform::kTabChar).Press(platform::kTabChar).ClickAt(Cell(2)).Press(key);
    ASSERT_EQ(host.Call(), 0);
    EXPECT_TRUE(user.IsDone());
    bool checked = false;
    EXPECT_EQ(ReadPdf(host.out / "Scan001.pdf", checked).size(), 7u);
  }
}

// The dialog opens with the keyboard in the page list, which shows it; Tab goes through the controls in the order they
// stand, the column beside the pages and then the row below, past those that cannot be pressed, and back to the list.
TEST(ArrangeDialog, TabGoesThroughTheControlsInTheOrderTheyStand) {
  Host host;
  host.AddPages(SevenPages());
  host.format = kFormatPDF;
  host.withDialog = true;
  host.SetName("Scan", 1, "pdf");
  ::test::ScriptedUser user;
  std::vector<std::int16_t> focused;
  const auto note = [&](platform::Dialog& d) {
    for (std::int16_t item = 1; item <= d.ItemCount(); ++item) {
      if (d.Item(item)->HasFocus()) focused.push_back(item);
    }
  };
  user.Then(Pause).Then(note).Then([](platform::Dialog& d) { ::test::SaveScreenshot(d, Shot("dialog-focus")); });
  for (int i = 0; i < 7; ++i) user.Press(platform::kTabChar).Then(note);
  user.Press(platform::kReturnChar);
  ASSERT_EQ(host.Call(), 0);
  EXPECT_TRUE(user.IsDone());
  EXPECT_EQ(focused, (std::vector<std::int16_t>{kTable, kOdd, kEven, kAll, kHelp, kCancel, kOk, kTable}));
}

// The progress window's Cancel, with its question: confirmed, the old file comes back as it was; declined, the save
// goes on. Without the arrangement dialog, but with a person at the screen.
TEST(ProgressWindow, ACancelledSaveBringsTheReplacedFileBackAndADeclinedOneGoesOn) {
  for (const std::uint16_t format : {kFormatTIFF, kFormatPDF}) {
    for (const bool confirm : {true, false}) {
      SCOPED_TRACE(testing::Message() << format << (confirm ? " confirmed" : " declined"));
      Host host;
      host.AddPages(SevenPages());
      host.format = format;
      const char* extension = format == kFormatTIFF ? "tif" : "pdf";
      host.SetName("Scan", 1, extension, true);
      const fs::path target = host.out / (std::string("Scan001.") + extension);
      std::ofstream(target) << "the old file";
      fs::permissions(target, fs::perms(0604));

      ::test::ScriptedUser user;
      // Once the first page is under way the window tells which: then its picture is taken, and Cancel pressed.
      std::string status;
      std::function<void(platform::Dialog&)> underWay = [&](platform::Dialog& progress) {
        for (std::int16_t item = 1; item <= progress.ItemCount(); ++item) {
          if (progress.Item(item)->reference == 3001) status = progress.Item(item)->Text().value_or("");
        }
        if (status.empty()) {
          user.Then(underWay);
          return;
        }
        ::test::SaveScreenshot(progress, Shot(std::string("progress-") + extension));
        user.Click(1);  // Cancel
      };
      user.Then(underWay);
      // The window goes on looking for events a little before it asks: the answer waits for the question.
      std::function<void(platform::Dialog&)> answer = [&](platform::Dialog& front) {
        if (front.Title() != "PageMerger") {
          user.Then(answer);
          return;
        }
        ::test::SaveScreenshot(front, Shot("stop-question"));
        user.Click(confirm ? kFirstAnswer : kSecondAnswer);
      };
      user.Then(answer);
      const std::int32_t result = host.Call();
      EXPECT_TRUE(user.IsDone());
      EXPECT_EQ(status, "Page 1 of 7");
      if (confirm) {
        EXPECT_EQ(result, kCancelled);
        EXPECT_EQ(::test::ReadFile(target), "the old file");
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0604));
      } else {
        EXPECT_EQ(result, kDone);
        EXPECT_EQ(+host.settings.pagesWritten, 7);
        EXPECT_NE(::test::ReadFile(target), "the old file");
      }
      EXPECT_EQ(Host::Names(host.out), std::vector<std::string>{target.filename()});
      EXPECT_TRUE(host.WorkLeftovers().empty()) << testing::PrintToString(host.WorkLeftovers());
    }
  }
}

// On a file system too small for the pages, OK in the dialog says so and the dialog stays; with room made, OK saves.
// The file system is one of the test's own, in a mount namespace of a child process that starts the window system;
// like every test here it runs in a process of its own, before anything of Qt has started.
TEST(ArrangeDialog, StaysOpenOnAFullDiskAndSavesOnceThereIsRoom) {
  // The dialog runs in a child on a small disk of its own, which a window toolkit that other cases started cannot
  // follow into.
  if (!::test::RunsAlone()) return;
  const int status = OnSmallDisk("disk", "700k", [](const fs::path& disk) {
    Host host;
    host.format = kFormatPDF;
    host.withDialog = true;
    FillTheDisk(host, disk);
    host.SetName("Scan", 1, "pdf");

    ::test::ScriptedUser user;
    int alerts = 0, wrongSigns = 0;
    // Each waits for its window, since the progress window looks for events too.
    std::function<void(platform::Dialog&)> dismiss, retry;
    dismiss = [&](platform::Dialog& front) {
      if (front.Title() != "PageMerger") return void(user.Then(dismiss));
      ++alerts;
      ::test::SaveScreenshot(front, Shot("disk-full"));
      // A full disk is a failure to heed, told with the caution sign, never the note of a plain information.
      std::vector<std::int32_t> signs;
      for (std::int16_t item = 1; item <= front.ItemCount(); ++item) {
        const platform::ControlRef control = front.Item(item);
        if (control->Kind() == platform::ControlKind::kIcon && control->IsVisible()) signs.push_back(control->Value());
      }
      if (signs != std::vector<std::int32_t>{kCautionSign}) ++wrongSigns;
      user.Click(kFirstAnswer).Then(retry);
    };
    retry = [&](platform::Dialog& front) {
      if (front.Title() != "Arrange the pages") return void(user.Then(retry));
      fs::remove(disk / "filler");
      user.Click(kOk);
    };
    user.Click(kOk).Then(dismiss);
    const std::int32_t result = host.Call();
    bool checked = false;
    const bool saved = ReadPdf(host.out / "Scan001.pdf", checked).size() == 2 && checked;
    const bool ok = result == kDone && alerts == 1 && wrongSigns == 0 && saved && Host::Names(host.out).size() == 1 &&
                    host.WorkLeftovers().empty();
    if (!ok)
      std::fprintf(stderr, "result %d, alerts %d, wrong signs %d, saved %d\n", result, alerts, wrongSigns, saved);
    return ok ? 0 : 1;
  });
  if (status == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace pages::test
