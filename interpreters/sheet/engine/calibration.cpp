// Measuring a mode's shading anew with the white calibration sheet: light-on times, front-end codes, the dark level
// and the gain of every element.
#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "interpreters/sheet/engine/device.h"
#include "interpreters/sheet/engine/pixels.h"
#include "interpreters/sheet/shims.h"

namespace sheet {
namespace {

// Measures the corrections for one scan mode and hands them on for storage. MeasureMode runs the
// steps in a fixed order: light-on times, front-end offset and gain codes, dark level per element,
// then white gain per element, each measured with the results of the steps before it. Measure
// fills work_, the steps turn those samples into result_, and Planes reorders result_ into one
// plane per channel. The settings travel in a CalibInfo that the steps change in place, and the
// light times stay in lightTimes_, with slot 0 up to 300 dpi and slot 1 above. The last methods
// write flash and the NVRAM status records.
constexpr std::uint32_t kImageAddress = 0x10000000;
// Limits on the 16-bit peaks seen by the light-time search: kPeakLow ends the offset search,
// kDoneLow to kDoneHigh is the accepted band, kFarBelow selects the large step, and kTooDimAtEnd
// is the least peak accepted once a time has reached the line period.
constexpr int kPeakLow = 3824, kDoneLow = 15300, kDoneHigh = 18104, kFarBelow = 10454, kTooDimAtEnd = 11730;
constexpr double kOffsetStep = 44.5467;

// Code 75 gives 208 / 208 = 1.0 and code 179 gives 208 / 104 = 2.0. Codes must stay within 0 to
// 255, which keeps the divisor at 28 or more.
double GainOf(int code) { return 208.0 / (283 - code); }

// The largest running mean of 8 samples, the partial means of the first 1 to 7 included.
int MaxAveWord(const std::vector<int>& samples) {
  int best = 0;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    sum += samples[i];
    // From the ninth sample on, the oldest one leaves the sum, so it covers at most 8 samples.
    // Averaging keeps a single bright sample from setting the peak by itself, except at the very
    // start.
    if (i >= 8) sum -= samples[i - 8];
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(i) + 1, 8);
    best = std::max(best, static_cast<int>(sum / count));
  }
  return best;
}

}  // namespace

// A nonzero argument clears bit 4 of register 3 and zero sets it, so LampOff(0) turns the lamp
// back on. The other bits come from the shadow.
int CDevice::LampOff(int off) {
  asic_->WriteReg(3, static_cast<std::uint8_t>(off != 0 ? asic_->Reg(3) & ~0x10 : asic_->Reg(3) | 0x10));
  return 1;
}

// Builds a flat slope table, 255 equal little-endian words holding the first light time, and
// writes it to two addresses before any register is touched. A failed download therefore leaves
// the registers as they were.
int CDevice::DownloadStillScanSlope() {
  const int red = Value("MultiExposure", 0, 100);
  std::vector<std::uint8_t> table;
  for (int i = 0; i < 255; ++i) {
    table.push_back(static_cast<std::uint8_t>(red));
    table.push_back(static_cast<std::uint8_t>(red >> 8));
  }
  if (asic_->WriteDramData(table.data(), static_cast<std::uint32_t>(table.size()), 0x10000000) != 1 ||
      asic_->WriteDramData(table.data(), static_cast<std::uint32_t>(table.size()), 0x10008000) != 1) {
    return 0;
  }
  const std::int64_t period = asic_->Reg(56) << 8 | asic_->Reg(57);
  // The line period minus the widths held in registers 23 and 29, the latter counted twice. With a
  // period of 3000 and fields of 10 and 5, this gives 3000 - (10 + 10) = 2980.
  const std::int64_t e = period - ((asic_->Reg(23) & 0x3F) + (asic_->Reg(29) & 0x1F) * 2);
  asic_->SetReg(33, 1);
  asic_->SetReg(105, 1);
  // Both three-register values keep the top three bits of their first register and replace the low
  // 21 bits, here with zero and below with the remaining period.
  asic_->SetMultiReg(96, 3, static_cast<std::uint32_t>((asic_->Reg(96) >> 5) << 21));
  asic_->SetMultiReg(99, 3, static_cast<std::uint32_t>((asic_->Reg(99) >> 5) << 21 | (e & 0x1FFFFF)));
  asic_->SetReg(2, static_cast<std::uint8_t>((asic_->Reg(2) & ~0x38) | 0x40));
  asic_->SetReg(30, asic_->Reg(30) & 0xF0);
  asic_->SetReg(157, static_cast<std::uint8_t>((asic_->Reg(157) & 0xF1) | 4));
  asic_->WriteReg(36, 1);
  return 1;
}

