// The two sources of a page image's pixels: a raw page read into a picture, and a picture resource.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/pages/api/page_merger.h"
#include "imaging/pages/virtual_image.h"

namespace pages {

// Pages of more raw bytes than this are reduced row by row, never read whole.
inline constexpr std::int64_t kWholeFileBytes = 20 * 1024 * 1024;

class CRawImageDrawer : public CImageDrawer {
 public:
  // Throws a Failure: the codes of the raw-file checks and conversions.
  CRawImageDrawer(const tagMFImageInfo& page, std::int32_t maxSize);

  bool IsValid() const { return valid_; }
  const Rect* GetSrcBounds() const { return &bounds_; }
  void DrawContents(const Rect& pageRect, const Rect& bandRect, LGWorld* image, LGWorld* mask) override;

 private:
  std::unique_ptr<LGWorld> picture_;
  bool valid_ = false;
  Rect bounds_{};
};

class CResourceImageDrawer : public CImageDrawer {
 public:
  // Throws -192 when the picture is missing from the current resource chain.
  explicit CResourceImageDrawer(std::int16_t resourceID);

  const Rect* GetSrcBounds() const { return &bounds_; }
  void DrawContents(const Rect& pageRect, const Rect& bandRect, LGWorld* image, LGWorld* mask) override;

 private:
  Rect bounds_{};
  std::int16_t resourceID_;
};

// The picture that stands for a page in the table: picture 128 of the current resource chain, opaque where it draws.
// Throws a Failure: -192 when the picture is missing.
std::unique_ptr<CVirtualImage> MakeDefaultPageImage();

}  // namespace pages
