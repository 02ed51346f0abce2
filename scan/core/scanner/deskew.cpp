// The scanner's side of automatic deskew: which requests want it, and the chain split around it. The page itself is
// held and turned by PageDeskew.

#include <algorithm>

#include "scan/core/scanner/scanner.h"

bool CScanner::NeedDeSkew() const { return PageDeskew::Wanted(*exScanPara_); }

ScErrCode CScanner::IsDeskewParaValid() const { return PageDeskew::Validate(*exScanPara_); }

PixelDepthType CScanner::BufferedDepth() const {
  if (GetBitsPerPixel() == imageInfo_.BitsPerPixel) return exScanPara_->GetPixelDepth();
  return GetBitsPerPixel() == 24 ? PixelDepthType::kColor24 : PixelDepthType::kGray8;
}

ScErrCode CScanner::LoadImageToBuffer() {
  TW_IMAGEINFO raw = imageInfo_;
  raw.ImageWidth = static_cast<std::int32_t>(StoredSize().width);
  raw.ImageLength = static_cast<std::int32_t>(StoredSize().height);
  if (GetBitsPerPixel() != imageInfo_.BitsPerPixel) {
    raw.BitsPerPixel = static_cast<std::int16_t>(GetBitsPerPixel());
    raw.PixelType = static_cast<std::int16_t>(GetPixelType());
    raw.SamplesPerPixel = static_cast<std::int16_t>(GetBitsPerPixel() / 8);
    std::fill_n(raw.BitsPerSample, raw.SamplesPerPixel, 8);
  }
  const PageDeskew::Format format{BufferedDepth(), exScanPara_->GetPixelFlavorType(), GetPixelType() == TWPT_RGB};
  if (const ScErrCode code = deskew_.Begin(raw, format)) return code;

  // The chain is split: the stages that scale run before the page is straightened, all others after.
  IMGPROCESSINFO after = imgProcessInfo_;
  imgProcessInfo_ = {.moireOn = std::exchange(after.moireOn, false),
                     .resizeOn = std::exchange(after.resizeOn, false),
                     .moire = after.moire,
                     .resize = after.resize};
  const ScErrCode code = imgProcessMgr_->Initialize(&imgProcessInfo_, false)
                             ? deskew_.Fill(PageIo(&CScanner::AcquireImageData))
                             : kScLibraryMissing;
  imgProcessInfo_ = after;
  if (code != kScOk) return code;
  return imgProcessMgr_->Initialize(&imgProcessInfo_, false) ? kScOk : kScLibraryMissing;
}

ScErrCode CScanner::AcquireDeskewedImageData(void* buffer, std::uint32_t size, PMImageInfo* info) {
  return deskew_.ReadBand(buffer, size, info);
}

ScErrCode CScanner::DeskewBufferImage() { return deskew_.Straighten(IsFeeder(exScanPara_->GetOptionType())); }
