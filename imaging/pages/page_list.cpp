/*
 * Keeps the pages in saving order and applies the user's changes to them. Public positions count
 * from 1, while the vectors and the Move helper count from 0, so each crossing subtracts 1. While
 * the duplex order is on, two arrays of numbers run beside the pages: one remembers the order to
 * go back to, the other shows whether pages were moved by hand.
 */
#include "imaging/pages/page_list.h"

#include <algorithm>
#include <numeric>

namespace pages {
namespace {

// The target is the index the item has afterwards, when the rest have closed up: moving index 0 to
// 2 in A B C D gives B C A D.
template <class T>
void Move(std::vector<T>& items, std::size_t from, std::size_t to) {
  if (from >= items.size() || to >= items.size() || from == to) return;
  T item = items[from];
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), item);
}

}  // namespace

void PageList::InitImageList(const tagMFImageInfo* pages, const tagMFImageInfo* workPages) {
  pages_.clear();
  // Every page has its place at first; one whose copy turns out empty leaves when its thumbnail is made.
  for (; pages && workPages; pages = pages->next, workPages = workPages->next) {
    pages_.push_back({.page = pages, .workPage = workPages});
  }
  originalIndexes_.clear();
  arrangedIndexes_.clear();
  duplexArranged_ = false;
}

std::size_t PageList::SelectedCount() const {
  return static_cast<std::size_t>(std::ranges::count_if(pages_, [](const auto& page) { return page.selected; }));
}

void PageList::SelectAllCells() {
  for (auto& page : pages_) page.selected = 1;
}

void PageList::SelectOddCells() {
  for (std::size_t i = 0; i < pages_.size(); i += 2) pages_[i].selected = 1;
}

void PageList::SelectEvenCells() {
  for (std::size_t i = 1; i < pages_.size(); i += 2) pages_[i].selected = 1;
}

void PageList::DeselectAll() {
  for (auto& page : pages_) page.selected = 0;
}

void PageList::Select(std::size_t position, bool selected) {
  if (position >= 1 && position <= pages_.size()) pages_[position - 1].selected = selected;
}

void PageList::SelectRange(std::size_t anchor, std::size_t position) {
  // An anchor of 0 means there is none yet, so only the position itself is selected.
  if (anchor == 0) anchor = position;
  for (std::size_t p = std::min(anchor, position); p <= std::max(anchor, position); ++p) Select(p);
}

void PageList::RotateSelectedCells(std::int16_t degrees) {
  for (auto& page : pages_) {
    if (!page.selected) continue;
    int turned = page.rotation + degrees;
    // One correction is enough while the turn is within a full circle: 270 + 180 = 450 becomes 90,
    // and 0 - 90 becomes 270.
    if (turned < 0) turned += 360;
    if (turned > 359) turned -= 360;
    page.rotation = static_cast<std::int16_t>(turned);
  }
}

std::size_t PageList::DeleteSelectedCells() {
  std::size_t lowest = 0;
  // Goes from the end so that a removal does not shift the positions still to be looked at.
  for (std::size_t position = pages_.size(); position >= 1; --position) {
    if (!pages_[position - 1].selected) continue;
    Remove(position);
    lowest = position;
  }
  if (lowest != 0) {
    // After the last of 5 pages goes, 5 becomes 4, the new last page. An emptied list gives 0,
    // which Select ignores.
    lowest = std::min(lowest, pages_.size());
    Select(lowest);
  }
  return lowest;
}

void PageList::Remove(std::size_t position) {
  if (position < 1 || position > pages_.size()) return;
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(position - 1));
  // Both bookkeeping arrays follow every removal, so that undoing the duplex order keeps the rest in theirs.
  if (duplexArranged_ && position <= originalIndexes_.size()) {
    originalIndexes_.erase(originalIndexes_.begin() + static_cast<std::ptrdiff_t>(position - 1));
    arrangedIndexes_.erase(arrangedIndexes_.begin() + static_cast<std::ptrdiff_t>(position - 1));
  }
}

void PageList::MoveEntry(std::size_t from, std::size_t to) {
  Move(pages_, from - 1, to - 1);
  if (duplexArranged_ && originalIndexes_.size() == pages_.size()) {
    Move(originalIndexes_, from - 1, to - 1);
    Move(arrangedIndexes_, from - 1, to - 1);
  }
}

bool PageList::MoveToGap(std::size_t from, std::size_t gap) {
  if (from < 1 || from > pages_.size() || gap < 1 || gap > pages_.size() + 1) return false;
  if (gap == from || gap == from + 1) return false;
  // Gaps are counted before the page is taken out, so a move towards the end lands one lower: page
  // 2 dropped into gap 5 becomes page 4.
  MoveEntry(from, gap <= from ? gap : gap - 1);
  return true;
}

void PageList::ReArrangingDuplexCells() {
  duplexArranged_ = true;
  const std::size_t n = pages_.size();
  if (n < 3) return;
  originalIndexes_.resize(n);
  arrangedIndexes_.resize(n);
  std::iota(originalIndexes_.begin(), originalIndexes_.end(), 1);
  std::iota(arrangedIndexes_.begin(), arrangedIndexes_.end(), 1);
  // The backs arrive last and in reverse; each goes behind its front.
  for (std::size_t j = 1; j <= (n - 1) / 2; ++j) {
    Move(pages_, n - 1, 2 * j - 1);
    Move(originalIndexes_, n - 1, 2 * j - 1);
  }
}

void PageList::RestoreArrangedDuplexCells() {
  duplexArranged_ = false;
  if (pages_.size() < 3 || originalIndexes_.size() != pages_.size()) return;
  std::vector<std::size_t> order(pages_.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indexes instead of pages, so that pages and numbers are rebuilt in the same order.
  // Numbers missing after deletions do no harm, as only their order counts.
  std::ranges::stable_sort(order,
                           [&](std::size_t a, std::size_t b) { return originalIndexes_[a] < originalIndexes_[b]; });
  std::vector<SImageThumbnail> sorted;
  std::vector<long> keys;
  for (const std::size_t i : order) {
    sorted.push_back(pages_[i]);
    keys.push_back(originalIndexes_[i]);
  }
  pages_ = std::move(sorted);
  originalIndexes_ = std::move(keys);
}

bool PageList::GetStateUserArrangedByHand() const {
  // A deletion leaves the numbers ascending, as in 1 3 4, and does not count; a larger number
  // before a smaller one does.
  return std::ranges::adjacent_find(arrangedIndexes_, std::greater<>()) != arrangedIndexes_.end();
}

}  // namespace pages
