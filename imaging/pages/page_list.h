// The pages of the arrangement dialog in the order in which they will be saved, with what the user did to them:
// selection, turns, deletions, moves and the duplex order, which can be undone.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pages/script.h"

namespace pages {

class PageList {
 public:
  // The caller's pages beside their reduced copies, every one of them.
  void InitImageList(const tagMFImageInfo* pages, const tagMFImageInfo* workPages);

  const std::vector<SImageThumbnail>& Pages() const { return pages_; }
  std::vector<SImageThumbnail>& Pages() { return pages_; }
  std::size_t Count() const { return pages_.size(); }
  std::size_t SelectedCount() const;

  // Positions count from 1.
  void SelectAllCells();
  void SelectOddCells();
  void SelectEvenCells();
  void DeselectAll();
  void Select(std::size_t position, bool selected = true);
  // Shift-click: everything between the anchor and the position, both included.
  void SelectRange(std::size_t anchor, std::size_t position);

  void RotateSelectedCells(std::int16_t degrees);
  // The lowest position removed, now holding the page that followed, is selected; 0 when nothing was removed.
  std::size_t DeleteSelectedCells();
  // A page that cannot be shown leaves the list, and the duplex bookkeeping, at its position.
  void Remove(std::size_t position);
  // A drop into the gap before position `gap` (Count() + 1 for the end). False when the page would stay.
  bool MoveToGap(std::size_t from, std::size_t gap);

  void ReArrangingDuplexCells();
  void RestoreArrangedDuplexCells();
  bool GetStateUserArrangedByHand() const;
  bool DuplexArranged() const { return duplexArranged_; }

 private:
  void MoveEntry(std::size_t from, std::size_t to);

  std::vector<SImageThumbnail> pages_;
  std::vector<long> originalIndexes_, arrangedIndexes_;
  bool duplexArranged_ = false;
};

}  // namespace pages
