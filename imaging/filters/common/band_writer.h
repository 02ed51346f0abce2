#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "imaging/filters/common/base.h"

namespace imgflt {

// Output lines that were computed before the caller wanted them.
using HeldLines = std::deque<std::vector<std::uint8_t>>;

// Fills one output band: first with the held lines, then with new ones, which are computed in place. Those that do not
// fit are held for the next band.
class BandWriter {
 public:
  // `out` has its layout, and in `lines` the number wanted; from here on `lines` is the number delivered.
  BandWriter(tagIMAGE_INFO& out, HeldLines& held, std::size_t lineBytes)
      : out_(out), held_(held), lineBytes_(lineBytes), wanted_(out.lines) {
    for (out_.lines = 0; out_.lines < wanted_ && !held_.empty(); held_.pop_front()) {
      std::ranges::copy(held_.front(), LineOf(out_, out_.lines++));
    }
  }

  // Where to compute the next line.
  std::uint8_t* NextLine() {
    return out_.lines < wanted_ ? LineOf(out_, out_.lines++) : held_.emplace_back(lineBytes_).data();
  }

 private:
  tagIMAGE_INFO& out_;
  HeldLines& held_;
  std::size_t lineBytes_;
  std::int64_t wanted_;
};

}  // namespace imgflt
