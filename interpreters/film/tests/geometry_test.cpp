/*
 * Checks the arithmetic behind a scan with no scanner attached: the line and block sizes worked
 * out from a request, the unpacking of a binary parameter block, and the resolutions at which
 * preview pixels are added. Each test builds a scanner on a driver made from a null pointer, calls
 * one calculation directly and reads the outcome from the scanner's public state. Where both sizes
 * are needed, Calculate_Pixel runs before Calculate_Line on the same request.
 */
#include <gtest/gtest.h>

#include "interpreters/film/engine.h"

#include <vector>

namespace film {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Geometry : public testing::Test {
 protected:
  // A baseline request of 800 pixels by 100 lines; a test then alters the fields it is about. Both
  // depths start equal, but Calculate_Pixel can rewrite the request it is given.
  device::stScanning_Param Flatbed(std::uint32_t dpi, std::uint8_t colour, std::uint8_t depth) {
    device::stScanning_Param p;
    p.Main_Res = p.Sub_Res = dpi;
    p.Pixel_Num = 800, p.Line_Num = 100;
    p.Color_Mode = colour, p.Bit_Depth = p.Output_Depth = depth;
    p.FB_Flag = 1;
    p.CCD_Mode = 2, p.CCD_Res = 1600, p.Main_Ratio = 25000;
    return p;
  }

  // Declared before the scanner, which is constructed from it: members are initialised in this
  // order and destroyed in reverse.
  interpreter::CUSBDriver usb{nullptr};
  cScanner scanner{usb};
};

TEST_F(Geometry, OneBitSingleChannelExtractsAndBinarisesEightBitLines) {
  device::stScanning_Param p = Flatbed(400, 0x10, 1);
  ASSERT_TRUE(scanner.Calculate_Pixel(p));
  const ScanState& s = scanner.Scan;
  EXPECT_EQ(s.monoExtract, 1);
  EXPECT_EQ(s.binarize, 1);
  EXPECT_EQ(s.lineBits, 8);
  // Bit_Depth went in as 1 and comes back as 8 in the caller's own struct, so code that needs the
  // requested depth afterwards can't take it from here.
  EXPECT_EQ(p.Bit_Depth, 8);
  EXPECT_EQ(s.outputLineBytes, 100u);  // 800 pixels of one bit
  // All three colours still arrive at one byte each, 2400 bytes a line, although one channel is
  // kept.
  EXPECT_EQ(s.deviceLineBytes, 3u * 800);
  // 800 / 128 is 6.25, rounded up to 7 units: 7 x 128 = 896.
  EXPECT_EQ(s.alignedPixels, 896u);  // whole units of 128 for 1-bit scans
}

TEST_F(Geometry, PicksTheDustThresholdsOfTheSensorResolution) {
  device::stScanning_Param p = Flatbed(533, 0x13, 8);
  p.CCD_Mode = 4, p.CCD_Res = 533;
  ASSERT_TRUE(scanner.Calculate_Pixel(p));
  EXPECT_EQ(scanner.Scan.dustThresholds[0], 30000u);
  p.CCD_Res = 600;
  ASSERT_TRUE(scanner.Calculate_Pixel(p));
  EXPECT_EQ(scanner.Scan.dustThresholds[0], 50000u);
  EXPECT_EQ(scanner.Scan.planarOutput, 0);
  p.Sub_Ratio = 60000;
  EXPECT_FALSE(scanner.Calculate_Pixel(p));
}

TEST_F(Geometry, CountsLinesAndBlocks) {
  device::stScanning_Param p = Flatbed(400, 0x12, 8);
  // Line-sequential colour spends three device lines on each image line, so 30 becomes 10 lines a
  // block, and 100 lines fill 10 blocks with the last one full.
  p.Block_Lines = 30;
  ASSERT_TRUE(scanner.Calculate_Pixel(p));
  ASSERT_TRUE(scanner.Calculate_Line(p));
  const ScanState& s = scanner.Scan;
  EXPECT_EQ(s.linesPerBlock, 10u);
  EXPECT_EQ(s.blocksLeft, 10u);
  EXPECT_EQ(s.lastBlockLines, 10u);
  // The gap is 400 / 40 = 10 lines, so 120 raw lines are read to complete 100.
  EXPECT_EQ(s.rawLines, 100u + 2 * (400 / 40));  // the colour rows lie two gaps apart
  EXPECT_EQ(s.startSteps, 1052u);

  p.Line_Num = 0;
  EXPECT_FALSE(scanner.Calculate_Line(p));
  p.Line_Num = 100, p.Block_Lines = 2;  // fewer than three lines a block in line-sequential colour
  EXPECT_FALSE(scanner.Calculate_Line(p));
}

// At 3200 dpi and above the device's own colour-row distance sets the gap, fraction and all.
TEST_F(Geometry, TrustsTheDevicesColourRowDistanceOnlyWithinItsRange) {
  // The reported distance is in hundredths: 4050 means 40.5. Both ends of the range, 3900 and
  // 4100, are accepted, while 3899 and 4101 give no value.
  const struct {
    std::uint32_t reported;
    std::optional<double> shift;
    std::uint32_t gap;  // at 3200 dpi
  } cases[] = {{4000, 40.0, 80}, {4050, 40.5, 81}, {4100, 41.0, 82}, {3900, 39.0, 78}, {4150, {}, 80},
               {4101, {}, 80},   {4199, {}, 80},   {3899, {}, 80},   {0, {}, 80}};
  device::stScanning_Param p = Flatbed(3200, 0x12, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    EXPECT_EQ(DeviceColourShift(c.reported), c.shift);
    scanner.lines.deviceShiftValid = c.shift.has_value();
    // Without a usable report the distance is 40.0, which gives the same gap of 80 lines as a
    // reported 4000.
    scanner.lines.colourShift = c.shift.value_or(40.0);
    // The delay spans two gaps, from the first colour row to the third: 40.5 gives a gap of 81 and
    // a delay of 162.
    EXPECT_EQ(scanner.ReorderDelay(p), 2 * c.gap);
  }
}

}  // namespace
}  // namespace film

