// Device programming and flatbed calibration against the simulated film scanner.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/device/tests/sim_link.h"
#include "platform/core/api/clock.h"
#include "sim/film/api/film_scanner.h"

namespace film::device {
namespace {

using testing::IsEmpty;

using testing_support::SimLink;

// The match is on the whole command string, so "RS 2" would not count an "RS 21".
std::size_t Count(const std::vector<std::string>& commands, const std::string& name) {
  return static_cast<std::size_t>(std::ranges::count(commands, name));
}

// The members are built in declaration order, scanner, link, channel, device, each from the one
// before, so reordering them would hand out references to objects not yet built. Option_Detect
// runs in the constructor body once all four exist, and its commands are already in the scanner's
// record when a test begins.
class ProgrammingTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::SetClockSpeed(2000); }

  ProgrammingTest() { device.Option_Detect(); }

  sim::FilmScanner scanner;
  SimLink link{scanner};
  Channel channel{link};
  Device device{channel};
};

TEST_F(ProgrammingTest, TablesGoOutInPiecesOfAtMost65520Bytes) {
  // The sizes sit on the limit: 32760 words are 65520 bytes and fill one piece, one word more
  // leaves a second piece of 2 bytes, and an empty table sends no data piece at all.
  for (const std::size_t entries : {std::size_t{0}, std::size_t{32760}, std::size_t{32761}}) {
    link.writes.clear();
    EXPECT_TRUE(device.DownloadTable_WORD(9, 0, std::vector<std::uint16_t>(entries, 1)));
    // The first two writes of a download precede the table data and are skipped. They have to
    // occur for the empty table too, or begin() + 2 would pass the end of the vector; the clear
    // above keeps earlier writes out of the count.
    std::vector<std::size_t> data(link.writes.begin() + 2, link.writes.end());
    const std::vector<std::size_t> expected = entries == 0       ? std::vector<std::size_t>{}
                                              : entries == 32760 ? std::vector<std::size_t>{65520}
                                                                 : std::vector<std::size_t>{65520, 2};
    EXPECT_EQ(data, expected) << entries;
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(ProgrammingTest, UnchangedTimingAndFrontEndAreNotSentAgain) {
  device.CCD_Time_param.T[0] = 9792;
  EXPECT_TRUE(device.Send_Acc_Time());
  EXPECT_TRUE(device.Send_Acc_Time());
  EXPECT_TRUE(device.Write_AFE(0));
  EXPECT_TRUE(device.Write_AFE(0));
  const auto commands = scanner.Recorded().commands;
  EXPECT_EQ(Count(commands, "RS 21"), 1u);
  EXPECT_EQ(Count(commands, "RS 84"), 1u);  // the event table
  EXPECT_EQ(Count(commands, "RS 31"), 1u);
}

TEST_F(ProgrammingTest, OnlyPassesThatMoveSendTheMotorBlock) {
  stScanning_Param p;
  p.Main_Res = p.Sub_Res = 1600;
  p.FB_Flag = 1;
  device.Set_CCD_Mode(&p);
  stShift shift;
  device.Calc_Sht_Time_Req_Type_2(p, 61, 48, &shift, device.scan.Cal_Acc_Time);
  p.Shift = &shift;
  p.Pixel_Num = p.Line_Num = p.Block_Lines = 4;
  p.Purpose = kPurposeBlackOffset;
  ASSERT_TRUE(device.Set_Scan_Param(p));
  EXPECT_EQ(Count(scanner.Recorded().commands, "RS 01"), 0u);
  EXPECT_EQ(device.Graphic_Process_param.motion, 0);

  scanner.ClearRecord();
  p.Purpose = kPurposeWhiteShading;
  p.Line_Start = 4;
  ASSERT_TRUE(device.Set_Scan_Param(p));
  EXPECT_EQ(Count(scanner.Recorded().commands, "RS 01"), 1u);
  EXPECT_EQ(device.Graphic_Process_param.motion, 0x80);
  EXPECT_EQ(device.Graphic_Process_param.shading, 0x40);
  EXPECT_EQ(Count(scanner.Recorded().commands, "RS 42"), 1u);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(ProgrammingTest, CarriageMovesAndCounters) {
  EXPECT_EQ(device.Total_Step_Moved(0), 0u);
  ASSERT_TRUE(device.TPU_FBCR_move_to_cal_pos());
  EXPECT_EQ(scanner.CarriagePosition(), kFilmCalibrationStep);
  EXPECT_EQ(device.Total_Step_Moved(0), kFilmCalibrationStep);
  // The carriage already stands on the calibration step. With the record cleared, the lone RS 86
  // shows that the second call reads the step counter and sends no move.
  scanner.ClearRecord();
  EXPECT_TRUE(device.TPU_FBCR_move_to_cal_pos());
  EXPECT_THAT(scanner.Recorded().commands, testing::ElementsAre("RS 86"));
  // The counts are neighbours on either side of 640 and of 1028. Moving by the same count with
  // false and then true has to cancel out, so a lost or extra step shows in the position.
  for (const std::uint32_t steps : {639u, 640u, 1027u, 1028u}) {
    ASSERT_TRUE(device.CR_Move(steps, false));
    ASSERT_TRUE(device.CR_Move(steps, true));
    EXPECT_EQ(scanner.CarriagePosition(), kFilmCalibrationStep) << steps;
  }
  // The value needs 17 bits, so a transfer cut to 16 bits would return 0x2345 and fail the
  // comparison.
  EXPECT_TRUE(device.Send_TPU_Position(0x00012345));
  EXPECT_EQ(device.Get_TPU_Position(), 0x00012345u);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(ProgrammingTest, RefusedMoveFailsTheCarriageMove) {
  scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command == "RS 05") reply = {kNak};
  });
  EXPECT_FALSE(device.TPU_FBCR_move_to_cal_pos());
  EXPECT_FALSE(device.CR_Move(100, false));
}

TEST_F(ProgrammingTest, UnreadableCounterFailsTheMove) {
  scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command == "RS 86") reply.clear();
  });
  // Total_Step_Moved has no separate error result: a failed read comes back as
  // kStepCounterUnreadable, which a caller has to compare with before using the number as a
  // position.
  EXPECT_EQ(device.Total_Step_Moved(0), kStepCounterUnreadable);
  EXPECT_FALSE(device.TPU_FBCR_move_to_cal_pos());
  EXPECT_FALSE(device.TPUCR_Move(712, true));
}

