// Page images in tile files: set-up, the reduced copy, quarter turns of tiles and of whole pages, drawing.
#include "imaging/pages/virtual_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "imaging/pages/app.h"
#include "imaging/pages/failure.h"
#include "imaging/pages/image_drawers.h"
#include "imaging/pages/image_rotate.h"
#include "imaging/pages/utility.h"
#include "platform/core/api/files.h"
#include "platform/core/api/resources.h"
#include "tests/support/api/files.h"

namespace pages {
namespace {

namespace fs = std::filesystem;

// A page whose every pixel tells where it is.
std::uint32_t PixelAt(std::int32_t x, std::int32_t y) {
  return 0xFF000000u | std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 |
         std::uint32_t((x ^ y) >> 8 & 0xFF);
}

class PatternDrawer : public CImageDrawer {
 public:
  void DrawContents(const Rect& page, const Rect& band, LGWorld* image, LGWorld* mask) override {
    ++bands;
    for (std::int32_t y = std::max(band.top, page.top); y < std::min(band.bottom, page.bottom); ++y) {
      std::uint32_t* row = image->PixelRow(static_cast<std::int16_t>(y));
      ASSERT_NE(row, nullptr);
      for (std::int32_t x = std::max(band.left, page.left); x < std::min(band.right, page.right); ++x) {
        row[x - band.left] = PixelAt(x, y);
      }
    }
    if (mask) mask->PaintRect(band);
  }
  void DrawContentsEnd() override { ended = true; }

  int bands = 0;
  bool ended = false;
};

class VirtualImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("OLVEX_HOME") ? std::getenv("OLVEX_HOME") : "/tmp") /
              ("pages-vi-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const auto spec = platform::FSSpecFromPosixPath(folder_.string());
    ASSERT_TRUE(spec);
    app_ = std::make_unique<CMultiImageLibApp>();
    app_->SetMultiImageParametter("test", nullptr, nullptr, kFormatPDF, *spec, false, nullptr, nullptr, nullptr,
                                  nullptr, false);
  }
  void TearDown() override {
    CVirtualImage::SetCacheLimit(0);
    app_.reset();
    fs::remove_all(folder_);
  }

  std::vector<fs::path> TileFiles() const {
    std::vector<fs::path> files;
    if (!fs::exists(folder_ / kCopyFolderName)) return files;
    for (const auto& entry : fs::directory_iterator(folder_ / kCopyFolderName)) files.push_back(entry.path());
    return files;
  }

  static std::vector<std::uint8_t> Bytes(const FSSpec& spec) {
    const auto bytes = platform::ReadFile(spec, ::test::kFileMostBytes);
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
  }

  static std::unique_ptr<CVirtualImage> Made(std::int16_t width, std::int16_t height, bool mask = false) {
    auto image = std::make_unique<CVirtualImage>(kMaxReducedSize);
    PatternDrawer drawer;
    image->Setup({0, 0, height, width}, &drawer, mask, 32, platform::kBlack, platform::kWhite);
    EXPECT_TRUE(drawer.ended);
    return image;
  }

  // What Draw puts into a port of the reduced copy's size.
  static std::vector<std::uint32_t> Drawn(CVirtualImage& image) {
    Rect source{}, small{};
    image.GetSrcRect(source);
    image.GetSmallSrcRect(small);
    auto port = platform::Port::NewOffscreen(small);
    EXPECT_NE(port, nullptr);
    {
      const platform::PortScope current(*port);
      image.Draw(source, small, kDrawReduced);
    }
    std::vector<std::uint32_t> pixels;
    for (std::int16_t y = 0; y < small.bottom; ++y) {
      const std::uint32_t* row = port->PixelRow(y);
      pixels.insert(pixels.end(), row, row + small.right);
    }
    return pixels;
  }

  fs::path folder_;
  std::unique_ptr<CMultiImageLibApp> app_;
};

