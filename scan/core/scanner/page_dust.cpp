/*
 * Describes a page, its film and the chosen values in the dust library's own structures, and runs
 * the library on the page. Begin passes the addresses of `image_` and `parm_`; Remove later sets
 * the pixels in `image_` and calls the library without arguments. Begin therefore has to come
 * before Remove, and End after it.
 */
#include "scan/core/scanner/page_dust.h"

#include "imaging/api/pixels.h"
#include "scan/core/dialogs/progress.h"

namespace {

bool IsNegative(FilmType film) { return film == FilmType::kColorNegative || film == FilmType::kMonoNegative; }

// A film that is neither negative nor positive counts as reflective.
std::uint16_t DustFilmKind(FilmType film) {
  if (IsNegative(film)) return ddc::kNegativeFilm;
  return film == FilmType::kPositive ? ddc::kPositiveFilm : ddc::kReflective;
}

}  // namespace

bool PageDust::Load() {
  library_ = std::make_unique<CExtDustRemove>(CallBackDustRemoveProcess);
  return library_->Initialize();
}

PM_DustRemoveParam PageDust::DefaultParam(DustRemoveLevel level, FilmType film) {
  // Each level doubles the size of what counts as dust, which film magnifies four times.
  const std::uint32_t forLevel = level == DustRemoveLevel::kLow ? 1 : level == DustRemoveLevel::kHigh ? 4 : 2;
  const std::uint32_t factor = forLevel * (DustFilmKind(film) == ddc::kReflective ? 1 : 4);
  // High on positive film gives a factor of 4 * 4 = 16 and a size of 1000; low on paper gives 1
  // and, cut from 62.5, a size of 62.
  const std::uint32_t contrast = film == FilmType::kPositive ? 6 : 10, size = 125 * factor / 2;
  PM_DustRemoveParam param;
  param.dwValues = {contrast, 100, size, 125, size, 25 * factor, 2, 8};
  return param;
}

DDC_IMAGE_INFO PageDust::ImageInfo(const Page& page) {
  return {.filmKind = DustFilmKind(page.film),
          .width = page.width,
          .height = page.height,
          .rowBytes = static_cast<std::uint32_t>(imaging::RowBytes(page.width, page.bitsPerPixel)),
          .resolution = page.resolution,
          .bitsPerPixel = page.bitsPerPixel,
          .right = page.width - 1,
          .bottom = page.height - 1};
}

DDC_PARM_INFO PageDust::ParmInfo(const PM_DustRemoveParam& param, std::uint32_t resolution) {
  const auto& p = param.dwValues;
  const auto narrow = [](std::uint32_t value) { return static_cast<std::uint16_t>(value); };
  // Above 1800 and 3600 dpi a speck spans more pixels.
  const std::uint32_t margin = resolution > 3600 ? p[7] : resolution > 1800 ? p[6] : 0;
  return {narrow(p[0]), narrow(p[1]), p[2], narrow(p[3]), p[4], p[5], narrow(margin)};
}

ScErrCode PageDust::Begin(const Page& page, const PM_DustRemoveParam& param) {
  if (!library_) return kScInternal;
  image_ = ImageInfo(page);
  parm_ = ParmInfo(param, page.resolution);
  return library_->CallLibInit(&image_, &parm_);
}

ScErrCode PageDust::Remove(PageBuffer& page, std::uint32_t modelCode) {
  if (!library_) return kScInternal;
  // The library needs the page in memory.
  CFileMapping copy;
  const bool inPlace = page.Memory() != nullptr;
  if (!inPlace)
    if (const ScErrCode code = page.CopyToMemory(copy, modelCode)) return code;
  // `copy` is declared outside the branch so that its memory lasts through RemoveDust and the
  // writing back.
  image_.pixels = inPlace ? page.Memory() : copy.GetMemory();
  if (const ScErrCode code = library_->RemoveDust()) return code;
  return inPlace || page.Write(0, copy.GetMemory(), page.GetGeometry().Size()) ? kScOk : kScWorkFileIo;
}

ScErrCode PageDust::End() {
  if (!library_) return kScInternal;
  const ScErrCode code = library_->CallLibEnd();
  // Cleared even if the library reports an error, so no pointer to the page's pixels is kept.
  image_ = {};
  return code;
}
