// Fitting, centring and turning rectangles, with the rounding that the pictures of the dialog rely on.
#include "imaging/pages/u_rect.h"

#include <gtest/gtest.h>

#include "imaging/pages/thumbnail.h"
#include "imaging/pages/utility.h"

namespace pages {
namespace {

TEST(URectTest, CentresAlongTheAxesAsked) {
  const Rect frame{0, 0, 100, 200};
  const struct {
    std::int16_t type;
    Rect expected;
  } cases[] = {{kCenterHorizontally, {10, 90, 30, 110}},
               {kCenterVertically, {40, 0, 60, 20}},
               {kCenterBoth, {40, 90, 60, 110}},
               {3, {10, 0, 30, 20}}};
  for (const auto& c : cases) {
    Rect r{10, 0, 30, 20};
    URect::CenteringRect(r, frame, c.type);
    EXPECT_EQ(r, c.expected) << "type " << c.type;
  }
  // The two forms of a centre part for negative coordinates: from -3 to 2 the centre is 0 as (left + right) / 2,
  // and -1 as left + width / 2.
  Rect r{-3, -3, 2, 2};
  URect::SetCenter(r, {0, 0});
  EXPECT_EQ(r, (Rect{-3, -3, 2, 2}));
  URect::CenteringRect(r, {-5, -5, 5, 5}, kCenterBoth);
  EXPECT_EQ(r, (Rect{-2, -2, 3, 3}));
}

TEST(URectTest, FitsAShapeIntoASize) {
  const struct {
    Rect in;
    std::int32_t width, height;
    bool fits;
    Rect expected;
  } cases[] = {
      {{0, 0, 50, 100}, 60, 60, true, {-15, -30, 15, 30}},
      {{0, 0, 10, 10}, 300, 200, true, {-100, -100, 100, 100}},
      {{0, 0, 1, 10}, 1000000, 1000000, false, {0, 0, 1, 10}},
      {{0, 0, 3, 3}, 7, 7, true, {-4, -4, 3, 3}},  // 3.5 rounds outwards at the left, keeps the width 7
  };
  for (const auto& c : cases) {
    Rect r = c.in;
    EXPECT_EQ(URect::ZudToRect(r, c.width, c.height), c.fits);
    EXPECT_EQ(r, c.expected);
  }
  Rect r{0, 0, 30, 40};
  URect::ZudToRectInside(r, {10, 10, 110, 210});
  EXPECT_EQ(r, (Rect{10, 44, 110, 177}));
}

TEST(URectTest, TurnsAndMendsRectangles) {
  Rect r{0, 0, 10, 20};
  URect::RotateRect(r);
  EXPECT_EQ(r, (Rect{-5, 5, 15, 15}));
  URect::RotateRect(r);
  EXPECT_EQ(r, (Rect{0, 0, 10, 20}));
  Rect odd{0, 0, 7, 4};
  URect::RotateRect(odd);
  EXPECT_EQ(URect::Width(odd), 7);
  EXPECT_EQ(URect::Height(odd), 4);

  Rect empty{5, 9, 5, 3};
  URect::FixEmptyRect(empty);
  EXPECT_EQ(empty, (Rect{5, 3, 6, 9}));
}

TEST(URectTest, PicturesOfPagesKeepTheirShape) {
  // Pages into the square of the reduced copies and of the thumbnails, and a thumbnail into its frame.
  const struct {
    std::int32_t width, height, limit, fittedWidth, fittedHeight;
  } cases[] = {{2480, 3508, 350, 247, 350}, {1700, 2200, 350, 270, 350}, {1000, 800, 768, 768, 614},
               {2000, 3000, 240, 160, 240}, {900, 30000, 900, 27, 900},  {30000, 1, 350, 350, 1}};
  for (const auto& c : cases) {
    std::int32_t w = 0, h = 0;
    ZudToLimit(c.width, c.height, c.limit, w, h);
    EXPECT_EQ(w, c.fittedWidth) << c.width << " x " << c.height;
    EXPECT_EQ(h, c.fittedHeight) << c.width << " x " << c.height;
  }
  EXPECT_EQ(FitCentred(300, 200, {0, 0, 120, 120}), (Rect{20, 0, 100, 120}));
  EXPECT_EQ(FitCentred(70000, 100, {0, 0, 120, 120}), (Rect{60, 0, 61, 120})) << "wider than a coordinate";
}

}  // namespace
}  // namespace pages
