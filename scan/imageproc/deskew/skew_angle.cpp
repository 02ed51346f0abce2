/*
 * Reduces a page to one tilt angle. Character boxes are tried first: their shadows are cast on two
 * sides of the page at a range of angles, and the angle with the sharpest shadows wins. With too
 * few boxes, thin lines are followed from sample to sample instead, and their drifts fill a
 * histogram whose peak gives the slope. That second path works in hundredths of a degree with the
 * opposite sign, so GetDeskewAngle converts its result before using it.
 */
#include "scan/imageproc/deskew/skew_angle.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <numeric>

#include "scan/imageproc/api/deskewer.h"
#include "scan/imageproc/api/native_image.h"

namespace deskew {
namespace {

constexpr std::size_t kFewestCharacters = 20;
// In tenths of a degree: the coarse scan covers 45 degrees either way in half-degree steps, and
// the fine one a single degree around its result.
constexpr int kLargestAngle = 450, kSmallAngle = 50, kCoarseStep = 5, kFineRange = 10;

// Adds one to the bins from center - half to center + half, cut off at both ends of the profile. A
// shadow wholly outside leaves the loop without a turn.
void AddShadow(std::vector<std::uint16_t>& profile, double center, int half) {
  const auto at = static_cast<std::int64_t>(center);
  const std::int64_t last = std::min<std::int64_t>(at + half, std::ssize(profile) - 1);
  for (std::int64_t i = std::max<std::int64_t>(at - half, 0); i <= last; ++i) ++profile[i];
}

// The page seen so that the lines to follow run along the first coordinate.
struct Axes {
  const tagIMGHEAD& page;
  bool steep;

