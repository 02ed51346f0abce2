// The suite timed beside a yardstick in each iteration of one run, so that their ratio comes from one machine state:
// both sums, and the counters that report their means and the ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace bench {

class SideBySide {
 public:
  void Add(double oursSeconds, double yardstickSeconds) {
    ours_ += oursSeconds;
    yardstick_ += yardstickSeconds;
  }

  // "OURS_ms" and "YARDSTICK_ms", the means over the run's iterations, and "ratio", ours over the yardstick's.
  void Report(benchmark::State& state, const std::string& ours, const std::string& yardstick) const {
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters[ours + "_ms"] = ours_ / runs * 1000;
    state.counters[yardstick + "_ms"] = yardstick_ / runs * 1000;
    state.counters["ratio"] = yardstick_ > 0 ? ours_ / yardstick_ : 0;
  }

 private:
  double ours_ = 0;
  double yardstick_ = 0;
};

}  // namespace bench
