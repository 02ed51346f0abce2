/*
 * Keeps the preset and user tone curves, edits a working copy of one of them and draws curves for
 * the editor. LoadPresetToneCurve has to run first, because GetToneCurveInfo finds nothing while
 * there are no presets. SetCurrentToneCurve copies a record into m_CurrentInfo; the point methods
 * change only that copy until ApplyCurrentToneCurve writes it back. For drawing, the points of a
 * table pass through CurveOf, GetGammaCurve, Spline and PoLint into 256 values in m_dCurve, which
 * DrawCurve converts to pixels.
 */
#include "imaging/tone/core/tone_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/core/resource_guard.h"
#include "imaging/tone/widgets/image.h"
#include "platform/ui/api/port.h"

namespace tone {
namespace {

constexpr int kMaxPoints = 16;
constexpr std::int16_t kNetPatterns = 1000;

struct PresetCurve {
  std::uint32_t nameId;
  std::vector<tagPOINT> master;
};

// The order here is the order of the preset indexes. A new entry needs 2 to 16 points in strictly
// ascending x, or its curve is not drawn.
const PresetCurve kPrsetToneCurve[] = {
    {1000, {{0, 0}, {255, 255}}},
    {1001, {{0, 0}, {64, 74}, {128, 133}, {192, 193}, {255, 255}}},
    {1002, {{0, 0}, {64, 38}, {128, 82}, {192, 152}, {255, 255}}},
    {1003, {{0, 0}, {64, 72}, {128, 129}, {192, 182}, {255, 255}}},
    {1004, {{0, 0}, {64, 51}, {128, 129}, {192, 204}, {255, 255}}},
    {1005, {{0, 0}, {64, 80}, {128, 129}, {192, 193}, {255, 255}}},
};

// Copies without checking the count, so callers must pass no more points than the table holds.
Glimra3_TONE ToneOf(const std::vector<tagPOINT>& points) {
  Glimra3_TONE tone{};
  tone.nCount = static_cast<std::int16_t>(points.size());
  std::copy(points.begin(), points.end(), tone.Point);
  return tone;
}

// A table the spline can take: 2 to 16 points in strictly ascending x.
bool IsUsable(const Glimra3_TONE& table) {
  if (table.nCount < 2 || table.nCount > kMaxPoints) return false;
  for (int i = 1; i < table.nCount; ++i) {
    if (table.Point[i].x <= table.Point[i - 1].x) return false;
  }
  return true;
}

// Copies up to 32 bytes of a name, never cutting a character in two.
void CopyName(char (&out)[36], const char* name) {
  std::size_t length = std::min<std::size_t>(std::strlen(name), 32);
  // In UTF-8 a byte of the form 10xxxxxx continues a character. With 31 ASCII bytes before a
  // two-byte character, byte 32 is such a byte, so the length drops to 31 and the whole character
  // is left out.
  if (length < std::strlen(name)) {
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  // At most 32 of the 36 bytes are filled, so the name is always terminated.
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name, length);
}

// The pattern lives in the plug-in's own resource file; the guard makes that file current for the
// lookup and restores the former one on return.
std::optional<Pattern> NetPattern() {
  const CAutoSetResource plugInResources(1);
  return platform::GetIndPattern(kNetPatterns, 1);
}

}  // namespace

// Returns a pointer into the record, so writes through it change the record itself. Channels are
// numbered as in enumRGBChannel; any other number gives null.
Glimra3_TONE* TableOf(ToneCurveInfo& info, int channel) {
  switch (channel) {
    case 0: return &info.Master;
    case 1: return &info.Red;
    case 2: return &info.Green;
    case 3: return &info.Blue;
    default: return nullptr;
  }
}

std::int32_t* SelectedOf(ToneCurveInfo& info, int channel) {
  switch (channel) {
    case 0: return &info.lMasterIndex;
    case 1: return &info.lRedIndex;
    case 2: return &info.lGreenIndex;
    case 3: return &info.lBlueIndex;
    default: return nullptr;
  }
}

void CToneCurveList::Add(std::unique_ptr<ToneCurveInfo> info) {
  if (info) m_Records.push_back(std::move(info));
}

// The list keeps ownership: the pointer is good only until the record is deleted or the list is
// cleared.
ToneCurveInfo* CToneCurveList::GetFromIndex(int index) const {
  return index >= 0 && index < GetToneCurveNum() ? m_Records[index].get() : nullptr;
}

void CToneCurveList::Delete(int index) {
  if (index >= 0 && index < GetToneCurveNum()) m_Records.erase(m_Records.begin() + index);
}

CToneCurve::CToneCurve() = default;

ToneCurveInfo* CToneCurve::GetPresetToneCurveInfo(unsigned int index) const {
  return m_PresetList.GetFromIndex(static_cast<int>(index));
}

ToneCurveInfo* CToneCurve::GetUserToneCurveInfo(unsigned int index) const {
  return m_UserList.GetFromIndex(static_cast<int>(index));
}

// One numbering covers both lists, presets first. With six presets, index 5 is the last preset and
// index 7 is user record 1.
ToneCurveInfo* CToneCurve::GetToneCurveInfo(int nIndex) const {
  const int presets = GetPresetToneCurveCount();
  if (presets == 0 || nIndex < 0) return nullptr;
  if (nIndex < presets) return m_PresetList.GetFromIndex(nIndex);
  return m_UserList.GetFromIndex(nIndex - presets);
}

void CToneCurve::AddToneCurveInfo(std::unique_ptr<ToneCurveInfo> info) { m_UserList.Add(std::move(info)); }

// The index counts from the first preset. A preset's index turns negative here and
// CToneCurveList::Delete ignores it, so presets cannot be deleted this way.
void CToneCurve::DeleteToneCurveInfo(int nIndex) { m_UserList.Delete(nIndex - GetPresetToneCurveCount()); }

// The first match wins, so a preset hides a user curve of the same name.
int CToneCurve::FindToneCurve(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < GetAllToneCurveCount(); ++i) {
    const ToneCurveInfo* info = GetToneCurveInfo(i);
    if (info && std::strncmp(info->szName, name, sizeof info->szName) == 0) return i;
  }
  return -1;
}