// Changes the mode's MultiExposure setting in memory. A missing setting, a string or a list of
// fewer than three values is left alone without an error.
void CDevice::SetTimes(int red, int green, int blue) {
  if (ITEM* times = Attribute("MultiExposure"); times != nullptr && !times->IsString() && times->count >= 3) {
    times->values[0] = red;
    times->values[1] = green;
    times->values[2] = blue;
  }
}

// Stages three offset codes from register 0x20 and three gain codes from 0x28, then flushes them.
// The flush also sends whatever other front-end registers are pending.
int CDevice::SendCodes(const CalibInfo& info) {
  for (int c = 0; c < 3; ++c) {
    afe_->SetReg(0x20 + c, static_cast<std::uint16_t>(info.offset[c]));
    afe_->SetReg(0x28 + c, static_cast<std::uint16_t>(info.gain[c]));
  }
  return afe_->WriteAllRegs();
}

// One measurement: start, read the lines into the work buffer, stop, interleave.
int CDevice::Measure(std::int64_t lines, bool interleave) {
  // The line count stays changed in working_ afterwards, so a caller that needs the old one must
  // save it and put it back, as the light-time search does.
  working_.lines = lines;
  const std::int64_t bytes = working_.bytesPerLine * lines;
  work_.assign(static_cast<std::size_t>(bytes), 0);
  DoStartScan();
  const int read = asic_->SetupReadTransaction(static_cast<std::uint64_t>(bytes), kImageAddress) == 1 &&
                           asic_->ReadData(work_.data(), static_cast<std::uint64_t>(bytes)) == 1
                       ? 1
                       : 0;
  // The scan is stopped before the read result is looked at, so a failed read does not leave it
  // running.
  DoStopScan();
  if (read != 1) return 0;
  if (interleave) CISReArrange(work_.data(), static_cast<int>(bytes));
  return 1;
}

namespace {

// Sample i of line `line` of the work buffer (16-bit little-endian).
int Sample(const std::vector<std::uint8_t>& work, std::int64_t lineSamples, std::int64_t line, std::int64_t i) {
  const std::size_t at = static_cast<std::size_t>(2 * (line * lineSamples + i));
  return work[at] | work[at + 1] << 8;
}

}  // namespace

