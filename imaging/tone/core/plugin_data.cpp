/*
 * Holds the blocks exchanged with the host and keeps the master level record in step with the
 * three channel records. Blocks travel through Get and Set, which fail while there is no
 * controller. CalculateMasterHistogram averages the channels into the master by the weights in
 * m_RGBRatio; CalculateRGBHistogram goes the other way and lets Distribute spread a changed master
 * over the channels. Neither sends the levels to the host; that takes a separate Set call.
 */
#include "imaging/tone/core/plugin_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_globals.h"

namespace tone {
namespace {

constexpr std::int32_t kHighest = 65535;
constexpr std::int32_t kLowestGamma = 10;
constexpr std::int32_t kHighestGamma = 999;

// The value of one update type in a channel record, and the value that bounds it.
std::int32_t* ValueOf(UILevelChannel& channel, enumIndicatorUpdateType type) {
  switch (type) {
    case kUpdateInputShadow: return &channel.lInShadow;
    case kUpdateGamma: return &channel.lGamma;
    case kUpdateInputHighlight: return &channel.lInHighlight;
    case kUpdateOutputShadow: return &channel.lOutShadow;
    case kUpdateOutputHighlight: return &channel.lOutHighlight;
    default: return nullptr;
  }
}

// Gamma has no partner value and yields null; Distribute then stores a limit of 0, which the gamma
// bounds do not read.
std::int32_t* LimitOf(UILevelChannel& channel, enumIndicatorUpdateType type) {
  switch (type) {
    case kUpdateInputShadow: return &channel.lInHighlight;
    case kUpdateInputHighlight: return &channel.lInShadow;
    case kUpdateOutputShadow: return &channel.lOutHighlight;
    case kUpdateOutputHighlight: return &channel.lOutShadow;
    default: return nullptr;
  }
}

enum class Kind { kShadow, kGamma, kHighlight };

Kind KindOf(enumIndicatorUpdateType type) {
  if (type == kUpdateGamma) return Kind::kGamma;
  return type == kUpdateInputShadow || type == kUpdateOutputShadow ? Kind::kShadow : Kind::kHighlight;
}

// The value pointer leads straight into m_LevelAdj, so a write takes effect at once. The limit is
// a copy; it stays right because one Distribute call changes a single update type and the limit
// belongs to another.
struct Entry {
  std::int32_t* value;
  std::int32_t limit;
  std::int64_t weight;
  bool finished;
};

// The gap is kept on this side for shadows: a highlight of 62965 lets its shadow rise to 62965 -
// 1542 = 61423 at most.
std::int64_t UpperBound(Kind kind, const Entry& entry) {
  switch (kind) {
    case Kind::kHighlight: return kHighest;
    case Kind::kShadow: return entry.limit - kLevelGap;
    case Kind::kGamma: return kHighestGamma;
  }
  return 0;
}

std::int64_t LowerBound(Kind kind, const Entry& entry) {
  switch (kind) {
    case Kind::kHighlight: return entry.limit + kLevelGap;
    case Kind::kShadow: return 0;
    case Kind::kGamma: return kLowestGamma;
  }
  return 0;
}

}  // namespace

CPlugInData::CPlugInData()
    : m_pHistogram(std::make_unique<CHistogramTable>()),
      m_pLookup(std::make_unique<CLockupTable>()),
      m_pToneCurve(std::make_unique<CToneCurve>()) {
  m_Film.lScreenGamma = 40;
  // The host is not attached yet; the values are those of an ordinary film type with code 0 until the first
  // exchange replaces them.
  m_Film.nFilmType = 2;
  m_Film.wCode = 0;
  m_LevelAdj.lGrayBalance = 100;
  // The braces depend on the field order of UILevelChannel. Multiplying by 257 widens 8 bits to
  // 16, so 245 becomes 62965 and 255 becomes 65535. The master record is not filled here and stays
  // zero until it is calculated or fetched.
  const auto fill = [&](std::uint16_t first, std::uint16_t second, std::int32_t inHigh, std::int32_t inShadow,
                        std::int32_t outHigh, std::int32_t outShadow) {
    m_LevelAdj.wCurveSelect1 = first;
    m_LevelAdj.wCurveSelect2 = second;
    for (UILevelChannel* channel : {&m_LevelAdj.Red, &m_LevelAdj.Green, &m_LevelAdj.Blue})
      *channel = {inHigh * 257, inShadow * 257, outHigh * 257, outShadow * 257, 100};
  };
  const std::int16_t film = m_Film.nFilmType;
  if (film == 0 || film == 3) {
    fill(2, 5, 160, 30, 200, 20);
  } else if (film == 1 || m_Film.wCode == 0 || m_Film.wCode == 2) {
    fill(1, 4, 245, 16, 245, 16);
  } else if (m_Film.wCode == 1) {
    fill(1, 4, 255, 8, 255, 8);
  } else {
    m_LevelAdj.wCurveSelect1 = 1;
    m_LevelAdj.wCurveSelect2 = 4;
  }
}

CPlugInData::~CPlugInData() {
  m_pToneCurve.reset();
  m_pLookup.reset();
  m_pHistogram.reset();
}

bool CPlugInData::Get(std::uint32_t id, void* block) {
  return g_lpPlugInControler && g_lpPlugInControler->GetParameter(id, block);
}

bool CPlugInData::Set(std::uint32_t id, void* block) {
  return g_lpPlugInControler && g_lpPlugInControler->SetParameter(id, block);
}

bool CPlugInData::GetUserPath(FSSpec* out) { return out && Fetch(kParamUserFile, *out); }

bool CPlugInData::GetRGBRatioData() { return Fetch(kParamRGBRatio, m_RGBRatio); }

bool CPlugInData::AdjustColorPaletteParameter(std::int32_t* rgb) {
  return g_lpPlugInControler &&
         g_lpPlugInControler->AdjustColorPaletteParam(&m_PaletteParameter.Para, m_PaletteParameter.lPointRGB, rgb,
                                                      m_PaletteParameter.Area4, m_PaletteParameter.Area5, 0);
}

// A failed request counts as colour.
bool CPlugInData::IsGrayScale() {
  std::int32_t gray = 0;
  return Get(kParamGrayScale, &gray) && gray == 1;
}

bool CPlugInData::IsPreviewImageData() {
  Glimra3_BmpInfo* info = GetGlimra3_BmpInfo();
  return info && info->pBits != nullptr;
}

Glimra3_BmpInfo* CPlugInData::GetGlimra3_BmpInfo() {
  Glimra3_BmpInfo* info = nullptr;
  if (!g_lpPlugInControler || !g_lpPlugInControler->GetImageData(&info, kInputImage)) return nullptr;
  return info;
}

bool CPlugInData::FetchFilm() { return Fetch(kParamFilm, m_Film); }

// A failed fetch is ignored: the caller then gets the last known film type, at first the one set
// by the constructor.
std::int16_t CPlugInData::GetFilmType() {
  FetchFilm();
  return m_Film.nFilmType;
}

std::int32_t CPlugInData::GetScreenGamma() {
  FetchFilm();
  return m_Film.lScreenGamma;
}

std::uint8_t CPlugInData::IsColorPaletteEnable() {
  std::uint8_t enabled = 0;
  return Get(kParamPaletteAvailable, &enabled) ? enabled : 0;
}

// Only the success of the request counts, so no block is passed.
bool CPlugInData::IsPipettePointEnable() { return Get(kParamPipettePoint, nullptr); }

void CPlugInData::CalculateMasterHistogram(enumIndicatorUpdateType type) {
  if (IsGrayScale()) {
    GetRGBRatioData();
  } else {
    // Colour weighs the channels equally. The ratio stays in m_RGBRatio, where Distribute reads it
    // later.
    m_RGBRatio = {1, 1, 1, 3};
  }
  const auto one = [&](enumIndicatorUpdateType each) {
    std::int32_t* master = ValueOf(m_LevelAdj.Master, each);
    // Without weights there is no mean, and the division below would be by zero.
    if (m_RGBRatio.wTotal == 0) {
      *master = 0;
      return;
    }
    // 64-bit products keep the sum from overflowing. The mean is rounded up: equal weights with
    // 100, 100 and 101 give 301 / 3, stored as 101.
    const std::int64_t sum = std::int64_t{m_RGBRatio.wRed} * *ValueOf(m_LevelAdj.Red, each) +
                             std::int64_t{m_RGBRatio.wGreen} * *ValueOf(m_LevelAdj.Green, each) +
                             std::int64_t{m_RGBRatio.wBlue} * *ValueOf(m_LevelAdj.Blue, each);
    *master = static_cast<std::int32_t>(std::ceil(static_cast<double>(sum) / m_RGBRatio.wTotal));
  };
  if (type == kUpdateAll) {
    for (int each = 0; each < kUpdateAll; ++each) one(static_cast<enumIndicatorUpdateType>(each));
  } else if (type >= 0 && type < kUpdateAll) {
    one(type);
  }
}

// Uses m_RGBRatio as it stands, so the ratio has to be current beforehand, through
// CalculateMasterHistogram, GetRGBRatioData or SetRGBRatio.
void CPlugInData::CalculateRGBHistogram(enumIndicatorUpdateType type) {
  if (type == kUpdateAll) {
    for (int each = 0; each < kUpdateAll; ++each) Distribute(static_cast<enumIndicatorUpdateType>(each));
  } else if (type >= 0 && type < kUpdateAll) {
    Distribute(type);
  }
}

// Works on the weighted sum, not on the mean. With weights 1, 1, 1 and channels 100, 110, 120, a
// master of 120 needs a sum of 360; the 30 missing from 330 become a step of 10 each, giving 110,
// 120, 130. The distances between channels survive unless one of them meets its bound.
void CPlugInData::Distribute(enumIndicatorUpdateType type) {
  const Kind kind = KindOf(type);
  const tag_RGBRatio ratio = m_RGBRatio;
  std::array<Entry, 3> entries{};
  UILevelChannel* const channels[] = {&m_LevelAdj.Red, &m_LevelAdj.Green, &m_LevelAdj.Blue};
  const std::int64_t weights[] = {ratio.wRed, ratio.wGreen, ratio.wBlue};
  std::int64_t sum = 0;
  for (int i = 0; i < 3; ++i) {
    const std::int32_t* limit = LimitOf(*channels[i], type);
    entries[i] = {ValueOf(*channels[i], type), limit ? *limit : 0, weights[i], false};
    sum += weights[i] * *entries[i].value;
  }
  const std::int64_t master = *ValueOf(m_LevelAdj.Master, type);
  std::int64_t diff = std::int64_t{ratio.wTotal} * master - sum;
  std::int64_t remaining = ratio.wTotal;
  if (diff == 0 || remaining == 0) return;
  const bool equal = ratio.wRed == ratio.wGreen && ratio.wRed == ratio.wBlue;

  // Sorts the entries by falling weight, so that entries[2] is the lightest when the remainder is
  // tested below.
  if (entries[0].weight < entries[1].weight) std::swap(entries[0], entries[1]);
  if (entries[1].weight < entries[2].weight) {
    std::swap(entries[1], entries[2]);
    if (entries[0].weight < entries[1].weight) std::swap(entries[0], entries[1]);
  }

  const bool raise = diff > 0;
  diff = std::abs(diff);
  while (diff != 0) {
    if (remaining == 0) break;
    const double quotient = static_cast<double>(diff) / static_cast<double>(remaining);
    // Rounding up with equal weights places a remainder at once: 2 over 3 channels gives a step of
    // 1 for the first two. Unequal weights round down so that a pass does not hand out more than
    // is left.
    std::int64_t step = static_cast<std::int64_t>(equal ? std::ceil(quotient) : std::floor(quotient));
    // A step of 0 would leave diff unchanged and the loop would not end.
    if (step < 1) step = 1;
    bool changed = false;
    for (Entry& entry : entries) {
      if (entry.finished || entry.weight > diff) continue;
      const std::int64_t value = *entry.value;
      if (raise) {
        const std::int64_t bound = UpperBound(kind, entry);
        if (value + step < bound) {
          *entry.value = static_cast<std::int32_t>(value + step);
          diff -= entry.weight * step;
        } else {
          // The channel takes only the room up to its bound and drops out. Its weight leaves the
          // divisor, so the next pass gives the others larger steps.
          diff -= entry.weight * (bound - value);
          *entry.value = static_cast<std::int32_t>(bound);
          remaining -= entry.weight;
          entry.finished = true;
        }
      } else {
        const std::int64_t bound = LowerBound(kind, entry);
        if (value - step > bound) {
          *entry.value = static_cast<std::int32_t>(value - step);
          diff -= entry.weight * step;
        } else {
          diff -= entry.weight * (value - bound);
          *entry.value = static_cast<std::int32_t>(bound);
          remaining -= entry.weight;
          entry.finished = true;
        }
      }
      changed = true;
    }
    // Less than the lightest weight is left, which no whole step can place, so it is dropped.
    if (entries[2].weight > diff) diff = 0;
    // With unequal weights a pass can find no channel light enough to take a share of what is left.
    if (!changed) break;
  }
}

// A bitType of 0 means 8-bit values outside and 16-bit values inside; other types pass unchanged.
// The division drops the remainder, but a value widened by ConvBittypeValue_PuttoIn comes back
// exactly.
std::int32_t CPlugInData::ConvBittypeValue_IntoPut(std::int32_t bitType, std::int32_t value) {
  return bitType == 0 ? value / 257 : value;
}

std::int32_t CPlugInData::ConvBittypeValue_PuttoIn(std::int32_t bitType, std::int32_t value) {
  return bitType == 0 ? value * 257 : value;
}

}  // namespace tone
