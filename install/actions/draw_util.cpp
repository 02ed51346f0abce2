// The window-side helpers that need no window: ranges and frames, points and frames from script lines, pictures with
// a transparent key colour, and counting over the front end's install list.
#include <algorithm>

#include "install/actions/api/util.h"
#include "install/script/api/file_set.h"
#include "install/script/api/inf_walk.h"

namespace install::actions {
namespace {

constexpr std::uint8_t kKeyRed = 128, kKeyGreen = 0, kKeyBlue = 128;

double FieldNumber(const std::string& line, std::size_t n) {
  std::u16string field;
  if (!script::CInfWalk::ParseField(script::Utf16(line), n, field)) return 0;
  return static_cast<double>(script::CInfWalkInfo::hatol(field));
}

}  // namespace

void CDrawUtil::SetNSRect(Frame& frame, double x, double y, double width, double height) {
  frame = {x, y, width, height};
}

void CDrawUtil::SetNSRange(Range& range, std::size_t location, std::size_t length) {
  range.location = location;
  range.length = length;
}

CDrawUtil::Frame CDrawUtil::AdjustRect(const Frame& outer, Frame& inner) {
  if (outer.x > inner.x) inner.x = outer.x;
  if (inner.x + inner.width > outer.x + outer.width) {
    inner.x = std::max(outer.x, inner.x - (inner.x + inner.width - (outer.x + outer.width)));
  }
  if (outer.y > inner.y) inner.y = outer.y;
  if (inner.y + inner.height > outer.y + outer.height) inner.y -= inner.y + inner.height - (outer.y + outer.height);
  return inner;
}

CDrawUtil::Point CDrawUtil::GetStrToPoint(const std::string& line, std::size_t n) {
  return {FieldNumber(line, n + 1), FieldNumber(line, n + 2)};
}

CDrawUtil::Frame CDrawUtil::GetStrToRect(const std::string& line, std::size_t n) {
  return {FieldNumber(line, n + 1), FieldNumber(line, n + 2), FieldNumber(line, n + 3), FieldNumber(line, n + 4)};
}

std::vector<std::uint8_t> CDrawUtil::GetTransBmp(std::span<const std::uint8_t> rgb, std::int32_t width,
                                                 std::int32_t height) {
  const auto pixels = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  if (rgb.size() / 3 < pixels) return {};
  std::vector<std::uint8_t> rgba(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t red = rgb[3 * i], green = rgb[3 * i + 1], blue = rgb[3 * i + 2];
    if (red == kKeyRed && green == kKeyGreen && blue == kKeyBlue) continue;  // stays 0, 0, 0, 0
    rgba[4 * i] = red;
    rgba[4 * i + 1] = green;
    rgba[4 * i + 2] = blue;
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

bool CDrawUtil::IsShowBoxAreaItem(const BoxAreaItemInfo* item) { return item && item->flag && !item->name.empty(); }

std::size_t CDrawUtil::GetBoxAreaShowItemCount(const std::vector<BoxAreaItemInfo>& items) {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [](const BoxAreaItemInfo& item) { return IsShowBoxAreaItem(&item); }));
}

std::int32_t CDrawUtil::GetrBoxAreaItemNumToShowItemNum(const std::vector<BoxAreaItemInfo>* items, std::int32_t index) {
  if (!items || index < 0) return -1;
  std::int32_t shown = 0;
  for (std::size_t i = 0; i < items->size() && i <= static_cast<std::size_t>(index); ++i) {
    if (IsShowBoxAreaItem(&(*items)[i])) ++shown;
  }
  return shown - 1;
}

const BoxAreaItemInfo* CDrawUtil::GetBoxAreaInfobySelectNum(const std::vector<BoxAreaItemInfo>& items,
                                                            std::int32_t shown, std::int32_t* index) {
  std::int32_t count = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!IsShowBoxAreaItem(&items[i]) || ++count != shown) continue;
    if (index) *index = static_cast<std::int32_t>(i);
    return &items[i];
  }
  return nullptr;
}

void CDrawUtil::setAllBoxAreaItemStateValue(std::vector<BoxAreaItemInfo>& items, std::int32_t value) {
  for (BoxAreaItemInfo& item : items) item.stateValue = value;
}

}  // namespace install::actions
