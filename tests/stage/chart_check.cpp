// Tells whether a file is a scan of the built-in test chart, the simulated scanner's first page, made at DPI (by
// default 300): chart_check FILE [DPI]
//
// The scan covers the scanner's whole bed, so it may be larger than the chart; what lies beyond the chart must be
// white. A picture that cannot be read, has the wrong size, or strays from the chart fails.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "companions/picture/api/picture.h"
#include "sim/common/api/page.h"

namespace {

// A scan takes the chart's pixel under the middle of each of its own, and keeps it up to rounding; a blank, shifted or
// noisy picture is far beyond this.
constexpr double kMostMeanDifference = 4.0;  // in 8-bit levels

int Fail(const std::string& why) {
  std::fprintf(stderr, "chart_check: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return Fail("usage: chart_check FILE [DPI]");
  const std::uint32_t dpi = argc == 3 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 300;
  try {
    const picture::Picture scan = picture::Load(argv[1]);
    const sim::Page chart = sim::TestChart();
    if (scan.Channels() != 3 || scan.Depth() != 8) return Fail("the scan is not 8-bit colour");
    if (scan.Width() < chart.WidthAt(dpi) || scan.Height() < chart.HeightAt(dpi) ||
        scan.Width() > chart.WidthAt(dpi) * 11 / 10 || scan.Height() > chart.HeightAt(dpi) * 11 / 10)
      return Fail("a scan of " + std::to_string(scan.Width()) + " by " + std::to_string(scan.Height()) +
                  " pixels cannot hold the chart");

    double difference = 0;
    for (std::uint32_t y = 0; y < scan.Height(); ++y) {
      const auto row = scan.Row(y);
      for (std::uint32_t x = 0; x < scan.Width(); ++x) {
        for (int channel = 0; channel < 3; ++channel) {
          const int expected = chart.Sample(chart.Under(x, dpi), chart.Under(y, dpi), channel) >> 8;
          difference += std::abs(row[x * 3 + channel] - expected);
        }
      }
    }
    const double mean = difference / (3.0 * scan.Width() * scan.Height());
    if (mean > kMostMeanDifference) return Fail("the scan strays from the chart by " + std::to_string(mean));
    std::printf("%s is the test chart (%u by %u pixels, %.2f levels from it on average)\n", argv[1], scan.Width(),
                scan.Height(), mean);
    return 0;
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
