// Histograms of the host's preview: counted per channel, moved onto the display axis, smoothed, and turned into
// bars of a 237 x 107 picture.
#pragma once

#include <cstdint>

#include "imaging/tone/api/tone_studio.h"

namespace tone {

class CImage;

class CHistogramTable {
 public:
  virtual ~CHistogramTable() = default;

  void InitializeVariable();
  // 1 when the tables hold the image `nImageID`; 0, with cleared tables, when the host has no preview.
  int CreateHistogramTableFromImageData(std::uint32_t nImageID, bool bRaw);
  void MakeRGBHistogramTableByRGB(const Glimra3_BmpInfo* info, int bGray);
  void MakeRGBHistogramTableByBGR(const Glimra3_BmpInfo* info, int bGray);
  void MakeRGBHistogramTableByXRGB(const Glimra3_BmpInfo* info, int bGray);
  void MakeMasterHistogramTable(int bGray);
  void ConvertXYAxis(tagDoublePOINT* pSrc, tagDoublePOINT* pDst, bool bRaw);
  static void ShadingOff(tagDoublePOINT* pTable);
  void MakeDrawPoint();
  bool DrawHistogram(CImage* pImage, std::uint32_t nChannel);
  void DrawEdge(CImage* pImage);

  std::int32_t MaxCount() const { return m_nMaxCount; }
  double Scale() const { return m_dScale; }
  bool IsValid() const { return m_bValid != 0; }
  // Tables 0-3 raw master, red, green, blue; 4-7 the same on the display axis.
  const tagDoublePOINT* Table(int index) const { return m_Table[index]; }
  tagDoublePOINT* MutableTable(int index) { return m_Table[index]; }
  const tagPOINT* DrawPoints(int channel) const { return m_DrawPoint[channel]; }

 private:
  template <int kRed, int kGreen, int kBlue, int kSize>
  void Count(const Glimra3_BmpInfo* info, int bGray);

  std::int32_t m_nMaxCount = 0;
  double m_dScale = 0.0;
  std::int32_t m_bValid = 0;
  tagDoublePOINT m_Table[8][256]{};
  tagPOINT m_DrawPoint[4][256]{};
};

}  // namespace tone