// Finds the colour light times in two stages: first the offsets are raised until every channel
// shows a signal, then each channel's time is lengthened until its peak falls in the accepted
// band. It changes info.offset and MultiExposure, and puts working_ back on every exit that
// follows a change to it.
int CDevice::AutoAdjustCISLightTime(CalibInfo& info) {
  const IMGDEF saved = working_;
  SendCodes(info);
  asic_->WriteReg(1, asic_->Reg(1) & ~0x20);
  const int slot = working_.resolution > 300 ? 1 : 0;
  // Grey modes measure nothing here. They take entries 3 to 5, which a colour run in the same
  // resolution slot has derived, so colour has to be calibrated first for these to be fresh.
  if (working_.bits == 16) {
    SetTimes(lightTimes_[slot][3], lightTimes_[slot][4], lightTimes_[slot][5]);
    return 1;
  }
  working_.flags = kStillScan;
  const std::int64_t pixels = working_.pixels;
  const auto peaks = [&](std::array<int, 3>& p) {
    if (Measure(1) != 1) return false;
    for (int c = 0; c < 3; ++c) {
      std::vector<int> samples;
      // Only a window of the line is judged, from pixel 300 over at most seven inches: at 300 dpi
      // pixels 300 to 2399, or fewer if the line is shorter.
      for (std::int64_t x = 300; x < std::min<std::int64_t>(pixels, 300 + 7 * working_.resolution); ++x) {
        samples.push_back(Sample(work_, 3 * pixels, 0, 3 * x + c));
      }
      p[c] = MaxAveWord(samples);
    }
    return true;
  };
  std::array<int, 3> times = {50, 50, 50}, p{};
  SetTimes(50, 50, 50);
  while (true) {
    if (!peaks(p)) return working_ = saved, 0;
    if (p[0] > kPeakLow && p[1] > kPeakLow && p[2] > kPeakLow) break;
    bool stop = false;
    for (int c = 0; c < 3; ++c) {
      // Offsets rise by 8 a round while the light time stays at 50. An offset of 250 would become
      // 258, so it is capped at 255, sent once more, and the search goes on to the light times
      // with what it has.
      const int raised = info.offset[c] + 8;
      stop = stop || raised > 254;
      info.offset[c] = std::min(raised, 255);
    }
    SendCodes(info);
    if (stop) break;
  }
  // The steps are 100 and 20 up to 300 dpi, 200 and 40 above.
  const int large = working_.resolution > 300 ? 200 : 100, small = large / 5;
  std::array<bool, 3> done{}, overflowed{};
  const int period = asic_->Reg(56) << 8 | asic_->Reg(57);
  for (int round = 0; round < 1000; ++round) {
    SetTimes(times[0], times[1], times[2]);
    if (!peaks(p)) return working_ = saved, 0;
    for (int c = 0; c < 3; ++c) {
      if (done[c]) continue;
      // For example, at 300 dpi a peak of 9000 at time 50 moves the time to 150; a peak of 14000
      // there moves it to 170; a peak of 16000 then ends the search for this channel, whose time
      // no longer changes.
      if (p[c] >= kDoneLow && p[c] <= kDoneHigh) {
        done[c] = true;
      } else if (p[c] <= kFarBelow) {
        times[c] += large;
      } else if (p[c] > kDoneHigh) {
        // A channel that overshoots restarts once from 60. A second overshoot means that the steps
        // cannot land in the band, and the calibration fails.
        if (overflowed[c]) return working_ = saved, 0;
        times[c] = 60;
        overflowed[c] = true;
      } else {
        times[c] += small;
      }
    }
    const bool allDone = done[0] && done[1] && done[2];
    const bool inPeriod = times[0] < period && times[1] < period && times[2] < period;
    if (inPeriod && !allDone) continue;
    // Reaching the line period ends the search even if a channel is not done. The peaks, measured
    // before the last increase, must then all be at least kTooDimAtEnd.
    if (!inPeriod && (p[0] < kTooDimAtEnd || p[1] < kTooDimAtEnd || p[2] < kTooDimAtEnd)) return working_ = saved, 0;
    std::uint16_t* record = lightTimes_[slot];
    for (int c = 0; c < 3; ++c) record[c] = static_cast<std::uint16_t>(times[c]);
    // Entries 3 to 5 are running sums of one third of each colour time, for the grey modes. Times
    // of 300, 330 and 360 give 100, 210 and 330.
    record[3] = static_cast<std::uint16_t>(times[0] / 3);
    record[4] = static_cast<std::uint16_t>(times[0] / 3 + times[1] / 3);
    record[5] = static_cast<std::uint16_t>(times[0] / 3 + times[1] / 3 + times[2] / 3);
    SetTimes(times[0], times[1], times[2]);
    working_ = saved;
    return 1;
  }
  working_ = saved;
  return 0;
}

