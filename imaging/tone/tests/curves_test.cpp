// Tone curves: the spline through their points, the editor's coordinates, point editing and the lists.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/tone/core/tone_curve.h"
#include "imaging/tone/tests/plugin_fixture.h"
#include "imaging/tone/widgets/image.h"

namespace tone::test {
namespace {

// Checks the curve arithmetic first through static calls on hand-made tables, then point editing,
// the curve lists and drawing through the plug-in's own CToneCurve. That object holds a current
// curve, a colour type and a selected point, and the editing calls act on whatever these select.
// The Curves fixture therefore loads the presets and then makes the one at index 2, "Darker",
// current. Its master points are at x 0, 64, 128, 192 and 255, which the expected numbers below
// rest on.
Glimra3_TONE Table(std::initializer_list<tagPOINT> points) {
  Glimra3_TONE table{};
  table.nCount = static_cast<std::int16_t>(points.size());
  std::copy(points.begin(), points.end(), table.Point);
  return table;
}

// One value for each level from 0 to 255. A table that is refused fails the test here.
std::vector<double> Curve(const Glimra3_TONE& table) {
  std::vector<double> values(256);
  EXPECT_TRUE(CToneCurve::CurveOf(table, values.data()));
  return values;
}

TEST(Spline, PassesThroughItsPointsAndStaysFlatBeyondThem) {
  const std::vector<double> identity = Curve(Table({{0, 0}, {255, 255}}));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(identity[i], i);

  const std::vector<double> darker = Curve(Table({{0, 0}, {64, 38}, {128, 82}, {192, 152}, {255, 255}}));
  // A point's own value comes back exactly; level 100 lies between the points at 64 and 128, so
  // its value has to lie between 38 and 82.
  EXPECT_EQ(darker[64], 38.0);
  EXPECT_EQ(darker[128], 82.0);
  EXPECT_EQ(darker[192], 152.0);
  EXPECT_GT(darker[100], 38.0);
  EXPECT_LT(darker[100], 82.0);

  const std::vector<double> ends = Curve(Table({{20, 30}, {230, 240}}));
  // The first point is at 20 and the last at 230. Levels outside them take the value of the nearer
  // end instead of following the slope on.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(ends[i], 30.0) << i;
  for (int i = 231; i < 256; ++i) ASSERT_EQ(ends[i], 240.0) << i;

  // Falling from 250 to 5 within ten levels makes a smooth curve swing past both limits. The end
  // points already give 0 and 255, so equality below means that nothing goes beyond them.
  const std::vector<double> steep = Curve(Table({{0, 0}, {60, 250}, {70, 5}, {255, 255}}));
  EXPECT_EQ(*std::max_element(steep.begin(), steep.end()), 255.0);
  EXPECT_EQ(*std::min_element(steep.begin(), steep.end()), 0.0);

  double out[256];
  EXPECT_FALSE(CToneCurve::CurveOf(Table({{10, 10}, {10, 20}}), out)) << "two points of one x";
  EXPECT_FALSE(CToneCurve::GetGammaCurve(nullptr, nullptr, 2, nullptr));
}

TEST(Editor, ConvertsLevelsAndPixels) {
  const struct {
    std::int32_t x;
    double y;
    tagPOINT pixel;
  } toPixels[] = {{0, 0.0, {-1, 172}}, {255, 255.0, {170, 1}}, {300, 400.0, {170, 1}}, {128, 128.0, {84, 87}}};
  // Pixel rows grow downwards, so level 0 is at row 172 and level 255 at row 1. Input above 255 is
  // held: 300 and 400 land where 255 does.
  for (const auto& c : toPixels) {
    tagPOINT point{};
    CToneCurve::ConvertToCtrlCoordinates(&point, c.x, c.y);
    EXPECT_EQ(point, c.pixel) << c.x;
  }
  const struct {
    std::int32_t x, y;
    tagPOINT level;
  } toLevels[] = {
      {0, 0, {0, 255}}, {171, 171, {255, 0}}, {200, 200, {257, -2}}, {84, 87, {126, 125}}, {-3, 0, {-4, 255}}};
  // The way back is neither exact nor held to the range. Level 128 went to pixel 84, 87, which
  // returns as 126 and 125, and pixel 200 gives 257 and -2, so a caller has to limit the result
  // itself.
  for (const auto& c : toLevels) {
    tagPOINT point{};
    CToneCurve::ConvertToOriginCoordinates(&point, c.x, c.y);
    EXPECT_EQ(point, c.level) << c.x << ", " << c.y;
  }
}

class Curves : public PlugInTest {
 protected:
  Curves() {
    curves().LoadPresetToneCurve();
    curves().SetCurrentToneCurve(0, 2);
  }
  CToneCurve& curves() { return Data().ToneCurve(); }
};

TEST_F(Curves, EditPointsWithinTheirNeighbours) {
  ASSERT_EQ(curves().GetCurrentFixedPointNum(), 5);
  curves().SetCurrentFixedPointIndex(0);
  // With no neighbour on the left, the point is held by the range alone: -5 becomes 0 and 300
  // becomes 255.
  curves().SetCurrentFixedPoint(-5, 300);
  EXPECT_EQ(*curves().GetCurrentFixedPoint(), (tagPOINT{0, 255}));
  curves().SetCurrentFixedPointIndex(2);
  // The next point is at x 192, and a point keeps two levels away from its neighbour, so 192
  // becomes 190. The value 10 is free to go below the neighbours' values.
  curves().SetCurrentFixedPoint(192, 10);
  EXPECT_EQ(*curves().GetCurrentFixedPoint(), (tagPOINT{190, 10}));
  Rect range{};
  curves().GetCurrentFixedPointSurvivalRect(&range);
  // The room between the neighbours at 64 and 192 is 64 + 2 = 66 to 192 - 2 = 190. Top is 255 and
  // bottom 0, because levels grow upwards.
  EXPECT_EQ(range, (Rect{255, 66, 0, 190}));

  std::int32_t place = 1;
  ASSERT_TRUE(curves().InsertFixedPointToCurrent(&place, 30, 30));
  EXPECT_EQ(curves().GetCurrentGlimra3Tone()->Point[1], (tagPOINT{30, 30}));
  EXPECT_EQ(curves().GetCurrentGlimra3Tone()->Point[2], (tagPOINT{64, 38}));
  while (curves().GetCurrentFixedPointNum() < 16) {
    // A place equal to the count appends. The same point goes in again and again, so insertion
    // does not compare it with its neighbours.
    place = curves().GetCurrentFixedPointNum();
    ASSERT_TRUE(curves().InsertFixedPointToCurrent(&place, 255, 255));
  }
  place = 3;
  EXPECT_FALSE(curves().InsertFixedPointToCurrent(&place, 1, 1)) << "sixteen points at most";
  place = 16;
  EXPECT_FALSE(curves().InsertFixedPointToCurrent(&place, 1, 1));
  while (curves().GetCurrentFixedPointNum() > 2) ASSERT_TRUE(curves().RemoveFixedPointFromCurrent(1));
  EXPECT_FALSE(curves().RemoveFixedPointFromCurrent(0)) << "two points at least";
  const Glimra3_TONE* table = curves().GetCurrentGlimra3Tone();
  // Removal moves the later points down and zeroes the place left over.
  EXPECT_EQ(table->Point[2], (tagPOINT{0, 0})) << "a vacated place is cleared";
  // A host's table that claims more than sixteen points: the sixteenth is the last one it holds.
  curves().GetCurrentGlimra3Tone()->nCount = 40;
  // Index 15 has no place after it, so its right limit is 255 rather than a value read from beyond
  // the table.
  curves().SetCurrentFixedPointIndex(15);
  curves().GetCurrentFixedPointSurvivalRect(&range);
  EXPECT_EQ(range.right, 255);
  // 7 selects no channel: there is no table then, and the point index is -1.
  curves().SetCurrentColorType(7);
  EXPECT_EQ(curves().GetCurrentGlimra3Tone(), nullptr);
  EXPECT_EQ(curves().GetCurrentFixedPointIndex(), -1);
}

TEST_F(Curves, FindAndCompareByNameAndPoints) {
  ASSERT_EQ(curves().GetPresetToneCurveCount(), 6);
  EXPECT_STREQ(curves().GetCurrentToneCurveName(), "Darker");
  auto own = std::make_unique<ToneCurveInfo>(*curves().GetToneCurveInfo(2));
  // Same name and points as the preset, with only the selected point changed, so each comparison
  // below turns on one difference.
  own->lMasterIndex = 3;
  curves().AddToneCurveInfo(std::move(own));
  EXPECT_EQ(curves().FindToneCurve("Darker"), 2) << "a preset before a user curve";
  EXPECT_EQ(curves().FindToneCurve("darker"), -1);
  int userIndex = 6;
  EXPECT_FALSE(curves().CompareCurrentSetting(&userIndex)) << "the selected points differ";
  curves().GetCurrentToneCurve()->lMasterIndex = 3;
  // Renames the current curve alone. The preset at index 2 is still found as "Darker" further
  // down.
  curves().SetCurrentToneCurveName("Another name");
  EXPECT_TRUE(curves().CompareCurrentSetting(&userIndex)) << "names are not compared";
  EXPECT_FALSE(curves().IsShowPoint());
  // An empty name is ignored and the old one stays.
  curves().SetCurrentToneCurveName("");
  EXPECT_STREQ(curves().GetCurrentToneCurveName(), "Another name");
  // Seventeen characters of two bytes make 34, and the limit is 32, so sixteen whole characters
  // remain.
  curves().SetCurrentToneCurveName(
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_EQ(std::strlen(curves().GetCurrentToneCurveName()), 32u) << "cut between characters";

  tab_UIToneCurve host{};
  std::strcpy(host.szName, "Darker");
  const ToneCurveInfo& darker = *curves().GetToneCurveInfo(2);
  host.Master = darker.Master;
  host.Red = darker.Red;
  host.Green = darker.Green;
  host.Blue = darker.Blue;
  EXPECT_EQ(curves().FindHostToneCurveIndex(&host), 2);
  // One value of one channel is enough to lose the match, even though the name still fits.
  host.Blue.Point[1].y = 254;
  EXPECT_EQ(curves().FindHostToneCurveIndex(&host), -1);
  curves().DeleteToneCurveInfo(6);
  EXPECT_EQ(curves().GetUserToneCurveCount(), 0);
  EXPECT_EQ(curves().GetToneCurveInfo(6), nullptr);
}

TEST_F(Curves, DrawTheChosenChannelLastWithItsPoints) {
  CImage editor;
  editor.CreateImage(kEditorSize, kEditorSize);
  // Selects the point at 64, 38, which is drawn filled; the one at 128, 82 gets only a frame.
  curves().GetCurrentToneCurve()->lMasterIndex = 1;
  ASSERT_TRUE(curves().DrawCurrentToneCurve(&editor));
  tagPOINT selected{};
  CToneCurve::ConvertToCtrlCoordinates(&selected, 64, 38);
  EXPECT_EQ(editor.Pixel(selected.x + 1, selected.y + 1), 0x000000u) << "the selected point, filled";
  tagPOINT other{};
  CToneCurve::ConvertToCtrlCoordinates(&other, 128, 82);
  EXPECT_EQ(editor.Pixel(other.x - 2, other.y - 2), 0x000000u) << "another point, framed";
  EXPECT_EQ(editor.Pixel(other.x + 1, other.y + 2), kWhite) << "and white inside";
  EXPECT_EQ(editor.Pixel(42, 4), 0x000000u) << "the dotted grid";
  // One pixel above a black one in the same column is white, so the grid line is dotted and not
  // solid.
  EXPECT_EQ(editor.Pixel(42, 3), kWhite);
}

}  // namespace
}  // namespace tone::test