// Needs the same name and the same points in all four tables; which point is selected does not
// matter.
int CToneCurve::FindHostToneCurveIndex(const tab_UIToneCurve* host) const {
  if (!host) return -1;
  for (int i = 0; i < GetAllToneCurveCount(); ++i) {
    const ToneCurveInfo* info = GetToneCurveInfo(i);
    if (info && std::strncmp(info->szName, host->szName, sizeof info->szName) == 0 &&
        CompareGlimra3Tone(&info->Master, &host->Master) && CompareGlimra3Tone(&info->Red, &host->Red) &&
        CompareGlimra3Tone(&info->Green, &host->Green) && CompareGlimra3Tone(&info->Blue, &host->Blue)) {
      return i;
    }
  }
  return -1;
}

bool CToneCurve::CompareGlimra3Tone(const Glimra3_TONE* a, const Glimra3_TONE* b) {
  if (!a || !b || a->nCount != b->nCount) return false;
  // The count may come from the host, so it is held to the 16 places of the array before the
  // points are read.
  const int count = std::clamp<int>(a->nCount, 0, kMaxPoints);
  return std::equal(a->Point, a->Point + count, b->Point);
}

// True while the working copy still equals a preset in name and in all four tables; moving one
// point or renaming it makes this false.
bool CToneCurve::IsShowPoint() const {
  for (int i = 0; i < GetPresetToneCurveCount(); ++i) {
    const ToneCurveInfo* info = m_PresetList.GetFromIndex(i);
    if (std::strncmp(info->szName, m_CurrentInfo.szName, sizeof info->szName) == 0 &&
        CompareGlimra3Tone(&info->Master, &m_CurrentInfo.Master) &&
        CompareGlimra3Tone(&info->Red, &m_CurrentInfo.Red) && CompareGlimra3Tone(&info->Green, &m_CurrentInfo.Green) &&
        CompareGlimra3Tone(&info->Blue, &m_CurrentInfo.Blue)) {
      return true;
    }
  }
  return false;
}

