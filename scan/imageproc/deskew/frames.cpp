/*
 * Finds the connected black shapes of a page and sorts out those that are not characters.
 * SegmentInit goes down the region row by row: RanExtract cuts a row into black runs, and
 * RanToFrame hands each run the frame of the shape it continues, merging frames when shapes meet.
 * The sorting steps then work on the finished table and talk to each other through the flags, so
 * DeleteNotChar needs the marks that SetLarge and SetNotChar have left. Freed entries stay in the
 * table with zero flags until CreateFrame uses them again.
 */
#include "scan/imageproc/deskew/frames.h"

#include <algorithm>

#include "imaging/api/pixels.h"
namespace deskew {
namespace {

constexpr int kSpeckSize = 3, kLargestCharacter = 255;
constexpr int kRowsPerEvent = 16;

// A merged frame's index is free for reuse at once, so a run that still carried it could end up in
// an unrelated shape.
void RanRewrite(std::span<tagRAN> runs, FrameTable::Index from, FrameTable::Index to) {
  for (tagRAN& run : runs) {
    if (run.frame == from) run.frame = to;
  }
}

// Frees the shapes that ended in the row above `y` without having grown beyond `size`.
void DeleteNoiseSetSize(FrameTable& frames, std::span<const tagRAN> previous, int size, int y) {
  for (const tagRAN& run : previous) {
    const tagFRAME& frame = frames[run.frame];
    // A bottom other than `y` means that no run of the current row has joined the shape, so it is
    // complete. Two runs may name the same frame; the second deletion does nothing.
    if (frame.bottom != y && frame.Width() <= size + 1 && frame.Height() <= size + 1) frames.DeleteFrame(run.frame);
  }
}

bool TouchesSide(const tagIMGHEAD& page, const tagFRAME& frame) {
  return frame.left == 0 || frame.right == page.width - 1;
}

bool TouchesEnd(const tagIMGHEAD& page, const tagFRAME& frame) {
  return frame.top == 0 || frame.bottom == page.height - 1;
}

// Whether the black pixels of the box have, on average, four black neighbours in it or more.
bool IsSolid(const tagIMGHEAD& page, const tagFRAME& frame) {
  const Region box{frame.left, frame.right, frame.top, frame.bottom};
  const auto black = [&](int x, int y) { return box.Contains(x, y) && page.IsBlack(x, y); };
  int pixels = 0, pairs = 0;
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) {
      if (!page.IsBlack(x, y)) continue;
      ++pixels;
      // Looking only right and down counts each pair of neighbours once, hence the doubling below.
      // A full 3 by 3 square has 9 pixels and 20 pairs, and 40 >= 36 makes it solid; a 2 by 2
      // square has 4 and 6, and 12 < 16 does not.
      pairs += black(x + 1, y) + black(x - 1, y + 1) + black(x, y + 1) + black(x + 1, y + 1);
    }
  }
  return 2 * pairs >= 4 * pixels;
}

bool IsOutsize(const tagFRAME& frame) { return frame.flags & (tagFRAME::kNotText | tagFRAME::kLarge); }

// Widens `large` until no ordinary frame sticks out of it, and answers those inside.
std::vector<tagFRAME*> GrowAround(tagFRAME& large, FrameTable& frames) {
  std::vector<tagFRAME*> inside;
  // Growth may bring in a frame that this pass has already gone by, so passes repeat until one
  // leaves the box unchanged. The answered pointers lead into the table and last only while no
  // frame is added.
  for (bool grown = true; grown;) {
    grown = false;
    inside.clear();
    for (tagFRAME& frame : frames) {
      if (!(frame.flags & tagFRAME::kInUse) || IsOutsize(frame) || frame.right < large.left ||
          frame.left > large.right || frame.bottom < large.top || frame.top > large.bottom) {
        continue;
      }
      const int before = large.Width() + large.Height();
      large.Include(frame);
      grown |= large.Width() + large.Height() != before;
      inside.push_back(&frame);
    }
  }
  return inside;
}

}  // namespace

void tagFRAME::Include(const tagFRAME& other) {
  left = std::min(left, other.left);
  right = std::max(right, other.right);
  top = std::min(top, other.top);
  bottom = std::max(bottom, other.bottom);
}

