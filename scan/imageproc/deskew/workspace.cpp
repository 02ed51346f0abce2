/*
 * Fills the workspace from a bitmap and gives a bitmap back. One-bit input goes straight to
 * TransferImage; deeper input is kept as the source, made black and white by DIBToBinary, and then
 * takes the same way. The page's rows run from the top with set bits black, whereas bitmaps store
 * theirs from the bottom, so both directions reverse the rows.
 */
#include "scan/imageproc/deskew/workspace.h"

#include <algorithm>
#include <limits>

#include "scan/imageproc/deskew/gray_to_binary.h"

namespace deskew {
namespace {

// The added 50 makes up for resolutions cut to whole dots per metre: 11811 times 254 is 2999994,
// which would otherwise give 299 instead of 300.
std::int32_t DotsPerInch(std::int64_t perMeter) { return static_cast<std::int32_t>((perMeter * 254 + 50) / 10000); }

// Rounds to the nearest, 127 being half the divisor: 300 becomes 11811, which DotsPerInch turns
// back into 300.
std::int32_t PerMeter(std::int32_t dotsPerInch) { return (dotsPerInch * 10000 + 127) / 254; }

}  // namespace

bool MySetImage(DibView dib, Workspace& workspace) {
  tagIMGHEAD& page = workspace.page;
  // Cleared before any check, so that a refused or one-bit bitmap does not leave the source of an
  // earlier page behind.
  page.source = {};
  if (!IsWhole(dib)) return false;
  const tagBITMAPINFOHEADER header = InfoHeader(dib);
  const std::int32_t x = DotsPerInch(header.biXPelsPerMeter), y = DotsPerInch(header.biYPelsPerMeter);
  if (header.biBitCount == 1) return TransferImage(workspace, dib, x, y);
  if (header.biBitCount != 4 && header.biBitCount != 8 && header.biBitCount != 24) return false;
  page.source.assign(dib.begin(), dib.end());
  // The resolutions must be in the page before DIBToBinary runs, since it reads them from there.
  page.xResolution = x;
  page.yResolution = y;
  return DIBToBinary(workspace);
}

bool DIBToBinary(Workspace& workspace) {
  const tagIMGHEAD& page = workspace.page;
  if (page.source.empty()) return !page.bits.empty();
  const bool plainGray = CheckGrayScaleDIB(page.source) && DIBCompression(page.source.data()) == 0;
  // A grey palette alone is not enough for the grey path: compressed bitmaps go to ColorToBinary,
  // like those without a palette.
  const Dib binary = plainGray ? GrayToBinary(page.source, workspace.pump) : ColorToBinary(page.source, workspace.pump);
  return TransferImage(workspace, binary, page.xResolution, page.yResolution);
}

bool TransferImage(Workspace& workspace, DibView oneBit, std::int32_t xResolution, std::int32_t yResolution) {
  if (!IsWhole(oneBit)) return false;
  const DibLayout from(oneBit);
  // Character frames keep their coordinates in 16 bits.
  if (from.bitCount != 1 || std::max(from.width, from.height) > std::numeric_limits<std::uint16_t>::max()) return false;

  // Rows are rounded up to 16 bits, so a width of 17 takes 4 bytes. Bitmap rows are padded to 32
  // bits and are never shorter than that.
  const std::int32_t rowBytes = (from.width + 15) / 16 * 2;
  // If palette entry 0 is black, clear bits mean black in the bitmap, and each byte is inverted to
  // make set bits black.
  const std::uint8_t inversion = PaletteEntry(oneBit, 0) == tagRGBQUAD{} ? 0xFF : 0;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(from.height) * rowBytes);
  for (std::int64_t y = 0; y < from.height; ++y) {
    std::ranges::transform(oneBit.subspan(from.Row(from.height - 1 - y), rowBytes), &bits[y * rowBytes],
                           [=](std::uint8_t byte) -> std::uint8_t { return byte ^ inversion; });
  }
  if (workspace.pump) workspace.pump();
  tagIMGHEAD& page = workspace.page;
  // The new page is put together before it is assigned, which lets the source move from the old
  // one into it. The checks above return before the page is touched.
  page = {std::move(bits), rowBytes, from.width, from.height, xResolution, yResolution, std::move(page.source)};
  return true;
}

// Stops at the first entry whose three parts differ. A bitmap with no colour table answers false.
bool CheckGrayScaleDIB(DibView dib) {
  const std::uint32_t colors = DIBNumColors(dib.data());
  for (std::uint32_t i = 0; i < colors; ++i) {
    const tagRGBQUAD color = PaletteEntry(dib, i);
    if (color.rgbRed != color.rgbGreen || color.rgbRed != color.rgbBlue) return false;
  }
  return colors != 0;
}

Dib MyGetImage(const Workspace& workspace) {
  const tagIMGHEAD& page = workspace.page;
  if (page.bits.empty()) return {};
  return page.source.empty() ? MyCreateDIBfromOCRIMG(page) : page.source;
}

Dib MyCreateDIBfromOCRIMG(const tagIMGHEAD& page) {
  // White comes first, so a set bit selects black just as in the page, and the bytes can be copied
  // without inversion.
  constexpr tagRGBQUAD kWhiteAndBlack[] = {{255, 255, 255}, {0, 0, 0}};
  Dib dib = CreateDIB({.biWidth = page.width,
                       .biHeight = page.height,
                       .biBitCount = 1,
                       .biXPelsPerMeter = PerMeter(page.xResolution),
                       .biYPelsPerMeter = PerMeter(page.yResolution)},
                      kWhiteAndBlack);
  const DibLayout to(dib);
  for (std::int64_t y = 0; y < page.height; ++y) {
    std::copy_n(&page.bits[y * page.rowBytes], page.rowBytes, &dib[to.Row(page.height - 1 - y)]);
  }
  return dib;
}

}  // namespace deskew
