// Dust removal on the whole buffered page, through the dust library. The library is told the page's size before the
// page is scanned, so that it can refuse one that it cannot hold before the paper moves.
#pragma once

#include <cstdint>
#include <memory>

#include "scan/core/scanner/page_buffer.h"
#include "scan/driver/api/pmdd.h"
#include "scan/imageproc/api/correction_libraries.h"

class PageDust {
 public:
  struct Page {
    std::uint32_t width, height;
    std::uint16_t bitsPerPixel;
    FilmType film;  // kReflective for paper
    std::uint32_t resolution;
  };

  // Binds the library; false without it.
  bool Load();
  bool Loaded() const { return library_ != nullptr; }
  // Whether the library is there to be called: also true before it is bound.
  bool Available() const { return !library_ || library_->IsFileExist(); }

  // The scanner's values for a level and a film, for a scanner that has none of its own.
  static PM_DustRemoveParam DefaultParam(DustRemoveLevel level, FilmType film);
  // What the library is told of a page and of the values for it.
  static DDC_IMAGE_INFO ImageInfo(const Page& page);
  static DDC_PARM_INFO ParmInfo(const PM_DustRemoveParam& param, std::uint32_t resolution);

  ScErrCode Begin(const Page& page, const PM_DustRemoveParam& param);
  // Cleans the page where it lies; a page in a work file is cleaned in a copy in memory and written back.
  ScErrCode Remove(PageBuffer& page, std::uint32_t modelCode);
  ScErrCode End();

 private:
  std::unique_ptr<CExtDustRemove> library_;
  DDC_IMAGE_INFO image_;
  DDC_PARM_INFO parm_;
};
