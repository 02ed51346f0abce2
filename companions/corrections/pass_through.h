// A correction through work files that copies the input into the output unchanged, row by row, reporting progress
// and stopping when asked. WxFC and WxMBC are made of it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <optional>

#include "companions/corrections/raw_rows.h"
#include "imaging/api/pixels.h"
#include "scan/imageproc/api/libraries/fringe.h"

namespace corrections {

class PassThrough {
 public:
  std::int32_t Begin(std::int32_t lines, std::int32_t pixels, std::int32_t bitsPerSample, FCProgressProc progress) {
    if (lines <= 0 || pixels <= 0 || (bitsPerSample != 8 && bitsPerSample != 16)) return fc::kBadParameter;
    run_ = Run{lines, imaging::RowBytes(pixels, 3 * bitsPerSample), progress};
    return fc::kDone;
  }

  std::int32_t Process(const char* output, const char* input) const {
    if (!run_) return fc::kNotBegun;
    if (!output || !input) return fc::kBadParameter;
    RowFile from(input, "rb", run_->rowBytes), to(output, "wb", run_->rowBytes);
    if (!from.IsOpen() || !to.IsOpen()) return fc::kFileFailed;
    Progress progress(run_->progress, run_->lines);
    for (std::int64_t y = 0; y < run_->lines; ++y) {
      if (!from.Read()) return Abandon(to, output, fc::kFileFailed);
      std::copy_n(from.Row(), from.RowBytes(), to.Row());
      if (!to.Write()) return Abandon(to, output, fc::kFileFailed);
      if (progress.RowDone(y + 1)) return Abandon(to, output, fc::kCancelled);
    }
    return to.Close() ? fc::kDone : Abandon(to, output, fc::kFileFailed);
  }

  std::int32_t End() {
    const bool begun = run_.has_value();
    run_.reset();
    return begun ? fc::kDone : fc::kNotBegun;
  }

 private:
  struct Run {
    std::int64_t lines, rowBytes;
    FCProgressProc progress;
  };

  // A half-written output must not pass for a corrected frame.
  static std::int32_t Abandon(RowFile& file, const char* path, std::int32_t result) {
    file.Close();
    std::remove(path);
    return result;
  }

  std::optional<Run> run_;
};

}  // namespace corrections
