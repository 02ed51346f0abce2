// The boxes ("frames") of the connected black shapes of a page, and which of them are characters.
#pragma once

#include "scan/imageproc/deskew/workspace.h"

namespace deskew {

struct tagFRAME {
  enum Flag : std::uint16_t {
    kInUse = 1,
    kCandidate = 2,      // May be a character.
    kNotText = 4,        // A picture or a rule.
    kLarge = 8,          // One side is longer than 0.6 inch.
    kNotCharacter = 16,  // Too small or too sparse.
  };

  bool IsCandidate() const { return (flags & (kInUse | kCandidate)) == (kInUse | kCandidate); }
  bool IsActive() const { return IsCandidate() && !(flags & kNotCharacter); }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  void Include(const tagFRAME& other);

  std::uint16_t flags = 0;
  std::uint16_t left = 0, right = 0, top = 0, bottom = 0;  // Inclusive.
};

// Entry 0 stands for no frame.
class FrameTable {
 public:
  using Index = std::uint16_t;
  static constexpr std::size_t kCapacity = 60000;

  // 0 when the table is full.
  Index CreateFrame(std::uint16_t left, std::uint16_t right, std::uint16_t y);
  void AppendFrame(Index index, std::uint16_t left, std::uint16_t right, std::uint16_t y);
  // 0 when it was free already.
  Index DeleteFrame(Index index);
  void MergeFrame(Index kept, Index merged);

  std::size_t CountActiveFrame() const;
  void NotCharToChar();

  tagFRAME& operator[](Index index) { return frames_[index]; }
  Index IndexOf(const tagFRAME& frame) const { return static_cast<Index>(&frame - frames_.data()); }
  auto begin() { return frames_.begin(); }
  auto end() { return frames_.end(); }
  auto begin() const { return frames_.begin(); }
  auto end() const { return frames_.end(); }

 private:
  std::vector<tagFRAME> frames_{1};
  std::vector<Index> free_;
};

// Black pixels next to one another in a row.
struct tagRAN {
  std::uint16_t start, end;  // Inclusive.
  FrameTable::Index frame = 0;
};

std::vector<tagRAN> RanExtract(const std::uint8_t* row, std::int32_t x0, std::int32_t x1);

// Joins each run of row `y` to the frames of the runs that it touches in the row above. False when the table is full.
bool RanToFrame(FrameTable& frames, std::span<tagRAN> previous, std::span<tagRAN> current, std::uint16_t y);

// Frees the frames of single pixels that are one row high.
void DeleteNoise(FrameTable& frames, std::span<const tagRAN> runs);

// A frame's pixels in rows of whole bytes: at most its top 255 rows, and its left or right 255 columns.
std::vector<std::uint8_t> GetFont(const tagIMGHEAD& page, const tagFRAME& frame, bool keepLeft);

// Blacken part of a column, and whiten part of a row.
void VDraw(tagIMGHEAD& page, std::int32_t x, std::int32_t y0, std::int32_t y1);
void HErase(tagIMGHEAD& page, std::int32_t y, std::int32_t x0, std::int32_t x1);

// The frames of the workspace's region, less the tiniest; as many as the table holds.
FrameTable SegmentInit(const Workspace& workspace);

// The steps that sort out what is no text, in their order.
void DeleteNoiseChar(const tagIMGHEAD& page, FrameTable& frames);  // Specks, and shadows at the edges.
void SetLarge(const tagIMGHEAD& page, FrameTable& frames);
void SetNotChar(const tagIMGHEAD& page, FrameTable& frames);
void DeleteNotChar(const tagIMGHEAD& page, FrameTable& frames);  // The dots of halftone pictures.

}  // namespace deskew