FrameTable::Index FrameTable::CreateFrame(std::uint16_t left, std::uint16_t right, std::uint16_t y) {
  if (free_.empty()) {
    // Entry 0 is taken from the start and never enters the free list, so the table holds 59999
    // real frames and 0 can mean failure.
    if (frames_.size() == kCapacity) return 0;
    free_.push_back(IndexOf(frames_.emplace_back()));
  }
  const Index index = free_.back();
  free_.pop_back();
  frames_[index] = {tagFRAME::kInUse | tagFRAME::kCandidate, left, right, y, y};
  return index;
}

void FrameTable::AppendFrame(Index index, std::uint16_t left, std::uint16_t right, std::uint16_t y) {
  frames_[index].Include({0, left, right, y, y});
}

FrameTable::Index FrameTable::DeleteFrame(Index index) {
  // Without this check an entry deleted twice would be on the free list twice and be given to two
  // shapes.
  if (frames_[index].flags == 0) return 0;
  frames_[index].flags = 0;
  free_.push_back(index);
  return index;
}

// The two indices must differ, or the kept frame itself would be freed.
void FrameTable::MergeFrame(Index kept, Index merged) {
  frames_[kept].Include(frames_[merged]);
  DeleteFrame(merged);
}

std::size_t FrameTable::CountActiveFrame() const { return std::ranges::count_if(frames_, &tagFRAME::IsActive); }

void FrameTable::NotCharToChar() {
  for (tagFRAME& frame : frames_) frame.flags &= ~tagFRAME::kNotCharacter;
}

std::vector<tagRAN> RanExtract(const std::uint8_t* row, std::int32_t x0, std::int32_t x1) {
  // The first pixel from `x` on that is not of the colour, passing whole bytes of it at once.
  const auto skip = [&](std::int32_t x, unsigned color) {
    while (x <= x1 && PixelAt<1>(row, x) == color) x += x % 8 == 0 && row[x / 8] == color * 0xFF ? 8 : 1;
    // A step of 8 can pass the end: with x1 = 12 and a black byte from 8 on, x reaches 16 and is
    // cut back to 13, so the run ends at 12.
    return std::min(x, x1 + 1);
  };
  std::vector<tagRAN> runs;
  for (std::int32_t start = skip(x0, 0); start <= x1;) {
    const std::int32_t after = skip(start, 1);
    runs.push_back({static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(after - 1)});
    start = skip(after, 0);
  }
  return runs;
}

bool RanToFrame(FrameTable& frames, std::span<tagRAN> previous, std::span<tagRAN> current, std::uint16_t y) {
  // Both rows are sorted from left to right, so one position in the upper row serves all runs of
  // the lower one and does not go back.
  auto above = previous.begin();
  for (tagRAN& run : current) {
    // The 1 added here and below lets runs touch at a corner: a run 10 to 12 joins one above that
    // starts at 13.
    for (; above != previous.end() && above->start <= run.end + 1; ++above) {
      if (run.start > above->end + 1) continue;
      if (run.frame == 0) {
        run.frame = above->frame;
        frames.AppendFrame(run.frame, run.start, run.end, y);
      } else if (const FrameTable::Index merged = above->frame; merged != run.frame) {
        // The run already belongs to a frame and now touches a second one, as at the bottom of a
        // U. Both rows are rewritten, since earlier runs of this row may carry the merged index as
        // well.
        frames.MergeFrame(run.frame, merged);
        RanRewrite(previous, merged, run.frame);
        RanRewrite(current, merged, run.frame);
      }
      if (above->end > run.end) break;  // It may touch the next run too.
    }
    if (run.frame == 0) run.frame = frames.CreateFrame(run.start, run.end, y);
    if (run.frame == 0) return false;
  }
  return true;
}

void DeleteNoise(FrameTable& frames, std::span<const tagRAN> runs) {
  for (const tagRAN& run : runs) {
    if (run.start == run.end && frames[run.frame].Height() == 1) frames.DeleteFrame(run.frame);
  }
}

std::vector<std::uint8_t> GetFont(const tagIMGHEAD& page, const tagFRAME& frame, bool keepLeft) {
  const int width = std::min(frame.Width(), kLargestCharacter), height = std::min(frame.Height(), kLargestCharacter);
  // Up to 255 columns both choices give the same left side. For a frame from 100 to 399 the right
  // part starts at 399 + 1 - 255 = 145.
  const int left = keepLeft ? frame.left : frame.right + 1 - width;
  const auto rowBytes = static_cast<int>(imaging::RowBytes(width, 1));
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(rowBytes) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) SetPixel<1>(&bits[y * rowBytes], x, page.IsBlack(left + x, frame.top + y));
  }
  return bits;
}

