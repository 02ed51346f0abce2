// Finds upright pictures by their edges: whatever strips of plain background, the colour of the preview's rim, set off.
#include "scan/imageproc/api/libraries/varto2.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "platform/core/api/export.h"

using namespace varto2;

namespace {

constexpr std::int16_t kReflectiveResolutions[] = {50, 75, 100, 150};
constexpr std::int16_t kFilmResolutions[] = {100, 150, 200, 300};
// How far a pixel's gray must be exceeded to stand out: against a background of 250, a gray of 226
// still counts as background and 225 does not.
constexpr int kEdgeContrast = 24;
constexpr int kHolderBrightness = 48;
constexpr std::uint32_t kLargestPreview = UINT16_MAX;  // What the position of a picture can hold.

using Preview = TWOL_DETECTIONDATA;

// Links two calls: VARTO_DetectImageInfo fills it and tells the count, then VARTO_GetImageLocation
// copies records out of it. A detection that is refused or runs out of memory leaves the earlier
// list in place.
std::vector<Area> lastFound;

// A 32-bit pixel begins with its unused byte.
std::uint32_t PixelBytes(const Preview& preview) { return preview.kind == 2 ? 4 : 3; }

// Copies the preview's description but not its pixels, which must stay valid while the finder is
// in use. The preview needs at least one row and one column, or the rim would be empty; Analyze
// checks that beforehand.
class Finder {
 public:
  // smallest_ is the least side of a picture in pixels: 15 at a resolution of 75, 60 at 300, and 4
  // where a fifth would be less.
  explicit Finder(const Preview& preview) : preview_(preview), smallest_(std::max(4u, preview.resolution / 5)) {
    const Area all = Whole();
    std::vector<int> rim;
    for (int x = 0; x < all.width; ++x) rim.insert(rim.end(), {Gray(x, 0), Gray(x, all.height - 1)});
    for (int y = 0; y < all.height; ++y) rim.insert(rim.end(), {Gray(0, y), Gray(all.width - 1, y)});
    // The median rather than the mean, so that pictures touching less than half of the rim do not
    // pull the value towards their own colour.
    std::ranges::nth_element(rim, rim.begin() + std::ssize(rim) / 2);
    background_ = rim[rim.size() / 2];
  }

  Area Whole() const { return {0, 0, static_cast<int>(preview_.width), static_cast<int>(preview_.height)}; }
  int Background() const { return background_; }

  // Cuts into rows, those into columns, and so on until nothing comes apart.
  std::vector<Area> Pictures() const {
    // Cut gives back the area itself when there was nothing to trim or split, so an area that
    // survives both directions is a picture. Otherwise its parts, being smaller, wait on the stack
    // to be cut again, which is why the loop ends. A blank area yields no parts and drops out.
    std::vector<Area> found, open{Whole()};
    while (!open.empty()) {
      const Area area = open.back();
      open.pop_back();
      std::vector<Area> parts = Cut(area, true);
      if (parts == std::vector{area}) parts = Cut(area, false);
      if (parts == std::vector{area}) {
        found.push_back(area);
      } else {
        // Pushed in reverse, so that the topmost or leftmost part is taken next and the pictures
        // come out in that order.
        open.insert(open.end(), parts.rbegin(), parts.rend());
      }
    }
    return found;
  }

 private:
  int Gray(std::int64_t x, std::int64_t y) const {
    // The colours are the last three bytes of a pixel: for x = 0 they start at 4 * 1 - 3 = 1 with
    // 32-bit pixels and at 3 * 1 - 3 = 0 with 24-bit ones.
    const std::uint8_t* pixel =
        static_cast<const std::uint8_t*>(preview_.pixels) + y * preview_.rowBytes + PixelBytes(preview_) * (x + 1) - 3;
    return (pixel[0] + pixel[1] + pixel[2]) / 3;
  }

