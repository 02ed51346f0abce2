#include "interpreters/sheet/engine/pixels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace sheet {
namespace {

using testing::ElementsAre;

// Samples (red, green, blue) of two pixels, as planes.
TEST(Pixels, CorrectsColourAndClamps) {
  std::vector<std::uint8_t> line = {100, 0, 100, 255, 100, 0};
  ReorderColour8(line, 2, true);
  EXPECT_THAT(line, ElementsAre(101, 100, 100, 1, 255, 0));
  line = {200, 50, 30};
  ReorderColour8(line, 1, true);
  EXPECT_THAT(line, ElementsAre(201, 52, 29));
  line = {0, 0, 255};  // green out goes below 0, blue above 255
  ReorderColour8(line, 1, true);
  EXPECT_THAT(line, ElementsAre(2, 0, 255));
}

TEST(Pixels, InterleavesWithoutCorrection) {
  std::vector<std::uint8_t> line = {1, 2, 3, 4, 5, 6};
  ReorderColour8(line, 2, false);
  EXPECT_THAT(line, ElementsAre(1, 3, 5, 2, 4, 6));
  std::vector<std::uint8_t> wide = {0x00, 0x10, 0xFF, 0xFF, 0x34, 0x12};
  ReorderColour16(wide, 1, true);
  // (4096, 65535, 4660): green goes above 65535.
  EXPECT_EQ(wide[2] | wide[3] << 8, 65535);
  ReorderColour16(wide = {0x00, 0x10, 0xFF, 0xFF, 0x34, 0x12}, 1, false);
  EXPECT_THAT(wide, ElementsAre(0x00, 0x10, 0xFF, 0xFF, 0x34, 0x12));
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// A 300 dpi row that is dark up to element 125 and from 2677 on, with the sheet at 30000 between.
TEST(Pixels, FillsTheUncoveredEdges) {
  std::vector<std::uint16_t> row(2700, 30000);
  for (int i = 0; i < 126; ++i) row[i] = 1000;
  for (int i = 2677; i < 2700; ++i) row[i] = 1000;
  row[130] = 29000;
  FillUncoveredEdges(row, 300);
  // The left run of three completes at 123; up to 128 takes the mean of 126..135.
  EXPECT_EQ(row[0], 29900);
  EXPECT_EQ(row[128], 29900);
  EXPECT_EQ(row[129], 30000);
  // The right run completes at 2679; from 2673 on the row takes the mean of 2667..2676.
  EXPECT_EQ(row[2672], 30000);
  EXPECT_EQ(row[2673], 30000);
  EXPECT_EQ(row[2699], 30000);
}

TEST(Pixels, LeavesAnEdgeWithoutDarkAlone) {
  std::vector<std::uint16_t> row(2700, 30000);
  row[10] = 5;
  FillUncoveredEdges(row, 300);
  EXPECT_EQ(row[10], 5);
}

}  // namespace
}  // namespace sheet