// Settles on one offset and one gain code shared by all three channels, sends them, and records
// them in the shading buffer. With line shading on, the codes are first corrected from a
// measurement; otherwise those already in info are used.
int CDevice::AfeCalibration(CalibInfo& info) {
  asic_->WriteReg(1, asic_->Reg(1) & ~0x20);
  const std::int64_t pixels = working_.pixels;
  const bool colour = working_.bits == 48;
  if (info.lineShading && GetAttributeInt("RAW", "IsRawFlag", 0) == 0) {
    const std::int64_t lines = Value("LineShadingLine", 0, 10);
    if (Measure(lines) != 1) return 0;
    const std::int64_t step = colour ? 3 : 1;
    std::array<int, 3> dark{}, white{};
    for (int c = 0; c < 3; ++c) {
      const int channel = colour ? c : 0;
      int least = 0xFFFF;
      // The dark level is the smallest sample among the first opticalBlack[1] pixels of the last
      // line. The white level below is the peak running mean between the two margins. A grey mode
      // reads the same samples for all three channels.
      for (int x = 0; x < info.opticalBlack[1] && x < pixels; ++x) {
        least = std::min(least, Sample(work_, step * pixels, lines - 1, step * x + channel));
      }
      std::vector<int> samples;
      for (std::int64_t x = info.opticalBlack[0]; x < pixels - info.opticalBlack[2]; ++x) {
        samples.push_back(Sample(work_, step * pixels, lines - 1, step * x + channel));
      }
      dark[c] = least;
      white[c] = MaxAveWord(samples);
    }
    const auto range = [&](int c) { return white[c] - dark[c]; };
    // The channel with the widest span from dark to white becomes the reference; channel 2 wins a
    // tie with channel 1, and channel 0 must be strictly wider.
    int reference = range(2) < range(1) ? 1 : 2;
    if (range(0) > range(reference)) reference = 0;
    const double m = dark[reference], o = range(reference);
    for (int c = 0; c < 3; ++c) {
      const int g = info.gain[c], f = info.offset[c];
      const int span = info.lineGain[c] - info.lineDark[c];
      if (span == 0) return 0;
      // Scales the gain so that the reference range would meet the target span. With g = 75, a
      // range of 20000 and a target of 40000, the code is 283 - 208 * 20000 / 40000 = 179, which
      // doubles the gain.
      const int newGain = std::clamp(static_cast<int>(283 - (283 - g) * static_cast<std::int64_t>(o) / span), 0, 255);
      // Both dark levels are converted to offset codes at their own gain, and the difference is
      // rounded by the added half. Continuing with a measured dark of 1000 and a target of 500:
      // 22.45 - 5.61 + 0.5 = 17.34, so the offset rises by 17.
      const double shift = m / (GainOf(g) * kOffsetStep) - info.lineDark[c] / (GainOf(newGain) * kOffsetStep) + 0.5;
      info.gain[c] = newGain;
      info.offset[c] = std::clamp(f + static_cast<int>(shift), 0, 255);
    }
  }
  // The channel with the lowest gain code supplies both values for all three. Gains of 90, 80 and
  // 100 select channel 1.
  int chosen = info.gain[0] < info.gain[1] ? 0 : 1;
  if (info.gain[2] < info.gain[chosen]) chosen = 2;
  const int offset = info.offset[chosen], gain = info.gain[chosen];
  for (int c = 0; c < 3; ++c) {
    info.offset[c] = std::min(offset, 255);
    info.gain[c] = std::min(gain, 255);
  }
  if (SendCodes(info) != 1) return 0;
  const bool high = working_.resolution > 300;
  const std::size_t words = high ? 10802 : 5402;
  std::vector<std::uint16_t>& buffer = shading_[high ? 1 : 0];
  // Three planes of this many words are kept per resolution slot. Resizing preserves words already
  // there, and only the first two of each plane are replaced, by offset and gain.
  buffer.resize(3 * words, 0);
  for (int c = 0; c < 3; ++c) {
    buffer[c * words] = static_cast<std::uint16_t>(offset);
    buffer[c * words + 1] = static_cast<std::uint16_t>(gain);
  }
  return 1;
}

// Turns six words per pixel, a dark and gain pair for each channel, into three planes of such
// pairs. The pair of pixel 1, channel 2 moves from result_[10] and [11] to planes[4 * pixels + 2]
// and the next. result_ must still be in the per-pixel layout.
std::vector<std::uint16_t> CDevice::Planes() const {
  const std::size_t pixels = static_cast<std::size_t>(working_.pixels);
  std::vector<std::uint16_t> planes(6 * pixels);
  for (std::size_t x = 0; x < pixels; ++x) {
    for (int c = 0; c < 3; ++c) {
      planes[c * 2 * pixels + 2 * x] = result_[6 * x + 2 * c];
      planes[c * 2 * pixels + 2 * x + 1] = result_[6 * x + 2 * c + 1];
    }
  }
  return planes;
}

int CDevice::DownloadPlanes(const std::vector<std::uint16_t>& planes) {
  const std::size_t plane = planes.size() / 3;
  int result = 1;
  for (int c = 0; c < 3; ++c) {
    std::vector<std::uint8_t> bytes;
    // With bit 1 of register 1 clear, each plane is preceded by 8 zero bytes, which shifts its
    // first pair by that much.
    if ((asic_->Reg(1) & 0x02) == 0) bytes.assign(8, 0);
    for (std::size_t i = 0; i < plane; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(planes[c * plane + i]));
      bytes.push_back(static_cast<std::uint8_t>(planes[c * plane + i] >> 8));
    }
    result = asic_->WriteDramData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), planeAddress_[c]);
    if (result != 1) return result;
  }
  return result;
}

