/*
 * Turns drawn test pages into the forms the deskewing code works on and checks its stages:
 * measuring the tilt, cutting a page into frames, thresholding, unpacking run-length bitmaps and
 * turning. A page goes from Image through an engine buffer to a Dib, and from there into a
 * Workspace; FromDib leads back. DIB rows run from the bottom up, so the conversions both ways
 * flip them. GetDeskewAngle and InclineImage2C count in tenths of a degree, CalculateSkewAngle in
 * degrees.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scan/imageproc/api/deskewer.h"
#include "scan/imageproc/api/native_image.h"
#include "scan/imageproc/deskew/gray_to_binary.h"
#include "scan/imageproc/deskew/skew_angle.h"
#include "scan/imageproc/deskew/transform.h"
#include "scan/imageproc/tests/support.h"

namespace deskew {
namespace {

using test::Image;
using testing::ElementsAre;

// At 100 dpi, as the engine buffers a page.
CNativeImageEx Buffer(const Image& page) {
  CNativeImageEx image;
  const TW_IMAGEINFO info{{100, 0}, {100, 0}, page.width, page.height, 1, {}, static_cast<std::int16_t>(page.bits)};
  EXPECT_TRUE(image.CreateMemory(info, page.bits == 1 ? PixelDepthType::kBilevel : PixelDepthType::kGray8, {}));
  for (int y = 0; y < page.height; ++y) {
    // DIB rows are padded: 90 gray pixels take 92 bytes, so rows are placed by WidthBytes but only
    // their pixels are copied.
    std::memcpy(image.LockImage() + (page.height - 1 - y) * WidthBytes(page.width * page.bits), page.At(0, y),
                page.RowBytes());
  }
  return image;
}

// The bytes are copied out because the engine buffer dies with this function.
Dib ToDib(const Image& page) {
  const CNativeImageEx image = Buffer(page);
  const std::span bytes = platform::HandleBytes(image.GetHandle());
  return {bytes.begin(), bytes.end()};
}

Image FromDib(const Dib& dib) {
  const DibLayout layout(dib);
  Image page(layout.width, layout.height, layout.bitCount);
  for (int y = 0; y < page.height; ++y) {
    std::memcpy(page.At(0, y), &dib[layout.Row(page.height - 1 - y)], page.RowBytes());
  }
  return page;
}

Workspace WorkspaceOf(const Dib& dib) {
  Workspace workspace;
  EXPECT_TRUE(MySetImage(dib, workspace));
  workspace.region = workspace.page.Whole();
  return workspace;
}

TEST(Deskewer, MeasuresTiltedText) {
  int events = 0;
  CBitmapImageDeskewer deskewer([&] { ++events; });
  for (const auto& [bits, degrees] : {std::pair(1, 0.0), {1, -0.7}, {8, 2.3}, {8, -9.0}, {24, 4.6}, {1, 20.0}}) {
    CNativeImageEx page = Buffer(test::TextPage(701, 600, bits, degrees));
    // An impossible start value, so that a result never written cannot pass for the untilted page.
    double measured = 99;
    EXPECT_EQ(deskewer.CalculateSkewAngle(page, measured), kScOk);
    EXPECT_NEAR(measured, degrees, 0.11) << bits;
  }
  EXPECT_GT(events, 0);
}

TEST(Deskewer, FollowsLinesWhereThereIsNoText) {
  for (const double slope : {0.0, 0.035, -0.02}) {
    Image rows(700, 700, 1, 0xFF), columns = rows;
    for (int i = 0; i < 700; ++i) {
      for (int at = 100; at < 600; at += 90) {
        // Rows drop as i grows while columns move left, which is the same turn of the page for
        // both, so one expected angle serves.
        rows.Fill(i, at + std::lround(i * slope), 1, 4, 0);
        columns.Fill(at - std::lround(i * slope), i, 4, 1, 0);
      }
    }
    for (const Image& page : {rows, columns}) {
      // 573 turns radians into tenths of a degree: a slope of 0.035 is about 20, or 2.0 degrees.
      // The tolerance is 0.15 degrees.
      EXPECT_NEAR(GetDeskewAngle(WorkspaceOf(ToDib(page))), std::atan(slope) * 573, 1.5) << slope;
    }
  }
  EXPECT_EQ(GetDeskewAngle(WorkspaceOf(ToDib(Image(300, 300, 8, 240)))), 0);
  EXPECT_EQ(SearchHistPeak(std::vector<std::uint32_t>{0, 2, 3, 7, 2}, 2), 3);
  EXPECT_EQ(SearchHistPeak(std::vector<std::uint32_t>{4, 3, 5}, 1), 1);
}

TEST(Deskewer, RefusesPagesThatItCannotHold) {
  for (const Image& page : {Image(20, 20, 16), Image(65536, 1, 1)}) {
    CNativeImageEx image = Buffer(page);
    double degrees = 0;
    EXPECT_EQ(CBitmapImageDeskewer().CalculateSkewAngle(image, degrees), kScNoSkewAngle);
  }
}

TEST(Frames, JoinTouchingRunsAndSortOutWhatIsNoText) {
  Image page(400, 400, 1, 0xFF);
  const auto ink = [&](int x, int y, int width, int height) { page.Fill(x, y, width, height, 0); };
  ink(20, 20, 3, 12), ink(30, 20, 3, 12), ink(20, 32, 13, 3);  // A U.
  ink(50, 20, 6, 6), ink(56, 26, 6, 6);                        // Corner to corner.
  ink(80, 20, 4, 4);                                           // A speck.
  ink(0, 100, 8, 30);                                          // A shadow at the edge.
  for (int i = 0; i < 20; ++i) ink(100 + i, 20 + i, 1, 1);     // A scratch.
  ink(200, 200, 100, 2), ink(200, 200, 2, 100);                // A picture's border, around a letter and hatching.
  ink(280, 280, 8, 8);
  for (int x = 210; x < 270; x += 6) ink(x, 220, 1, 9);

  const Workspace workspace = WorkspaceOf(ToDib(page));
  FrameTable frames = SegmentInit(workspace);
  for (const auto step : {DeleteNoiseChar, SetLarge, SetNotChar, DeleteNotChar}) step(workspace.page, frames);
  std::vector<std::array<int, 4>> boxes;
  for (const tagFRAME& frame : frames) {
    if (frame.IsActive()) boxes.push_back({frame.left, frame.top, frame.Width(), frame.Height()});
  }
  // The U's three strokes share one box from 20,20 to 33,35, and the two squares that meet only at
  // a corner share another; all else has been struck out.
  EXPECT_THAT(boxes, testing::UnorderedElementsAre(std::array{20, 20, 13, 15}, std::array{50, 20, 12, 12}));
  // Frames set aside as no text can be taken back, and one of them returns here.
  frames.NotCharToChar();
  EXPECT_EQ(frames.CountActiveFrame(), 3);
}

TEST(Frames, CopyOutWhatWasDrawn) {
  tagIMGHEAD page = WorkspaceOf(ToDib(Image(300, 4, 1, 0xFF))).page;
  for (const int x : {5, 14, 15, 290}) VDraw(page, x, 1, 2);
  HErase(page, 2, 0, 5);
  // Bits count from the frame's left edge, 5: column 14 is bit 9, the 0x40 of the second byte, and
  // column 15 lies outside. Row 2 has lost column 5 to HErase.
  EXPECT_THAT(GetFont(page, {0, 5, 14, 1, 2}, true), ElementsAre(0x80, 0x40, 0x00, 0x40));
  EXPECT_EQ(GetFont(page, {0, 5, 290, 1, 1}, false).back(), 0x02);
}

TEST(Frames, AFullTableKeepsWhatWasFound) {
  Image page(1600, 500, 1, 0xFF);
  // Each byte of 0x55 holds four strokes one pixel wide, and every sixth row is blank: 800 strokes
  // in 84 bands make 67200 pieces, more than the table takes.
  for (int y = 0; y < 500; ++y) std::memset(page.At(0, y), y % 6 == 5 ? 0xFF : 0x55, page.RowBytes());
  EXPECT_EQ(SegmentInit(WorkspaceOf(ToDib(page))).CountActiveFrame(), FrameTable::kCapacity - 1);
}

TEST(GrayToBinary, PageWideThresholds) {
  Image ramp(16, 1, 8);
  for (int x = 0; x < 16; ++x) *ramp.At(x, 0) = 17 * x;
  const auto blackPixels = [&](BinaryMode mode, std::uint32_t value) {
    const Image out = FromDib(GrayToBinaryBitmapEx(ToDib(ramp), mode, value));
    return 16 - std::popcount(out.bytes[0]) - std::popcount(out.bytes[1]);
  };
  EXPECT_EQ(blackPixels(BinaryMode::kFixed, 3), 3);
  EXPECT_EQ(blackPixels(BinaryMode::kFixed, 20), 8);
  EXPECT_EQ(blackPixels(BinaryMode::kAutomatic, 0), 6);
  EXPECT_EQ(blackPixels(BinaryMode::kAutomatic, 4), 10);
  // Ten pixels of the ramp remain, then white. Level 3 still blackens 0, 17 and 34, and the edge
  // mode adds two more.
  ramp.Fill(10, 0, 6, 1, 255);
  EXPECT_EQ(blackPixels(BinaryMode::kFixedWithEdges, 3), 5);
  EXPECT_TRUE(MakeBinaryImage(ToDib(Image(4, 4, 16)), BinaryMode::kFixed, 8).empty());
  // 100 dpi, as Buffer sets it, is 100 / 0.0254 = 3937 pixels per metre.
  EXPECT_EQ(InfoHeader(MakeBinaryImage(ToDib(ramp), BinaryMode::kFixed, 8)).biXPelsPerMeter, 3937);
}

TEST(GrayToBinary, BlockThresholdsFollowTheBackground) {
  Image page(330, 270, 8, 0xE0);
  // Dark paper at 0x50 on the left must come out white and ink at 0x70 on the right black, which
  // no single threshold can do.
  page.Fill(0, 0, 128, 270, 0x50);
  for (int y = 10; y < 270; y += 32) {
    for (int x = 10; x < 330; x += 32) page.Fill(x, y, 14, 14, x < 128 ? 0x10 : 0x70);
  }
  const Image out = FromDib(GrayToBinary(ToDib(page)));
  EXPECT_TRUE(out.Bit(100, 100));   // This paper is darker
  EXPECT_FALSE(out.Bit(272, 113));  // than this ink.
  EXPECT_FALSE(out.Bit(80, 113));
  EXPECT_TRUE(out.Bit(329, 0));
}

TEST(Bitmap, DecodesRunsAndDropsWhatRunsOutside) {
  const auto decode = [](std::uint16_t bits, std::vector<std::uint8_t> code) {
    Dib dib = CreateDIB({.biWidth = 4, .biHeight = 2, .biBitCount = bits, .biCompression = bits == 8 ? 1u : 2u}, {});
    dib.resize(DIBBitsOffset(dib.data()));
    dib.insert(dib.end(), code.begin(), code.end());
    return FromDib(bits == 8 ? ColorDecompress8to1(dib) : ColorDecompress4to1(dib)).bytes;
  };
  // The code's first row is the bottom one. Its run of 200 is cut to the 4 pixels of the row; the
  // jump of 50 rows up drops the run after it, and the last 99 literal pixels have no data.
  EXPECT_THAT(decode(8, {200, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 0, 50, 5, 5, 0, 99}),
              ElementsAre(1, 2, 3, 0, 9, 9, 9, 9));
  // Two pixels to a byte: a run of 3 alternates 1, 2, 1. The byte pair after the end mark is
  // ignored.
  EXPECT_THAT(decode(4, {3, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1, 1, 0xFF}), ElementsAre(0x45, 0x60, 0x12, 0x10));
}

TEST(Transform, StraightensInPlace) {
  for (const auto& [bits, degrees] : {std::pair(8, 3.0), {24, -6.0}}) {
    Workspace workspace = WorkspaceOf(ToDib(test::TextPage(500, 400, bits, degrees)));
    EXPECT_FALSE(MySkewImage(46, workspace));
    // The pages lean by 3 and 6 degrees, so 0.04 is not what they are turned by: for an angle this
    // small the page's own tilt is measured and removed.
    ASSERT_TRUE(MySkewImage(0.04, workspace));
    const Dib straight = MyGetImage(workspace);
    EXPECT_NEAR(GetDeskewAngle(WorkspaceOf(straight)), 0, 2);
    EXPECT_EQ(FromDib(straight).bytes.front(), 255);
  }
  const Image bilevel = test::Noise(32, 20, 1);
  Dib dib = ToDib(bilevel);
  EXPECT_TRUE(SkewImageDIB(dib, 10) && FromDib(dib) == bilevel);
  EXPECT_EQ(FromDib(MyGetImage(WorkspaceOf(dib))).bytes[9], 255 - bilevel.bytes[9]);
}

// In place must give what a second page would.
TEST(Transform, NeverReadsARowThatItHasReplaced) {
  const Image page = test::Noise(90, 70, 8);
  const Region region{5, 84, 3, 60};
  for (const int angle : {-450, -77, 1, 130, 450}) {
    Dib dib = ToDib(page);
    const Dib before = dib;
    InclineImage2C(dib, region, angle);
    const double s = std::sin(angle * M_PI / 1800), c = std::cos(angle * M_PI / 1800);
    const DibLayout layout(dib);
    int wrong = 0;
    for (int y = 0; y < 70; ++y) {
      for (int x = 0; x < 90; ++x) {
        // Turning is about the region's middle, (5 + 84) / 2 = 44 and (3 + 60) / 2 = 31. Each sum
        // of products is truncated on its own; another rounding would pick neighbouring pixels and
        // fail the count.
        const int sx = int(s * y + x * c) - int(s * 31 + 44 * c) + 44,
                  sy = int(y * c - s * x) - int(31 * c - s * 44) + 31;
        const int turned = region.Contains(sx, sy) ? before[layout.Row(sy) + sx] : 255;
        // Inside the region a pixel whose source lies outside it becomes white; outside the region
        // nothing may change.
        wrong += dib[layout.Row(y) + x] != (region.Contains(x, y) ? turned : before[layout.Row(y) + x]);
      }
    }
    EXPECT_EQ(wrong, 0) << angle;
  }
}

}  // namespace
}  // namespace deskew
