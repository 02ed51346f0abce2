// Pages from the document table, through each command set of the built bundle.
#include <numeric>
#include <thread>

#include "scan/driver/tests/fixture.h"
#include "tests/support/api/folders.h"

namespace test {
namespace {

using picture::Picture;
using testing::ElementsAre;

PMScanParameter InFormat(PMScanParameter request, int channels, int depth) {
  request.dwMonochrome = channels == 1;
  request.dwBitDepth = depth == 1 ? kPMDepth1 : depth == 8 ? kPMDepth8 : kPMDepth16;
  return request;
}

// The shape gives the size and format, and every sample is then overwritten. The result is a copy,
// so the sample function may read from the shape itself.
template <class Sample>
Picture Generate(const Picture& shape, Sample sample) {
  Picture result = shape;
  for (std::uint32_t y = 0; y < shape.Height(); ++y) {
    for (std::uint32_t x = 0; x < shape.Width(); ++x) {
      for (int channel = 0; channel < shape.Channels(); ++channel) result.Set(x, y, channel, sample(x, y, channel));
    }
  }
  return result;
}

class CommandSet : public testing::TestWithParam<int> {};
// Types 1 and 3 both meet a simulator of level kFs, because ForCommandType singles out only 0 and
// 2. What differs between them is the driver's side.
INSTANTIATE_TEST_SUITE_P(Type, CommandSet, testing::Values(0, 1, 2, 3));

TEST_P(CommandSet, DeliversExactPixelsInEveryFormat) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  EXPECT_EQ(HardwareInfo::Text(bench.driver.info.szProductName), "Sim Office");
  EXPECT_EQ(bench.driver.info.dwInterfaceType, kHwInterfaceUsb);
  // Sizes are in 1/1200 inch: 10200 is 8.5 inches, or 2550 pixels at 300 dpi. The 32 that type 2
  // loses are 8 lines at 300 dpi.
  EXPECT_EQ(bench.driver.info.dwFlatbedWidth, 10200u);
  EXPECT_EQ(bench.driver.info.dwFlatbedHeight, GetParam() == 2 ? 14040u - 32 : 14040u);  // less two line gaps
  EXPECT_EQ(bench.driver.info.wOptionFlags, kOptionFeeder | kFeederDuplex);
  bench.ExpectWholePageScans();

  // The page on the glass is made in the same format as the request, so the expected image is a
  // plain crop, with no conversion in the test that could hide an error.
  for (const auto& [channels, depth] : {std::pair{3, 8}, {3, 16}, {1, 8}, {1, 16}, {1, 1}}) {
    const sim::Page page = sim::NoisePage(400, 300, Bench::kDpi, 7, channels, depth);
    bench.scanner.PlaceOnGlass(page);
    // The left edge at 21 is not a multiple of 8, so line art has to start in the middle of a
    // byte. Of the widths only 64 fills whole bytes. The widest area ends at 354, still inside the
    // 400 pixels of the page.
    for (const std::int32_t width : {1, 13, 64, 333}) {
      SCOPED_TRACE(testing::Message() << channels << " x " << depth << " bits, " << width << " wide");
      const PMScanParameter request = InFormat(ScanOf(21, 5, width, 271, Bench::kDpi), channels, depth);
      EXPECT_EQ(bench.driver.Scan(request).image, page.Image().Crop(21, 5, width, 271));
    }
  }
  EXPECT_NO_COMPLAINTS(bench);
}

TEST_P(CommandSet, MirrorsExactly) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  for (const auto& [channels, depth] : {std::pair{3, 8}, {1, 8}, {1, 16}, {1, 1}}) {
    SCOPED_TRACE(testing::Message() << channels << " x " << depth << " bits");
    const sim::Page page = sim::NoisePage(100, 60, Bench::kDpi, 3, channels, depth);
    bench.scanner.PlaceOnGlass(page);
    PMScanParameter request = InFormat(ScanOf(20, 0, 45, 30, Bench::kDpi), channels, depth);
    request.bMirror = true;
    const Picture area = page.Image().Crop(20, 0, 45, 30);
    // The area is 45 pixels wide, so column 0 of the result is column 44 of the page area. Lines
    // keep their order, as only the horizontal direction is mirrored.
    EXPECT_EQ(bench.driver.Scan(request).image,
              Generate(area, [&](auto x, auto y, int channel) { return area.At(44 - x, y, channel); }));
  }
  EXPECT_NO_COMPLAINTS(bench);
}

