// The two writers behind PageFormats' entry. Each takes one page at a time, in bands, and keeps its file open only
// while a page is being written or, for a PDF, until the file's last page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/api/pixels.h"
#include "imaging/pages/api/page_merger.h"

namespace pages::formats {

// Codes the writers answer besides 0.
inline constexpr std::int16_t kBadRecord = -50;
inline constexpr std::int16_t kNoFile = -43;
// A PDF whose objects would begin past what its cross-reference table can address. No room that the user makes
// helps, so it is not a full disk: the save fails as such.
inline constexpr std::int16_t kTooLargeForPdf = kSaveFailed;

struct PageLayout {
  std::int32_t width, height;
  std::int32_t bitsPerPixel;
  std::int32_t pixelType;
  std::int32_t hResolution, vResolution;

  std::uint32_t RowBytes() const {
    return static_cast<std::uint32_t>(imaging::RowBytes(std::uint32_t(width), std::uint32_t(bitsPerPixel)));
  }
};

// Checks a description as both writers need it: no compression, a depth and pixel type that belong together.
std::int16_t CheckDescription(const tagMFImageInfo& description);
PageLayout LayoutOf(const tagMFImageInfo& description);

class Writer {
 public:
  virtual ~Writer() = default;

  // `append` false creates the file, which must not exist; true adds to the one begun.
  virtual std::int16_t BeginPage(const std::string& path, const PageLayout& page, bool append,
                                 const CommandBlock& block) = 0;
  virtual std::int16_t Band(const BandRecord& band) = 0;
  virtual std::int16_t EndPage(const CommandBlock& block, const PdfPageFlags* flags) = 0;
  // Drops a page that was begun and not ended; the pages before it stay.
  virtual void Abandon() = 0;
  // Deletes the file that was written last.
  virtual std::int16_t DeleteFile() = 0;
};

std::unique_ptr<Writer> MakeTiffWriter();
std::unique_ptr<Writer> MakePdfWriter();

}  // namespace pages::formats