  int Length() const { return steep ? page.height : page.width; }
  int Breadth() const { return steep ? page.width : page.height; }
  bool IsBlack(int along, int across) const {
    return steep ? page.IsBlack(across, along) : page.IsBlack(along, across);
  }
};

// Where thin lines cross the page's breadth.
std::vector<int> Crossings(const Axes& axes, int along, const LineSearch& search) {
  std::vector<int> centers;
  int start = -1;
  for (int across = 0; across < axes.Breadth(); ++across) {
    if (axes.IsBlack(along, across) == search.black) {
      if (start < 0) start = across;
    } else if (start >= 0) {
      if (across - start <= search.maxRun) centers.push_back((start + across) / 2);
      start = -1;
    }
  }
  return centers;
}

// Counts, for the lines that lead from one sample to the next, by how much they drift. No drift is the middle bin.
void CountSlopes(const Axes& axes, int step, const LineSearch& search, std::vector<std::uint32_t>& histogram) {
  const int middle = step - 1;
  std::vector<int> previous;
  for (int along = 0; along + step < axes.Length(); along += step) {
    const std::vector<int> current = Crossings(axes, along, search);
    const auto joined = [&](int from, int to) {
      return axes.steep ? CheckBWRunLength(axes.page, from, along - step, to, along, search)
                        : CheckBWRunLength(axes.page, along - step, from, along, to, search);
    };
    std::size_t first = 0;
    for (const int to : current) {
      bool matched = false;
      for (std::size_t i = first; i < previous.size(); ++i) {
        const int drift = to - previous[i];
        // A drift below the step keeps the index inside the 2 * step - 1 bins. It also makes
        // CheckBWRunLength choose the same long axis as here.
        if (std::abs(drift) > middle || !joined(previous[i], to)) continue;
        // On a tilted page, lines across it and lines down it drift in opposite senses. Changing
        // the sign for the steep ones puts both in the same bin.
        ++histogram[middle + (axes.steep ? -drift : drift)];
        // The next crossing starts its search at the first partner of this one, because lines in
        // order at one sample are taken to be in order at the previous one too.
        if (!std::exchange(matched, true)) first = i;
      }
    }
    previous = current;
  }
}

// Of the peak and its falling sides.
double Centroid(std::span<const std::uint32_t> histogram, std::ptrdiff_t peak) {
  constexpr int kReach = 10;
  double weight = histogram[peak], moment = weight * static_cast<double>(peak);
  for (const int direction : {-1, 1}) {
    for (std::ptrdiff_t i = peak + direction; i >= 0 && i < std::ssize(histogram) && std::abs(i - peak) <= kReach;
         i += direction) {
      if (histogram[i] == 0 || histogram[i] > histogram[i - direction]) break;
      weight += histogram[i];
      moment += static_cast<double>(i) * histogram[i];
    }
  }
  return moment / weight;
}

}  // namespace

int GetDeskewAngle(const Workspace& workspace) {
  std::optional<int> angle = DetectAngleByImage(workspace);
  if (!angle) {
    const double perMillimeter = workspace.page.xResolution / 25.0;
    // Lengths in pixels: at 300 dots per inch there are 12 to the millimetre, so the span is 1200
    // and the greatest thickness 36. A resolution of 0 makes both 0, CalSkewAngle then gives
    // nothing, and the angle becomes 0.
    const LineSearch search{static_cast<int>(100 * perMillimeter), true, static_cast<int>(3 * perMillimeter), 4};
    // A result of -95 hundredths, falling to the right, becomes 9 tenths; the division drops the
    // remainder.
    const std::optional<LineAngle> lines = CalSkewAngle(workspace.page, search);
    angle = lines ? -lines->hundredths / 10 : 0;
  }
  return std::abs(*angle) <= 1 ? 0 : *angle;
}

std::optional<int> DetectAngleByImage(const Workspace& workspace) {
  FrameTable frames = SegmentInit(workspace);
  // The passes run in this order on the same table, and the frames still active after the last one
  // are what is counted and measured.
  for (const auto step : {DeleteNoiseChar, SetLarge, SetNotChar, DeleteNotChar}) step(workspace.page, frames);
  if (frames.CountActiveFrame() < kFewestCharacters) return std::nullopt;
  return DetectAngleFromPart(workspace.page, frames);
}

int DetectAngleFromPart(const tagIMGHEAD& page, const FrameTable& frames) {
  // CDetectAngle keeps a span of these boxes and no copy, so the vector has to outlive the call
  // below.
  std::vector<tagCHARRECT> boxes;
  for (const tagFRAME& frame : frames) {
    if (frame.IsActive()) boxes.push_back({frame.left, frame.right, frame.top, frame.bottom});
  }
  return CDetectAngle(boxes, page.width, page.height).DetectAngle();
}

// Three scans: wide, near zero, then fine around the winner. If the wide scan finds 300 with
// sharpness 1000 and the narrow one reaches 600, twice 600 exceeds 1000 and the narrow result is
// refined. The last scan may step past the wide range, up to 460.
int CDetectAngle::DetectAngle() {
  const Best coarse = ScanAngle(-kLargestAngle, kLargestAngle, kCoarseStep);
  const Best small = ScanAngle(-kSmallAngle, kSmallAngle, kCoarseStep);
  // Characters on a grid also line up diagonally, so a large angle has to be far better to be believed.
  const bool doubtful = std::abs(coarse.angle) > kSmallAngle && 2 * std::uint64_t{small.sharpness} > coarse.sharpness;
  const int rough = doubtful ? small.angle : coarse.angle;
  return ScanAngle(rough - kFineRange, rough + kFineRange, 1).angle;
}

CDetectAngle::Best CDetectAngle::ScanAngle(int first, int last, int step) {
  // Both start at angle 0 with sharpness 0, and a later angle must be strictly sharper to replace
  // an earlier one. Without any contrast the answer is therefore 0.
  Best rows, columns;
  for (int angle = first; angle <= last; angle += step) {
    MakeProjection(std::tan(angle * std::numbers::pi / 1800));
    if (const std::uint32_t sharp = GetSharpValue(alongHeight_); sharp > rows.sharpness) rows = {angle, sharp};
    if (const std::uint32_t sharp = GetSharpValue(alongWidth_); sharp > columns.sharpness) columns = {angle, sharp};
  }
  return columns.sharpness > rows.sharpness ? columns : rows;
}

// Rebuilds both profiles for one slope. Boxes on a line that descends by that slope share the same
// y - x * slope, and boxes in a column tilted with it share x + y * slope, so their shadows pile
// up. Half the longer side is used in both directions.
void CDetectAngle::MakeProjection(double slope) {
  std::ranges::fill(alongWidth_, 0);
  std::ranges::fill(alongHeight_, 0);
  for (const tagCHARRECT& box : boxes_) {
    const int x = (box.x0 + box.x1) / 2, y = (box.y0 + box.y1) / 2;
    const int half = std::max(box.x1 - box.x0, box.y1 - box.y0) / 2;
    AddShadow(alongWidth_, y * slope + x, half);
    AddShadow(alongHeight_, y - x * slope, half);
  }
}

// Cubing favours a few abrupt edges over many gentle ones: one step of 4 counts 64, four steps of
// 1 count 4.
std::uint32_t CDetectAngle::GetSharpValue(std::span<const std::uint16_t> profile) {
  std::uint32_t sum = 0;
  for (std::size_t i = 1; i < profile.size(); ++i) {
    const auto rise = static_cast<std::uint32_t>(std::abs(profile[i] - profile[i - 1]));
    sum += rise * rise * rise;
  }
  return sum;
}

std::optional<LineAngle> CalSkewAngle(const tagIMGHEAD& page, const LineSearch& search) {
  if (page.width < 8 || page.height < 8 || search.span < 1 || search.maxRun < 1 || search.samples < 1) {
    return std::nullopt;
  }
  // Samples lie half a span apart. A span of 1200 gives a step of 600, 1199 bins, and bin 599 for
  // no drift.
  const int step = std::max(search.span / 2, 1), middle = step - 1;
  std::vector<std::uint32_t> histogram(2 * step - 1);
  for (const bool steep : {false, true}) CountSlopes({page, steep}, step, search, histogram);

  // The hill nearest to no tilt, unless another is more than twice as high.
  auto peak = static_cast<std::ptrdiff_t>(SearchHistPeak(histogram, middle));
  if (const auto highest = std::ranges::max_element(histogram); *highest > 2 * histogram[peak]) {
    peak = highest - histogram.begin();
  }
  const double mean = std::accumulate(histogram.begin(), histogram.end(), 0.0) / static_cast<double>(histogram.size());
  // An empty or flat histogram has no peak above its mean. Leaving here also keeps the two
  // divisions by the peak's weight from meeting a zero.
  if (mean >= histogram[peak]) return LineAngle{0, 0};
  // Drift grows downwards, so subtracting from the middle makes rising lines positive. A centroid
  // at 609 with step 600 gives atan(-10 / 600), which becomes -95 hundredths.
  const double radians = std::atan((middle - Centroid(histogram, peak)) / step);
  return LineAngle{static_cast<int>(180 * (100 * radians) / std::numbers::pi),
                   static_cast<int>(100 * (1 - mean / histogram[peak]))};
}

// Walks the straight path between the points, wants the line's colour at each pixel, and tests the
// thickness at intervals. Both ends must lie on the page, which keeps the path on it too. Falling
// order would make the length negative, and the loop that does the testing would not run.
bool CheckBWRunLength(const tagIMGHEAD& page, int x0, int y0, int x1, int y1, const LineSearch& search) {
  if (search.maxRun < 1 || search.samples < 1 || !page.Whole().Contains(x0, y0) || !page.Whole().Contains(x1, y1)) {
    return false;
  }
  const Axes axes{page, std::abs(x1 - x0) < std::abs(y1 - y0)};
  if (axes.steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  // Looks for the other colour within half the greatest thickness, counting the starting pixel.
  // Places beyond the page are not taken as an end of the line.
  const auto endsSoon = [&](int along, int across, int direction) {
    for (int i = 0; i < search.maxRun / 2; ++i, across += direction) {
      if (across >= 0 && across < axes.Breadth() && axes.IsBlack(along, across) != search.black) return true;
    }
    return false;
  };

  // A length of 600 with 4 samples tests the thickness at 150, 300, 450 and 600; the starting
  // point is left out.
  const int length = x1 - x0, interval = std::max(1, length / search.samples);
  for (int i = 0; i <= length; ++i) {
    const int across = static_cast<int>(y0 + static_cast<double>(i) * (y1 - y0) / std::max(length, 1));
    if (axes.IsBlack(x0 + i, across) != search.black) return false;
    if (i > 0 && i % interval == 0 && !(endsSoon(x0 + i, across, 1) && endsSoon(x0 + i, across, -1))) return false;
  }
  return true;
}

// Climbs both ways across equal or higher bins, then compares the ends with the start. From bin 1
// of 1, 3, 5, 2 the right side leads to bin 2. If both sides rise, or neither does, the start is
// kept.
std::size_t SearchHistPeak(std::span<const std::uint32_t> histogram, std::size_t start) {
  if (histogram[start] == 0) return start;
  std::size_t left = start, right = start;
  while (left > 0 && histogram[left - 1] >= histogram[left]) --left;
  while (right + 1 < histogram.size() && histogram[right + 1] >= histogram[right]) ++right;
  const bool risesLeft = histogram[left] > histogram[start], risesRight = histogram[right] > histogram[start];
  return risesLeft == risesRight ? start : risesLeft ? left : right;
}

}  // namespace deskew

// On failure `degrees` keeps its former value. A page without a handle is reported as lack of
// memory, and one whose bitmap is refused as having no angle. Exhausted memory anywhere below
// arrives here as an exception and becomes a status.
ScErrCode CBitmapImageDeskewer::CalculateSkewAngle(CNativeImageEx& page, double& degrees) try {
  deskew::Workspace workspace{.pump = handleEvent_};
  if (!deskew::MySetImage(platform::HandleBytes(page.GetHandle()), workspace)) {
    return page.GetHandle() ? kScNoSkewAngle : kScNoMemory;
  }
  workspace.region = workspace.page.Whole();
  degrees = deskew::GetDeskewAngle(workspace) / 10.0;
  return kScOk;
} catch (const std::bad_alloc&) {
  return kScNoMemory;
}