bool CToneCurve::IsUserDefineExists() const { return FindToneCurve(LoadString(1101).c_str()) >= 0; }

int CToneCurve::LoadPresetToneCurve() {
  // Clearing first keeps a second call from doubling the presets. Pointers to earlier preset
  // records become invalid; user records stay.
  m_PresetList.Clear();
  const Glimra3_TONE identity = ToneOf({{0, 0}, {255, 255}});
  for (const PresetCurve& preset : kPrsetToneCurve) {
    auto info = std::make_unique<ToneCurveInfo>();
    CopyName(info->szName, LoadString(preset.nameId).c_str());
    info->Master = ToneOf(preset.master);
    // Presets shape only the master curve; the colour channels keep the straight line.
    info->Red = info->Green = info->Blue = identity;
    m_PresetList.Add(std::move(info));
  }
  return 1;
}

// Index and channel are stored even when the index has no record; m_CurrentInfo then keeps its
// former contents.
void CToneCurve::SetCurrentToneCurve(unsigned int nColorType, int nIndex) {
  m_nCurrentIndex = nIndex;
  m_nColorType = static_cast<std::int32_t>(nColorType);
  if (const ToneCurveInfo* info = GetToneCurveInfo(nIndex)) m_CurrentInfo = *info;
}

void CToneCurve::SetCurrentToneCurveName(const char* name) {
  if (name && *name) CopyName(m_CurrentInfo.szName, name);
}

// Writes the whole working copy back, name and selected points included. Without a record at the
// current index nothing happens.
void CToneCurve::ApplyCurrentToneCurve() {
  if (ToneCurveInfo* info = GetToneCurveInfo(m_nCurrentIndex)) *info = m_CurrentInfo;
}

void CToneCurve::RestoreCurrentSetting() {
  if (const ToneCurveInfo* info = GetToneCurveInfo(m_nCurrentIndex)) m_CurrentInfo = *info;
}

// A null pIndex means the current index. Unlike FindHostToneCurveIndex, this compares the selected
// points too, but not the name.
bool CToneCurve::CompareCurrentSetting(int* pIndex) const {
  const ToneCurveInfo* info = GetToneCurveInfo(pIndex ? *pIndex : m_nCurrentIndex);
  if (!info) return false;
  const ToneCurveInfo& current = m_CurrentInfo;
  return CompareGlimra3Tone(&info->Master, &current.Master) && CompareGlimra3Tone(&info->Red, &current.Red) &&
         CompareGlimra3Tone(&info->Green, &current.Green) && CompareGlimra3Tone(&info->Blue, &current.Blue) &&
         info->lMasterIndex == current.lMasterIndex && info->lRedIndex == current.lRedIndex &&
         info->lGreenIndex == current.lGreenIndex && info->lBlueIndex == current.lBlueIndex;
}

// Points into the working copy, so edits through it do not touch the stored record.
Glimra3_TONE* CToneCurve::GetCurrentGlimra3Tone() { return TableOf(m_CurrentInfo, m_nColorType); }

int CToneCurve::GetCurrentFixedPointIndex() {
  const std::int32_t* selected = SelectedOf(m_CurrentInfo, m_nColorType);
  return selected ? *selected : -1;
}

void CToneCurve::SetCurrentFixedPointIndex(std::int32_t index) {
  if (std::int32_t* selected = SelectedOf(m_CurrentInfo, m_nColorType)) *selected = index;
}

int CToneCurve::GetCurrentFixedPointNum() {
  const Glimra3_TONE* table = GetCurrentGlimra3Tone();
  return table ? table->nCount : 0;
}

tagPOINT* CToneCurve::GetCurrentFixedPoint() {
  Glimra3_TONE* table = GetCurrentGlimra3Tone();
  const int index = GetCurrentFixedPointIndex();
  if (!table || index < 0 || index >= kMaxPoints) return nullptr;
  return &table->Point[index];
}

