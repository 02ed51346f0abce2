/*
 * Counts an image's pixels into 256-level tables and turns them into the bars of a drawn
 * histogram. Tables 0 to 3 hold master, red, green and blue; tables 4 to 7 hold the same channels
 * on the display axis, smoothed. CreateHistogramTableFromImageData runs the chain of reset, count,
 * axis conversion, smoothing and scaling, and each step reads what the one before left in m_Table.
 * DrawHistogram needs only the finished points, so it can repaint without the image.
 */
#include "imaging/tone/core/histogram_table.h"

#include <algorithm>
#include <cmath>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/image.h"

namespace tone {
namespace {

constexpr std::uint32_t kBarColours[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
// The row where bars stand. A bar 105 pixels high, the full scale, reaches up to row 1.
constexpr int kBarBase = 106;

}  // namespace

void CHistogramTable::InitializeVariable() {
  m_nMaxCount = 0;
  m_dScale = 0.0;
  m_bValid = 0;
  for (auto& table : m_Table) {
    // The x values matter for tables 4 to 7: ConvertXYAxis fills only their y, and MakeDrawPoint
    // takes its positions from these.
    for (int i = 0; i < 256; ++i) table[i] = {static_cast<double>(i), 0.0};
  }
  for (auto& points : m_DrawPoint) std::fill(std::begin(points), std::end(points), tagPOINT{0, 0});
}

int CHistogramTable::CreateHistogramTableFromImageData(std::uint32_t nImageID, bool bRaw) {
  // Comes before the checks, so a failed call leaves an empty, invalid histogram instead of the
  // previous image's.
  InitializeVariable();
  if (!g_lpPlugInData || !g_lpPlugInControler || !g_lpPlugInData->IsPreviewImageData()) return 0;
  Glimra3_BmpInfo* info = nullptr;
  if (!g_lpPlugInControler->GetImageData(&info, nImageID) || !info || !info->pBits) return 0;
  const std::int64_t width = std::int64_t{info->lRight} - info->lLeft + 1;
  const std::int64_t height = std::int64_t{info->lBottom} - info->lTop + 1;
  // An empty or inverted area holds no image.
  if (width < 1 || height < 1) return 0;
  m_bValid = 1;
  // Full scale is eight times the average count per level. An area of 65536 pixels averages 256,
  // so full scale is 2048 and a count of 1024 draws 52 pixels high. Rounding up keeps the value at
  // 1 or more, so the division below is sound for a tiny image.
  m_nMaxCount = static_cast<std::int32_t>(std::ceil(8.0 * (static_cast<double>(width * height) / 256.0)));
  m_dScale = 105.0 / m_nMaxCount;
  const int gray = g_lpPlugInData->IsGrayScale() ? 1 : 0;
  switch (info->wPixelOrder) {
    case 0: MakeRGBHistogramTableByRGB(info, gray); break;
    case 1: MakeRGBHistogramTableByBGR(info, gray); break;
    case 2: MakeRGBHistogramTableByXRGB(info, gray); break;
    default: break;
  }
  for (int c = 0; c < 4; ++c) ConvertXYAxis(m_Table[c], m_Table[c + 4], bRaw);
  for (int t = 4; t < 8; ++t) ShadingOff(m_Table[t]);
  MakeDrawPoint();
  return 1;
}

// The parameters are the byte offsets of the three channels within a pixel, and the pixel's size
// in bytes.
template <int kRed, int kGreen, int kBlue, int kSize>
void CHistogramTable::Count(const Glimra3_BmpInfo* info, int bGray) {
  if (!info || !info->pBits || !g_lpPlugInData) return;
  const tag_RGBRatio ratio = g_lpPlugInData->GetRGBRatio();
  // Whole counts are kept as integers while counting; the tables take them at the end.
  std::uint32_t counts[4][256] = {};
  const std::uint8_t* row =
      info->pBits + std::ptrdiff_t{info->lTop} * info->lRowBytes + std::ptrdiff_t{info->lLeft} * kSize;
  for (std::int32_t y = info->lTop; y < info->lBottom; ++y, row += info->lRowBytes) {
    const std::uint8_t* pixel = row;
    for (std::int32_t x = info->lLeft; x < info->lRight; ++x, pixel += kSize) {
      const unsigned r = pixel[kRed], g = pixel[kGreen], b = pixel[kBlue];
      ++counts[1][r];
      ++counts[2][g];
      ++counts[3][b];
      unsigned master;
      if (!bGray) {
        // Levels 10, 20 and 40 give 70 / 3 = 23. In the weighted case, weights 30, 59 and 11 over
        // 100 give 1920 / 100 = 19.
        master = (r + g + b) / 3;
      } else if (ratio.wTotal == 0) {
        master = 0;
      } else {
        // Weights that add up to more than their divisor would point past the table.
        master = std::min<unsigned>((r * ratio.wRed + g * ratio.wGreen + b * ratio.wBlue) / ratio.wTotal, 255);
      }
      ++counts[0][master];
    }
  }
  for (int c = 0; c < 4; ++c) {
    // Adds to what is there, so the tables must have been reset first.
    for (int i = 0; i < 256; ++i) m_Table[c][i].y += counts[c][i];
  }
}

void CHistogramTable::MakeRGBHistogramTableByRGB(const Glimra3_BmpInfo* info, int bGray) {
  Count<0, 1, 2, 3>(info, bGray);
}

void CHistogramTable::MakeRGBHistogramTableByBGR(const Glimra3_BmpInfo* info, int bGray) {
  Count<2, 1, 0, 3>(info, bGray);
}

void CHistogramTable::MakeRGBHistogramTableByXRGB(const Glimra3_BmpInfo* info, int bGray) {
  Count<1, 2, 3, 4>(info, bGray);
}

void CHistogramTable::MakeMasterHistogramTable(int bGray) {
  if (!g_lpPlugInData) return;
  const tag_RGBRatio ratio = g_lpPlugInData->GetRGBRatio();
  for (int i = 0; i < 256; ++i) {
    const double r = m_Table[1][i].y, g = m_Table[2][i].y, b = m_Table[3][i].y;
    if (!bGray) {
      m_Table[0][i].y = (r + g + b) / 3.0;
    } else if (ratio.wTotal == 0) {
      m_Table[0][i].y = 0.0;
    } else {
      m_Table[0][i].y = (r * ratio.wRed + g * ratio.wGreen + b * ratio.wBlue) / ratio.wTotal;
    }
  }
}

// Changes the source table as well as filling the destination. Raw mode keeps levels and counts as
// they are.
void CHistogramTable::ConvertXYAxis(tagDoublePOINT* pSrc, tagDoublePOINT* pDst, bool bRaw) {
  for (int i = 0; i < 256; ++i) {
    if (!bRaw) {
      const double count = pSrc[i].y;
      pSrc[i].x = GetConvertedXAxis(i);
      pSrc[i].y = GetConvertedYAxis(i, static_cast<double>(static_cast<std::int64_t>(count)));
    } else {
      pSrc[i].x = i;
    }
    const double bin = std::floor(pSrc[i].x + 0.5);
    // Assigns rather than adds, as y is a density here: where several levels share a bin, the last
    // one stays. At exponent 2, levels 0 to 11 all round to bin 0 and level 11 remains. Bins that
    // no level hits stay 0 until smoothing fills them from their neighbours.
    if (bin >= 0.0 && bin <= 255.0) pDst[static_cast<int>(bin)].y = pSrc[i].y;
  }
}

void CHistogramTable::ShadingOff(tagDoublePOINT* pTable) {
  // A separate buffer, so that sums use unsmoothed neighbours only.
  double smoothed[256];
  for (int i = 0; i < 256; ++i) {
    // The reach shrinks towards the ends: 1 at level 2, 5 from level 6. Levels 0 and 255 are
    // neither smoothed nor blended into others, so a peak there does not spread.
    const int h = std::min({i - 1, 254 - i, 5});
    if (h <= 0) {
      smoothed[i] = pTable[i].y;
      continue;
    }
    double sum = 0.0;
    for (int k = -h; k <= h; ++k) sum += (h + 1 - std::abs(k)) * pTable[i + k].y;
    // The triangular weights add up to (h + 1) squared, such as 1 + 2 + 1 = 4 for h = 1. At h = 5
    // a lone value of 36 becomes 6, with 5 on either side.
    smoothed[i] = sum / ((h + 1) * (h + 1));
  }
  for (int i = 0; i < 256; ++i) pTable[i].y = smoothed[i];
}

bool CHistogramTable::DrawHistogram(CImage* pImage, std::uint32_t nChannel) {
  if (!pImage) return m_bValid != 0;
  pImage->FillSolidRect(0, 0, pImage->GetImageWidth(), pImage->GetImageHeight(), kWhite);
  if (m_bValid && nChannel < 4) {
    for (const tagPOINT& point : m_DrawPoint[nChannel]) {
      // A bar above the full-scale count runs past the top; only its visible part is drawn.
      pImage->DrawLine(point.x + 1, std::max(kBarBase - point.y, -1), point.x + 1, kBarBase, 1, kBarColours[nChannel]);
    }
  }
  // Drawn last, so that the frame lies over the bars; it appears even without valid data.
  DrawEdge(pImage);
  return m_bValid != 0;
}

void CHistogramTable::DrawEdge(CImage* pImage) {
  if (pImage) pImage->DrawEdge(0, 0, pImage->GetImageWidth(), pImage->GetImageHeight(), 1, 15);
}

}  // namespace tone
