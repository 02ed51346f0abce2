// The dust stage's values: the scanner's defaults by level and film, and what the library is told of a page.

#include "scan/core/scanner/page_dust.h"

#include <gtest/gtest.h>

#include <array>

namespace test {
namespace {

TEST(PageDust, EachLevelDoublesTheSpeckAndFilmMagnifiesItFourTimes) {
  using enum DustRemoveLevel;
  struct Case {
    DustRemoveLevel level;
    FilmType film;
    std::array<std::uint32_t, 8> values;
  };
  // Level and film act on the third, fifth and sixth values. Low on film gives 250, not 4 x 62 =
  // 248, so the halves are dropped only after the film's factor is applied. The first value is 6
  // for positive film and 10 in the other rows.
  for (const Case& c : {Case{kLow, FilmType::kReflective, {10, 100, 62, 125, 62, 25, 2, 8}},
                        Case{kMedium, FilmType::kReflective, {10, 100, 125, 125, 125, 50, 2, 8}},
                        Case{kHigh, FilmType::kReflective, {10, 100, 250, 125, 250, 100, 2, 8}},
                        Case{kLow, FilmType::kPositive, {6, 100, 250, 125, 250, 100, 2, 8}},
                        Case{kHigh, FilmType::kColorNegative, {10, 100, 1000, 125, 1000, 400, 2, 8}}}) {
    const PM_DustRemoveParam param = PageDust::DefaultParam(c.level, c.film);
    EXPECT_EQ(param.dwValues, c.values) << static_cast<int>(c.level) << " " << static_cast<int>(c.film);
  }
}

TEST(PageDust, HighResolutionsWidenTheSpeckAndThePageIsCleanedWhole) {
  const PM_DustRemoveParam param = PageDust::DefaultParam(DustRemoveLevel::kMedium, FilmType::kMonoNegative);
  // The margin is still 0 at 1800 dpi and grows above that, while the speck size comes from the
  // parameters: medium's 125 times 4 for film is 500.
  EXPECT_EQ(PageDust::ParmInfo(param, 1800).extraMargin, 0);
  EXPECT_EQ(PageDust::ParmInfo(param, 2400).extraMargin, 2);
  EXPECT_EQ(PageDust::ParmInfo(param, 4800).extraMargin, 8);
  EXPECT_EQ(PageDust::ParmInfo(param, 300).speckSize, 500u);

  const DDC_IMAGE_INFO image = PageDust::ImageInfo({101, 40, 48, FilmType::kMonoNegative, 2400});
  EXPECT_EQ(image.filmKind, ddc::kNegativeFilm);
  // 101 pixels of 48 bits take 101 x 6 = 606 bytes. The right and bottom edges are inclusive,
  // hence 100 and 39.
  EXPECT_EQ(image.rowBytes, 606u);
  EXPECT_EQ(image.right, 100u);
  EXPECT_EQ(image.bottom, 39u);
  EXPECT_EQ(PageDust::ImageInfo({10, 10, 8, FilmType::kPositive, 300}).filmKind, ddc::kPositiveFilm);
}

TEST(PageDust, WithoutTheLibraryNothingIsCalled) {
  PageDust dust;
  PageBuffer page;
  // A fresh stage calls itself available, yet each step below returns kScInternal, so Available()
  // does not prove that the library is loaded.
  EXPECT_TRUE(dust.Available());
  EXPECT_EQ(dust.Begin({10, 10, 8, FilmType::kReflective, 300}, {}), kScInternal);
  EXPECT_EQ(dust.Remove(page, 0), kScInternal);
  EXPECT_EQ(dust.End(), kScInternal);
}

}  // namespace
}  // namespace test
