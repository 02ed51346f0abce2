// The page list of the arrangement dialog, without a window.
#include "imaging/pages/page_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace pages {
namespace {

// Pages numbered 1 to n; their reduced copies have a size unless listed as empty.
class Pages {
 public:
  // Links two parallel lists, the pages and their reduced copies, and hands both heads to the list
  // under test. Both vectors get their full size first, since the next pointers point into them
  // and a later growth would leave them dangling. With count 6 and empty {4}, the fourth copy
  // measures 0 by 0 and the others 10 by 10.
  explicit Pages(int count, std::vector<int> empty = {}) : pages_(count), work_(count) {
    for (int i = 0; i < count; ++i) {
      pages_[i].width = i + 1;  // The page's number.
      work_[i].width = work_[i].height = std::ranges::count(empty, i + 1) ? 0 : 10;
      if (i + 1 < count) {
        pages_[i].next = &pages_[i + 1];
        work_[i].next = &work_[i + 1];
      }
    }
    list.InitImageList(pages_.data(), work_.data());
  }

  // Reads the page numbers back from the widths, in the list's present order. The braces make a
  // temporary, so push_back binds its reference to that and not to the record's field.
  std::vector<int> Order() const {
    std::vector<int> order;
    for (const auto& page : list.Pages()) order.push_back(std::int32_t{page.page->width});
    return order;
  }
  // Gives places counted from 1, not page numbers: in the order 1, 2, 3, 5, 6 a selected page 5 is
  // reported as 4.
  std::vector<int> Selected() const {
    std::vector<int> selected;
    for (std::size_t i = 0; i < list.Count(); ++i) {
      if (list.Pages()[i].selected) selected.push_back(static_cast<int>(i + 1));
    }
    return selected;
  }

  PageList list;

