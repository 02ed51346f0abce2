// Whole scans through the plug-in's exports, on the simulated scanner, compared with what lies on the glass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/film/api/film_scanner.h"
#include "tests/support/api/folders.h"

namespace film {
namespace {

using platform::Bytes;
using testing::IsEmpty;
using Host = test::InterpreterHost;

constexpr std::uint8_t kAck = 0x06, kCan = 0x18, kEsc = 0x1B;
constexpr std::uint32_t kChartDpi = 400;

struct Colour {
  std::uint8_t r, g, b;
};

// White, with a red, a green and a dark blue patch; the edges lie at tenths of an inch.
Colour ChartAt(double x, double y) {
  // The bounds are half open, so x = 0.4, where the red and green patches touch, belongs to green.
  if (x >= 0.2 && x < 0.4 && y >= 0.2 && y < 0.4) return {200, 40, 40};
  if (x >= 0.4 && x < 0.6 && y >= 0.3 && y < 0.5) return {40, 180, 60};
  if (x >= 0.1 && x < 0.3 && y >= 0.5 && y < 0.7) return {30, 30, 120};
  return {255, 255, 255};
}

// Excludes a band around every tenth from 0.1 to 0.7 on both axes, even where no patch has an
// edge, because colours blend there. The margin is in inches and so covers more pixels at higher
// resolutions.
bool NearEdge(double x, double y, double margin) {
  for (int tenth = 1; tenth <= 7; ++tenth) {
    if (std::abs(x - tenth / 10.0) < margin || std::abs(y - tenth / 10.0) < margin) return true;
  }
  return false;
}

sim::Page Chart() {
  picture::Picture image(kChartDpi, kChartDpi, 3, 8);
  for (std::uint32_t y = 0; y < kChartDpi; ++y) {
    for (std::uint32_t x = 0; x < kChartDpi; ++x) {
      // Colours are taken at pixel centres: pixel 79 lies at 0.19875 inch and is white, pixel 80
      // at 0.20125 and is red, so the edge falls between them.
      const Colour c = ChartAt((x + 0.5) / kChartDpi, (y + 0.5) / kChartDpi);
      const auto row = image.Row(y);
      row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b;
    }
  }
  return {std::move(image), kChartDpi};
}

// As many pixels as dots per inch on each side, so the page measures one inch whatever the
// resolution.
sim::Page Flat(std::uint8_t level, std::uint32_t dpi = 100) {
  picture::Picture image(dpi, dpi, 3, 8);
  std::ranges::fill(image.Bytes(), level);
  return {std::move(image), dpi};
}

// White film with one dark speck, 0.04 inch across, its middle at (0.3, 0.3) inch.
sim::Page Speck() {
  picture::Picture image(kChartDpi, kChartDpi, 3, 8);
  std::ranges::fill(image.Bytes(), 255);
  // Pixels 112 to 127 at 400 dpi span 0.28 to 0.32 inch. The loop over x counts bytes, hence the
  // factor 3.
  for (std::uint32_t y = 112; y < 128; ++y) {
    for (std::uint32_t x = 3 * 112; x < 3 * 128; ++x) image.Row(y)[x] = 20;
  }
  return {std::move(image), kChartDpi};
}

// Where the green channel is darkest, as the mean of the darkest pixels' places.
std::pair<double, double> DarkestAt(const Bytes& image, std::uint32_t width, std::uint32_t height, int stride) {
  const auto green = [&](std::uint32_t x, std::uint32_t y) {
    // With three channels the offset of 1 selects green; with one channel it is 0.
    return image[(std::size_t{y} * width + x) * stride + (stride == 3)];
  };
  std::uint8_t darkest = 255;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) darkest = std::min(darkest, green(x, y));
  }
  double sx = 0, sy = 0, n = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Samples within 40 of the minimum count as well, which puts the result at the middle of a
      // blurred speck instead of at one noisy pixel. The darkest pixel itself qualifies, so n is
      // at least 1.
      if (green(x, y) <= darkest + 40) sx += x, sy += y, ++n;
    }
  }
  return {sx / n, sy / n};
}

// Connects the film plug-in to a simulated scanner with the chart on its glass. The clock speed is
// set outside the object, so the destructor returns it to 1 for the tests that follow.
class FilmScan : public testing::Test {
 protected:
  FilmScan() : host(test::Component("InterpreterFilm.bundle"), test::PipesTo(scanner.Pipes())) {
    platform::SetClockSpeed(1000);
    scanner.PlaceOnGlass(Chart());
  }
  ~FilmScan() override { platform::SetClockSpeed(1); }

