// The reduced copy of each page, at most 350 pixels on its long side, from which the dialog draws. A page that fits
// the memory budget is read whole and resampled by the image filter; a larger one is sampled row by row, so that only
// one of its rows and the small result are ever held.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/pages/failure.h"
#include "imaging/pages/file_system.h"
#include "imaging/pages/library.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/files.h"
#include "platform/ui/api/desktop.h"

namespace pages {
namespace {

// The result of either way of reducing, before it is written. Left as it is built, with no pixels
// and both sides 0, it stands for an empty page. The greyFromBW flag says that 1-bit pixels became
// grey bytes, so the page's record has to be rewritten to match.
struct Reduced {
  std::vector<std::uint8_t> pixels;
  std::int32_t width = 0, height = 0;
  std::int32_t rowBytes = 0;
  bool greyFromBW = false;
  bool keptAsRead = false;
};

// Gives the filter library back on every way out of the scope, exceptions included.
struct FilterBinding {
  FilterBinding() = default;
  ~FilterBinding() { CUtilityFunction::UnloadImageFilterLib(); }
};

// Into memory that is not cleared first, but for what a file that shrank meanwhile no longer holds.
OSErr ReadWhole(const platform::FileRef& raw, std::unique_ptr<std::uint8_t[]>& bytes, std::size_t size) {
  auto file = platform::File::Open(raw, platform::OpenMode::kRead);
  if (!file) return kPageUnreadable;
  // At least one byte is asked for, so that a size of 0 still gives a buffer.
  bytes.reset(new std::uint8_t[std::max<std::size_t>(size, 1)]);
  const auto count = file->Read({bytes.get(), size});
  if (!count && count.error != platform::kEndOfFile) return kPageUnreadable;
  if (*count < size) std::memset(bytes.get() + *count, 0, size - *count);
  return file->Close() ? kPageUnreadable : kDone;
}

// Nearest rows and columns, from the file, one source row at a time.
OSErr SampleRowByRow(const tagMFImageInfo& page, std::int32_t limit, Reduced& out) {
  ZudToLimit(page.width, page.height, limit, out.width, out.height);
  const bool bw = page.bitsPerPixel == 1;
  const int bytesPerPixel = bw ? 1 : page.bitsPerPixel / 8;
  out.greyFromBW = bw;
  out.rowBytes = out.width * bytesPerPixel;
  // Rows lie end to end without padding: 350 pixels of 24 bits take 1050 bytes.
  out.pixels.assign(static_cast<std::size_t>(out.rowBytes) * static_cast<std::size_t>(out.height), 0);

  auto file = platform::File::Open(PageSpec(page.rawFile), platform::OpenMode::kRead);
  if (!file) return kPageUnreadable;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(page.rowBytes));
  for (std::int32_t i = 0; i < out.height; ++i) {
    // Rounds down, so the row stays inside the page: of 3500 rows reduced to 350, the last one
    // sampled is 3490.
    const auto source = static_cast<std::int64_t>(static_cast<double>(i) * page.height / out.height);
    if (file->Seek(static_cast<std::uint64_t>(source) * static_cast<std::uint64_t>(page.rowBytes))) {
      return kPageUnreadable;
    }
    // A short row fails the page here, whereas ReadWhole fills up what is missing with zeros.
    if (const auto count = file->Read(row); !count || *count < row.size()) return kPageUnreadable;
    std::uint8_t* line = out.pixels.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(out.rowBytes);
    for (std::int32_t j = 0; j < out.width; ++j) {
      // The product is formed in 64 bits, as column times width can outgrow 32.
      const auto x = static_cast<std::size_t>(std::int64_t{j} * page.width / out.width);
      if (bw) {
        // The leftmost pixel is the highest bit of its byte: x = 10 is found in byte 1, shifted
        // down by 5. A set bit becomes 255.
        line[j] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      } else {
        std::memcpy(line + std::size_t(j) * bytesPerPixel, row.data() + x * bytesPerPixel, bytesPerPixel);
      }
    }
  }
  return file->Close() ? kPageUnreadable : kDone;
}

OSErr ReduceInMemory(const tagMFImageInfo& page, std::int32_t limit, Reduced& out) {
  std::unique_ptr<std::uint8_t[]> raw;
  const auto rawBytes = static_cast<std::size_t>(std::int64_t{page.height} * page.rowBytes);
  if (const OSErr error = ReadWhole(PageSpec(page.rawFile), raw, rawBytes)) return error;

  if (page.width > limit || page.height > limit) {
    ZudToLimit(page.width, page.height, limit, out.width, out.height);
    tagIMAGE_INFO in{.data = raw.get(),
                     .width = page.width,
                     .lines = page.height,
                     .bytesPerLine = static_cast<std::uint32_t>(page.rowBytes),
                     .bitsPerPixel = static_cast<std::int16_t>(page.bitsPerPixel)};
    const bool bw = page.bitsPerPixel == 1;
    tagIMAGE_INFO zoomed{
        .data = nullptr,
        .width = out.width,
        .lines = out.height,
        .bytesPerLine = static_cast<std::uint32_t>(PackedRowBytes(out.width, bw ? 8 : page.bitsPerPixel)),
        .bitsPerPixel = static_cast<std::int16_t>(bw ? 8 : page.bitsPerPixel)};
    // Palette pixels are indexes, not shades. Blending entries 10 and 20 would give entry 15,
    // which may be any colour, so these pages take the nearest pixel instead.
    const std::uint8_t type = page.pixelType == kPixelPalette ? imgflt::kNearest : imgflt::kBilinear;
    const std::int16_t error = CUtilityFunction::ZoomImage(&in, &zoomed, type);
    // Takes ownership before the error is looked at, so a buffer handed back along with an error
    // is freed too.
    const std::unique_ptr<std::uint8_t[]> owned(zoomed.data);
    if (error) return error;
    out.greyFromBW = bw;
    out.rowBytes = static_cast<std::int32_t>(zoomed.bytesPerLine);
    out.pixels.assign(zoomed.data,
                      zoomed.data + std::size_t{zoomed.bytesPerLine} * static_cast<std::size_t>(out.height));
    return kDone;
  }

  // Kept as read, with its rows packed.
  out.width = page.width;
  out.height = page.height;
  out.keptAsRead = true;
  std::int32_t rowBytes = page.rowBytes;
  // The rows are packed in the buffer itself. The row length is a local copy because the page's
  // record is const, and the sizes below use the value the call leaves in it.
  CUtilityFunction::FixBufferDataForWritting(raw.get(), rowBytes, page.width, page.height, page.bitsPerPixel);
  out.rowBytes = rowBytes;
  out.pixels.assign(raw.get(), raw.get() + static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(page.height));
  return kDone;
}

// The first error is kept and the steps after it are skipped. Once the file has been created, any
// failure, a failed close included, deletes it, so no partial copy stays behind.
OSErr WriteReduced(const FSSpec& file, const Reduced& page) {
  if (const OSErr error = platform::CreateFile(file)) return error;
  auto out = platform::File::Open(file, platform::OpenMode::kReadWrite);
  OSErr error = out.error;
  if (!error) error = out->Write(page.pixels);
  if (!error) error = out->Close();
  if (error) platform::DeleteItem(file);
  return error;
}

}  // namespace

