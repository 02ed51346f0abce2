/*
 * Serves the other page code with work folders, checks of page records, packing of rows and
 * resizing through a plug-in. The folder functions all start from GetMITempDir, which throws; the
 * ones that create or clean a subfolder catch the Failure and return its code. Resizing needs
 * LoadImageFilterLib first, because ZoomImage and GetResizeSendInLines use the two entry points it
 * binds in one shared record and throw without them. One-bit pages take a detour through
 * ZoomBWImage, which expands them to 8 bits and hands them back to ZoomImage.
 */
#include "imaging/pages/utility.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/pages/app.h"
#include "imaging/pages/authorization.h"
#include "imaging/pages/failure.h"
#include "imaging/pages/file_system.h"
#include "imaging/pages/library.h"
#include "imaging/pages/plug_in.h"
#include "imaging/pages/u_rect.h"
#include "platform/core/api/files.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/dialog.h"

namespace pages {
namespace {

using InitResizeProc = std::int32_t (*)(const tagIMAGE_SETTING*, std::uint8_t, vResize**);
using CloseResizeProc = std::int32_t (*)(vResize*);

// The resize plug-in and the two entry points taken from it. They count as bound only when both
// are set, and they are cleared before the plug-in is released, so that no pointer into it
// outlives it.
struct ImageFilter {
  PlugIn plugIn;
  InitResizeProc init = nullptr;    // msIMGFLT_InitResizeProcPtr
  CloseResizeProc close = nullptr;  // msIMGFLT_CloseResizeProcPtr
};

ImageFilter& TheImageFilter() {
  static ImageFilter filter;
  return filter;
}

}  // namespace

CMultiImageLibApp* CUtilityFunction::GetMultiImageLibApp() { return TheLibrary().app; }

// The location is handed out even when the result reports that it is no folder. A null `spec`
// turns the call into a plain check.
OSErr CUtilityFunction::GetLibFSSpec(FSSpec* spec) {
  if (spec) *spec = TheLibrary().libSpec;
  return UFSSpec::IsExistFolder(TheLibrary().libSpec) ? platform::kNoErr : platform::kBadParameter;
}

OSErr CUtilityFunction::GetMITempDir(FSSpec* spec) {
  const CMultiImageLibApp* app = ThrowIfNull(GetMultiImageLibApp());
  const FSSpec folder = app->GetTempFolder();
  if (!UFSSpec::IsExistFolder(folder)) Throw(kInvalid);
  if (spec) *spec = folder;
  return platform::kNoErr;
}

OSErr CUtilityFunction::GetMICopyImageTempDir(FSSpec* spec) {
  if (!spec) return platform::kBadParameter;
  try {
    FSSpec folder;
    GetMITempDir(&folder);
    auto copies = UFSSpec::Child(folder, kCopyFolderName);
    // For an item that is not there, Child reports kFileNotFound but still gives the location,
    // which is what the new folder is created from.
    if (copies.error == platform::kFileNotFound) {
      if (const OSErr error = platform::CreateFolder(*copies)) Throw(error);
    } else if (!copies) {
      Throw(copies.error);
    }
    if (!UFSSpec::IsExistFolder(*copies)) Throw(kInvalid);  // A link or a file in its place.
    *spec = *copies;
    return platform::kNoErr;
  } catch (const Failure& failure) {
    *spec = {};
    return static_cast<OSErr>(failure.code);
  }
}

OSErr CUtilityFunction::CleanupMISaveImageTempDir(bool deleteFolder) {
  try {
    FSSpec folder;
    GetMITempDir(&folder);
    const auto saves = UFSSpec::Child(folder, kSaveFolderName);
    // A folder that was never made counts as already cleaned.
    if (!saves) return saves.error == platform::kFileNotFound ? platform::kNoErr : saves.error;
    if (UFSSpec::IsLink(*saves)) return UFSSpec::DeleteFile(*saves);
    UFSSpec::DeleteFolderContent(*saves);
    if (deleteFolder) UFSSpec::DeleteFile(*saves);
    return platform::kNoErr;
  } catch (const Failure& failure) {
    return static_cast<OSErr>(failure.code);
  }
}

OSErr CUtilityFunction::CleanupMICopyImageTempDir(bool deleteFolder) {
  try {
    FSSpec folder;
    GetMITempDir(&folder);
    const auto copies = UFSSpec::Child(folder, kCopyFolderName);
    if (!copies) return copies.error == platform::kFileNotFound ? platform::kNoErr : copies.error;
    // A link planted in the folder's place is removed itself; nothing is followed into.
    if (UFSSpec::IsLink(*copies)) return UFSSpec::DeleteFile(*copies);
    // The folder is listed completely before the first deletion, so the walk never runs over a
    // folder that is changing.
    std::vector<FSSpec> items;
    CFileIterator walk(*copies, 0);
    for (FSSpec item; walk.Next(item);) items.push_back(item);
    for (const FSSpec& item : items) {
      // The first item that cannot be deleted ends the loop and leaves the rest in place; the
      // result is still kNoErr.
      if (platform::DeleteTree(item) != platform::kNoErr) break;
    }
    if (deleteFolder) UFSSpec::DeleteFile(*copies);
    return platform::kNoErr;
  } catch (const Failure& failure) {
    return static_cast<OSErr>(failure.code);
  }
}

bool CUtilityFunction::IsReadOnlyFile(const FSSpec& file) {
  if (!UFSSpec::IsExistFile(file)) Throw(platform::kBadParameter);
  if (UFSSpec::IsLocked(file) || UFSSpec::IsLink(file)) return true;
  CAuthorizationChecker checker;
  bool allowed = false;
  if (checker.HasWriteAuthorization(file, allowed) != 0) return true;  // What cannot be told is not overwritten.
  return !allowed;
}

void CUtilityFunction::CenteringWindow(platform::Dialog* window, bool /*onMainDialog*/) {
  if (!window) return;
  constexpr std::int32_t kLeastTop = 44;
  ThrowIfNull(GetMultiImageLibApp());
  const Rect screen = platform::MainScreenRect();
  const Rect bounds = window->Bounds();
  // These are the top and left of the contents. With a screen 600 high and contents 560 high, top
  // comes to 20 and is raised to 44; a title bar of 28 then puts the frame at 16.
  const std::int32_t top = (screen.bottom - screen.top - (bounds.bottom - bounds.top)) / 2 + screen.top;
  const std::int32_t left = (screen.right - screen.left - (bounds.right - bounds.left)) / 2 + screen.left;
  // The numbers place the contents; the window is moved by its frame.
  const Rect frame = window->FrameBounds();
  window->MoveTo({static_cast<std::int16_t>(std::max(top, kLeastTop) - (bounds.top - frame.top)),
                  static_cast<std::int16_t>(left - (bounds.left - frame.left))});
}

void CUtilityFunction::FixBufferDataForWritting(std::uint8_t* buffer, std::int32_t& rowBytes, std::int32_t width,
                                                std::int32_t rows, std::int32_t bits) {
  const std::int64_t packed = PackedRowBytes(width, bits);
  if (packed == rowBytes) return;
  if (rowBytes < packed) Throw(kInvalid);
  // Rows move only towards the start, each to a place that its predecessors have left.
  for (std::int64_t row = 1; row < rows; ++row) {
    std::memmove(buffer + row * packed, buffer + row * rowBytes, static_cast<std::size_t>(packed));
  }
  // The caller's row length must follow the new layout, or later reads would step over the rows
  // wrongly.
  rowBytes = static_cast<std::int32_t>(packed);
}

// Only finds a name and creates nothing, so the caller still has to create the file and cope with
// the name being taken meanwhile. Prefix "a" and suffix ".tif" try a.tif, a1.tif, a2.tif and so
// on. `out` is written on success alone.
OSErr CUtilityFunction::CreateRandomFile(const FSSpec& folder, FSSpec& out, std::string_view prefix,
                                         std::string_view suffix) {
  OSErr last = platform::kDuplicateName;
  for (std::int32_t n = 0; n < kCreateRandomFileTries; ++n) {
    std::string name(prefix);
    if (n != 0) name += std::to_string(n);
    name += suffix;
    const auto spec = UFSSpec::Child(folder, name);
    if (spec.error == platform::kFileNotFound) {
      out = spec.value;
      return platform::kNoErr;
    }
    last = spec ? platform::kDuplicateName : spec.error;
    // Another number would not cure a bad name or a missing folder, so these end the search at
    // once.
    if (spec.error == platform::kBadName || spec.error == platform::kFolderNotFound) return last;
  }
  return last;
}

std::int16_t CUtilityFunction::GetItem(std::uint32_t index, const tagMFImageInfo* list, const tagMFImageInfo** item) {
  if (!item || index == 0) return kInvalid;
  const tagMFImageInfo* page = list;
  // Index 3 follows `next` twice. A list that ends earlier, or a null one, leaves `page` null and
  // gives kInvalid with `item` untouched.
  for (std::uint32_t i = 1; page && i < index; ++i) page = page->next;
  if (!page) return kInvalid;
  *item = page;
  return kDone;
}

std::int16_t CUtilityFunction::CheckImageInfoValidity(const tagMFImageInfo& page) {
  // The description is judged before the disk is touched, so a record with bad values gives
  // kInvalid even when its raw file is missing too.
  if (page.compression != 0) return kInvalid;
  switch (page.bitsPerPixel) {
    case 1:
      if (page.colorMode != 1 || page.pixelType != kPixelBW) return kInvalid;
      break;
    case 8:
    case 16:
      if (page.pixelType != kPixelGray) return kInvalid;
      break;
    case 24:
    case 48:
      if (page.colorMode != 3 || page.pixelType != kPixelRGB) return kInvalid;
      break;
    default: return kInvalid;
  }
  // Sizes that would make buffers too small for the rows that are read into them.
  if (page.width < 0 || page.height < 0 || page.rowBytes < PackedRowBytes(page.width, page.bitsPerPixel)) {
    return kInvalid;
  }
  const FSSpec raw = PageSpec(page.rawFile);
  if (!UFSSpec::IsExistFile(raw) || UFSSpec::IsLink(raw)) return kPageUnreadable;
  std::int64_t size = 0;
  if (UFSSpec::GetFileSize(raw, size) != platform::kNoErr) return kPageUnreadable;
  // The product is taken in 64 bits so that it cannot overflow. 100 rows of 32 bytes need at least
  // 3200 bytes; a longer file is accepted.
  if (size < std::int64_t{page.height} * page.rowBytes) return kInvalid;
  return kDone;
}

std::int16_t CUtilityFunction::LoadImageFilterLib() {
  ImageFilter& filter = TheImageFilter();
  if (filter.init && filter.close) return kDone;
  // Drops a half-bound state from an earlier attempt before the plug-in is looked for again.
  UnloadImageFilterLib();
  if (filter.plugIn.Find(TheLibrary().imageFilter)) {
    filter.init = reinterpret_cast<InitResizeProc>(filter.plugIn.Symbol("IMGFLT_InitResize"));
    filter.close = reinterpret_cast<CloseResizeProc>(filter.plugIn.Symbol("IMGFLT_CloseResize"));
  }
  if (filter.init && filter.close) return kDone;
  UnloadImageFilterLib();
  return kPlugInMissing;
}

void CUtilityFunction::UnloadImageFilterLib() {
  ImageFilter& filter = TheImageFilter();
  filter.init = nullptr;
  filter.close = nullptr;
  filter.plugIn.Release();
}

// The caller sets the width, lines and bytesPerLine of `out`; this allocates out->data with new[].
// The buffer stays there when the result is kResizeFailed as well, so the caller releases it in
// both cases. The throw for an unbound filter comes before the allocation.
std::int16_t CUtilityFunction::ZoomImage(tagIMAGE_INFO* in, tagIMAGE_INFO* out, std::uint8_t type) {
  if (in->bitsPerPixel == 1) return ZoomBWImage(in, out);
  const tagIMAGE_SETTING setting{.inWidth = in->width,
                                 .inLines = in->lines,
                                 .inBytesPerLine = in->bytesPerLine,
                                 .outWidth = out->width,
                                 .outLines = out->lines,
                                 .outBytesPerLine = out->bytesPerLine,
                                 .bitsPerPixel = in->bitsPerPixel};
  const ImageFilter& filter = TheImageFilter();
  if (!filter.init || !filter.close) Throw(kNilPointer);
  out->data = new std::uint8_t[static_cast<std::size_t>(out->bytesPerLine) * static_cast<std::size_t>(out->lines)];
  vResize* object = nullptr;
  if (filter.init(&setting, type, &object) != 0 || !object) {
    filter.close(object);
    return kResizeFailed;
  }
  const std::int32_t zoomed = object->Zoom(in, out);
  filter.close(object);
  return zoomed == 0 ? kDone : kResizeFailed;
}

std::int64_t CUtilityFunction::GetResizeSendInLines(const tagIMAGE_SETTING& setting) {
  const ImageFilter& filter = TheImageFilter();
  if (!filter.init || !filter.close) Throw(kNilPointer);
  vResize* object = nullptr;
  std::int64_t lines = 0;
  if (filter.init(&setting, imgflt::kBilinear, &object) == 0 && object) lines = object->GetSendInLine(1);
  filter.close(object);
  // `lines` starts at 0, so a failed init and a useless answer end in the same throw, after the
  // object has been closed.
  if (lines < 1) Throw(kResizeFailed);
  return lines;
}

std::int16_t CUtilityFunction::ZoomBWImage(tagIMAGE_INFO* in, tagIMAGE_INFO* out) {
  if (in->bitsPerPixel != 1) return platform::kBadParameter;
  const auto width = static_cast<std::size_t>(in->width);
  std::vector<std::uint8_t> grey(width * static_cast<std::size_t>(in->lines));
  for (std::int64_t row = 0; row < in->lines; ++row) {
    const std::uint8_t* bits = in->data + row * in->bytesPerLine;
    std::uint8_t* line = grey.data() + static_cast<std::size_t>(row) * width;
    // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5. A set bit
    // becomes 255, a clear one 0.
    for (std::size_t x = 0; x < width; ++x) line[x] = (bits[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
  }
  tagIMAGE_INFO expanded{.data = grey.data(),
                         .width = in->width,
                         .lines = in->lines,
                         .bytesPerLine = static_cast<std::uint32_t>(width),
                         .bitsPerPixel = 8};
  // The result is 8-bit grey whatever the caller had set, so its depth and row length must be read
  // from `out` afterwards. The expanded input is 8-bit too, so ZoomImage does not come back here.
  out->data = nullptr;
  out->bytesPerLine = static_cast<std::uint32_t>(out->width);
  out->bitsPerPixel = 8;
  return ZoomImage(&expanded, out, imgflt::kBilinear);
}

void ZudToLimit(std::int32_t width, std::int32_t height, std::int32_t limit, std::int32_t& fittedWidth,
                std::int32_t& fittedHeight) {
  // The long side first becomes the limit and the other is scaled, truncated; fitting that into the square then
  // settles both sides, neither below 1.
  std::int32_t w = limit, h = limit;
  // 3000 x 2000 with a limit of 600 gives h = 2000 x 600 / 3000 = 400 and keeps w at 600. For
  // 10000 x 10 with a limit of 100, h truncates to 0 and is raised to 1 below. The limit is
  // narrowed to 16 bits, so it must not exceed 32767.
  if (width >= height) {
    h = static_cast<std::int32_t>(std::int64_t{height} * limit / std::max(1, width));
  } else {
    w = static_cast<std::int32_t>(std::int64_t{width} * limit / std::max(1, height));
  }
  Rect fitted{0, 0, static_cast<std::int16_t>(std::max(1, h)), static_cast<std::int16_t>(std::max(1, w))};
  const auto side = static_cast<std::int16_t>(limit);
  URect::ZudToRectInside(fitted, {0, 0, side, side});
  URect::FixEmptyRect(fitted);
  fittedWidth = URect::Width(fitted);
  fittedHeight = URect::Height(fitted);
}

}  // namespace pages
