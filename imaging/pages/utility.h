// The operations that the parts of PageMerger share: the work folders, the page records, the image filter and
// small helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "imaging/api/pixels.h"
#include "imaging/filters/api/filter_kit.h"
#include "imaging/pages/api/page_merger.h"

namespace platform {
class Dialog;
class Port;
}  // namespace platform

namespace pages {

class CMultiImageLibApp;

inline constexpr std::int32_t kCreateRandomFileTries = 10000;

class CUtilityFunction {
 public:
  static CMultiImageLibApp* GetMultiImageLibApp();
  static OSErr GetLibFSSpec(FSSpec* spec);

  // The caller's work folder. Throws 'nilP' outside a call, 211 when it is no folder.
  static OSErr GetMITempDir(FSSpec* spec);
  static OSErr GetMICopyImageTempDir(FSSpec* spec);
  static OSErr CleanupMISaveImageTempDir(bool deleteFolder);
  static OSErr CleanupMICopyImageTempDir(bool deleteFolder);

  // Locked, or not writable by this user. Throws -50 for an item that is missing or a folder.
  static bool IsReadOnlyFile(const FSSpec& file);

  // In the middle of the main screen, but never less than 44 pixels from its top, so that a title stays in reach.
  // The application object keeps no dialog of its own to centre on, so `onMainDialog` changes nothing.
  static void CenteringWindow(platform::Dialog* window, bool onMainDialog);

  // Packs rows of `rowBytes` to ceil(width x bits / 8), in place. Throws 211 for rows shorter than that.
  static void FixBufferDataForWritting(std::uint8_t* buffer, std::int32_t& rowBytes, std::int32_t width,
                                       std::int32_t rows, std::int32_t bits);

  // The first free name of prefix, a number unless it is 0, and suffix. Gives up after a bound of tries.
  static OSErr CreateRandomFile(const FSSpec& folder, FSSpec& out, std::string_view prefix, std::string_view suffix);

  // The index-th record of the list, from 1.
  static std::int16_t GetItem(std::uint32_t index, const tagMFImageInfo* list, const tagMFImageInfo** item);

  // 0, 211 for a description that cannot be written or a raw file too short, 9002 for a raw file that is missing.
  static std::int16_t CheckImageInfoValidity(const tagMFImageInfo& page);

  // The image filter's resize, bound through the caller's location record.
  static std::int16_t LoadImageFilterLib();
  static void UnloadImageFilterLib();
  static std::int16_t ZoomImage(tagIMAGE_INFO* in, tagIMAGE_INFO* out, std::uint8_t type);
  static std::int16_t ZoomBWImage(tagIMAGE_INFO* in, tagIMAGE_INFO* out);
  // How many input rows the resize needs for one output row of a page resized from `in` to `out`. Throws 'nilP'
  // without the filter, 209 when it answers less than 1.
  static std::int64_t GetResizeSendInLines(const tagIMAGE_SETTING& setting);

  // A page as a 32-bit picture: within a square of 2 x `maxSize`, or of 1200 for a page too large to read whole.
  // Each throws a Failure, with nothing left allocated.
  static std::unique_ptr<platform::Port> GetLGWorldFromRawFile(const tagMFImageInfo& page, std::int32_t maxSize);
  static std::unique_ptr<platform::Port> GetLGWorldFromBigRawFile(const tagMFImageInfo& page);
  static std::unique_ptr<platform::Port> GetLGWorldFromBuffer(const tagIMAGE_INFO* band, std::int32_t pixelType,
                                                              const PALETTE_INFO* palette);
};

// A packed row: whole bytes, no padding. Sizes are checked not to be negative before this is asked.
inline std::int64_t PackedRowBytes(std::int64_t width, std::int64_t bits) {
  return width < 0 || bits < 0
             ? 0
             : static_cast<std::int64_t>(imaging::RowBytes(std::uint64_t(width), std::uint64_t(bits)));
}

// The page's long side becomes `limit`, the other keeps the proportion, and neither is below 1.
void ZudToLimit(std::int32_t width, std::int32_t height, std::int32_t limit, std::int32_t& fittedWidth,
                std::int32_t& fittedHeight);

std::int16_t ResizeRawFiles(const tagMFImageInfo* source, tagMFImageInfo* reduced, const FSSpec& folder,
                            std::int16_t index, std::int32_t maxSize);

}  // namespace pages