TEST(ImageRotateTest, TurnsSmallBlocksAtEveryDepth) {
  // a b / c d, as bytes, words and bits.
  const std::array<std::uint32_t, 4> abcd{1, 2, 3, 4};
  const struct {
    std::int16_t degrees;
    std::array<std::uint32_t, 4> expected;
  } cases[] = {{90, {3, 1, 4, 2}},  {270, {2, 4, 1, 3}}, {180, {4, 3, 2, 1}}, {-90, {2, 4, 1, 3}},
               {450, {3, 1, 4, 2}}, {45, {1, 2, 3, 4}},  {0, {1, 2, 3, 4}}};
  for (const auto& c : cases) {
    std::array<std::uint32_t, 4> words = abcd;
    CImageRotate::Rotate(c.degrees, reinterpret_cast<char*>(words.data()), 8, 2, 32);
    EXPECT_EQ(words, c.expected) << c.degrees;

    std::array<char, 4> bytes{1, 2, 3, 4};
    CImageRotate::Rotate(c.degrees, bytes.data(), 2, 2, 8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::uint32_t(bytes[i]), c.expected[i]) << c.degrees;
  }
  // One bit set at a: 1000 0000 / 0000 0000, in rows of one byte.
  std::array<char, 2> bits{char(0x80), 0};
  CImageRotate::Rotate(90, bits.data(), 1, 2, 1);
  EXPECT_EQ(std::uint8_t(bits[0]), 0x40);  // a went to the top right
  EXPECT_EQ(bits[1], 0);
  CImageRotate::Rotate(12, bits.data(), 1, 2, 16);  // Neither an angle nor a depth that turns anything.
  EXPECT_EQ(std::uint8_t(bits[0]), 0x40);
}

