/*
 * Reads the header at the start of a packed bitmap and works out where its parts lie and how large
 * they are. Short headers are first widened to the 40-byte form, so the other functions handle one
 * layout. The pointer must lead to a complete header, because no length is passed along.
 */
#include "scan/imageproc/api/dib.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copying the bytes allows headers at any address, aligned or not.
template <class T>
T Read(const void* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The later headers of 108 and 124 bytes begin like the one of 40.
bool IsLongForm(const void* dib) {
  const auto size = Read<std::uint32_t>(dib);
  return size == sizeof(tagBITMAPINFOHEADER) || size == 108 || size == 124;
}

tagBITMAPINFOHEADER HeaderOf(const void* dib) {
  // Both kinds begin with their size. Sizes other than the three long ones are read as the short
  // form, whose missing fields, such as compression, become 0.
  if (IsLongForm(dib)) return Read<tagBITMAPINFOHEADER>(dib);
  const auto core = Read<tagBITMAPCOREHEADER>(dib);
  return {.biSize = core.bcSize, .biWidth = core.bcWidth, .biHeight = core.bcHeight, .biBitCount = core.bcBitCount};
}

}  // namespace

std::int32_t DIBWidth(const void* dib) { return HeaderOf(dib).biWidth; }

std::int32_t DIBHeight(const void* dib) { return HeaderOf(dib).biHeight; }

std::uint16_t DIBBitCount(const void* dib) { return HeaderOf(dib).biBitCount; }

std::uint32_t DIBCompression(const void* dib) { return HeaderOf(dib).biCompression; }

std::uint32_t DIBNumColors(const void* dib) {
  const tagBITMAPINFOHEADER header = HeaderOf(dib);
  // A stated count wins at any depth. Otherwise 8 bits mean 256 colours, and 24 bits mean none.
  if (header.biClrUsed != 0) return header.biClrUsed;
  return header.biBitCount == 1 || header.biBitCount == 4 || header.biBitCount == 8 ? 1u << header.biBitCount : 0;
}

// Entries take 4 bytes, or 3 after a short header: 256 colours need 1024 or 768 bytes.
std::uint64_t PaletteSize(const void* dib) { return std::uint64_t{DIBNumColors(dib)} * (IsLongForm(dib) ? 4 : 3); }

std::uint64_t DIBBitsOffset(const void* dib) { return HeaderOf(dib).biSize + PaletteSize(dib); }

std::uint64_t DIBSize(const void* dib) {
  const tagBITMAPINFOHEADER header = HeaderOf(dib);
  // Heights can be negative for rows stored from the top, hence the absolute value. An
  // uncompressed bitmap of 100 by 50 at 24 bits has 300 bytes a row, and with its 40-byte header
  // takes 15040.
  return DIBBitsOffset(dib) + std::llabs(header.biHeight) * WidthBytes(std::llabs(header.biWidth) * header.biBitCount);
}

std::uint32_t DIBNumBitPerPixel(const tagBITMAPINFOHEADER* header) {
  if (header->biBitCount == 24) return 24;
  switch (header->biClrUsed) {
    case 0: return header->biBitCount;
    case 2: return 1;
    case 16: return 4;
    case 256: return 8;
    default: return header->biClrUsed;
  }
}