  // The runs of rows, or of columns, that hold more than a speck and are wide enough for a picture.
  std::vector<Area> Cut(const Area& area, bool rows) const {
    const int length = rows ? area.height : area.width, breadth = rows ? area.width : area.height;
    // The pixels that stand out may lie anywhere along the line: with smallest_ at 15, seven make
    // it occupied and six do not.
    const auto occupied = [&](int i) {
      std::uint32_t count = 0;
      for (int j = 0; j < breadth; ++j) {
        count += std::abs(Gray(area.left + (rows ? j : i), area.top + (rows ? i : j)) - background_) > kEdgeContrast;
      }
      return count >= smallest_ / 2;
    };
    std::vector<Area> parts;
    // Goes one step past the end, so that a run reaching the far edge is closed too.
    for (int i = 0, start = 0; i <= length; ++i) {
      if (i < length && occupied(i)) continue;
      // Blank row 9, occupied rows 10 to 39 and blank row 40 give start = 10 and i = 40, a part 30
      // rows high. Two blank rows in succession give a run of 0, dropped like other runs that are
      // too short.
      if (static_cast<std::uint32_t>(i - start) >= smallest_) {
        parts.push_back(rows ? Area{area.left, area.top + start, area.width, i - start}
                             : Area{area.left + start, area.top, i - start, area.height});
      }
      start = i + 1;
    }
    return parts;
  }

  Preview preview_;
  std::uint32_t smallest_;
  int background_;
};

std::uint16_t Answer(std::uint16_t* condition, std::uint16_t value) {
  if (condition) *condition = value;
  return value == kNoCondition ? kSuccess : kFailure;
}

// The common path of the detecting calls: work gets a Finder for the checked preview, and its yes
// or no becomes the request's result. Finding nothing still counts as success. A refused request
// keeps its old result.
template <class Request, class Work>
std::uint16_t Analyze(std::uint16_t* condition, Request* request, Work work) {
  if (!request) return Answer(condition, kBadValue);
  const Preview& preview = request->preview;
  if (!preview.pixels || preview.width == 0 || preview.height == 0 ||
      preview.rowBytes / PixelBytes(preview) < preview.width ||
      std::max(preview.width, preview.height) > kLargestPreview) {
    return Answer(condition, kBadValue);
  }
  try {
    request->result = work(Finder(preview)) ? kFound : kNothingFound;
  } catch (const std::bad_alloc&) {
    return Answer(condition, kLowMemory);
  }
  return Answer(condition, kNoCondition);
}

// An unknown kind gives an empty list, so VARTO_GetResolutionList then refuses a count above 0.
std::span<const std::int16_t> Resolutions(std::uint16_t kind) {
  if (kind == kReflectiveList) return kReflectiveResolutions;
  if (kind == kFilmList) return kFilmResolutions;
  return {};
}

}  // namespace

std::uint16_t VARTO_Initialize(std::uint16_t* condition, std::uint32_t) {
  return platform::ExportGuard(varto2::kFailure, [&]() -> std::uint16_t {
    lastFound.clear();
    return Answer(condition, kNoCondition);
  });
}

std::uint16_t VARTO_GetResolutionListNum(std::uint16_t* condition, std::uint32_t, std::uint16_t kind,
                                         std::uint32_t* count) {
  return platform::ExportGuard(varto2::kFailure, [&]() -> std::uint16_t {
    if (!count || Resolutions(kind).empty()) return Answer(condition, kBadValue);
    *count = static_cast<std::uint32_t>(Resolutions(kind).size());
    return Answer(condition, kNoCondition);
  });
}

std::uint16_t VARTO_GetResolutionList(std::uint16_t* condition, std::uint16_t kind, std::uint32_t count,
                                      TW_FIX32* list) {
  return platform::ExportGuard(varto2::kFailure, [&]() -> std::uint16_t {
    if (!list || count > Resolutions(kind).size()) return Answer(condition, kBadValue);
    for (const std::int16_t resolution : Resolutions(kind).first(count)) *list++ = {resolution, 0};
    return Answer(condition, kNoCondition);
  });
}

// A holder is opaque, with windows. One kind is not told from another.
std::uint16_t VARTO_DetectFilmHolder(std::uint16_t* condition, TWOL_DETECTFILMHOLDER* request) {
  return platform::ExportGuard(varto2::kFailure, [&]() -> std::uint16_t {
    return Analyze(condition, request, [&](const Finder& finder) {
      // A light background settles the answer without a search for windows.
      const bool present = finder.Background() < kHolderBrightness && !finder.Pictures().empty();
      request->detected = present ? request->holderKind : 0;
      return present;
    });
  });
}

