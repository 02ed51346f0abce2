/*
 * Tests the block that lives in memory or in a work file, the turning of pages held in it, and the
 * two native image formats. For the turns, Store puts a page into a block and describes it, Turn
 * makes one band, and the joined bands must equal what the plain pixel loop in Clockwise gives.
 * The TIFF image is read back twice, by ReadNativePicture and by libtiff.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>

#include "platform/core/api/folders.h"
#include "scan/imageproc/api/file_mapping.h"
#include "scan/imageproc/api/native_image.h"
#include "scan/imageproc/api/native_picture.h"
#include "scan/imageproc/api/rotation.h"
#include "scan/imageproc/tests/support.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using test::Image;
using testing::ElementsAre;

// The smallest block that goes to the work file. The tests write little of it, so it takes no space.
std::int64_t LargeBlock() { return PhysicalMemorySize() / 2; }

fs::path WorkFile() { return platform::FolderPath(platform::Folder::kTemporaryItems) + "/OLVEXWorkTemp/TempImage"; }

// A large block goes to the work area, which the preferences remember: each case has a home of its own, so that no
// work folder or file that another case left or spoiled stands in its way.
class FileMapping : public testing::Test {
  test::OwnHome home_;
};
// Needs the same home, since Store puts some of the pages into the work file.
class Rotation : public FileMapping {};

TEST_F(FileMapping, BothStoresKeepWhatIsWrittenWithinThem) {
  for (const std::int64_t size : {std::int64_t{100}, LargeBlock()}) {
    CFileMapping block;
    const bool inMemory = block.AllocMemory(size, false) != nullptr;
    EXPECT_EQ(inMemory, size == 100);
    EXPECT_EQ(block.UseMemoryAlloated(), inMemory);
    EXPECT_EQ(fs::exists(WorkFile()), !inMemory);
    // GetLength and the result of WriteData count only for the file: a block in memory gives 0 for
    // both, though ReadAll finds the bytes there too.
    EXPECT_EQ(block.GetLength(), inMemory ? 0 : size);

    char back[6] = "?????";
    EXPECT_EQ(block.WriteData(size - 4, "page", 4), inMemory ? 0 : 4);
    EXPECT_TRUE(block.ReadAll(size - 5, back, 5));
    // The byte before the text was never written and reads as 0; the last 0 is the end of the
    // array's own string, which the read of five bytes does not reach.
    EXPECT_THAT(back, ElementsAre(0, 'p', 'a', 'g', 'e', 0));
    // Four bytes from size - 3 would end one byte past the block.
    EXPECT_FALSE(block.WriteAll(size - 3, "page", 4));
    block.FreeMemory();
    EXPECT_FALSE(block.ReadAll(0, back, 1));
    EXPECT_FALSE(fs::exists(WorkFile()));
  }
}

TEST_F(FileMapping, ReplacesALeftOverAndTellsWhyNoFileWasMade) {
  fs::create_directories(WorkFile().parent_path());
  platform::SaveFile(WorkFile(), platform::AsBytes("old"));
  CFileMapping block;
  block.AllocMemory(LargeBlock(), false);
  char first = 1;
  // A leftover that had been kept would give the 'o' of "old" here.
  EXPECT_TRUE(block.ReadAll(0, &first, 1) && first == 0);

  // Far more than a disk holds. No file results, yet the error stays kScOk, unlike in the next
  // case.
  block.AllocMemory(std::int64_t{1} << 60, false);
  EXPECT_EQ(block.GetFileSize(), 0);
  EXPECT_EQ(block.GetFMErr(), kScOk);
  // Removing works only on an empty folder, so this also shows that no file stayed behind. It
  // clears the place for the plain file below.
  EXPECT_TRUE(fs::remove(WorkFile().parent_path()));

  platform::SaveFile(WorkFile().parent_path(), platform::AsBytes("not a folder"));
  block.AllocMemory(LargeBlock(), false);
  EXPECT_EQ(block.GetFMErr(), kScWorkAreaUnusable);
}

Image Clockwise(const Image& in) {
  Image out(in.height, in.width, in.bits);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // On a page 75 high, pixel (0, 0) comes from (0, 74). At one bit per pixel Fill does the
      // work, and the copy below moves 1 / 8 = 0 bytes.
      if (in.bits == 1) out.Fill(x, y, 1, 1, in.Bit(y, in.height - 1 - x));
      std::memcpy(out.At(x, y), in.At(y, in.height - 1 - x), in.bits / 8);
    }
  }
  return out;
}

// The page is copied into the store, so it may be a temporary, but the store has to outlive the
// result, which points to it. In a file the page takes just the start of the large block.
ROTIMAGEINFO Store(const Image& page, CFileMapping& store, bool inFile) {
  store.AllocMemory(inFile ? LargeBlock() : std::ssize(page.bytes), false);
  EXPECT_TRUE(store.WriteAll(0, page.bytes.data(), std::ssize(page.bytes)));
  return {
      store.GetMemory(), 0, page.width, page.height, page.RowBytes(), static_cast<std::uint16_t>(page.bits), &store};
}

// The band points straight into `out`, so bands made one after the other build up the whole page.
std::int32_t Turn(const ROTIMAGEINFO& source, Image& out, int firstRow, int rows, int quarters) {
  const ROTIMAGEINFO band{out.At(0, firstRow), firstRow, out.width, rows, out.RowBytes()};
  return CRotation::DoRotation(&source, &band, static_cast<RotationType>(quarters));
}

TEST_F(Rotation, TurnsEveryDepthFromEitherStoreInUnequalBands) {
  // One-bit pages come from memory only, the one place from which they can be turned.
  for (const auto& [bits, inFile] :
       {std::pair(1, false), {8, false}, {16, false}, {24, false}, {48, false}, {8, true}, {48, true}}) {
    // The odd sizes make one-bit rows end inside a byte, and a height of 75 gives a quarter turn
    // two full strips of 32 and a rest of 11.
    const Image page = test::Noise(37, 75, bits);
    CFileMapping store;
    const ROTIMAGEINFO source = Store(page, store, inFile);
    Image expected = page;
    for (int quarters = 1; quarters <= 3; ++quarters) {
      // Turned once more in each round, so it matches `quarters`.
      expected = Clockwise(expected);
      Image out(expected.width, expected.height, bits, 0xA5);
      ASSERT_EQ(Turn(source, out, 20, 3, quarters), CRotation::kDone);  // As of a page that was given up.
      // The bands grow by three rows: for 37 rows they are 1, 4, 7, 10, 13 and the 2 that are
      // left. From the file, the first one cannot use the window that the band at row 20 left.
      for (int row = 0, rows = 1; row < out.height; row += rows, rows += 3) {
        ASSERT_EQ(Turn(source, out, row, std::min(rows, out.height - row), quarters), CRotation::kDone);
      }
      EXPECT_TRUE(out == expected) << bits << " bits, " << quarters << " quarters, in file " << inFile;
      EXPECT_FALSE(store.GetWindow().bytes);
    }
  }
}

TEST_F(Rotation, LeavesTheBandAloneWhenItCannotBeMade) {
  const Image untouched(8, 8, 8, 0xA5);
  Image out = untouched;
  CFileMapping store;
  ROTIMAGEINFO source = Store(test::Noise(8, 8, 8), store, true);
  EXPECT_EQ(Turn(source, out, 0, 8, 0), CRotation::kNothingDone);
  // Rows 4 to 8 do not fit into a page of 8.
  EXPECT_EQ(Turn(source, out, 4, 5, 1), CRotation::kNothingDone);
  // The page takes at least 64 bytes, so its later rows can no longer be read.
  fs::resize_file(WorkFile(), 30);
  EXPECT_EQ(Turn(source, out, 0, 8, 1), CRotation::kReadFailed);
  source.bitsPerPixel = 32;
  EXPECT_EQ(Turn(source, out, 0, 8, 1), CRotation::kNothingDone);
  EXPECT_TRUE(out == untouched);
}

TW_IMAGEINFO InfoOf(const Image& image) {
  return {.XResolution = {300, 0x8000},
          .YResolution = {150, 0},
          .ImageWidth = image.width,
          .ImageLength = image.height,
          .BitsPerPixel = static_cast<std::int16_t>(image.bits)};
}

TEST(NativeImage, IsATiffFileOfTheRows) {
  for (const int bits : {1, 8, 16, 24, 48}) {
    const Image page = test::Noise(13, 5, bits);
    CNativeImage image;
    ASSERT_TRUE(image.CreateMemory(InfoOf(page), {}, bits == 8 ? PixelFlavorType::kVanilla : PixelFlavorType{}));
    // Two rows and one byte count as two rows: the rest starts again at row 2, and four more rows
    // are refused because only three are missing.
    EXPECT_TRUE(image.CopyImage(page.At(0, 0), 2 * page.RowBytes() + 1));
    EXPECT_FALSE(image.CopyImage(page.At(0, 0), 4 * page.RowBytes()));
    EXPECT_TRUE(image.CopyImage(page.At(0, 2), 3 * page.RowBytes()));
    image.FinishNative();
    const platform::OwnedHandle handle(image.GetHandle());
    image.ClearHandle();

    const std::optional<NativePicture> picture = ReadNativePicture(handle.Bytes());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(std::ranges::equal(picture->rows, page.bytes));
    EXPECT_EQ(picture->zeroIsWhite, bits == 8);
    // A picture short of its last byte is refused.
    EXPECT_FALSE(ReadNativePicture(handle.Bytes().first(handle.Bytes().size() - 1)));

    const fs::path file = test::Home() / "native.tif";
    ASSERT_EQ(platform::SaveFile(file, handle.Bytes()), platform::kNoErr);
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(file.c_str(), "r"), TIFFClose);
    ASSERT_TRUE(tiff);
    Image read(13, 5, bits);
    float resolution = 0;
    TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &resolution);
    EXPECT_EQ(resolution, 150);
    ASSERT_EQ(TIFFScanlineSize(tiff.get()), read.RowBytes());
    for (int y = 0; y < 5; ++y) EXPECT_EQ(TIFFReadScanline(tiff.get(), read.At(0, y), y), 1);
    EXPECT_TRUE(read == page) << bits;
  }
  EXPECT_FALSE(CNativeImage().CreateHeader(InfoOf(Image(0, 5, 8))));
}

TEST(NativeImageEx, LaysOutHeaderPaletteAndPaddedRows) {
  CNativeImageEx image;
  ASSERT_TRUE(image.CreateMemory(InfoOf(Image(33, 10, 1)), PixelDepthType::kBilevel, PixelFlavorType::kVanilla));
  const std::span bytes = platform::HandleBytes(image.GetHandle());
  tagBITMAPINFOHEADER header;
  ASSERT_TRUE(image.GetDibInfo(&header));
  // The 300 whole dots per inch of InfoOf divided by 0.0254 give 11811; the half dot in the
  // fraction is not counted.
  EXPECT_EQ(header.biXPelsPerMeter, 11811);
  // 33 pixels need 5 bytes, padded to 8, and ten such rows make 80.
  EXPECT_EQ(image.GetImageSize(), 80);
  // The 40 bytes of the header and two palette entries of 4 come first, so the rows begin at byte
  // 48.
  EXPECT_EQ(bytes.size(), 40 + 8 + 80 + 16);
  EXPECT_EQ(image.LockImage(), &bytes[48]);
  // With kVanilla the first palette entry is white and the second black.
  EXPECT_THAT(std::vector(&bytes[40], &bytes[48]), ElementsAre(255, 255, 255, 0, 0, 0, 0, 0));

  tagRGBQUAD palette[16];
  CDibPalette(palette).MakePalette(PixelDepthType::kColor4, {});
  EXPECT_EQ(palette[1], tagRGBQUAD{.rgbRed = 255});

  // Three rows of one pixel and one padding byte: the rows change places, then bytes one and three
  // of each pixel, while the padding byte stays where it is.
  std::uint8_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  CNativeImageEx::UpsideDown(rows, 4, 3);
  CNativeImageEx::RGBToBGR(rows, 4, 3);
  EXPECT_THAT(rows, ElementsAre(11, 10, 9, 12, 7, 6, 5, 8, 3, 2, 1, 4));
}

}  // namespace