  bool Start() { return host.Init() && host.Write({kEsc, 0xCD}); }

  // Comes before the host, whose construction uses this scanner's pipes; the host is also
  // destroyed first.
  sim::FilmScanner scanner;
  Host host;
};

TEST_F(FilmScan, FlatbedScansMatchTheChartInPlaceAndColour) {
  ASSERT_TRUE(Start());
  struct Case {
    std::uint32_t dpi;
    double left, top, size;
  };
  for (const Case& c : {Case{200, 0.05, 0.05, 0.7}, Case{600, 0.15, 0.15, 0.5}, Case{3200, 0.15, 0.25, 0.1},
                        Case{6400, 0.35, 0.25, 0.1}}) {
    test::ScanRequest request;
    request.mainDpi = request.subDpi = c.dpi;
    request.left = static_cast<std::uint32_t>(c.left * c.dpi);
    request.top = static_cast<std::uint32_t>(c.top * c.dpi);
    request.width = request.height = static_cast<std::uint32_t>(c.size * c.dpi);
    // Makes the width a multiple of 16: at 600 dpi, 0.5 inch is 300 pixels and becomes 288. The
    // height is left as it is.
    request.width -= request.width % 16;
    request.blockLines = 64;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image) << c.dpi;
    ASSERT_EQ(image->size(), std::size_t{3} * request.width * request.height) << c.dpi;
    int checked = 0, wrong = 0;
    for (std::uint32_t y = 0; y < request.height; y += 3) {
      for (std::uint32_t x = 0; x < request.width; x += 3) {
        // Positions come from the whole-pixel request rather than from the case's inches, so
        // rounding left and top down doesn't shift the comparison.
        const double inchX = (request.left + x + 0.5) / c.dpi, inchY = (request.top + y + 0.5) / c.dpi;
        if (NearEdge(inchX, inchY, 0.012)) continue;
        const Colour want = ChartAt(inchX, inchY);
        const std::uint8_t* got = image->data() + 3 * (std::size_t{y} * request.width + x);
        ++checked;
        if (std::abs(got[0] - want.r) > 24 || std::abs(got[1] - want.g) > 24 || std::abs(got[2] - want.b) > 24) {
          if (++wrong <= 3) {
            ADD_FAILURE() << c.dpi << " dpi at " << inchX << ", " << inchY << ": " << int(got[0]) << " " << int(got[1])
                          << " " << int(got[2]);
          }
        }
      }
    }
    // Guards against a pass with hardly anything compared, should the edge bands cover the area.
    EXPECT_GT(checked, 100) << c.dpi;
    EXPECT_EQ(wrong, 0) << c.dpi;
    // The record is cleared after each case, so its last pass belongs to this resolution.
    const auto passes = scanner.Recorded().passes;
    ASSERT_FALSE(passes.empty());
    EXPECT_TRUE(passes.back().picture && passes.back().shaded && passes.back().completed) << c.dpi;
    scanner.ClearRecord();
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

// Compares every third pixel each way with the chart and returns how many are off, reporting the
// first three. It reads three bytes a pixel without checking bounds, so the caller must have
// checked the image's size.
int CountWrong(const Bytes& image, const test::ScanRequest& request, int tolerance) {
  int wrong = 0;
  for (std::uint32_t y = 0; y < request.height; y += 3) {
    for (std::uint32_t x = 0; x < request.width; x += 3) {
      const double inchX = (request.left + x + 0.5) / request.mainDpi, inchY = (request.top + y + 0.5) / request.subDpi;
      if (NearEdge(inchX, inchY, 0.02)) continue;
      const Colour want = ChartAt(inchX, inchY);
      const std::uint8_t* got = image.data() + 3 * (std::size_t{y} * request.width + x);
      if (std::abs(got[0] - want.r) > tolerance || std::abs(got[1] - want.g) > tolerance ||
          std::abs(got[2] - want.b) > tolerance) {
        if (++wrong <= 3) {
          ADD_FAILURE() << "at " << inchX << ", " << inchY << ": " << int(got[0]) << " " << int(got[1]) << " "
                        << int(got[2]);
        }
      }
    }
  }
  return wrong;
}

TEST_F(FilmScan, PositiveAndNegativeFilmMatchTheChart) {
  ASSERT_TRUE(Start());
  for (const std::uint8_t filmType : {0, 1}) {
    // Both film types are held to the same chart: a negative on its orange base has to come back
    // with the picture's own colours. The dust layer is plain white, so it adds no specks.
    scanner.PlaceFilm({.picture = Chart(), .dust = Flat(255), .orangeBase = filmType == 1});
    test::ScanRequest request;
    request.source = 1;
    request.filmType = filmType;
    request.mainDpi = request.subDpi = 400;
    // 288 pixels at 400 dpi are 0.72 inch, enough to take in all three patches.
    request.width = request.height = 288;
    request.blockLines = 64;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image) << int(filmType);
    ASSERT_EQ(image->size(), std::size_t{3} * request.width * request.height);
    EXPECT_EQ(CountWrong(*image, request, 30), 0) << int(filmType);
    EXPECT_TRUE(scanner.Recorded().passes.back().filmLamp);
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(FilmScan, InfraredPassRegistersWithTheVisibleOne) {
  ASSERT_TRUE(Start());
  // The picture is blank and the speck exists in the dust layer alone, yet both passes have to
  // show it.
  scanner.PlaceFilm({.picture = Flat(255), .dust = Speck()});
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 800;
  request.width = request.height = 480;
  request.blockLines = 64;
  request.source = 4;
  const auto visible = host.Scan(request);
  ASSERT_TRUE(visible);
  request.source = 3;
  const auto infrared = host.Scan(request);
  ASSERT_TRUE(infrared);
  ASSERT_EQ(infrared->size(), visible->size());
  EXPECT_TRUE(scanner.Recorded().passes.back().infrared);
  const auto [vx, vy] = DarkestAt(*visible, request.width, request.height, 3);
  const auto [ix, iy] = DarkestAt(*infrared, request.width, request.height, 3);
  // The speck lies 0.3 inch in, and both passes see it there.
  EXPECT_NEAR(vx, 240, 4);
  // 0.3 inch at 800 dpi is pixel 240, and 4 pixels are 0.005 inch.
  EXPECT_NEAR(vy, 240, 4);
  // The two passes have to agree with each other more closely, within 2 pixels or 0.0025 inch,
  // than with the true position.
  EXPECT_NEAR(ix, vx, 2);
  EXPECT_NEAR(iy, vy, 2);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(FilmScan, DualLightPassesReturnEachLampsPicture) {
  ASSERT_TRUE(Start());
  // The two pages stand for what each lamp sees, 90 in pass 1 and 210 in pass 2. The levels lie so
  // far apart that a mix-up of the lamps can't stay within the tolerance of 12.
  scanner.PlaceOnGlass(Flat(90), Flat(210));
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 600;
  request.left = request.top = 60;
  request.width = request.height = 240;
  request.blockLines = 60;
  for (const std::uint8_t pass : {1, 2}) {
    request.dualLightPass = pass;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image) << int(pass);
    ASSERT_EQ(image->size(), std::size_t{3} * request.width * request.height);
    // Takes rows 20 to 219 of the 240, leaving out 20 at either end. The extremes cover all three
    // channels, so one stray sample is enough to fail.
    const auto [low, high] =
        std::ranges::minmax(std::span(*image).subspan(3 * 20 * request.width, 3 * 200 * request.width));
    const int expected = pass == 1 ? 90 : 210;
    EXPECT_GE(low, expected - 12) << int(pass);
    EXPECT_LE(high, expected + 12) << int(pass);
  }
  EXPECT_TRUE(scanner.Recorded().passes.back().dualLight);
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

// Breaks off a scan in several ways on one connection and demands a correct scan after each, which
// shows that neither the interpreter nor the device keeps state from the broken one.
TEST_F(FilmScan, EveryInterruptionIsFollowedByAGoodScan) {
  ASSERT_TRUE(Start());
  scanner.PlaceOnGlass(Flat(128));
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 200;
  request.width = request.height = 96;
  request.blockLines = 16;
  // Rows 8 to 87 must lie within 12 of the page's level, 128. An ASSERT in here leaves the lambda,
  // not the test, so later steps still run.
  const auto goodScan = [&](const char* after) {
    const auto image = host.Scan(request);
    ASSERT_TRUE(image) << after;
    const auto [low, high] =
        std::ranges::minmax(std::span(*image).subspan(3 * 8 * request.width, 3 * 80 * request.width));
    EXPECT_GE(low, 116) << after;
    EXPECT_LE(high, 140) << after;
  };
  goodScan("the start");

  scanner.WarmUp(sim::FilmScanner::kForever);
  ASSERT_EQ(host.Set(request), kAck);
  // An answer does arrive, and the failure is reported inside it; a missing answer would be a
  // different error.
  const auto warming = host.StartScan();
  ASSERT_TRUE(warming);
  EXPECT_TRUE(warming->Failed());
  EXPECT_FALSE(scanner.Scanning());
  // The host asks for the status until the lamp is warm.
  scanner.WarmUp(0);
  EXPECT_TRUE(host.AskFs('F', 16));
  goodScan("a warming lamp");

  ASSERT_EQ(host.Set(request), kAck);
  const auto info = host.StartScan();
  ASSERT_TRUE(info && !info->Failed());
  // One byte longer than the block's data; the short buffer further down shows that half a block
  // is refused.
  Bytes block(info->blockBytes + 1);
  ASSERT_TRUE(host.ReadInto(block));
  ASSERT_TRUE(host.Write({kCan}));
  // The acknowledgement has to be read here, or it would still be waiting when the next scan looks
  // for its own answer.
  EXPECT_EQ(host.ReadByte(), kAck);
  goodScan("a cancel");

  // A long scan takes several device reads; the callback is asked before each but the first.
  test::ScanRequest tall = request;
  // 600 lines instead of 96, so that there is a second device read for the callback to be asked
  // about.
  tall.height = 600;
  host.SetPreBufferRead([](std::int32_t) { return false; });
  EXPECT_FALSE(host.Scan(tall));
  EXPECT_EQ(host.InterpreterError(), 2);
  // Taken away before the next scan, which must run without being stopped.
  host.SetPreBufferRead({});
  goodScan("a stop by the callback");

  ASSERT_EQ(host.Set(request), kAck);
  const auto second = host.StartScan();
  ASSERT_TRUE(second && !second->Failed());
  Bytes shortBlock(second->blockBytes / 2);
  EXPECT_FALSE(host.ReadInto(shortBlock));
  goodScan("a short buffer");

  ASSERT_EQ(host.Set(tall), kAck);
  const auto third = host.StartScan();
  ASSERT_TRUE(third && !third->Failed());
  // Lets the scan begin and then breaks it while the image is being read, which is why the tall
  // request is used.
  host.FailTransferAfter(1);
  EXPECT_FALSE(host.ReadImage(*third));
  // A count this large is out of reach for the scans that follow, so it switches the failure off.
  host.FailTransferAfter(1000000000);
  goodScan("a failed transfer");
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

TEST_F(FilmScan, DocumentMatGivesTheHolderErrorAndThenAGoodScan) {
  ASSERT_TRUE(Start());
  scanner.PlaceFilm({.picture = Chart(), .dust = Flat(255)});
  scanner.SetHolder(sim::FilmHolder::kMat);
  test::ScanRequest request;
  request.source = 1;
  request.mainDpi = request.subDpi = 400;
  request.width = request.height = 96;
  ASSERT_EQ(host.Set(request), kAck);
  const auto info = host.StartScan();
  // The host gets a failed answer, while the reason, code 1, is what the scanner recorded
  // receiving.
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->Failed());
  EXPECT_EQ(scanner.Recorded().fatalCodes, Bytes{1});

  // The report latched the device's fatal state; the host initialises the scanner and scans again.
  scanner.SetHolder(sim::FilmHolder::kInPlace);
  EXPECT_EQ(host.Command(kEsc, '@'), kAck);
  EXPECT_TRUE(host.Scan(request));
}

}  // namespace
}  // namespace film

namespace film {
namespace {

// A scan that sharpens its lines, on the host's thread, leaves nothing that holds the interpreter in memory: released,
// it is gone, and loaded again it scans afresh.
TEST(FilmReload, IsGoneAfterASharpenedScan) {
  // Set by hand because this test does without the fixture, whose host would live until the end
  // and keep the plug-in loaded.
  platform::SetClockSpeed(1000);
  sim::FilmScanner scanner;
  scanner.PlaceOnGlass(Flat(128));
  const std::filesystem::path bundle = test::Component("InterpreterFilm.bundle");
  test::ScanRequest request;
  request.mainDpi = request.subDpi = 3200;  // sharpened at this resolution
  request.width = 96;
  request.height = 32;
  request.blockLines = 32;
  // The second round shows that the plug-in works again after having been unloaded once.
  for (int load = 0; load < 2; ++load) {
    {
      // The inner block ends the host's life before the check below, while the simulated scanner
      // lives on through both rounds.
      Host host(bundle, test::PipesTo(scanner.Pipes()));
      ASSERT_TRUE(host.Init() && host.Write({kEsc, 0xCD})) << load;
      const auto image = host.Scan(request);
      ASSERT_TRUE(image) << load;
      EXPECT_EQ(image->size(), std::size_t{3} * request.width * request.height);
    }
    EXPECT_FALSE(platform::OpenBundle(bundle)->IsLoaded()) << load;
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
  platform::SetClockSpeed(1);
}

}  // namespace
}  // namespace film
