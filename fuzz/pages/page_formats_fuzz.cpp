// Any sequence of commands and records gives PageFormats' codes, never a crash, and nothing outside its own files.
//
// Input: records of 16 bytes. Byte 0 picks the command (from -1 to 8), byte 1 the target (one of two names) and the
// PDF flags, the rest fill the description or the band: width, height, depth, pixel type, append, resolution,
// first row, rows and row bytes. Data pointers always point at a buffer as long as the record says.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/pages/formats/commands.h"
#include "platform/core/api/bytes.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecord = 16;

std::int16_t SetPagesPerFile(std::int16_t) { return 0; }
bool Progress(std::uint8_t, void*) { return true; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = test::Home() / "fuzz";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const FSSpec work = *platform::FSSpecFromPosixPath(folder.string());
  const FSSpec targets[2] = {platform::FSSpecFromPosixPath((folder / "a").string()).value,
                             platform::FSSpecFromPosixPath((folder / "b").string()).value};

  pages::CommandBlock block{};
  pages::FileRecord file{};
  block.file = &file;
  pages::SetPageSpec(block.workFolder, work);
  tagMFImageInfo description{};
  pages::BandRecord band{};
  pages::PdfPageFlags flags{};
  std::vector<std::uint8_t> pixels;

  platform::ByteReader in({data, size}, std::endian::little);
  const bool pdf = size > 0 && data[0] % 2 == 1;
  in.Skip(1);
  if (pdf) block.pagesPerFile = &SetPagesPerFile;
  while (in.Remaining() >= kRecord) {
    const int command = in.U8() % 10 - 1;
    const std::uint8_t choice = in.U8();
    pages::SetPageSpec(file.target, targets[choice & 1]);
    flags = {.rotation = static_cast<std::int16_t>(90 * ((choice >> 1) & 3) + ((choice & 0x40) ? 1 : 0)),
             .firstOfFile = static_cast<std::uint8_t>((choice >> 3) & 1),
             .lastOfFile = static_cast<std::uint8_t>((choice >> 4) & 1)};
    file.format = choice >> 5;
    const std::int32_t width = static_cast<std::int8_t>(in.U8());
    const std::int32_t height = static_cast<std::int8_t>(in.U8());
    const std::int32_t depths[] = {1, 8, 16, 24, 48, 12, 0, -8};
    description.width = width;
    description.height = height;
    description.bitsPerPixel = depths[in.U8() % 8];
    description.pixelType = in.U8() % 5;
    description.compression = in.U8() % 7 == 0;
    description.append = in.U8() & 1;
    description.hResolution = description.vResolution = in.U8();
    band.compression = in.U8() % 9 == 0;
    band.firstRow = in.U8();
    band.rows = in.U8();
    band.width = static_cast<std::uint32_t>(width) & 0xFF;
    band.rowBytes = in.U16() % 400;
    band.byteCount = band.rowBytes * band.rows + (in.U8() % 5 == 0 ? 1 : 0);
    in.Skip(1);
    pixels.assign(band.byteCount, static_cast<std::uint8_t>(choice));
    band.data = pixels.data();
    if (command == pages::kBeginPage || command == pages::kCheckDescription) file.data = &description;
    if (command == pages::kBand) file.data = &band;
    if (command == pages::kEndPage) block.progress = &Progress;
    const bool withFlags = pdf && (command == 2 || command == 6 || command == 7);
    pages::formats::RunCommand(static_cast<std::int16_t>(command), &block, withFlags ? &flags : nullptr);
  }
  // A fresh save for the next input: its first command 0 finds no data.
  file = {};
  pages::formats::RunCommand(pages::kStartFile, &block, nullptr);
  fs::remove_all(folder);
  return 0;
}
