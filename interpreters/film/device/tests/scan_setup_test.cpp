// A flatbed scan set up end to end on the simulated scanner, with a small stand-in for the command engine's share.
#include "interpreters/film/device/api/scan_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "interpreters/film/device/tests/sim_link.h"
#include "platform/core/api/clock.h"
#include "sim/film/api/film_scanner.h"

namespace film::device {
namespace {

using testing::IsEmpty;

using testing_support::SimLink;

// 200 dpi colour, one inch square, from the glass's top left corner.
class Engine : public SetupHost {
 public:
  explicit Engine(Device& device) : device_(device) {}

  // Replaces the whole working block with table, so a test describes a scan by editing table
  // before Init_Scanning; values left in p by an earlier scan are lost.
  void PrepareWorkingParameters(stScanning_Param& p) override { p = table; }
  bool ReadStatusAndPreview(DeviceScanState&) override {
    std::uint8_t status[2];
    return device_.channel().ReadScannerStatus(status);
  }
  bool UpdateScannerScanParam() override { return true; }
  bool Determine_Gamma() override { return true; }
  bool Calculate_Pixel(stScanning_Param& p) override {
    DeviceScanState& scan = device_.scan;
    const stCCD_EQU& row = CCD_EQU(p.CCD_Mode);
    // Pixel_Start counts output pixels and is scaled to sensor pixels: 100 at 200 dpi on a row
    // with CCD_Res 1600 moves the start by 800. Multiplying before dividing keeps the fraction
    // from being lost early.
    scan.ccdStartPixel = (p.TPU_Flag ? row.TPU_Start : row.FB_Start) + p.Pixel_Start * p.CCD_Res / p.Main_Res;
    const std::uint32_t pixels = p.IR_Flag ? p.IR_Pixel_Num : p.Pixel_Num;
    if (p.IR_Flag) {
      // IR_Offset is sign and magnitude, not two's complement: the top bit selects subtraction and
      // the other 31 hold the distance, so 0x80000005 moves the start 5 pixels down and 5 moves it
      // up.
      const std::uint32_t offset = p.IR_Offset & 0x7FFFFFFF;
      scan.ccdStartPixel = p.IR_Offset & 0x80000000 ? scan.ccdStartPixel - offset : scan.ccdStartPixel + offset;
    }
    // Main_Ratio is in units of 1/100000, so 100000 keeps the width and 50000 doubles the span.
    // The product is taken in 64 bits because 42950 pixels times 100000 already exceed 32 bits.
    scan.span = scan.usedSpan = static_cast<std::uint32_t>(std::uint64_t{pixels} * 100000 / p.Main_Ratio);
    scan.ccdEndPixel = scan.ccdStartPixel + scan.span;
    return true;
  }
  bool Calculate_Line(const stScanning_Param& p, DeviceScanState& scan) override {
    // A dual-light scan reads each line twice: by the main lamp and by the front lamp.
    scan.linesToRead = p.Line_Num * (p.PICE_Flag == 1 ? 2 : 1);
    // The glass begins 1052 steps from home and the film 1901; the red row trails the blue one by 80.
    const std::uint32_t top = p.TPU_Flag ? 1901 : 1052, here = scan.stepsBefore;
    // From home a flatbed scan starts at 1052 + 160 = 1212 steps and a film scan at 2061. The
    // comparison guards the unsigned subtraction, which would wrap to a huge distance once the
    // carriage is past that point; the start is then 0.
    scan.startPosition = top + 160 > here ? top + 160 - here : 0;
    return true;
  }
  bool SetUpLineProcessing(const stScanning_Param&, DeviceScanState& scan) override {
    // The whole scan goes in a single read, which is why the three line counts are equal and
    // ReadImage can fetch everything with one ReadData.
    scan.linesPerRead = scan.lastReadLines = scan.linesToRead;
    scan.singleRead = true;
    return true;
  }
  bool RetainedStreamSizes(stScanning_Param&) override { return false; }

  // Built anew for each Engine, so a second Engine starts from this valid table whatever a test
  // did to the first. Within one Engine edits stay, and a later scan in the same test inherits
  // them.
  stScanning_Param table = [] {
    stScanning_Param p;
    p.Main_Res = p.Sub_Res = 200;
    p.Pixel_Num = p.Line_Num = 200;
    p.Bit_Depth = p.Output_Depth = 8;
    p.Color_Mode = 0x13;
    p.Gamma_Select = 3;
    p.FB_Flag = 1;
    return p;
  }();