 private:
  std::vector<tagMFImageInfo> pages_, work_;
};

using Order = std::vector<int>;

// Parity goes by place, not by page number: once page 4 is gone, the odd places 1, 3 and 5 hold
// pages 1, 3 and 6. A range may be given with its higher end first.
TEST(PageList, KeepsEveryPageAndSelectsByParity) {
  Pages five(6, {4});
  EXPECT_EQ(five.Order(), (Order{1, 2, 3, 4, 5, 6})) << "an empty copy leaves only when its thumbnail is made";
  five.list.Remove(4);
  EXPECT_EQ(five.Order(), (Order{1, 2, 3, 5, 6}));
  five.list.SelectOddCells();
  EXPECT_EQ(five.Selected(), (Order{1, 3, 5}));
  five.list.DeselectAll();
  five.list.SelectEvenCells();
  EXPECT_EQ(five.Selected(), (Order{2, 4}));
  five.list.DeselectAll();
  five.list.SelectRange(4, 2);
  EXPECT_EQ(five.Selected(), (Order{2, 3, 4}));

  Pages one(1);
  one.list.SelectEvenCells();
  EXPECT_EQ(one.list.SelectedCount(), 0u);
}

// The angle stays within 0 to 270: a turn of -90 from 0 gives 270, and 90 more gives 0, not 360.
// The unselected second page must not turn along.
TEST(PageList, TurnsByQuarterTurnsWithinAFullCircle) {
  Pages pages(2);
  pages.list.Select(1);
  pages.list.RotateSelectedCells(-90);
  EXPECT_EQ(pages.list.Pages()[0].rotation, 270);
  for (int i = 0; i < 4; ++i) pages.list.RotateSelectedCells(90);
  EXPECT_EQ(pages.list.Pages()[0].rotation, 270);
  pages.list.RotateSelectedCells(90);
  EXPECT_EQ(pages.list.Pages()[0].rotation, 0);
  EXPECT_EQ(pages.list.Pages()[1].rotation, 0);
}

// The returned place is also the new selection. Deleting places 3 and 4 of six returns 3, where
// page 5 now stands; deleting 5 and 6 leaves four pages, so the place falls back to 4.
TEST(PageList, DeletingSelectsThePageThatTakesTheLowestPlace) {
  Pages middle(6);
  middle.list.Select(3);
  middle.list.Select(4);
  EXPECT_EQ(middle.list.DeleteSelectedCells(), 3u);
  EXPECT_EQ(middle.Order(), (Order{1, 2, 5, 6}));
  EXPECT_EQ(middle.Selected(), (Order{3}));

  Pages last(6);
  last.list.Select(5);
  last.list.Select(6);
  EXPECT_EQ(last.list.DeleteSelectedCells(), 4u);
  EXPECT_EQ(last.Selected(), (Order{4}));
}

// The second half is taken from its end and dealt between the fronts: of six pages, 6 goes behind
// 1, 5 behind 2 and 4 behind 3. With an odd count the last front has no back. Two pages keep their
// order but still count as arranged.
TEST(PageList, PutsEachBackBehindItsFrontAndUndoesIt) {
  for (const auto& [count, arranged] : {std::pair{5, Order{1, 5, 2, 4, 3}},
                                        {6, Order{1, 6, 2, 5, 3, 4}},
                                        {7, Order{1, 7, 2, 6, 3, 5, 4}},
                                        {2, Order{1, 2}}}) {
    SCOPED_TRACE(count);
    Pages pages(count);
    pages.list.ReArrangingDuplexCells();
    EXPECT_TRUE(pages.list.DuplexArranged());
    EXPECT_EQ(pages.Order(), arranged);
    pages.list.RestoreArrangedDuplexCells();
    Order straight(static_cast<std::size_t>(count));
    std::iota(straight.begin(), straight.end(), 1);
    EXPECT_EQ(pages.Order(), straight);
  }
}

TEST(PageList, KeepsTheDuplexBookkeepingInStepWithDeletionsRemovalsAndMoves) {
  Pages deleted(6);
  // The order is now 1, 6, 2, 5, 3, 4, so place 2 holds page 6. Deleting it does not count as
  // arranging by hand.
  deleted.list.ReArrangingDuplexCells();
  deleted.list.Select(2);
  deleted.list.DeleteSelectedCells();
  EXPECT_FALSE(deleted.list.GetStateUserArrangedByHand());
  deleted.list.RestoreArrangedDuplexCells();
  EXPECT_EQ(deleted.Order(), (Order{1, 2, 3, 4, 5}));

  // A page that fails to load during the arrangement leaves both arrays too, so the others keep their order.
  Pages removed(6);
  removed.list.ReArrangingDuplexCells();
  removed.list.Remove(3);  // page 2
  removed.list.RestoreArrangedDuplexCells();
  EXPECT_EQ(removed.Order(), (Order{1, 3, 4, 5, 6}));

  Pages moved(6);
  moved.list.ReArrangingDuplexCells();
  // Page 1 goes before the page at place 3, behind page 6. Restoring drops such moves by hand and
  // gives the straight order again.
  EXPECT_TRUE(moved.list.MoveToGap(1, 3));
  EXPECT_EQ(moved.Order(), (Order{6, 1, 2, 5, 3, 4}));
  EXPECT_TRUE(moved.list.GetStateUserArrangedByHand());
  moved.list.RestoreArrangedDuplexCells();
  EXPECT_EQ(moved.Order(), (Order{1, 2, 3, 4, 5, 6}));
}

// Gap g lies before place g, so five pages have gaps 1 to 6. The gaps on both sides of a page,
// here 2 and 3 for place 2, leave it where it is and return false. Gap numbers count the order
// before the move: place 2 into gap 5 lands at place 4.
TEST(PageList, MovesAPageIntoTheGapItWasDroppedIn) {
  Pages pages(5);
  EXPECT_FALSE(pages.list.MoveToGap(2, 2));
  EXPECT_FALSE(pages.list.MoveToGap(2, 3));
  EXPECT_TRUE(pages.list.MoveToGap(2, 5));
  EXPECT_EQ(pages.Order(), (Order{1, 3, 4, 2, 5}));
  EXPECT_TRUE(pages.list.MoveToGap(5, 1));
  EXPECT_EQ(pages.Order(), (Order{5, 1, 3, 4, 2}));
  EXPECT_TRUE(pages.list.MoveToGap(1, 6));
  EXPECT_EQ(pages.Order(), (Order{1, 3, 4, 2, 5}));
}

}  // namespace
}  // namespace pages