int CDevice::DarkShading(CalibInfo& info) {
  asic_->WriteReg(1, asic_->Reg(1) & ~0x20);
  const std::int64_t pixels = working_.pixels;
  const bool colour = working_.bits == 48;
  const std::int64_t lines = Value("DarkShadingLine", 0, 120);
  result_.assign(static_cast<std::size_t>(6 * pixels), 0);
  for (std::int64_t x = 0; x < pixels; ++x) {
    // Starting from dark 0 and unity gain gives every pixel a neutral correction, so the planes
    // can be downloaded even when no dark level is measured.
    for (int c = 0; c < 3; ++c) result_[6 * x + 2 * c + 1] = Unity();
  }
  if (lines > 0 && info.pixelDark) {
    LampOff(1);
    const int read = Measure(lines);
    // The lamp comes back on before the result is checked, so a failed read does not leave it off
    // for later steps.
    LampOff(0);
    if (read != 1) return 0;
    if (GetAttributeInt("RAW", "IsRawFlag", 0) == 0) {
      const std::int64_t samples = (colour ? 3 : 1) * pixels;
      for (std::int64_t i = 0; i < samples; ++i) {
        std::int64_t sum = 0;
        for (std::int64_t line = 0; line < lines; ++line) sum += Sample(work_, samples, line, i);
        // The mean over all lines, less the PixelDark level and never below zero: a mean of 900
        // with a level of 800 stores 100.
        const int dark = std::max<int>(0, static_cast<int>(sum / lines) - Value("PixelDark", static_cast<int>(i % 3)));
        if (colour) {
          result_[6 * (i / 3) + 2 * (i % 3)] = static_cast<std::uint16_t>(dark);
        } else {
          for (int c = 0; c < 3; ++c) result_[6 * i + 2 * c] = static_cast<std::uint16_t>(dark);
        }
      }
    }
  }
  return DownloadPlanes(Planes());
}