TEST_F(ProgrammingTest, FilmWindowCheckTellsTheMatFromAnObstacle) {
  struct Case {
    sim::FilmHolder holder;
    bool clear;
    std::uint8_t holderError, windowError;
  };
  for (const Case& c : {Case{sim::FilmHolder::kInPlace, true, 0, 0}, Case{sim::FilmHolder::kMat, false, 1, 0},
                        Case{sim::FilmHolder::kObstructed, false, 0, 1}}) {
    scanner.SetHolder(c.holder);
    // One device serves all three cases, so the flags are reset here; otherwise the mat's
    // Holder_Error could still be standing when the obstacle case expects 0.
    device.Fatal_Flag = false;
    device.Holder_Error = device.Window_Error = 0;
    ASSERT_TRUE(device.TPU_FBCR_move_to_cal_pos());
    ASSERT_TRUE(channel.SetLamp(kLampFilm));
    EXPECT_EQ(device.TPU_Doc_Mat_Detect(), c.clear);
    EXPECT_EQ(device.Holder_Error, c.holderError);
    EXPECT_EQ(device.Window_Error, c.windowError);
    EXPECT_EQ(device.Fatal_Flag, c.windowError == 1);
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

class Table : public SetupHostTable {
 public:
  bool UpdateScannerScanParam() override { return true; }
};

TEST_F(ProgrammingTest, LampTestReturnsThreePlanesOfTheWholeSensor) {
  Table table;
  const std::uint32_t P = device.LampTestPlaneLength(0);
  EXPECT_EQ(P, 54400u);
  std::vector<std::uint8_t> red(P), green(P), blue(P);
  // Nothing measured yet: the later planes are refused rather than copied from nowhere.
  EXPECT_FALSE(device.Lamp_Test(green, 0, true, kLampFront, 0, table));
  EXPECT_FALSE(device.Lamp_Test(blue, 2, true, kLampFront, 0, table));

  // The second argument is no running index: 1 gives red and takes the measurement, 0 gives green
  // and 2 blue from what it left. The order red, green, blue is the one cScanner::PlaneReply asks
  // for.
  ASSERT_TRUE(device.Lamp_Test(red, 1, true, kLampFront, 0, table));
  ASSERT_TRUE(device.Lamp_Test(green, 0, true, kLampFront, 0, table));
  ASSERT_TRUE(device.Lamp_Test(blue, 2, true, kLampFront, 0, table));
  // Blue is the last plane and uses up the measurement, so asking for it twice is refused.
  EXPECT_FALSE(device.Lamp_Test(blue, 2, true, kLampFront, 0, table));
  // The front lamp lights the white strip; the profile falls off towards the ends of the sensor.
  for (const auto* plane : {&red, &green, &blue}) {
    EXPECT_GT((*plane)[P / 2], 150) << plane - &red;
    EXPECT_LT((*plane)[P - 1000], (*plane)[P / 2]) << plane - &red;
  }
  const auto passes = scanner.Recorded().passes;
  EXPECT_TRUE(passes.back().frontLamp);
  EXPECT_EQ(passes.back().lines, 34u);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());

  // With the light switched off after calibration, the lines are dark.
  ASSERT_TRUE(device.Lamp_Test(red, 1, false, kLampBoth, 0, table));
  EXPECT_LT(*std::ranges::max_element(red), 20);
  EXPECT_FALSE(scanner.Recorded().passes.back().mainLamp);
}

// A flatbed pass over the white strip, calibrated and shaded as a scan would be.
class FlatbedCalibrationTest : public ProgrammingTest {
 protected:
  // Fills the device's own parameter block through a reference and returns a copy of it.
  // Set_CCD_Mode has to come before CCD_Mode picks the sensor row, and that row gives the start
  // and span that the shift timing is computed from. The copy's Shift points into device.stAcc, so
  // it stays valid as long as the device.
  stScanning_Param Prepare(std::uint32_t main, std::uint32_t sub) {
    stScanning_Param& p = device.ESC_G_Scan_Param;
    p = {};
    p.Main_Res = main;
    p.Sub_Res = sub;
    p.FB_Flag = 1;
    p.Gamma_Select = 3;
    p.Lamp = kLampMain;
    device.Set_CCD_Mode(&p);
    EXPECT_TRUE(channel.CheckLamp(0, kLampMain));
    device.LED_Time_param[0] = device.scan.Cal_Acc_Time;
    const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
    device.scan.ccdStartPixel = row.FB_Start;
    // Integer division rounds the span down to a multiple of 16; 1000 pixels would become 992.
    device.scan.span = device.scan.usedSpan = row.FB_Num / 16 * 16;
    if (p.CCD_Mode >= 2) {
      device.Calc_Sht_Time_Req_Type_1(p, row.FB_Start, device.scan.span, &device.stAcc[3], device.scan.Cal_Acc_Time);
    } else {
      device.Calc_Sht_Time_Req_Type_2(p, row.FB_Start, device.scan.span, &device.stAcc[3], device.scan.Cal_Acc_Time);
    }
    p.Shift = &device.stAcc[3];
    return p;
  }

  // Lines of 8-bit RGB of the strip at the scan's resolution.
  std::vector<std::uint8_t> ScanStrip(stScanning_Param p, std::uint32_t pixels) {
    p.Purpose = kPurposeScan;
    p.Bit_Depth = 8;
    device.scan.linesToRead = device.scan.linesPerRead = device.scan.lastReadLines = 4;
    // Read at this point because the calibration passes may have moved the carriage; the scan's
    // steps are counted from where it now stands.
    device.scan.stepsBefore = device.scan.stepsAtStart = device.Total_Step_Moved(0);
    device.scan.startPosition = 16;
    EXPECT_TRUE(device.Set_Scan_Param(p));
    std::vector<std::uint8_t> image;
    EXPECT_TRUE(device.ReadImageFrScanner(image, 4 * pixels * 3));
    return image;
  }
};

TEST_F(FlatbedCalibrationTest, CalibrationConvergesAndShadingFlattensTheStrip) {
  const stScanning_Param p = Prepare(1200, 1200);
  ASSERT_TRUE(device.calibrate(p));
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(device.AFE_Gain[c], 22) << c;
    EXPECT_LE(device.AFE_Gain[c], 63) << c;
    EXPECT_NE(device.ADC_param.offsets[c], 128) << c;  // the offset search moved
  }
  ASSERT_TRUE(device.Shading_Correction(p));
  EXPECT_EQ(device.Shading_Table.size(), 3u * device.scan.usedSpan);

  // At 1200 dpi the line has three output pixels for four of the sensor's span; 1600 sensor pixels
  // would give 1200.
  const std::uint32_t pixels = device.scan.span * 3 / 4;
  const auto image = ScanStrip(p, pixels);
  // The strip comes out as its own reflectance, 30729/32768 of white, from one end of the sensor to the other.
  const std::span<const std::uint8_t> line(image.data() + 3 * pixels, 3 * pixels);
  // Drops 60 bytes, that is 20 RGB pixels, at either end of the second line, so that the ends do
  // not widen the range.
  const auto interior = line.subspan(60, line.size() - 120);
  const auto [low, high] = std::ranges::minmax(interior);
  // 30729/32768 of 255 is about 239, and the limits lie 7 to either side of it.
  EXPECT_GE(low, 232);
  EXPECT_LE(high, 246);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
  const auto passes = scanner.Recorded().passes;
  ASSERT_FALSE(passes.empty());
  EXPECT_TRUE(passes.back().shaded);
  EXPECT_TRUE(passes.back().mainLamp);
}

TEST_F(FlatbedCalibrationTest, SoiledStripIsAFatalError) {
  scanner.SoilWhiteStrip();
  const stScanning_Param p = Prepare(6400, 6400);
  EXPECT_FALSE(device.calibrate(p));
  EXPECT_TRUE(device.Fatal_Flag);
  EXPECT_EQ(device.Window_Error, 1);
}

TEST_F(FlatbedCalibrationTest, LampReportWithZeroDivisorFails) {
  scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    // Byte 12 of this reply is used as a divisor; with zero there, calibrate has to return false
    // instead of dividing.
    if (command == "RS A8") reply[12] = 0;
  });
  const stScanning_Param p = Prepare(1200, 1200);
  EXPECT_FALSE(device.calibrate(p));
}

}  // namespace
}  // namespace film::device