// Gives the x range in which the selected point may move, two levels clear of its neighbours:
// between points at 64 and 192 it is 66 to 190. The first and last points may go to 0 and 255.
// Without a valid selection the range is left untouched.
void CToneCurve::GetCurrentFixedPointSurvivalRect(Rect* range) {
  const Glimra3_TONE* table = GetCurrentGlimra3Tone();
  const int index = GetCurrentFixedPointIndex();
  // A host's table may claim more points than it holds: the last place holds the last point.
  const int count = std::min<int>(table ? table->nCount : 0, kMaxPoints);
  if (!range || !table || index < 0 || index >= count) return;
  const std::int32_t left = index == 0 ? 0 : table->Point[index - 1].x + 2;
  const std::int32_t right = index == count - 1 ? 255 : table->Point[index + 1].x - 2;
  *range = {255, static_cast<std::int16_t>(left), 0, static_cast<std::int16_t>(right)};
}

void CToneCurve::SetCurrentFixedPoint(std::int32_t x, std::int32_t y) {
  tagPOINT* point = GetCurrentFixedPoint();
  if (!point) return;
  // Whole field, used when no narrower range can be found.
  Rect range{255, 0, 0, 255};
  GetCurrentFixedPointSurvivalRect(&range);
  // Holding x between the neighbours preserves the ascending order that the spline needs: with
  // neighbours at 64 and 192, a drag to 200 stops at 190.
  if (x < range.left) x = range.left;
  if (x > range.right) x = range.right;
  *point = {x, std::clamp<std::int32_t>(y, 0, 255)};
}

// Inserts before *pIndex, or appends when the index lies at or past the end and then reports the
// real place through pIndex. The x order is not checked here: the caller must pick the fitting
// index, or IsUsable rejects the table and the curve is not drawn.
bool CToneCurve::InsertFixedPointToCurrent(std::int32_t* pIndex, int x, int y) {
  Glimra3_TONE* table = GetCurrentGlimra3Tone();
  if (!table || !pIndex || *pIndex < 0 || *pIndex > 15) return false;
  const int count = table->nCount;
  if (count < kMaxPoints && *pIndex < count) {
    // The ranges overlap and the points move up by one place, so copying has to start from the
    // back.
    std::copy_backward(table->Point + *pIndex, table->Point + count, table->Point + count + 1);
    table->Point[*pIndex] = {x, y};
  } else if (count >= kMaxPoints || count < 0) {
    return false;
  } else {
    table->Point[count] = {x, y};
    *pIndex = count;
  }
  ++table->nCount;
  return true;
}

bool CToneCurve::RemoveFixedPointFromCurrent(int nIndex) {
  Glimra3_TONE* table = GetCurrentGlimra3Tone();
  // Two points have to remain, the fewest that the spline accepts.
  if (!table || nIndex < 0 || nIndex > 15 || table->nCount < 3 || nIndex >= table->nCount) return false;
  const int count = std::min<int>(table->nCount, kMaxPoints);
  std::copy(table->Point + nIndex + 1, table->Point + count, table->Point + nIndex);
  table->Point[count - 1] = {0, 0};
  --table->nCount;
  return true;
}