namespace film {
namespace {

TEST(FsW, AppliesItsFieldsInOrderUntilTheFirstRefusal) {
  interpreter::CUSBDriver usb{nullptr};
  cScanner scanner{usb};
  scanner.Option_Type = kOptionFilmUnit;
  Bytes block(64);
  // Six 32-bit words fill bytes 0 to 23, so the single-byte fields start at 24, with the source at
  // 26.
  platform::ByteWriter(block, std::endian::little).U32(400).U32(400).U32(0).U32(0).U32(800).U32(800);
  block[24] = 0x13, block[25] = 8, block[26] = 1, block[29] = 3;
  EXPECT_TRUE(scanner.FS_W(block));
  EXPECT_EQ(scanner.ESC_CMD.Main_Res, 400u);
  EXPECT_EQ(scanner.ESC_CMD.Source, kSourceFilm);
  EXPECT_EQ(scanner.ESC_CMD.Pixel_Num, 800u);

  // Only the low byte of the resolution changes: 400 is 0x0190, which becomes 0x01C8, or 456.
  // Neither number may reach ESC_CMD, because the colour is refused before the resolution is
  // applied.
  block[24] = 0x44, block[26] = 0, block[0] = 200;  // the source is taken, the colour refused
  EXPECT_FALSE(scanner.FS_W(block));
  EXPECT_EQ(scanner.Result_Byte, interpreter::kNak);
  EXPECT_EQ(scanner.ESC_CMD.Source, kSourceFlatbed);
  EXPECT_EQ(scanner.ESC_CMD.Main_Res, 100u);  // as ESC e leaves it, not the block's

  block[24] = 0x13, block[38] = 1;
  scanner.ESC_CMD.Correction_Flags = 1;  // no shading: no dual-light scan
  EXPECT_FALSE(scanner.FS_W(block));
  EXPECT_EQ(scanner.ESC_CMD.PICE_Pass, 1);
  scanner.ESC_CMD.Correction_Flags = 0;
  // A new writer starts at byte 0 again, so the first word becomes 800 while the pass number in
  // byte 38 stays set.
  platform::ByteWriter(block, std::endian::little).U32(800);
  EXPECT_FALSE(scanner.FS_W(block)) << scanner.ESC_CMD.Main_Res << " " << int(scanner.ESC_CMD.PICE_Pass) << " "
                                    << int(scanner.ESC_CMD.Source) << " " << int(block[0])
                                    << int(block[1]);  // dual-light scans take 600 and 1200 dpi only
}

TEST(Preview, AddsPixelsOnlyAtItsResolutions) {
  interpreter::CUSBDriver usb{nullptr};
  cScanner scanner{usb};
  device::stScanning_Param p;
  p.Main_Res = 400, p.Sub_Res = 320, p.Bit_Depth = 8, p.Mode_g = 0;
  EXPECT_TRUE(scanner.CheckPreview_4Pixadd(p));
  // Each refusal differs from the accepted request before it in one field: Mode_g here, then the
  // depth, then the source.
  p.Mode_g = 1;
  EXPECT_FALSE(scanner.CheckPreview_4Pixadd(p));
  p.Main_Res = 533, p.Sub_Res = 600;
  EXPECT_TRUE(scanner.CheckPreview_3Pixadd(p));
  p.Bit_Depth = 16;
  EXPECT_FALSE(scanner.CheckPreview_3Pixadd(p));
  p.Bit_Depth = 8, p.Mode_g = 0, p.Main_Res = 600;
  EXPECT_TRUE(scanner.CheckPreview_2Pixadd(p));
  p.Source = kSourceFilm;
  EXPECT_FALSE(scanner.CheckPreview_2Pixadd(p));
}

}  // namespace
}  // namespace film