TEST_P(CommandSet, LineArtAtTheRightEdgeKeepsItsPlace) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  const sim::Page page = sim::NoisePage(2550, 8, Bench::kDpi, 5, 1, 1);
  bench.scanner.PlaceOnGlass(page);
  // The glass ends at pixel 2550. Thirteen pixels rounded up to two whole bytes would end at 2551
  // or 2553, so the span cannot simply grow to the right. The image must not show any shift of the
  // start that this causes.
  for (const std::int32_t left : {2535, 2537}) {
    EXPECT_EQ(bench.driver.Scan(InFormat(ScanOf(left, 0, 13, 8, Bench::kDpi), 1, 1)).image,
              page.Image().Crop(left, 0, 13, 8));
  }
  EXPECT_NO_COMPLAINTS(bench);
}

TEST_P(CommandSet, AppliesTheMatrixOnTheHostOrSendsIt) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  // Each row makes one output channel: red takes green, green takes blue and blue takes red. A
  // matrix applied with rows and columns exchanged would rotate the other way and be noticed.
  ColorMatrix rotateChannels = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  std::array<std::uint8_t, kPMGammaTableBytes> gamma{};
  // Every table is constant, 1 for red, 2 for green and 3 for blue, so a single entry from each is
  // enough to tell whether they reached the scanner in the right order.
  for (std::size_t i = 0; i < gamma.size(); ++i) gamma[i] = i / 256 + 1;
  PMScanParameter request = ScanOf(0, 0, 33, 20, Bench::kDpi);
  request.dwColorCorrection = 1;
  request.lpColorMatrix = rotateChannels.data();
  request.dwGammaMode = 2;
  request.lpGammaTable = gamma.data();

  const Picture image = bench.driver.Scan(request).image;
  const Picture area = bench.page.Image().Crop(0, 0, 33, 20);
  sim::Record record = bench.scanner.Recorded();
  // From type 2 up the driver does the arithmetic itself and sends no matrix. Below that it sends
  // the matrix, with 1.0 as 32, and the simulator records it but leaves its pixels alone, so the
  // image equals the page.
  if (GetParam() >= 2) {
    EXPECT_EQ(image, Generate(area, [&](auto x, auto y, int channel) { return area.At(x, y, (channel + 1) % 3); }));
    EXPECT_FALSE(record.colorMatrix);
  } else {
    EXPECT_EQ(image, area);
    EXPECT_THAT(record.colorMatrix.value(), ElementsAre(0, 32, 0, 0, 0, 32, 32, 0, 0));
  }
  // The gamma tables go to the scanner in every command set, whichever side applies the matrix.
  EXPECT_THAT((std::array{record.gammaTables['R'][255], record.gammaTables['G'][0], record.gammaTables['B'][9]}),
              ElementsAre(1, 2, 3));
}

TEST_P(CommandSet, RefusesBadRequestsAndStaysUsable) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  using Request = PMScanParameter;
  // Each case spoils a small request that is otherwise valid. Areas that are empty, negative or
  // off the glass give kPMErrSize, and modes outside the accepted values give kPMErrRefused. An
  // offset of 2550 is the first column beyond the glass.
  const std::pair<void (*)(Request&), std::uint32_t> cases[] = {
      {[](Request& r) { r.lWidth = 0; }, kPMErrSize},
      {[](Request& r) { r.lHeight = -1; }, kPMErrSize},
      {[](Request& r) { r.lWidth = 40000; }, kPMErrSize},
      {[](Request& r) { r.lOffsetX = 2550; }, kPMErrSize},
      {[](Request& r) { r.dwGammaMode = 7; }, kPMErrRefused},
      {[](Request& r) { r.dwColorCorrection = 6; }, kPMErrRefused},
      {[](Request& r) { r.dwBitDepth = 3; }, kPMErrRefused},
      {[](Request& r) { r.dwMonochrome = 1, r.dwDropOut = 4; }, kPMErrRefused},
      {[](Request& r) { r.dwMonochrome = 1, r.dwBitDepth = kPMDepth1, r.dwHalftone = 10; }, kPMErrRefused},
  };
  for (const auto& [spoil, error] : cases) {
    Request request = ScanOf(0, 0, 16, 16, Bench::kDpi);
    spoil(request);
    EXPECT_EQ(bench.driver.Scan(request).error, error) << "case " << &spoil - &cases[0].first;
    // A refusal must not leave a scan half started, so the flatbed has to be ready again before
    // the next case.
    EXPECT_EQ(bench.Status(OptionType::kFlatbed), kPMStatusReady);
  }
  bench.ExpectWholePageScans();
  EXPECT_NO_COMPLAINTS(bench);
}

