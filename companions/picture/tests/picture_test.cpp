/*
 * Checks saving and loading through real files in the test's home folder. A fixed byte pattern
 * goes through each supported pixel format and is compared after reading back, with libtiff itself
 * reading the TIFF files. Hand-written PNM bytes pin down what samples mean, and damaged or
 * refused files must end in Error.
 */
#include "companions/picture/api/picture.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <iterator>

#include "tests/support/api/folders.h"

namespace picture {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

constexpr std::pair<int, int> kFormats[] = {{1, 1}, {1, 8}, {1, 16}, {3, 8}, {3, 16}};

Picture Pattern(int channels, int depth) {
  // At 1 bit, 13 pixels leave three spare bits in each row, so the comparison must ignore what the
  // pattern puts there.
  Picture picture(13, 5, channels, depth);
  std::uint8_t next = 1;
  // The bytes run 38, 75, 112 and so on, wrapping at 256, so shifted or swapped data shows up.
  for (auto& byte : picture.Bytes()) byte = next += 37;
  return picture;
}

// Each call overwrites the same file. Its name has no extension, so loading has to go by the
// contents.
fs::path FileWith(const std::string& bytes) {
  const fs::path file = test::Home() / "given";
  std::ofstream(file) << bytes;
  return file;
}

TEST(PictureTest, EveryFormatSurvivesPngAndPnm) {
  // The upper-case extension shows that case does not matter.
  for (const char* name : {"a.png", "a.PNM"}) {
    for (const auto& [channels, depth] : kFormats) {
      Save(Pattern(channels, depth), test::Home() / name, 300);
      EXPECT_EQ(Load(test::Home() / name), Pattern(channels, depth)) << name;
    }
  }
}

TEST(PictureTest, TiffHoldsThePixelsAndTheResolution) {
  const fs::path file = test::Home() / "a.tif";
  for (const auto& [channels, depth] : kFormats) {
    Save(Pattern(channels, depth), file, 300);
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    Picture read(13, 5, channels, depth);
    for (std::uint32_t y = 0; y < 5; ++y) EXPECT_EQ(TIFFReadScanline(tiff, read.Row(y).data(), y), 1);
    float dpi = 0;
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &dpi);
    TIFFClose(tiff);
    EXPECT_EQ(read, Pattern(channels, depth));
    EXPECT_EQ(dpi, 300);
  }
}

TEST(PictureTest, PnmSamplesMeanWhatTheFormatSays) {
  // The byte 0x80 sets only the first pixel, and a set bit is black in the file, so the pixels
  // read as 0 and 1.
  const Picture bilevel = Load(FileWith("P4 # first is black\n2 1\n\x80"));
  EXPECT_EQ(bilevel.At(0, 0), 0);
  EXPECT_EQ(bilevel.At(1, 0), 1);
  EXPECT_EQ(Load(FileWith("P5 1 1 65535\n\x12\x34")).At(0, 0), 0x1234);
  // White is 15 here, so 5 is stretched to 5 * 255 / 15 = 85.
  EXPECT_EQ(Load(FileWith("P5 1 1 15\n\x05")).At(0, 0), 85);
}

TEST(PictureTest, DamagedFilesAreErrors) {
  Save(Pattern(3, 8), test::Home() / "a.png");
  std::ifstream in(test::Home() / "a.png");
  const std::string png(std::istreambuf_iterator<char>(in), {});
  // The 1000000 by 1000000 header passes the limit on single numbers and is stopped by the limit
  // on the picture's total size, before any memory is taken.
  for (const std::string& bytes : {""s, "GIF"s, "P3 1 1 255 0 0 0"s, "P6 2 2 255\nabc"s, "P5 0 1 255\n"s,
                                   "P5 99999999999 1 255\n"s, "P6 1000000 1000000 65535\n"s, png.substr(0, 50)}) {
    EXPECT_THROW(Load(FileWith(bytes)), Error) << bytes;
  }
  EXPECT_THROW(Load(test::Home() / "missing.png"), Error);
}

TEST(PictureTest, FailedSaveLeavesTheOldFileAndNothingElse) {
  const fs::path folder = test::Home() / "out";
  fs::create_directory(folder);
  Save(Pattern(1, 8), folder / "a.png");
  // An empty picture has a valid pixel format, but libpng refuses a width and height of zero. This
  // fails after the draft has begun, whereas the .jpg name below fails before.
  EXPECT_THROW(Save(Picture(), folder / "a.png"), Error);
  EXPECT_THROW(Save(Pattern(1, 8), folder / "a.jpg"), Error);
  EXPECT_EQ(Load(folder / "a.png"), Pattern(1, 8));
  // Only a.png may remain, so the failed save has removed its draft.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

}  // namespace
}  // namespace picture
