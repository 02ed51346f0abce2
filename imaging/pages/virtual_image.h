// A page picture that can be drawn at any size, turned by quarter turns and dragged without the page being held in
// memory. The page lives in four files of 128 x 128 tiles in the work folder "MILibCopyImage": the page at its set-up
// size with an optional mask, and a copy reduced into a square of 768 pixels with its mask. It draws itself from an
// offscreen picture of the reduced copy, and from the reduced tiles when that picture cannot be had.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/pages/api/page_merger.h"
#include "platform/core/api/fsspec.h"
#include "platform/ui/api/port.h"

namespace pages {

using platform::RGBColor;
using LGWorld = platform::Port;  // An offscreen picture of 32 bits, A R G B.

inline constexpr std::int16_t kChunkSide = 128;
inline constexpr Rect kChunkBounds{0, 0, kChunkSide, kChunkSide};
inline constexpr std::int16_t kMaxReducedSize = 768;

// Where the pixels of a page image come from, band by band, once at set-up.
class CImageDrawer {
 public:
  virtual ~CImageDrawer() = default;
  virtual void DrawContentsBegin() {}
  // Draws the page into `image`, whose bounds are the band in page coordinates, and paints the page's opaque area
  // black into `mask` when it is given.
  virtual void DrawContents(const Rect& pageRect, const Rect& bandRect, LGWorld* image, LGWorld* mask) = 0;
  virtual void DrawContentsEnd() {}
};

struct ChunkImageRecod {
  Rect tileRect{};     // In the coordinates of its set's orientation.
  Rect visibleRect{};  // The tile's part of the page.
  Point position{};    // Row and column at set-up; never changes.
  std::uint32_t imageOffset = 0, imageLength = 0;
  std::uint32_t maskOffset = 0, maskLength = 0;
};

// How Draw transfers, and from which tiles; the dialog's views use kDrawReduced. The masked modes draw nothing of a
// page without a mask, kDrawReducedOr nothing of a page with one.
enum EM_DrawOption : std::int16_t {
  kDrawReduced = 1,        // The reduced copy, copied.
  kDrawReducedMasked = 2,  // The reduced copy through its mask.
  kDrawFull = 3,           // The full-size tiles, copied.
  kDrawFullMask = 4,       // The full-size mask itself, black where the page is opaque.
  kDrawFullMasked = 5,     // The full-size tiles through their mask.
  kDrawReducedOr = 6,      // The reduced copy ored: only its dark pixels show.
};

class CVirtualImage {
 public:
  explicit CVirtualImage(std::int16_t maxReducedSize = kMaxReducedSize);
  CVirtualImage(const CVirtualImage& other, bool copyImageFile);
  CVirtualImage& operator=(const CVirtualImage&) = delete;
  virtual ~CVirtualImage();

  // Both throw a Failure and leave the page image invalid.
  void Setup(const Rect& bounds, CImageDrawer* drawer, bool withMask, std::int16_t depth, const RGBColor& fore,
             const RGBColor& back);
  void Setup(const tagMFImageInfo& page, std::int32_t maxSize);

  void GetSrcRect(Rect& r) const { GetSrcRect(r, rotation_); }
  void GetSrcRect(Rect& r, std::int16_t rotation) const;
  void GetSmallSrcRect(Rect& r) const;

  // Adds to the reduced copy's turn (`reduced`), or to the full-size tiles', and turns the stored tiles with it.
  void RotateBy(std::int16_t degrees, bool reduced);
  // Into the current port; `source` is in the coordinates of GetSrcRect.
  void Draw(const Rect& source, const Rect& destination, EM_DrawOption mode, bool explicitRotation = false,
            std::int16_t rotation = 0);

  void Clear();

  bool IsValid() const { return valid_; }
  bool HasFiles() const { return hasFiles_; }
  std::int16_t Rotation() const { return rotation_; }
  const std::vector<ChunkImageRecod>& Chunks() const { return chunks_; }
  const std::vector<ChunkImageRecod>& SmallChunks() const { return smallChunks_; }
  const FSSpec& ImageFile() const { return imageFile_; }
  const FSSpec& SmallImageFile() const { return smallImageFile_; }
  bool HasPictureCache() const { return cache_ != nullptr; }
  // As the system would reclaim them under memory pressure; Draw makes them again.
  void DropCaches();

  // The class-wide tile buffers: from the application object's start to its end.
  static void Initialize();
  static void Terminate();
  // Pictures of the reduced copy above this many bytes are not cached, and drawn from the tiles.
  static void SetCacheLimit(std::size_t bytes);

 private:
  struct TileSet;
  void SetupChunkFiles();
  void SetupSmallImageFiles(bool maskOnly);
  void DeleteChunkFiles();
  void MakeCaches(const Rect& target);
  void DrawTiles(const Rect& source, const Rect& destination, EM_DrawOption mode);

  std::int16_t maxReducedSize_;
  Rect setupBounds_{};
  RGBColor foreColor_ = platform::kBlack, backColor_ = platform::kWhite;
  std::int16_t depth_ = 32;
  bool hasMask_ = false;
  bool hasFiles_ = false;
  Rect pageRect_{};
  FSSpec imageFile_{}, maskFile_{};
  Point grid_{};
  std::vector<ChunkImageRecod> chunks_;
  std::int16_t fullRotation_ = 0;
  Rect smallRect_{};
  FSSpec smallImageFile_{}, smallMaskFile_{};
  Point smallGrid_{};
  std::vector<ChunkImageRecod> smallChunks_;
  std::int16_t rotation_ = 0;
  std::unique_ptr<LGWorld> cache_, maskCache_;
  bool valid_ = false;
};

// Counts the page images that share one full-size tile file.
class COriginalImageList {
 public:
  std::int16_t Add(const FSSpec& file);
  // The users left; 0 also for a file that was never added.
  std::int16_t Release(const FSSpec& file);

 private:
  struct PrivateRec {
    FSSpec file;
    std::int16_t count;
  };
  std::vector<PrivateRec> records_;
};

COriginalImageList& FileCounter();

}  // namespace pages