TEST(ImageRotateTest, QuarterTurnsOfWholeTilesAgreeWithTheirDefinition) {
  constexpr long n = 128;
  std::mt19937 random(7);
  for (const std::int16_t depth : {32, 8, 1}) {
    const long rowBytes = n * depth / 8;
    std::vector<char> original(std::size_t(rowBytes * n));
    for (char& byte : original) byte = static_cast<char>(random());
    const auto get = [&](const std::vector<char>& block, long r, long c) -> std::uint32_t {
      const char* row = block.data() + r * rowBytes;
      if (depth == 32)
        return std::uint32_t(std::uint8_t(row[4 * c])) | std::uint32_t(std::uint8_t(row[4 * c + 3])) << 24;
      if (depth == 8) return std::uint8_t(row[c]);
      return (std::uint8_t(row[c / 8]) >> (7 - c % 8)) & 1;
    };
    std::vector<char> turned = original;
    CImageRotate::Rotate90(turned.data(), rowBytes, n, depth);
    std::vector<char> back = original;
    CImageRotate::Rotate270(back.data(), rowBytes, n, depth);
    for (long r = 0; r < n; ++r) {
      for (long c = 0; c < n; ++c) {
        ASSERT_EQ(get(turned, r, c), get(original, n - 1 - c, r)) << depth;
        ASSERT_EQ(get(back, r, c), get(original, c, n - 1 - r)) << depth;
      }
    }
    for (int i = 0; i < 3; ++i) CImageRotate::Rotate90(turned.data(), rowBytes, n, depth);
    EXPECT_EQ(turned, original) << depth;
  }
  // An odd block turned half round: the middle row's halves change places too.
  std::array<char, 9> odd{1, 2, 3, 4, 5, 6, 7, 8, 9};
  CImageRotate::Rotate180(odd.data(), 3, 3, 8);
  EXPECT_EQ(odd, (std::array<char, 9>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(VirtualImageTest, SetUpCutsThePageIntoTilesAndAReducedCopy) {
  const struct {
    std::int16_t width, height;
    std::size_t tiles;
    Rect small;
  } cases[] = {
      {1, 1, 1, {0, 0, 1, 1}},          {128, 128, 1, {0, 0, 128, 128}},   {129, 128, 2, {0, 0, 128, 129}},
      {700, 500, 24, {0, 0, 500, 700}}, {1000, 800, 56, {0, 0, 614, 768}},
  };
  for (const auto& c : cases) {
    auto image = Made(c.width, c.height);
    ASSERT_TRUE(image->IsValid());
    EXPECT_EQ(image->Chunks().size(), c.tiles) << c.width;
    Rect small{};
    image->GetSmallSrcRect(small);
    EXPECT_EQ(small, c.small) << c.width;
    const ChunkImageRecod& last = image->Chunks().back();
    EXPECT_EQ(last.visibleRect.right, c.width) << "the last tile is cut at the page's edge";
    EXPECT_EQ(last.visibleRect.bottom, c.height);
    EXPECT_EQ(TileFiles().size(), 4u);
    EXPECT_EQ(Bytes(image->ImageFile()).size(), c.tiles * 128 * 512);
  }
  EXPECT_TRUE(TileFiles().empty()) << "each page image deletes its files";

  auto image = Made(1000, 800);
  Rect r{};
  image->GetSrcRect(r, 90);
  EXPECT_EQ(r, (Rect{0, 0, 1000, 800}));
  CVirtualImage empty;
  empty.GetSrcRect(r);
  EXPECT_EQ(r, (Rect{0, 0, 340, 452}));
  empty.GetSrcRect(r, 90);
  EXPECT_EQ(r, (Rect{0, 0, 452, 340}));
}

TEST_F(VirtualImageTest, LowerBandsGiveTheSameTiles) {
  auto whole = Made(300, 700);
  CVirtualImage::SetCacheLimit(300 * 4 * 128 * 2);  // Room for bands of two rows of tiles.
  PatternDrawer drawer;
  CVirtualImage banded;
  banded.Setup({0, 0, 700, 300}, &drawer, false, 32, platform::kBlack, platform::kWhite);
  EXPECT_GT(drawer.bands, 1);
  EXPECT_EQ(Bytes(banded.ImageFile()), Bytes(whole->ImageFile()));
  EXPECT_EQ(Bytes(banded.SmallImageFile()), Bytes(whole->SmallImageFile()));
}

TEST_F(VirtualImageTest, CopiesShareOrCopyTheFullSizeFile) {
  auto original = Made(200, 100);
  const FSSpec shared = original->ImageFile();
  {
    CVirtualImage sharing(*original, false);
    CVirtualImage copied(*original, true);
    EXPECT_EQ(sharing.ImageFile(), shared);
    EXPECT_NE(copied.ImageFile(), shared);
    EXPECT_EQ(Bytes(copied.ImageFile()), Bytes(shared));
    EXPECT_TRUE(sharing.IsValid() && copied.IsValid());
    EXPECT_EQ(TileFiles().size(), 4u + 3u + 4u);
    original.reset();
    EXPECT_FALSE(Bytes(shared).empty()) << "the sharing copy still uses it";
  }
  EXPECT_TRUE(TileFiles().empty());
}

TEST_F(VirtualImageTest, TurnsMoveTilesAndComeBackAfterFour) {
  auto image = Made(300, 200);
  ASSERT_EQ(image->SmallChunks().size(), 6u);
  const auto tiles = Bytes(image->SmallImageFile());
  const auto records = image->SmallChunks();
  image->RotateBy(90, true);
  Rect small{};
  image->GetSmallSrcRect(small);
  EXPECT_EQ(small, (Rect{0, 0, 300, 200}));
  const ChunkImageRecod& corner = image->SmallChunks()[2];  // Row 0, column 2.
  EXPECT_EQ(corner.tileRect, (Rect{256, 72, 384, 200}));
  EXPECT_EQ(corner.visibleRect, (Rect{256, 72, 300, 200}));
  for (int i = 0; i < 3; ++i) image->RotateBy(90, true);
  EXPECT_EQ(image->Rotation(), 0);
  EXPECT_EQ(Bytes(image->SmallImageFile()), tiles);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(image->SmallChunks()[i].tileRect, records[i].tileRect);
    EXPECT_EQ(image->SmallChunks()[i].visibleRect, records[i].visibleRect);
  }
}

TEST_F(VirtualImageTest, DrawsTheTurnedPageFromItsPictureOrItsTiles) {
  constexpr std::int16_t kWidth = 300, kHeight = 200;
  for (const std::int16_t turn : {0, 90, 180, 270}) {
    std::vector<std::uint32_t> expected;
    const bool across = turn == 90 || turn == 270;
    const std::int32_t width = across ? kHeight : kWidth, height = across ? kWidth : kHeight;
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        // Where the pixel came from in the upright page.
        const auto [sx, sy] = turn == 0     ? std::pair(x, y)
                              : turn == 90  ? std::pair(y, kHeight - 1 - x)
                              : turn == 180 ? std::pair(kWidth - 1 - x, kHeight - 1 - y)
                                            : std::pair(kWidth - 1 - y, x);
        expected.push_back(PixelAt(sx, sy));
      }
    }
    auto image = Made(kWidth, kHeight);
    if (turn) image->RotateBy(turn, true);
    EXPECT_EQ(Drawn(*image), expected) << "from the picture, turned " << turn;
    image->DropCaches();
    EXPECT_EQ(Drawn(*image), expected) << "rebuilt " << turn;
    EXPECT_TRUE(image->HasPictureCache());
    image->DropCaches();
    CVirtualImage::SetCacheLimit(1024);  // No picture can be had: tile by tile.
    EXPECT_EQ(Drawn(*image), expected) << "from the tiles, turned " << turn;
    EXPECT_FALSE(image->HasPictureCache());
    CVirtualImage::SetCacheLimit(0);
  }
}

