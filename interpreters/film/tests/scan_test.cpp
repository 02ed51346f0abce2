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

constexpr std::uint8_t kAck = 0x06, kEsc = 0x1B;
constexpr std::uint32_t kChartDpi = 400;

struct Colour {
  std::uint8_t r, g, b;
};

// White, with a red, a green and a dark blue patch; the edges lie at tenths of an inch.
Colour ChartAt(double x, double y) {
  if (x >= 0.2 && x < 0.4 && y >= 0.2 && y < 0.4) return {200, 40, 40};
  if (x >= 0.4 && x < 0.6 && y >= 0.3 && y < 0.5) return {40, 180, 60};
  if (x >= 0.1 && x < 0.3 && y >= 0.5 && y < 0.7) return {30, 30, 120};
  return {255, 255, 255};
}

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
      const Colour c = ChartAt((x + 0.5) / kChartDpi, (y + 0.5) / kChartDpi);
      const auto row = image.Row(y);
      row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b;
    }
  }
  return {std::move(image), kChartDpi};
}

class FilmScan : public testing::Test {
 protected:
  FilmScan() : host(test::Component("InterpreterFilm.bundle"), test::PipesTo(scanner.Pipes())) {
    platform::SetClockSpeed(1000);
    scanner.PlaceOnGlass(Chart());
  }
  ~FilmScan() override { platform::SetClockSpeed(1); }

  bool Start() { return host.Init() && host.Write({kEsc, 0xCD}); }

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
    request.width -= request.width % 16;
    request.blockLines = 64;
    const auto image = host.Scan(request);
    ASSERT_TRUE(image) << c.dpi;
    ASSERT_EQ(image->size(), std::size_t{3} * request.width * request.height) << c.dpi;
    int checked = 0, wrong = 0;
    for (std::uint32_t y = 0; y < request.height; y += 3) {
      for (std::uint32_t x = 0; x < request.width; x += 3) {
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
    EXPECT_GT(checked, 100) << c.dpi;
    EXPECT_EQ(wrong, 0) << c.dpi;
    const auto passes = scanner.Recorded().passes;
    ASSERT_FALSE(passes.empty());
    EXPECT_TRUE(passes.back().picture && passes.back().shaded && passes.back().completed) << c.dpi;
    scanner.ClearRecord();
  }
  EXPECT_THAT(scanner.Complaints(), IsEmpty());
}

}  // namespace
}  // namespace film