void VDraw(tagIMGHEAD& page, std::int32_t x, std::int32_t y0, std::int32_t y1) {
  for (std::int64_t y = y0; y <= y1; ++y) SetPixel<1>(&page.bits[y * page.rowBytes], x, 1);
}

void HErase(tagIMGHEAD& page, std::int32_t y, std::int32_t x0, std::int32_t x1) {
  for (std::int32_t x = x0; x <= x1; ++x) SetPixel<1>(&page.bits[std::int64_t{y} * page.rowBytes], x, 0);
}

FrameTable SegmentInit(const Workspace& workspace) {
  const auto& [page, region, pump] = workspace;
  FrameTable frames;
  std::vector<tagRAN> previous;
  for (std::int64_t y = region.y0; y <= region.y1; ++y) {
    if (pump && y % kRowsPerEvent == 0) pump();
    std::vector<tagRAN> current = RanExtract(&page.bits[y * page.rowBytes], region.x0, region.x1);
    // With the table full the scan stops, and the frames found so far are still answered.
    if (!RanToFrame(frames, previous, current, static_cast<std::uint16_t>(y))) break;
    // This has to follow RanToFrame, which moves the bottom of every continued shape to `y`.
    // Shapes that reach the region's last row do not come through here and stay, whatever their
    // size.
    DeleteNoiseSetSize(frames, previous, kSpeckSize, static_cast<int>(y));
    previous = std::move(current);
  }
  return frames;
}

void DeleteNoiseChar(const tagIMGHEAD& page, FrameTable& frames) {
  // At 300 dots per inch this is 7, so a box with both sides below 7 pixels goes.
  const int smallest = std::min(page.xResolution, page.yResolution) / 40;
  for (const tagFRAME& frame : frames) {
    if (frame.IsCandidate() && (std::max(frame.Width(), frame.Height()) < smallest ||
                                (TouchesSide(page, frame) && frame.Width() <= page.width / 20) ||
                                (TouchesEnd(page, frame) && frame.Height() <= page.height / 10))) {
      // Deleting only clears flags and leaves the entries in place, so the loop can go on.
      frames.DeleteFrame(frames.IndexOf(frame));
    }
  }
}

void SetLarge(const tagIMGHEAD& page, FrameTable& frames) {
  const int large = std::max(page.xResolution, page.yResolution) * 6 / 10;
  const int hairline = std::min(page.xResolution, page.yResolution) / 100;
  for (tagFRAME& frame : frames) {
    if (!frame.IsCandidate()) continue;
    const auto [shorter, longer] = std::minmax({frame.Width(), frame.Height()});
    // At 300 dots per inch `large` is 180 and `hairline` 3. A box of 10 by 210 has a ratio of 21
    // and is no text; one of 10 by 209 gives 20 and is merely marked large, remaining a candidate.
    if (shorter > large || (longer / shorter > 20 && shorter > hairline)) {
      frame.flags = (frame.flags & ~tagFRAME::kCandidate) | tagFRAME::kNotText;
    } else if (longer > large) {
      frame.flags |= tagFRAME::kLarge;
    }
  }
}

void SetNotChar(const tagIMGHEAD& page, FrameTable& frames) {
  for (tagFRAME& frame : frames) {
    const int longer = std::max(frame.Width(), frame.Height());
    // Boxes longer than 255 pixels are not judged by density. The mark leaves kCandidate set, so
    // NotCharToChar can take it back.
    if (frame.IsCandidate() && longer <= kLargestCharacter && (longer <= 2 || !IsSolid(page, frame))) {
      frame.flags |= tagFRAME::kNotCharacter;
    }
  }
}

void DeleteNotChar(const tagIMGHEAD& page, FrameTable& frames) {
  for (tagFRAME& large : frames) {
    if (!IsOutsize(large) || (TouchesSide(page, large) && large.Width() >= page.width / 3) ||
        (TouchesEnd(page, large) && large.Height() <= page.height / 3)) {
      continue;
    }
    const std::vector<tagFRAME*> inside = GrowAround(large, frames);
    const auto characters = std::ranges::count_if(inside, &tagFRAME::IsActive);
    // The contents go when the rejected shapes outnumber the characters by more than five to one:
    // 2 characters among 13 frames give 11 > 10, and all 13 are deleted, characters included. An
    // empty box gives 0 <= 0 and is passed over.
    if (std::ssize(inside) - characters <= 5 * characters) continue;
    for (const tagFRAME* frame : inside) frames.DeleteFrame(frames.IndexOf(*frame));
  }
}

}  // namespace deskew