// Measures the white sheet and adds the gain words to the dark words that DarkShading left in
// result_, so it must run after it. Without lines or a PixelGain setting it returns 0 and stores
// nothing.
int CDevice::WhiteShading(CalibInfo& info) {
  asic_->WriteReg(1, asic_->Reg(1) | 0x20);
  const std::int64_t pixels = working_.pixels;
  const bool colour = working_.bits == 48;
  const std::int64_t lines = Value("WhiteShadingLine", 0, 100);
  if (lines <= 0 || !info.pixelGain) return 0;
  working_.flags &= ~kStillScan;
  // A measurement that could not be read is no calibration: nothing of it is stored.
  if (Measure(lines, false) != 1) return 0;
  const std::int64_t samples = (colour ? 3 : 1) * pixels;
  // Each plane of each line has its uncovered edges filled before the planes are interleaved.
  std::vector<std::uint16_t> row(static_cast<std::size_t>(pixels));
  for (std::int64_t r = 0; r < lines * (colour ? 3 : 1); ++r) {
    std::uint8_t* bytes = work_.data() + 2 * r * pixels;
    for (std::int64_t x = 0; x < pixels; ++x) row[x] = static_cast<std::uint16_t>(bytes[2 * x] | bytes[2 * x + 1] << 8);
    FillUncoveredEdges(row, working_.resolution);
    for (std::int64_t x = 0; x < pixels; ++x) {
      bytes[2 * x] = static_cast<std::uint8_t>(row[x]);
      bytes[2 * x + 1] = static_cast<std::uint8_t>(row[x] >> 8);
    }
  }
  CISReArrange(work_.data(), static_cast<int>(lines * working_.bytesPerLine));
  const std::uint32_t unity = Unity();
  // The gain that brings a white level u to the PixelGain target: a target of 50000 and a level of
  // 40000 give 1.25 times unity. A level of zero and a gain too large for 16 bits both become
  // 0xFFFF.
  const auto gainOf = [&](int channel, std::int64_t u) -> std::uint16_t {
    if (u <= 0) return 0xFFFF;
    const std::int64_t gain = std::int64_t{Value("PixelGain", channel)} * unity / u;
    return gain >= 65536 ? 0xFFFF : static_cast<std::uint16_t>(gain);
  };
  if (colour) {
    // How many of each element's samples are trimmed away depends on where the sheet is measured.
    const bool calibrationPosition = working_.source == 1 && working_.resolution <= 600;
    std::int64_t t = calibrationPosition ? (lines < 30 ? 10 : lines / 3) : (lines < 40 ? 10 : lines / 4);
    t = std::min(t, lines);
    for (std::int64_t i = 0; i < samples; ++i) {
      std::vector<int> v(static_cast<std::size_t>(lines));
      for (std::int64_t line = 0; line < lines; ++line) v[line] = Sample(work_, samples, line, i);
      const auto largest = std::max_element(v.begin(), v.end());
      *largest = work_[0] | work_[1] << 8;
      const std::int64_t total = std::accumulate(v.begin(), v.end(), std::int64_t{0});
      std::vector<int> sorted = v;
      std::sort(sorted.begin(), sorted.end());
      // Twice as many dark samples as bright ones are dropped. With 100 lines and t = 33, sorted
      // samples 33 to 83 remain. At least 16 lines are needed for anything to remain; otherwise
      // the level stays 0.
      const std::int64_t keepFrom = t, keepTo = lines - t / 2;
      std::int64_t u = 0;
      if (keepTo > keepFrom) {
        const std::int64_t kept = std::accumulate(sorted.begin() + keepFrom, sorted.begin() + keepTo, std::int64_t{0});
        const std::int64_t w = kept / (keepTo - keepFrom);
        std::int64_t low = sorted[keepFrom], high = sorted[keepTo - 1];
        // Narrows the band to within a tenth of the kept mean, so 40000 allows 36000 to 44000 at
        // most. If the kept samples are all equal, the band is that one value.
        if (w > low && w < high) {
          low = std::max<std::int64_t>(low, w * 9 / 10);
          high = std::min<std::int64_t>(high, w * 11 / 10);
        }
        std::int64_t outside = 0, outsideSum = 0;
        // The final level averages the samples in v that lie inside the band, including those the
        // trimming had set aside.
        for (const int sample : v) {
          if (sample < low || sample > high) ++outside, outsideSum += sample;
        }
        u = lines > outside ? (total - outsideSum) / (lines - outside) : 0;
      }
      work_[2 * i] = static_cast<std::uint8_t>(u);
      work_[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
      result_[6 * (i / 3) + 2 * (i % 3) + 1] = gainOf(static_cast<int>(i % 3), u);
    }
  } else {
    const int k = (asic_->Reg(4) >> 2) & 3;
    for (std::int64_t x = 0; x < pixels; ++x) {
      std::int64_t sum = 0;
      for (std::int64_t line = 0; line < lines; ++line) sum += Sample(work_, pixels, line, x);
      const std::int64_t mean = sum / lines;
      std::int64_t kept = 0, keptSum = 0;
      for (std::int64_t line = 0; line < lines; ++line) {
        const int sample = Sample(work_, pixels, line, x);
        // Only samples more than 512 below the mean are dropped: for a mean of 30000, those under
        // 29488. A mean under 512 keeps none, which leads to a gain of 0xFFFF.
        if (mean >= 512 && sample >= mean - 512) ++kept, keptSum += sample;
      }
      const std::int64_t u = kept > 0 ? keptSum / kept : 0;
      const std::uint16_t gain = gainOf(std::max(k - 1, 0), u);
      for (int c = 0; c < 3; ++c) result_[6 * x + 2 * c + 1] = gain;
    }
  }
  std::vector<std::uint16_t> planes = Planes();
  const std::size_t plane = planes.size() / 3;
  const int slot = working_.resolution > 300 ? 1 : 0;
  for (int c = 0; c < 3; ++c) {
    for (int w = 0; w < 3; ++w) {
      // The first words of each plane carry the light times instead of corrections for the first
      // pixels. Colour puts three in every plane; grey puts three in plane 0 and only the first in
      // the other two.
      planes[c * plane + w] = colour ? lightTimes_[slot][w] : lightTimes_[slot][3 + w];
      if (!colour && c > 0) break;
    }
  }
  result_ = planes;  // now three planes
  return UpdateShadingTable();
}

// Returns 1 on success, 0 when a step fails, and kDeviceGone when a power check finds no device,
// so callers must compare the result with 1.
int CDevice::MeasureMode() {
  CalibInfo info;
  // A default of -1 tells an absent setting from a real one, and an absent setting switches its
  // correction off.
  info.lineShading = Value("LineDark", 0, -1) != -1 && Value("LineGain", 0, -1) != -1;
  info.pixelDark = Value("PixelDark", 0, -1) != -1;
  info.pixelGain = Value("PixelGain", 0, -1) != -1;
  for (int i = 0; i < 3; ++i) {
    info.opticalBlack[i] = Value("OpticalBlack", i);
    info.lineDark[i] = Value("LineDark", i);
    info.lineGain[i] = Value("LineGain", i);
    info.offset[i] = afe_->Reg(0x20 + i);
    info.gain[i] = afe_->Reg(0x28 + i);
  }
  SetFlashVersion();
  if (working_.bits == 48 && working_.resolution <= 300) DeleteCalibrationFile();
  if (CheckPowerOn() == kDeviceGone) return kDeviceGone;
  SendCodes(info);
  // The still-scan set-up clears the low four bits of register 30, so they are saved here and put
  // back before the white measurement.
  const std::uint8_t register30 = asic_->Reg(30);
  // The motor is off for the light, front-end and dark measurements, and is powered again below
  // just before the white one.
  asic_->WriteReg(2, asic_->Reg(2) & ~0x10);
  MotorPower(0);
  if (AutoAdjustCISLightTime(info) != 1) return 0;
  Sleep(200);
  if (AfeCalibration(info) != 1) return 0;
  Sleep(200);
  if (CheckPowerOn() == kDeviceGone) return kDeviceGone;
  if (DarkShading(info) != 1) return 0;
  Sleep(200);
  ClearMotorCount();
  if (CheckPowerOn() == kDeviceGone) return kDeviceGone;
  MotorPower(1);
  asic_->WriteReg(2, asic_->Reg(2) | 0x10);
  asic_->WriteReg(30, static_cast<std::uint8_t>((asic_->Reg(30) & 0xF0) | (register30 & 0x0F)));
  const int stored = WhiteShading(info);
  Sleep(200);
  return stored;
}

int CDevice::StoreShadingData2Flash(const std::uint8_t* data, std::uint32_t bytes, std::uint32_t address) {
  if (GetAttributeInt("Init", "IsSkipStore2Flash", 0) == 1) return 1;
  if (SPI_Init() != 1 || SFlash_RDID() != 1) return 0xE118;
  if (SFlash_SectorErase(address) != 1) return 0xE104;
  std::vector<std::uint8_t> padded(data, data + bytes);
  // The data is filled up with 0xFF, the erased state of flash, to whole 1024-byte pages: 21604
  // bytes become 22 pages. Failures return nonzero codes, so only 1 means success.
  padded.resize((bytes + 1023) / 1024 * 1024, 0xFF);
  for (std::uint32_t page = 0; page < padded.size(); page += 1024) {
    if (SFlash_Write(address + page, padded.data() + page, 1024) != 1) return 0xE119;
    if (CheckPowerOn() != 1) return 0xE119;
  }
  return CheckPowerOn() == 1 ? 1 : 0xE119;
}

int CDevice::UpdateCalibStatus() {
  std::array<std::uint8_t, 16> status{};
  if (GetNVRam(kCalibStatusAddress, 16, status.data()) != 1) return 0;
  // Four records of four bytes: colour low and high resolution, then grey low and high. Grey at
  // 600 dpi is record 3, bytes 12 to 15. Each holds a flag, a zero and a little-endian count that
  // stops at 0xFFFF.
  const int pair = (requested_.bits > 16 ? 0 : 2) + (requested_.resolution > 300 ? 1 : 0);
  int count = status[4 * pair + 2] | status[4 * pair + 3] << 8;
  if (count < 0xFFFF) ++count;
  status[4 * pair] = 1;
  status[4 * pair + 1] = 0;
  status[4 * pair + 2] = static_cast<std::uint8_t>(count);
  status[4 * pair + 3] = static_cast<std::uint8_t>(count >> 8);
  return SetNVRam(kCalibStatusAddress, 16, status.data());
}

int CDevice::SetFlashVersion() {
  const std::uint8_t version[4] = {0x06, 0xA6, 0, 0};
  // The members change whether or not the NVRAM write succeeds; only the write decides the result.
  flashBank_ = 0;
  flashLightTimes_ = true;
  return SetNVRam(kFlashVersionAddress, 4, version);
}

}  // namespace sheet