std::uint16_t VARTO_DetectImageInfo(std::uint16_t* condition, TWOL_DETECTIMAGEINFO* request, const double*,
                                    std::int32_t* count) {
  return platform::ExportGuard(varto2::kFailure, [&]() -> std::uint16_t {
    if (!count) return Answer(condition, kBadValue);
    return Analyze(condition, request, [&](const Finder& finder) {
      lastFound = finder.Pictures();
      *count = static_cast<std::int32_t>(lastFound.size());
      return !lastFound.empty();
    });
  });
}

std::uint16_t VARTO_GetImageLocation(std::uint16_t* condition, std::int32_t count, TWOL_DETECTIONINFO* records) {
  return platform::ExportGuard(varto2::kFailure, [&]() -> std::uint16_t {
    // Fewer records than were found may be asked for, but not more. The casts to 16 bits below
    // lose nothing, because Analyze refuses larger previews.
    if (!records || count < 0 || count > std::ssize(lastFound)) return Answer(condition, kBadValue);
    for (const Area& area : std::span(lastFound).first(count)) {
      *records++ = {.location = {.kind = 24,
                                 .frameWidth = area.width,
                                 .frameHeight = area.height,
                                 .actualWidth = area.width,
                                 .actualHeight = area.height},
                    .left = static_cast<std::uint16_t>(area.left),
                    .top = static_cast<std::uint16_t>(area.top)};
    }
    return Answer(condition, kNoCondition);
  });
}

std::uint16_t VARTO_CalcMargin(std::uint16_t* condition, TWOL_CALCMARGIN* request, std::uint32_t areaWidth,
                               std::uint32_t areaHeight) {
  return platform::ExportGuard(varto2::kFailure, [&]() -> std::uint16_t {
    if (!request) return Answer(condition, kBadValue);
    // Cuts the two margins of one axis to the area, and answers how much they add together.
    const auto fit = [](std::int64_t start, std::int64_t size, std::int64_t limit, TW_FIX32& before, TW_FIX32& after) {
      // Takes the smaller of the wanted margin and the room there is, and drops the fraction. With
      // start 20, size 100, limit 130 and 30 wanted on both sides, the margins become 20 and 10. A
      // picture that reaches 30 past the limit gets a margin of -30, which shrinks the frame.
      const auto cut = [](TW_FIX32 margin, std::int64_t room) {
        return TW_FIX32{static_cast<TW_INT16>(std::clamp<std::int64_t>(room, INT16_MIN, margin.Whole)), 0};
      };
      before = cut(before, start);
      after = cut(after, std::min<std::int64_t>(limit, INT32_MAX) - start - size);
      return std::int64_t{before.Whole} + after.Whole;
    };
    TWOL_LOCATIONDATA& frame = request->location;
    // fit cuts this copy in place, so request->wanted keeps what was asked for.
    TW_FRAME& margins = request->margins = request->wanted;
    const std::int64_t width =
        frame.frameWidth + fit(request->position[0], frame.frameWidth, areaWidth, margins.Left, margins.Right);
    const std::int64_t height =
        frame.frameHeight + fit(request->position[1], frame.frameHeight, areaHeight, margins.Top, margins.Bottom);
    if (std::min(width, height) <= 0 || std::max(width, height) > INT32_MAX) return Answer(condition, kBadValue);
    // The pictures that this library finds are upright, and so fill their frames.
    frame.frameWidth = frame.actualWidth = static_cast<std::int32_t>(width);
    frame.frameHeight = frame.actualHeight = static_cast<std::int32_t>(height);
    request->result = kFound;
    return Answer(condition, kNoCondition);
  });
}

std::uint16_t VARTO_AutoLocate(std::uint16_t* condition, TWOL_AUTOLOCATE* request) {
  return platform::ExportGuard(varto2::kFailure, [&]() -> std::uint16_t {
    return Analyze(condition, request, [&](const Finder& finder) {
      const std::vector<Area> pictures = finder.Pictures();
      if (pictures.empty()) return false;
      Area& all = request->area = pictures.front();
      for (const Area& area : pictures) {
        // Both are worked out before the box is replaced, since its far edges still need the old
        // left and top. {10, 10, 20, 20} joined with {50, 5, 10, 10} gives {10, 5, 50, 25}.
        const int left = std::min(all.left, area.left), top = std::min(all.top, area.top);
        all = {left, top, std::max(all.left + all.width, area.left + area.width) - left,
               std::max(all.top + all.height, area.top + area.height) - top};
      }
      return true;
    });
  });
}