TEST_P(CommandSet, FillsBandsBottomUpWithPaddedLines) {
  Bench bench(GetParam());
  ASSERT_TRUE(bench.driver.Open());
  PMScanParameter request = ScanOf(0, 0, 5, 7, Bench::kDpi);
  request.dwReserved1 = 3;
  ASSERT_TRUE(bench.driver->IPMInitAcquire(&request, nullptr));
  // A line of 5 pixels has 15 bytes and is padded to 16. The buffer is one byte short of four such
  // lines, so a call may deliver only three, and the 7 lines arrive as 3, 3 and 1.
  std::array<std::uint8_t, 3 * 16 + 15> band{};
  std::uint32_t y = 0;
  for (const std::uint32_t lines : {3, 3, 1}) {
    PMImageInfo info;
    ASSERT_TRUE(bench.driver->IPMAcquireImage(band.data(), band.size(), &info));
    ASSERT_EQ(info.dwLines, lines);
    EXPECT_EQ(info.dwBytes, lines * 16);
    for (std::uint32_t slot = lines; slot-- > 0;) {
      EXPECT_TRUE(std::ranges::equal(std::span(band).subspan(slot * 16, 15), bench.page.Image().Row(y++).first(15)));
    }
  }
}

TEST(ExtendedSet, SpeaksTheProtocolToTheByte) {
  Bench bench;
  ASSERT_TRUE(bench.driver.Open());
  EXPECT_THAT(bench.scanner.Recorded().commands, ElementsAre("ESC @", "FS I", "FS F"));
  // Opening has already sent its own commands. They are cleared so that the transcript begins with
  // the scan.
  bench.scanner.ClearRecord();
  // On the wire 1.25 becomes 40, or 0x28, and -0.25 becomes 0x88, the sign bit plus 8. The values
  // are sent column by column with green first, hence 20 88 00 at the start.
  ColorMatrix matrix = {1.25, -0.25, 0, 0, 1, 0, 0, 0, 1};
  // Five pixels are widened to six, 18 bytes a line. The 300 lines need two blocks: 254 * 18 =
  // 4572, or 0x11DC, and 46 * 18 = 828, or 0x033C. That shows both the answer after a full block
  // and its absence after the last.
  PMScanParameter request = ScanOf(3, 2, 5, 300, Bench::kDpi);
  request.lBrightness = -2;
  request.dwColorCorrection = 1;
  request.lpColorMatrix = matrix.data();
  ASSERT_TRUE(bench.driver->IPMSelectOption(OptionType::kFlatbed));
  ASSERT_EQ(bench.driver.Scan(request).error, kPMNoError);

  const std::string status = "< 01 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  // clang-format off
  EXPECT_THAT(bench.scanner.Recorded().transcript,
              testing::ElementsAreArray<std::string>({
                  "> 1B 65", "< 06", "> 00", "< 06",                          // the document table
                  "> 1B 6D", "< 06", "> 20 88 00 00 28 00 00 00 20", "< 06",  // the matrix
                  "> 1C 57", "< 06",
                  "> 2C 01 00 00 2C 01 00 00 "                          // 300 x 300 dpi
                  "03 00 00 00 02 00 00 00 06 00 00 00 2C 01 00 00 "    // the area, widened to 18 bytes
                  "13 08 00 00 FE 01 FE 01 00 00 00 00 00 00 00 00 "    // modes; blocks of 254 lines
                  "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                  "< 06",
                  "> 1C 46", status,                                          // the lamp is warm
                  "> 1C 47", "< 02 00 DC 11 00 00 01 00 00 00 3C 03 00 00",   // 254 lines, then 46
                  "< image 4572 00", "> 06", "< image 828 00",
                  "> 1C 46", status,                                          // the carriage is home
              }));
  // clang-format on
}

