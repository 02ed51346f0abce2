// The deskew stage alone: which requests it takes, and that a page passes through its bitmap unchanged in content,
// whatever its depth and flavour and however it is read out.

#include "scan/core/scanner/page_deskew.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/api/pixels.h"

namespace test {
namespace {

// Builds a request that wants deskewing. The instance is created and initialised before its nested
// parameters are filled in, and the extended one is created before the plain request is assigned
// to it.
std::unique_ptr<CExScanPara> Request(std::uint32_t resolution, PixelDepthType depth) {
  CScanPara request;
  request.CreateInstance();
  request.Initialize();
  request.AutoDeskew = true;
  request.SizePara->ResolutionX = request.SizePara->ResolutionY = resolution;
  // At 100 percent the resolution delivered is the one passed in, so 601 stays just above the
  // limit.
  request.SizePara->ScaleX = request.SizePara->ScaleY = 100;
  request.ColorPara->PixelDepth = depth;
  auto para = std::make_unique<CExScanPara>();
  para->CreateInstance();
  *para = request;
  return para;
}

TEST(PageDeskew, TakesPagesUpTo600DpiInThreeDepths) {
  using enum PixelDepthType;
  struct Case {
    std::uint32_t resolution;
    PixelDepthType depth;
    ScErrCode expected;
  };
  // The limit includes 600 dpi itself. The 16-bit depths are refused even at 300 dpi, with an
  // error of their own, so the two refusals can be told apart.
  for (const Case& c :
       {Case{600, kColor24, kScOk}, Case{600, kGray8, kScOk}, Case{600, kBilevel, kScOk},
        Case{601, kGray8, kScResolutionTooHighForDeskew}, Case{300, kGray16, kScDepthUnsupportedForDeskew},
        Case{300, kColor48, kScDepthUnsupportedForDeskew}})
    EXPECT_EQ(PageDeskew::Validate(*Request(c.resolution, c.depth)), c.expected) << c.resolution;

  const auto para = Request(300, kGray8);
  EXPECT_TRUE(PageDeskew::Wanted(*para));
  // A preview is not straightened even though AutoDeskew is still on.
  para->Preview = true;
  EXPECT_FALSE(PageDeskew::Wanted(*para));
}

TEST(PageDeskew, APageWithoutLinesComesBackAsItWent) {
  struct Case {
    std::int16_t bits;
    PixelDepthType depth;
    PixelFlavorType flavor;
  };
  for (const Case& c : {Case{24, PixelDepthType::kColor24, PixelFlavorType::kChocolate},
                        Case{8, PixelDepthType::kGray8, PixelFlavorType::kVanilla},
                        Case{8, PixelDepthType::kGray8, PixelFlavorType::kChocolate},
                        Case{1, PixelDepthType::kBilevel, PixelFlavorType::kChocolate}}) {
    SCOPED_TRACE(c.bits);
    constexpr std::uint32_t kWidth = 13, kHeight = 9;
    // For 13 pixels this gives 39, 13 and 2 bytes at 24, 8 and 1 bits.
    const auto rowBytes = static_cast<std::uint32_t>(imaging::RowBytes(kWidth, c.bits));
    // Soft noise: nothing that the measurement takes for a line of text.
    std::vector<std::uint8_t> page(std::size_t{rowBytes} * kHeight);
    // The bytes stay between 96 and 159. The one-bit page is all zeros, its three padding bits per
    // row included, so the whole buffers can be compared at the end.
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(c.bits == 1 ? 0 : 96 + i % 64);

    TW_IMAGEINFO raw{.ImageWidth = kWidth,
                     .ImageLength = kHeight,
                     .SamplesPerPixel = static_cast<std::int16_t>(c.bits == 24 ? 3 : 1),
                     .BitsPerPixel = c.bits,
                     .PixelType = static_cast<std::int16_t>(c.bits == 24  ? TWPT_RGB
                                                            : c.bits == 8 ? TWPT_GRAY
                                                                          : TWPT_BW)};
    std::uint32_t next = 0;
    const BandIo io{.read =
                        [&](std::uint8_t* target, std::uint32_t bytes, std::uint32_t& rows) {
                          EXPECT_EQ(bytes, rowBytes);
                          // At most four rows are handed over at a time, so the nine rows need at
                          // least three reads and the last may be short.
                          rows = std::min({rows, 4u, kHeight - next});
                          std::copy_n(page.data() + std::size_t{next} * rowBytes, std::size_t{rows} * rowBytes, target);
                          next += rows;
                          return kScOk;
                        },
                    .allocate = [](std::size_t size) { return BandIo::Memory(new std::uint8_t[size]); },
                    .aborted = [] { return false; }};
    PageDeskew deskew;
    // The stage is driven in a fixed order: Begin describes the page, Fill pulls it in through the
    // callbacks, Straighten measures and turns it, and only then are bands read out.
    ASSERT_EQ(deskew.Begin(raw, {c.depth, c.flavor, c.bits == 24}), kScOk);
    ASSERT_EQ(deskew.Fill(io), kScOk);
    // Finding no line to measure is no error; the page simply stays as it is.
    ASSERT_EQ(deskew.Straighten(false), kScOk);

    std::vector<std::uint8_t> out(page.size());
    for (std::uint32_t row = 0; row < kHeight;) {
      PMImageInfo band;
      // The size passed is room for two rows, which differs from the four of the input on purpose:
      // bands going out need not match those coming in.
      ASSERT_EQ(deskew.ReadBand(out.data() + std::size_t{row} * rowBytes, 2 * rowBytes, &band), kScOk);
      // Without this check a band of no lines would leave row where it is and the loop would never
      // end.
      ASSERT_GT(band.dwLines, 0u);
      // The position moves by the lines delivered, not by the two asked for, so a shorter band
      // leaves no gap.
      row += band.dwLines;
    }
    EXPECT_EQ(out, page);
  }
}

}  // namespace
}  // namespace test