// Computes the second derivatives that PoLint needs. Arrays count from 1, so they hold n + 1
// elements with element 0 unused. A slope above 0.99e30 asks for a free end, where the second
// derivative is 0. The x values must ascend strictly, or the divisions fail.
bool CToneCurve::Spline(const double* x, const double* y, int n, double yp1, double ypn, double* y2) {
  std::vector<double> u(static_cast<std::size_t>(n) + 1);
  if (yp1 > 0.99e30) {
    y2[1] = u[1] = 0.0;
  } else {
    y2[1] = -0.5;
    u[1] = (3.0 / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - yp1);
  }
  // Forward elimination: y2 and u hold intermediate factors for now. As sig lies between 0 and 1
  // and the previous factor above -1, p stays above 1.
  for (int i = 2; i <= n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  double qn = 0.0, un = 0.0;
  if (ypn <= 0.99e30) {
    qn = 0.5;
    un = (3.0 / (x[n] - x[n - 1])) * (ypn - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
  }
  y2[n] = (un - qn * u[n - 1]) / (qn * y2[n - 1] + 1.0);
  // Back substitution from the last point turns the factors into second derivatives; each step
  // needs the finished value after it.
  for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
  return true;
}

// Halves the index range until x lies between two neighbouring points. With points at 0, 64, 128,
// 192 and 255, x = 100 first moves khi to 3, then klo to 2, which gives the stretch from 64 to
// 128.
bool CToneCurve::PoLint(const double* xa, const double* ya, const double* y2a, int n, double x, double* y, double*) {
  int klo = 1, khi = n;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (xa[k] > x) {
      khi = k;
    } else {
      klo = k;
    }
  }
  // The weights a and b add up to 1; for x = 100 between 64 and 128 they are 0.4375 and 0.5625.
  // They form the straight line, and the cubic terms, which vanish at both points, bend it.
  const double h = xa[khi] - xa[klo];
  const double a = (xa[khi] - x) / h;
  const double b = (x - xa[klo]) / h;
  *y = a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
  return true;
}

bool CToneCurve::GetGammaCurve(const double* x, const double* y, int n, double* pOut) {
  if (!pOut || n < 2) return false;
  std::vector<double> y2(static_cast<std::size_t>(n) + 1);
  if (!Spline(x, y, n, 1e30, 1e30, y2.data())) return false;
  for (int i = 0; i < 256; ++i) {
    double value = 0.0;
    PoLint(x, y, y2.data(), n, i, &value, nullptr);
    // A cubic can swing beyond its points, so values are cut to the 8-bit range.
    value = std::clamp(value, 0.0, 255.0);
    // Outside the points the polynomial would run on freely; the curve stays level at the end
    // values instead.
    if (i < x[1]) value = y[1];
    if (i > x[n]) value = y[n];
    pOut[i] = value;
  }
  return true;
}

// Shifts the points to the 1-based arrays of the spline. An unusable table returns false and
// leaves pOut as it was.
bool CToneCurve::CurveOf(const Glimra3_TONE& table, double* pOut) {
  if (!IsUsable(table)) return false;
  double x[kMaxPoints + 1], y[kMaxPoints + 1];
  for (int i = 0; i < table.nCount; ++i) {
    x[i + 1] = table.Point[i].x;
    y[i + 1] = table.Point[i].y;
  }
  return GetGammaCurve(x, y, table.nCount, pOut);
}

// Maps levels to the 171-pixel editor and turns y over, since rows count downwards. Level 128
// gives 128 * 171 / 255 - 1 = 84.8, so x is 84 and y is 171 - 84 = 87.
void CToneCurve::ConvertToCtrlCoordinates(tagPOINT* point, std::int32_t x, double y) {
  if (x > 255) x = 255;
  if (y > 255.0) y = 255.0;
  point->x = static_cast<std::int32_t>(x * 171.0 / 255.0 - 1.0);
  point->y = 171 - static_cast<std::int32_t>(y * 171.0 / 255.0 - 1.0);
}

// Turns an editor position into levels, rounding up: x 85 gives 126.75, so 127, and y 85 gives 255
// - 127 = 128. A pixel spans about one and a half levels, so a trip there and back may shift a
// value: 128 becomes x 84 and returns as 126.
void CToneCurve::ConvertToOriginCoordinates(tagPOINT* point, std::int32_t x, std::int32_t y) {
  if (x > kEditorSize) x = kEditorSize;
  if (y > kEditorSize) y = kEditorSize;
  point->x = static_cast<std::int32_t>(std::ceil(x * 255.0 / 171.0));
  point->y = 255 - static_cast<std::int32_t>(std::ceil(y * 255.0 / 171.0));
}

void CToneCurve::DrawNet(CImage* image) {
  if (!image) return;
  const std::int32_t width = image->GetImageWidth(), height = image->GetImageHeight();
  image->DrawEdge(0, 0, width, height, 1, 15);
  const std::optional<Pattern> pattern = NetPattern();
  // The lines stand near the quarters of 171 pixels. If the pattern could not be loaded, they are
  // drawn with a null pattern.
  for (const std::int32_t at : {42, 85, 128}) {
    image->DrawLine(at, 0, at, height - 1, 1, 1, kBlack, pattern ? &*pattern : nullptr);
    image->DrawLine(0, at, width - 1, at, 1, 1, kBlack, pattern ? &*pattern : nullptr);
  }
}

void CToneCurve::DrawCurve(CImage* image, std::uint32_t ulColor) {
  // The pixel positions are refreshed even without an image, so m_CurvePoint matches m_dCurve
  // after each call.
  for (int i = 0; i < 256; ++i) ConvertToCtrlCoordinates(&m_CurvePoint[i], i, m_dCurve[i]);
  if (image) image->Polyline(m_CurvePoint, 256, ulColor);
}

void CToneCurve::DrawFixedPoint(CImage* image, std::int32_t nCount, const tagPOINT* pPoints, std::int32_t nSelected,
                                std::uint32_t ulColor) {
  if (!image || !pPoints) return;
  for (std::int32_t i = 0; i < std::min(nCount, std::int32_t{kMaxPoints}); ++i) {
    tagPOINT p{};
    ConvertToCtrlCoordinates(&p, pPoints[i].x, pPoints[i].y);
    // The selected point is filled with the curve's colour, the others with white.
    image->Rectangle(p.x - 2, p.y - 2, p.x + 4, p.y + 4, ulColor, i == nSelected ? ulColor : kWhite);
  }
}

// The channel must be 0 to 3, since the result of TableOf is used unchecked. m_dCurve is shared by
// all channels and keeps the last one that could be computed. A table the spline cannot take draws
// neither curve nor points.
void CToneCurve::DrawChannel(CImage* image, ToneCurveInfo* info, int channel, bool bHidePoint) {
  if (!image || !info) return;
  const Glimra3_TONE& table = *TableOf(*info, channel);
  if (!CurveOf(table, m_dCurve)) return;
  DrawCurve(image, kCurveColours[channel]);
  if (!bHidePoint)
    DrawFixedPoint(image, table.nCount, table.Point, *SelectedOf(*info, channel), kCurveColours[channel]);
}

bool CToneCurve::DrawToneCurve(CImage* image, unsigned int nColorType, ToneCurveInfo* info) {
  if (!image) return true;
  image->FillSolidRect(0, 0, image->GetImageWidth(), image->GetImageHeight(), kWhite);
  DrawNet(image);
  if (nColorType > 3) return true;
  if (g_lpPlugInData && g_lpPlugInData->IsGrayScale()) {
    DrawChannel(image, info, static_cast<int>(nColorType), false);
    return true;
  }
  // Each row lists the three channels other than the selected one, in drawing order.
  static constexpr int kOrders[4][3] = {{3, 2, 1}, {3, 2, 0}, {3, 0, 1}, {0, 2, 1}};
  for (const int other : kOrders[nColorType]) DrawChannel(image, info, other, true);
  // The selected channel comes last, so its curve and points lie over the others.
  DrawChannel(image, info, static_cast<int>(nColorType), false);
  return true;
}

// Draws one channel of a stored record, not of the working copy, and leaves the other channels
// out. Only a missing record gives false.
bool CToneCurve::DrawToneCurve(CImage* image, unsigned int nColorType, int nIndex) {
  ToneCurveInfo* info = GetToneCurveInfo(nIndex);
  if (!info) return false;
  if (!image) return true;
  image->FillSolidRect(0, 0, image->GetImageWidth(), image->GetImageHeight(), kWhite);
  DrawNet(image);
  if (nColorType <= 3) DrawChannel(image, info, static_cast<int>(nColorType), false);
  return true;
}

}  // namespace tone