 private:
  Device& device_;
};

sim::Page Grey(std::uint8_t level) {
  picture::Picture image(100, 100, 3, 8);
  std::ranges::fill(image.Bytes(), level);
  return {std::move(image), 50};
}

sim::Page White() {
  picture::Picture image(10, 10, 3, 8);
  std::ranges::fill(image.Bytes(), 255);
  return {std::move(image), 10};
}

class ScanSetupTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::SetClockSpeed(2000); }

  ScanSetupTest() {
    device.Option_Detect();
    scanner.PlaceOnGlass(Grey(128));
  }

  std::vector<std::uint8_t> ReadImage() {
    const stScanning_Param& p = engine.table;
    // Sized from linesToRead, not Line_Num, because a dual-light scan delivers twice the lines:
    // 300 become 600. The default scan takes 200 * 200 * 3 + 8 = 120008 bytes.
    std::vector<std::uint8_t> image(std::size_t{device.scan.linesToRead} * p.Pixel_Num * 3 + 8);
    EXPECT_TRUE(channel.ReadData(image));
    return image;
  }

  sim::FilmScanner scanner;
  SimLink link{scanner};
  Channel channel{link};
  Device device{channel};
  Engine engine{device};
};

TEST_F(ScanSetupTest, FlatbedScanIsCalibratedShadedAndStarted) {
  ASSERT_TRUE(Init_Scanning(device, engine, 1));
  EXPECT_TRUE(scanner.Scanning());
  const auto image = ReadImage();
  // The page is mid grey; away from its edges every sample says so.
  const stScanning_Param& p = engine.table;
  for (std::uint32_t y = 40; y < 160; y += 20) {
    const std::span<const std::uint8_t> line(image.data() + (y * p.Pixel_Num + 20) * 3, 160 * 3);
    const auto [low, high] = std::ranges::minmax(line);
    EXPECT_GE(low, 120) << y;
    EXPECT_LE(high, 136) << y;
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
  const auto passes = scanner.Recorded().passes;
  ASSERT_FALSE(passes.empty());
  EXPECT_TRUE(passes.back().picture);
  EXPECT_TRUE(passes.back().shaded);
  EXPECT_GE(passes.back().startStep, 1052u);
}

TEST_F(ScanSetupTest, FilmScanIsAlignedCalibratedAndShaded) {
  // Both film types run on one device and one scanner, whose record is not cleared in between, so
  // the checks look at passes.back(), the latest pass.
  for (const std::uint8_t filmType : {0, 1}) {
    scanner.PlaceFilm({.picture = Grey(128), .dust = White(), .orangeBase = filmType == 1});
    engine.table.FB_Flag = 0;
    engine.table.TPU_Flag = 1;
    engine.table.Source = 1;
    engine.table.Film_Type = filmType;
    engine.table.Main_Res = engine.table.Sub_Res = 400;
    engine.table.Pixel_Num = engine.table.Line_Num = 200;
    // Cleared so that the second film type is prepared from the start and does not lean on the
    // first round's preparation.
    device.prepared = false;
    ASSERT_TRUE(Init_Scanning(device, engine, 1)) << int(filmType);
    EXPECT_TRUE(scanner.Scanning());
    const auto image = ReadImage();
    const stScanning_Param& p = engine.table;
    for (std::uint32_t y = 60; y < 180; y += 40) {
      const std::span<const std::uint8_t> line(image.data() + (y * p.Pixel_Num + 20) * 3, 100 * 3);
      const auto [low, high] = std::ranges::minmax(line);
      EXPECT_GE(low, 100) << int(filmType) << " " << y;
      EXPECT_LE(high, 156) << int(filmType) << " " << y;
    }
    const auto passes = scanner.Recorded().passes;
    EXPECT_TRUE(passes.back().filmLamp);
    EXPECT_TRUE(passes.back().shaded);
    EXPECT_GE(passes.back().startStep, 1901u);
    EXPECT_THAT(scanner.Complaints(), IsEmpty());
  }
}

TEST_F(ScanSetupTest, DualLightScanReturnsEachLampsPicture) {
  scanner.PlaceOnGlass(Grey(100), Grey(200));
  engine.table.FB_Flag = 0;
  // PICE_Flag of 1 makes Calculate_Line double the line count, so the 300 lines asked for arrive
  // as 600 and y can run to 500.
  engine.table.PICE_Flag = engine.table.PICE_Pass = 1;
  engine.table.Main_Res = engine.table.Sub_Res = 600;
  engine.table.Pixel_Num = engine.table.Line_Num = 300;
  ASSERT_TRUE(Init_Scanning(device, engine, 1));
  const auto image = ReadImage();
  const std::uint32_t width = engine.table.Pixel_Num;
  // An odd step of 25 alternates even and odd lines, 100, 125, 150 and on, so both lamps' pictures
  // are checked.
  for (std::uint32_t y = 100; y < 500; y += 25) {
    const std::span<const std::uint8_t> line(image.data() + (y * width + 30) * 3, (width - 60) * 3);
    const auto [low, high] = std::ranges::minmax(line);
    // Lines are interleaved: the even ones come from the main lamp and its picture of 100, the odd
    // ones from the front lamp and its 200.
    const int expected = y % 2 == 0 ? 100 : 200;
    EXPECT_GE(low, expected - 8) << y;
    EXPECT_LE(high, expected + 8) << y;
  }
  const auto passes = scanner.Recorded().passes;
  EXPECT_TRUE(passes.back().dualLight);
  EXPECT_TRUE(passes.back().mainLamp && passes.back().frontLamp);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(ScanSetupTest, InfraredPassIsRegisteredByTheHolderHoles) {
  scanner.PlaceFilm({.picture = Grey(128), .dust = White()});
  engine.table.FB_Flag = 0;
  engine.table.TPU_Flag = 1;
  engine.table.Main_Res = engine.table.Sub_Res = 800;
  engine.table.Pixel_Num = engine.table.Line_Num = 100;

  // The visible pass has to come first: it finds the holder's holes, and the infrared pass below
  // is registered against that finding.
  engine.table.Source = 4;
  ASSERT_TRUE(Init_Scanning(device, engine, 1));
  EXPECT_TRUE(scanner.Scanning());
  EXPECT_EQ(device.TPUOr_param.visible, 1);
  // Reads the first scan out to its end before the next set-up starts.
  ReadImage();

  engine.table.Source = 3;
  engine.table.IR_Flag = 1;
  scanner.ClearRecord();
  ASSERT_TRUE(Init_Scanning(device, engine, 1));
  EXPECT_TRUE(scanner.Scanning());
  EXPECT_EQ(device.TPUOr_param.infrared, 1);
  // The preparation lights the infrared lamp in its alignment form (6); the calibrations use the plain one (4).
  const sim::Bytes& lamps = scanner.Recorded().lampCodes;
  const auto firstInfrared = std::ranges::find_if(lamps, [](std::uint8_t code) { return code == 4 || code == 6; });
  ASSERT_NE(firstInfrared, lamps.end());
  EXPECT_EQ(*firstInfrared, 6);
  // Infrared light shows the holes further apart, so its lines are shrunk to the visible span.
  EXPECT_LT(device.mainscan_comp, 100000u);
  EXPECT_GT(device.mainscan_comp, 99000u);
  // It sees them later too: 8 steps, as the hole centres say in 1/6400 inch.
  EXPECT_EQ(device.subscan_comp, 8);
  // As the lines are shrunk, more than 100 infrared pixels have to be read to deliver 100.
  EXPECT_GT(device.ESC_G_Scan_Param.IR_Pixel_Num, 100u);
  EXPECT_TRUE(scanner.Recorded().passes.back().infrared);
  ReadImage();
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(ScanSetupTest, InfraredPassFailsWithoutItsRegistration) {
  scanner.PlaceFilm({.picture = Grey(128), .dust = White()});
  engine.table.FB_Flag = 0;
  engine.table.TPU_Flag = engine.table.IR_Flag = 1;
  engine.table.Source = 3;
  engine.table.Main_Res = engine.table.Sub_Res = 800;
  // The device cannot say where the visible pass found the holes.
  scanner.FilterReplies([](std::string_view command, sim::Bytes& reply) {
    if (command == "RS 87" && reply.size() == 18) reply.clear();
  });
  EXPECT_FALSE(Init_Scanning(device, engine, 1));
  EXPECT_FALSE(scanner.Scanning());
}

TEST_F(ScanSetupTest, DocumentMatGivesTheHolderError) {
  scanner.SetHolder(sim::FilmHolder::kMat);
  engine.table.FB_Flag = 0;
  engine.table.TPU_Flag = 1;
  engine.table.Source = 1;
  // True although nothing is scanned: the return value reports that the set-up ran to a defined
  // end, so a caller has to look at Holder_Error, and at Warmup_Flag in the warming case, to know
  // whether data will follow.
  EXPECT_TRUE(Init_Scanning(device, engine, 1));
  EXPECT_EQ(device.Holder_Error, 1);
  EXPECT_FALSE(scanner.Scanning());
  EXPECT_EQ(scanner.Recorded().fatalCodes, sim::Bytes{1});
}

TEST_F(ScanSetupTest, WarmingLampEndsTheSetUpWithoutAScan) {
  scanner.WarmUp(sim::UsbDevice::kForever);
  ASSERT_TRUE(Init_Scanning(device, engine, 1));
  EXPECT_TRUE(channel.Warmup_Flag);
  EXPECT_FALSE(scanner.Scanning());
  EXPECT_EQ(std::ranges::count(scanner.Recorded().commands, "RS 47"), 0);
}

TEST_F(ScanSetupTest, NoShadingWhenTheScanSwitchesItOff) {
  engine.table.Correction_Flags = 1;
  ASSERT_TRUE(Init_Scanning(device, engine, 1));
  const auto passes = scanner.Recorded().passes;
  EXPECT_FALSE(passes.back().shaded);
  // No 32-line pass runs either, so the shading measurement is left out along with its use.
  EXPECT_EQ(std::ranges::count_if(passes, [](const sim::FilmPass& pass) { return pass.lines == 32; }), 0);
}

TEST_F(ScanSetupTest, LampSelectionDimsTheLamp) {
  engine.table.Lamp_Select = 0x0D;  // the main lamp at 85 percent
  ASSERT_TRUE(Init_Scanning(device, engine, 1));
  EXPECT_EQ(device.ESC_G_Scan_Param.Lamp, kLampMain);
  // Entry 0 is the main lamp's time and entry 1 the front lamp's; zero marks the lamp that stays
  // off.
  EXPECT_EQ(device.LED_Time_param[1], 0u);
  EXPECT_GT(device.LED_Time_param[0], 0u);
  EXPECT_TRUE(scanner.Scanning());
  ReadImage();

  // The front lamp alone at 85 percent: dimmed from its own calibrated time, not from a dual-light scan's.
  engine.table.Lamp_Select = 0x0E;
  ASSERT_TRUE(Init_Scanning(device, engine, 1));
  EXPECT_EQ(device.ESC_G_Scan_Param.Lamp, kLampFront);
  EXPECT_EQ(device.LED_Time_param[0], 0u);
  EXPECT_GT(device.LED_Time_param[1], 0u);
  EXPECT_TRUE(scanner.Scanning());
}

TEST_F(ScanSetupTest, InconsistentTableFailsBeforeTheDeviceIsTouched) {
  struct Case {
    const char* what;
    void (*spoil)(stScanning_Param&);
  };
  const Case cases[] = {
      {"sub resolution 0", [](stScanning_Param& p) { p.Sub_Res = 0; }},
      {"sub resolution above 9600", [](stScanning_Param& p) { p.Sub_Res = 12800; }},
      {"main resolution 300 on the flatbed", [](stScanning_Param& p) { p.Main_Res = 300; }},
      {"a width beyond the sensor", [](stScanning_Param& p) { p.Pixel_Num = 57552; }},
      {"no lines", [](stScanning_Param& p) { p.Line_Num = 0; }},
      {"line-sequential colour with one line a block",
       [](stScanning_Param& p) {
         p.Color_Mode = 0x12;
         p.Block_Lines = 1;
       }},
  };
  for (const Case& c : cases) {
    // A fresh Engine brings a valid table, so the fault under test is the sole one.
    Engine spoiled(device);
    c.spoil(spoiled.table);
    // Removes the commands of the fixture's Option_Detect, so that an empty record proves the
    // table was refused before anything was sent.
    scanner.ClearRecord();
    EXPECT_FALSE(Init_Scanning(device, spoiled, 1)) << c.what;
    EXPECT_THAT(scanner.Recorded().commands, IsEmpty()) << c.what;
  }
}

}  // namespace
}  // namespace film::device
