/*
 * Checks regions built from rectangles and polygons by painting, framing and erasing them in small
 * offscreen ports, and by asking for their bounds and the points they contain. The last case turns
 * to pen patterns, where each step draws over what the one before left, so the order of its steps
 * matters. The resources it reads are made current by the constructor of Samples, which Regions
 * names.
 */
#include <gtest/gtest.h>

#include "platform/ui/api/port.h"
#include "platform/ui/tests/samples.h"

namespace platform {
namespace {

using Regions = Samples;

// A diamond 6 wide and 6 high. A pixel whose centre lies on its right or bottom edge is outside, so it comes out
// five pixels wide.
const std::vector<Point> kDiamond{{0, 3}, {3, 6}, {6, 3}, {3, 0}};

// In row 0 the centres lie at v 0.5, where the diamond spans h 2.5 to 3.5: column 2 is on the left
// edge and counts, column 3 is on the right edge and does not.
TEST_F(Regions, APolygonHoldsThePixelsWhoseCentresLieInside) {
  const auto port = Port::NewOffscreen({0, 0, 6, 6});
  port->PaintRegion(Region::Polygon(kDiamond));
  EXPECT_EQ(Sketch(*port), "..#... .###.. #####. #####. .###.. ..#... ");

  const Region diamond = Region::Polygon(kDiamond);
  struct Case {
    Point point;
    bool inside;
  };
  for (const Case& c : {Case{{0, 2}, true}, Case{{0, 1}, false}, Case{{2, 0}, true}, Case{{2, 6}, false},
                        Case{{6, 3}, false}, Case{{5, 2}, true}, Case{{5, 3}, false}, Case{{-1, 3}, false}}) {
    EXPECT_EQ(diamond.Contains(c.point), c.inside) << c.point.v << "," << c.point.h;
  }
  // The bounds enclose the pixels held, not the corners given, so the right side is 5 although a
  // corner lies at 6.
  EXPECT_EQ(diamond.Bounds(), (Rect{0, 0, 6, 5}));
  EXPECT_TRUE(Region::Polygon(std::vector<Point>{{0, 0}, {5, 5}}).Empty()) << "two corners enclose nothing";
  EXPECT_TRUE(Region::Polygon(std::vector<Point>{{0, 0}, {0, 5}, {0, 9}}).Empty()) << "a flat outline";
}

TEST_F(Regions, InsetShrinksAndGrowsEachDirectionOnItsOwn) {
  const Region square({2, 2, 8, 8});
  // The horizontal amount comes first: 1 moves left and right from 2 and 8 to 3 and 7, and 2 moves
  // top and bottom to 4 and 6.
  EXPECT_EQ(square.Inset(1, 2).Bounds(), (Rect{4, 3, 6, 7}));
  EXPECT_EQ(square.Inset(-2, -1).Bounds(), (Rect{1, 0, 9, 10}));
  // Three from each side uses up the width of six.
  EXPECT_TRUE(square.Inset(3, 0).Empty());
  // Grown corners of a rectangle stay square, as a rectangle's do.
  EXPECT_TRUE(square.Inset(-2, -2).Contains({0, 0}));

  // An L whose arm four pixels wide keeps its middle, while the arm two pixels high goes.
  const Region shape = Region::Polygon(std::vector<Point>{{0, 0}, {0, 4}, {8, 4}, {8, 8}, {10, 8}, {10, 0}});
  EXPECT_TRUE(shape.Contains({9, 6}));
  EXPECT_EQ(shape.Inset(1, 1).Bounds(), (Rect{1, 1, 9, 3}));
  EXPECT_FALSE(shape.Inset(1, 1).Contains({8, 5}));
  EXPECT_EQ(shape.Inset(-1, 0).Bounds(), (Rect{0, -1, 10, 9}));
}

TEST_F(Regions, FrameAndEraseFollowTheRegion) {
  const auto port = Port::NewOffscreen({0, 0, 6, 6});
  // A pixel stays clear only when the pen, centred on it, lies wholly inside.
  port->FrameRegion(Region::Polygon(kDiamond));
  // Diagonal neighbours count too: {1, 2} is drawn because {0, 1} lies outside, though the pixels
  // above, below and beside it are inside.
  EXPECT_EQ(Sketch(*port), "..#... .###.. ##.##. ##.##. .###.. ..#... ");

  const auto wide = Port::NewOffscreen({0, 0, 6, 8});
  wide->state.penSize = {2, 2};
  wide->FrameRegion(Region({0, 0, 6, 8}));
  EXPECT_EQ(Sketch(*wide), "######## ######## ##....## ##....## ######## ######## ")
      << "a rectangle framed as a region is the rectangle framed";

  wide->state.backColor = kBlack;
  // This polygon is exactly the clear middle left by the frame, so erasing it to a black
  // background fills the port.
  wide->EraseRegion(Region::Polygon(std::vector<Point>{{2, 2}, {2, 6}, {4, 6}, {4, 2}}));
  EXPECT_EQ(Sketch(*wide), "######## ######## ######## ######## ######## ######## ");
}

TEST_F(Regions, APenPatternPaintsItsSetBitsAndCopiesTheBackColourIntoTheOthers) {
  // Patterns in a list are counted from 1, as the checks of 0 and 3 show.
  const std::optional<Pattern> stripes = GetIndPattern(128, 1);
  ASSERT_TRUE(stripes.has_value());
  EXPECT_EQ((*stripes)[0], 0xAA);
  EXPECT_EQ(GetIndPattern(128, 2), (Pattern{0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(GetIndPattern(128, 3)) << "past the list's count";
  EXPECT_FALSE(GetIndPattern(128, 0));
  EXPECT_FALSE(GetIndPattern(999, 1));

  const auto port = Port::NewOffscreen({0, 0, 2, 10});
  port->state.backColor = {0, 0xFFFF, 0};
  port->state.penPattern = *stripes;
  port->PaintRect({0, 0, 1, 10});
  EXPECT_EQ(Sketch(*port), "#?#?#?#?#? .......... ") << "clear bits take the back colour";

  port->state.penMode = DrawMode::kOr;
  // The line starts at an odd column on purpose of the check: the stripes still fall on columns 2,
  // 4, 6 and 8, so the pattern is aligned to the port and not to the pen.
  port->state.pen = {1, 1};
  port->LineTo({1, 9});
  EXPECT_EQ(Sketch(*port), "#?#?#?#?#? ..#.#.#.#. ") << "or leaves clear bits alone; the pattern keeps its columns";

  port->state.penMode = DrawMode::kXor;
  port->state.penPattern = kBlackPattern;
  // Column 8 of row 0 is black from the first stripes, and black over black in this mode gives
  // white.
  port->PaintRect({0, 8, 2, 10});
  EXPECT_EQ(port->Pixel({0, 8}), kWhite);
}

}  // namespace
}  // namespace platform