// Opaque in the left half of the page only, where it draws black and white stripes, one column each.
class HalfMaskDrawer : public CImageDrawer {
 public:
  void DrawContents(const Rect& page, const Rect& band, LGWorld* image, LGWorld* mask) override {
    for (std::int32_t y = std::max(band.top, page.top); y < std::min(band.bottom, page.bottom); ++y) {
      std::uint32_t* row = image->PixelRow(static_cast<std::int16_t>(y));
      for (std::int32_t x = std::max(band.left, page.left); x < std::min(band.right, page.right); ++x) {
        row[x - band.left] = x % 2 ? 0xFF000000u : 0xFFFFFFFFu;
      }
    }
    if (!mask) return;
    const Rect half{page.top, page.left, page.bottom, static_cast<std::int16_t>(page.right / 2)};
    mask->PaintRect(half);
  }
};

TEST_F(VirtualImageTest, DrawsThroughItsMaskOrOredAsTheModeSays) {
  constexpr std::int16_t kWidth = 200, kHeight = 150;
  constexpr std::uint32_t kGround = 0xFF00FF00u, kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
  const auto make = [](bool withMask) {
    auto image = std::make_unique<CVirtualImage>(kMaxReducedSize);
    HalfMaskDrawer drawer;
    image->Setup({0, 0, kHeight, kWidth}, &drawer, withMask, 32, platform::kBlack, platform::kWhite);
    return image;
  };
  // A green port of the page's size, drawn into in that mode.
  const auto drawn = [](CVirtualImage& image, EM_DrawOption mode) {
    Rect source{};
    image.GetSrcRect(source);
    auto port = platform::Port::NewOffscreen(source);
    port->state.backColor = {0, 0xFFFF, 0};
    port->EraseRect(source);
    {
      const platform::PortScope current(*port);
      image.Draw(source, source, mode);
    }
    std::vector<std::uint32_t> pixels;
    for (std::int16_t y = 0; y < source.bottom; ++y) {
      const std::uint32_t* row = port->PixelRow(y);
      pixels.insert(pixels.end(), row, row + source.right);
    }
    return pixels;
  };
  // What each mode leaves at (x, y): the stripe, the ground, or the mask's own black and white.
  const auto expect = [&](EM_DrawOption mode, std::int32_t x) -> std::uint32_t {
    const std::uint32_t stripe = x % 2 ? kBlack : kWhite;
    const bool opaque = x < kWidth / 2;
    switch (mode) {
      case kDrawReducedMasked:
      case kDrawFullMasked: return opaque ? stripe : kGround;
      case kDrawFullMask: return opaque ? kBlack : kWhite;
      case kDrawReducedOr: return x % 2 ? kBlack : kGround;
      default: return kGround;
    }
  };
  const struct {
    EM_DrawOption mode;
    bool withMask;
  } cases[] = {{kDrawReducedMasked, true}, {kDrawFullMask, true},    {kDrawFullMasked, true},
               {kDrawReducedOr, false},    {kDrawReducedOr, true},   {kDrawReducedMasked, false},
               {kDrawFullMasked, false},   {EM_DrawOption(7), false}};
  for (const auto& c : cases) {
    // Modes without their tiles draw nothing: the ground stays.
    const bool draws = c.mode != 7 && (c.mode == kDrawReducedOr ? !c.withMask : c.withMask);
    for (const bool fromTiles : {false, true}) {
      auto image = make(c.withMask);
      if (fromTiles) CVirtualImage::SetCacheLimit(1024);
      const auto pixels = drawn(*image, c.mode);
      CVirtualImage::SetCacheLimit(0);
      int wrong = 0;
      for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
          const std::uint32_t wanted = draws ? expect(c.mode, x) : kGround;
          wrong += pixels[std::size_t(y) * kWidth + x] != wanted;
        }
      }
      EXPECT_EQ(wrong, 0) << "mode " << c.mode << (c.withMask ? " with" : " without") << " a mask"
                          << (fromTiles ? ", from the tiles" : ", from the picture");
    }
  }
}