TEST(ExtendedSet, RepeatsTheLastPixelAndLineBeyondTheEdgeOfTheGlass) {
  // This glass is 101 by 100 pixels at 300 dpi, so an area of 15 by 14 from (90, 90) overruns both
  // edges. Only ten of its lines exist.
  Bench bench(1, {.glass = {202, 200}});
  ASSERT_TRUE(bench.driver.Open());
  const ScannedPage scanned = bench.driver.Scan(ScanOf(90, 90, 15, 14, Bench::kDpi));
  ASSERT_EQ(scanned.lines, 14u);
  // Eleven pixels are left of the glass, of which the scanner can send an even number.
  EXPECT_EQ(scanned.image, Generate(scanned.image, [&](auto x, auto y, int channel) {
              // Positions stop at 9 in both directions: pixel (12, 13) of the result must equal
              // page pixel (99, 99).
              return bench.page.Image().At(90 + std::min(x, 9u), 90 + std::min(y, 9u), channel);
            }));
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(ExtendedSet, AlignsLinesForModelsThatAskForIt) {
  Bench bench(1, {.glass = {200, 200}}, "wUsePixelConverters = 16");
  ASSERT_TRUE(bench.driver.Open());
  EXPECT_EQ(bench.driver.Scan(ScanOf(79, 0, 21, 9, Bench::kDpi)).image, bench.page.Image().Crop(79, 0, 21, 9));
  // The glass is 100 pixels wide. The 21 pixels round up to 32, which do not fit from 79, so the
  // scan starts at 100 - 32 = 68 and the driver drops the first 11 pixels of each line.
  EXPECT_EQ(bench.scanner.Recorded().scans.at(0).left, 68u);
  EXPECT_EQ(bench.scanner.Recorded().scans.at(0).width, 32u);
}

TEST(ExtendedSet, ReadsOnTheCallersThreadWhenThatIsNotTheOpener) {
  Bench bench;
  ASSERT_TRUE(bench.driver.Open());
  // The join comes before the next check, so the two scans never overlap. The flag describes the
  // latest scan: it is set after one from another thread and cleared again by one from the thread
  // that opened the driver.
  std::thread([&] { bench.ExpectWholePageScans(); }).join();
  EXPECT_TRUE(bench.driver->IPMIsSingleThreadScan());
  bench.ExpectWholePageScans();
  EXPECT_FALSE(bench.driver->IPMIsSingleThreadScan());
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(ExtendedSet, HoldsCommandsBackWhileLinesAreQueued) {
  Bench bench;
  ASSERT_TRUE(bench.driver.Open());
  PMScanParameter request = Bench::WholePage();
  Picture image(request.lWidth, request.lHeight, 3, 8);
  PMImageInfo info;
  ASSERT_TRUE(bench.driver->IPMInitAcquire(&request, nullptr));
  // The buffer holds exactly one line, so the rest of the page is still to be fetched while the
  // following calls are made.
  ASSERT_TRUE(bench.driver->IPMAcquireImage(image.Row(0).data(), image.RowBytes(), &info));

  std::uint32_t word = 0;
  EXPECT_EQ(bench.Status(OptionType::kFlatbed), kPMStatusReady);
  EXPECT_TRUE(bench.driver->IPMCaptureScanner(true));
  EXPECT_TRUE(bench.driver->IPMGetMaintenanceCount(EMaintenanceCount::kTotal, &word));
  EXPECT_TRUE(bench.driver->IPMGetEventStatus(4, &word));
  EXPECT_TRUE(bench.driver->IPMIsMoreData());
  // The calls above succeed without their commands being sent in the middle of the page. Counts
  // cannot be negative, so a sum of 0 means that none of the three went out.
  EXPECT_EQ(bench.Count("ESC (") + bench.Count("ESC E2") + bench.Count("ESC !"), 0);

  // The remaining lines are taken in one call, straight behind the first, so the whole image can
  // be compared.
  ASSERT_TRUE(bench.driver->IPMAcquireImage(image.Row(1).data(), image.Bytes().size() - image.RowBytes(), &info));
  EXPECT_EQ(image, bench.page.Image());
  EXPECT_FALSE(bench.driver->IPMIsMoreData());
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(ExtendedSet, ReleasesInTheBackgroundAfterTheLastFrameOfAWatchedJob) {
  Bench bench;
  ASSERT_TRUE(bench.driver.Open());
  PMScanParameter request = ScanOf(0, 0, 16, 16, Bench::kDpi);
  request.bUserInterface = request.bIndicator = true;
  ASSERT_TRUE(bench.driver->IPMCaptureScanner(true));
  ASSERT_EQ(bench.driver.Scan(request).error, kPMNoError);

  std::atomic<bool> carriageHome = false;
  // The reply to the release command is held until the flag is raised, which keeps the release
  // unfinished for as long as the test needs.
  bench.scanner.FilterReplies([&](std::string_view command, sim::Bytes&) {
    if (command == "ESC )") carriageHome.wait(false);
  });
  // This returns while the reply is still held, so the release must be running on another thread.
  // If it ran on this one, the test would hang here.
  EXPECT_TRUE(bench.driver->IPMCaptureScanner(false));
  std::uint32_t word = 0;
  EXPECT_TRUE(bench.driver->IPMGetEventStatus(4, &word));
  EXPECT_EQ(word, kPMEventNone);
  // While the release is pending, an event query succeeds with no event, but a status query fails
  // with kPMErrSending.
  EXPECT_FALSE(bench.driver->IPMGetScannerStatus(OptionType::kFlatbed, &word));
  EXPECT_EQ(bench.driver.Error(), kPMErrSending);

  // The flag must change before the notification, as a waiter that still sees false goes back to
  // sleep. Only then can the release end and the reset go through.
  carriageHome = true;
  carriageHome.notify_all();
  EXPECT_TRUE(bench.driver->IPMReset());
  EXPECT_FALSE(bench.scanner.Captured());
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(D1Set, PutsTheColourRowsInOrderAtEveryLevel) {
  for (std::uint8_t level = 1; level <= 5; ++level) {
    Bench bench(2, {.rowOrder = level});
    ASSERT_TRUE(bench.driver.Open());
    EXPECT_EQ(bench.driver.Scan(ScanOf(0, 0, 9, 20, Bench::kDpi)).image, bench.page.Image().Crop(0, 0, 9, 20));
    // Twenty lines are asked for but 28 scanned. The three colour rows lie apart, and the 8 extra
    // lines let each colour cover the whole area at any row order.
    EXPECT_EQ(bench.scanner.Recorded().scans.at(0).height, 28u);
  }
}

TEST(D1Set, SharpensOutsideTheCentralZoneOnly) {
  Bench bench(2, {}, "Sharpness = 100 50");  // all but the outer 8 mm, which is 94 pixels
  ASSERT_TRUE(bench.driver.Open());
  for (const int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const sim::Page page = sim::NoisePage(200, 10, Bench::kDpi, 4, 3, depth);
    bench.scanner.PlaceOnGlass(page);
    const Picture image = bench.driver.Scan(InFormat(ScanOf(0, 0, 200, 10, Bench::kDpi), 3, depth)).image;
    int sharpened = 0;
    // Whole columns are compared, as a single sample may come out unchanged by chance. Columns 90
    // to 94 are in neither check, because the strength fades towards the central zone.
    for (std::uint32_t x = 0; x < 90; ++x) sharpened += image.Crop(x, 0, 1, 10) != page.Image().Crop(x, 0, 1, 10);
    EXPECT_EQ(sharpened, 90);
    EXPECT_EQ(image.Crop(95, 0, 105, 10), page.Image().Crop(95, 0, 105, 10));
  }
}

TEST(Interpreter, CarriesTheCommandsAndReportsProgressAndCancel) {
  Bench bench(2, {}, "wInterpreter = 1  szInterpreterName[2] = \"RelayInterpreter\"");
  // The plug-in is not installed yet, so opening fails. The same driver object must open once it
  // has been added.
  EXPECT_FALSE(bench.driver.Open());
  EXPECT_EQ(bench.driver.Error(), kPMErrDeviceMissing);

  bench.driver.source.AddPlugIn(TestBundle("RelayInterpreter.bundle"));
  ASSERT_TRUE(bench.driver.Open());
  // The relay asks for progress on long reads, and a return of true here cancels. The first report
  // above zero percent therefore ends the scan partway.
  const auto cancelOnceUnderWay = [](DialogType, std::int32_t percent) { return percent > 0; };
  EXPECT_EQ(bench.driver.Scan(Bench::WholePage(), cancelOnceUnderWay).error, kPMErrCancelled);
  EXPECT_EQ(bench.Count("CAN"), 1);
  // Aborting after the cancel succeeds as well, and the full page that follows shows that neither
  // leaves anything behind.
  EXPECT_TRUE(bench.driver->IPMAbortScan());
  bench.ExpectWholePageScans();
}

}  // namespace
}  // namespace test
