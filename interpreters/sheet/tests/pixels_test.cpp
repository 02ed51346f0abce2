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