// The table's picture of a page comes from picture 128 of the resources, with a mask over its frame.
TEST_F(VirtualImageTest, TheDefaultPageImageIsThePictureWithItsMask) {
  const fs::path resources = folder_ / "pictures.rsrc";
  ASSERT_EQ(platform::CreateResFile(resources.string(), 'test', 'rsrc'), platform::kNoErr);
  auto opened = platform::OpenResFile(resources.string(), ::test::kFileMostBytes);
  ASSERT_TRUE(opened);
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\"><rect width=\"40\" height=\"30\" "
      "fill=\"#ff0000\"/></svg>";
  const auto previous = platform::CurResFile();
  EXPECT_THROW(MakeDefaultPageImage(), Failure) << "no picture 128 yet";
  ASSERT_EQ(platform::WriteResource(*opened, {'PICT', 128, "", platform::Bytes(svg.begin(), svg.end())}),
            platform::kNoErr);
  platform::UseResFile(*opened);
  const auto image = MakeDefaultPageImage();
  platform::UseResFile(previous);
  platform::CloseResFile(*opened);

  ASSERT_TRUE(image->IsValid());
  Rect r{};
  image->GetSrcRect(r);
  EXPECT_EQ(r, (Rect{0, 0, 30, 40}));
  auto port = platform::Port::NewOffscreen(r);
  port->state.backColor = {0, 0xFFFF, 0};
  port->EraseRect(r);
  {
    const platform::PortScope current(*port);
    image->Draw(r, r, kDrawReducedMasked);
  }
  EXPECT_EQ(port->PixelRow(0)[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(port->PixelRow(29)[39] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(VirtualImageTest, MasksFollowTheirPages) {
  auto image = Made(200, 150, true);
  ASSERT_TRUE(image->IsValid());
  const auto& record = image->Chunks().front();
  EXPECT_EQ(record.maskLength, 128u * 128u);
  image->RotateBy(180, true);
  EXPECT_EQ(image->Rotation(), 180);
}

TEST_F(VirtualImageTest, RawPagesBecomePicturesOfTheirSamples) {
  // A 16-bit grey row and a 48-bit colour row, in the machine's order.
  const std::uint16_t grey[] = {32768, 65535, 0};
  const std::uint16_t colour[] = {65535, 255, 256};
  tagIMAGE_INFO band{.data = reinterpret_cast<std::uint8_t*>(const_cast<std::uint16_t*>(grey)),
                     .width = 3,
                     .lines = 1,
                     .bytesPerLine = 6,
                     .bitsPerPixel = 16};
  auto picture = CUtilityFunction::GetLGWorldFromBuffer(&band, kPixelGray, nullptr);
  EXPECT_EQ(picture->PixelRow(0)[0] & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(picture->PixelRow(0)[1] & 0xFFFFFF, 0xFFFFFFu);
  band = {.data = reinterpret_cast<std::uint8_t*>(const_cast<std::uint16_t*>(colour)),
          .width = 1,
          .lines = 1,
          .bytesPerLine = 6,
          .bitsPerPixel = 48};
  picture = CUtilityFunction::GetLGWorldFromBuffer(&band, kPixelRGB, nullptr);
  EXPECT_EQ(picture->PixelRow(0)[0] & 0xFFFFFF, 0xFF0001u);
  std::uint8_t eight = 9;
  band = {.data = &eight, .width = 1, .lines = 1, .bytesPerLine = 1, .bitsPerPixel = 8};
  try {
    CUtilityFunction::GetLGWorldFromBuffer(&band, kPixelRGB, nullptr);
    ADD_FAILURE() << "an 8-bit page must be grey";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, kInvalid);
  }

  // A small colour page through the raw drawer: no resampling, each pixel as it was.
  const fs::path raw = folder_ / "page.raw";
  constexpr std::int32_t kWidth = 200, kHeight = 100, kRowBytes = 601;  // padded rows
  std::vector<std::uint8_t> bytes(std::size_t(kRowBytes) * kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const std::uint32_t pixel = PixelAt(x, y);
      for (int i = 0; i < 3; ++i) bytes[std::size_t(y) * kRowBytes + 3 * x + i] = std::uint8_t(pixel >> (16 - 8 * i));
    }
  }
  ASSERT_EQ(platform::SaveFile(raw.string(), bytes), platform::kNoErr);
  tagMFImageInfo page{};
  page.width = kWidth;
  page.height = kHeight;
  page.colorMode = 3;
  page.bitsPerPixel = 24;
  page.pixelType = kPixelRGB;
  page.rowBytes = kRowBytes;
  SetPageSpec(page.rawFile, *platform::FSSpecFromPosixPath(raw.string()));
  CVirtualImage image;
  image.Setup(page, 120);
  Rect r{};
  image.GetSrcRect(r);
  EXPECT_EQ(r, (Rect{0, 0, kHeight, kWidth}));
  const auto drawn = Drawn(image);
  EXPECT_EQ(drawn[0], PixelAt(0, 0));
  EXPECT_EQ(drawn[std::size_t(kHeight - 1) * kWidth + kWidth - 1], PixelAt(kWidth - 1, kHeight - 1));

  page.height = kHeight + 1;  // The file is a row short.
  CVirtualImage shorter;
  try {
    shorter.Setup(page, 120);
    ADD_FAILURE() << "a short raw file";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, kInvalid);
  }
  EXPECT_FALSE(shorter.IsValid());
}

}  // namespace
}  // namespace pages