// Reduces one page, fills in the record of its copy and writes the pixels to a file named by the
// index. The record is filled before the file is written, so it describes a usable copy only when
// the result is 0. Failure and lack of memory are caught here and returned as codes; other
// exceptions pass through.
std::int16_t ResizeRawFiles(const tagMFImageInfo* source, tagMFImageInfo* reduced, const FSSpec& folder,
                            std::int16_t index, std::int32_t maxSize) try {
  if (!source || !reduced) return platform::kBadParameter;
  // The caller's record sizes every buffer and read below, so it is checked before anything else.
  if (const std::int16_t error = CUtilityFunction::CheckImageInfoValidity(*source)) return error;
  if (const std::int16_t error = CUtilityFunction::LoadImageFilterLib()) return error;
  // Made only after the load has succeeded, so a failed load is not followed by an unload.
  const FilterBinding binding;

  Reduced out;
  if (source->width > 0 && source->height > 0) {
    const auto rawBytes = static_cast<std::uint64_t>(std::int64_t{source->height} * source->rowBytes);
    const std::uint64_t area = std::uint64_t(maxSize) * static_cast<std::uint64_t>(maxSize);
    // Counts the whole raw page and the largest possible result, and for 1-bit pages also a byte
    // for each source pixel. With a limit of 350 and unpadded rows, a page of 2480 by 3508 comes
    // to 9,909,820 bytes at 1 bit, within the default budget of 33,554,432. At 32 bits its raw
    // data alone is 34,799,360, so it is sampled by row.
    const std::uint64_t estimate =
        source->bitsPerPixel == 1
            ? rawBytes + static_cast<std::uint64_t>(source->width) * static_cast<std::uint64_t>(source->height) + area
            : rawBytes + area * static_cast<std::uint64_t>(source->bitsPerPixel / 8);
    const OSErr error =
        estimate > MemoryBudget() ? SampleRowByRow(*source, maxSize, out) : ReduceInMemory(*source, maxSize, out);
    if (error) return error;
  }
  // A page of no rows or columns gives an empty copy, which the page list leaves out.

  *reduced = *source;
  if (out.greyFromBW) {
    // The values copied from the source still describe 1-bit samples; these describe the grey
    // bytes that took their place.
    reduced->colorMode = 2;
    std::fill(std::begin(reduced->bitsPerSample), std::end(reduced->bitsPerSample), std::uint16_t{0});
    reduced->bitsPerSample[0] = 8;
    reduced->bitsPerPixel = 8;
    reduced->flags = 0;
    reduced->pixelType = kPixelGray;
    reduced->compression = 0;
    reduced->append = 0;
  }
  reduced->hResolution = 50;
  reduced->vResolution = 50;
  reduced->width = out.width;
  reduced->height = out.height;
  reduced->rowBytes = out.rowBytes;
  // The copied link would lead into the source's chain.
  reduced->next = nullptr;

  const std::uint64_t needed = std::uint64_t(out.pixels.size()) + sizeof(tagMFImageInfo);
  const auto file = UFSSpec::Child(folder, kReducedPagePrefix + std::to_string(index));
  // A file that does not exist yet is the usual case, so that error alone is let through.
  if (!file && file.error != platform::kFileNotFound) return file.error;
  SetPageSpec(reduced->rawFile, *file);
  // A leftover under the same name goes before the free space is measured, so the room it took
  // counts as free.
  if (UFSSpec::IsExist(*file)) {
    if (const OSErr error = platform::DeleteTree(*file)) return error;
  }
  const auto volume = platform::GetVolumeInfo(*file);
  if (!volume) return volume.error;
  // Asks for more than twice the need, so that writing the copy does not fill the volume.
  if (volume->freeBytes <= 2 * needed) {
    platform::Beep();
    return kNoRoom;
  }
  return WriteReduced(*file, out);
} catch (const Failure& failure) {
  return static_cast<std::int16_t>(failure.code);
} catch (const std::bad_alloc&) {
  return -41;
}

}  // namespace pages
